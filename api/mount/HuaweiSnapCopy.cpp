#include "api/mount/HuaweiSnapCopy.h"

void GetSnapshotCopyName(TAVSO::SnapInfo* volume, unsigned int snapId, std::string& name) {
    name = "TAVCL" + std::to_string(snapId) + "_" + std::to_string(volume->getNumericId());
}

bool iSnapCopyFlagset(TAVSO::SnapInfo* volume) {
    return volume->isFlagSet(TAVSO::SNAP_FLAG_SNAPSHOT_COPY);
}
