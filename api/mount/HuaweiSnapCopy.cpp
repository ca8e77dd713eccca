/*
 * Holds the snapshot-copy helpers. GetSnapshotCopyName builds the single name that creation,
 * lookup and unmap all match on, and iSnapCopyFlagset reads the volume's copy flag.
 * FindSnapCopyLunId opens a mount dialogue to the volume's array, looks the copy up by that name
 * and closes the dialogue again.
 */
#include "api/mount/HuaweiSnapCopy.h"

#include "api/mount/HuaweiMountDialogue.h"
#include "common/HuaweiLog.h"

void GetSnapshotCopyName(TAVSO::SnapInfo* volume, unsigned int snapId, std::string& name) {
    name = "TAVCL" + std::to_string(snapId) + "_" + std::to_string(volume->getNumericId());
}

bool iSnapCopyFlagset(TAVSO::SnapInfo* volume) {
    return volume->isFlagSet(TAVSO::SNAP_FLAG_SNAPSHOT_COPY);
}

bool FindSnapCopyLunId(MountCall& call, TAVSO::SnapInfo* volume, const _MetaDataParams& meta, const char* tag,
                       unsigned& lunId) {
    const MountArray* array = call.arrays.parametersOf(volume, meta.arrayId);
    if (!array) {
        Log(tag, volume, TAVSO::LOG_ERROR, "Failed to get array-info [%s]", meta.arrayId.c_str());
        return false;
    }
    // Only the snapshot engine makes copies: a clone array is asked over its CLI.
    const bool rest = array->useRest && array->engineId == HUAWEI_SNAPSHOT_ENGINE_ID;
    std::unique_ptr<MountDialogue> dialogue =
        MountDialogueFor(array->parameters, rest, array->engineId, volume, nullptr);
    int code = 0;
    std::string error;
    if (!dialogue->open(MountStep::FindCopy, tag, volume, code, error)) {
        // A zero code means open failed with nothing to report on the volume, so only the false
        // return signals it.
        if (code != 0) {
            setError(volume, code, error.c_str());
        }
        return false;
    }
    std::string copyName;
    GetSnapshotCopyName(volume, meta.snapId, copyName);
    const bool found = dialogue->findSnapCopy(copyName, lunId);
    // The dialogue is closed on both lookup outcomes before returning; the open-failure path above
    // returns without a close.
    dialogue->close();
    if (!found) {
        Log(tag, volume, TAVSO::LOG_ERROR, "%s", dialogue->copyNotFound(copyName, lunId).c_str());
    }
    return found;
}
