/*
 * Finds a job's snapshot again. LunKindOf names a LUN's kind by its array's engine. ReadSnapTarget
 * fills the target from the volume's snapshot metadata text, then from the record parsed out of
 * it, then from the array's parameters and engine. It stops at the first step that fails, leaving
 * the volume with the given status.
 */
#include "api/life/HuaweiSnapTarget.h"

#include "api/array/HuaweiArrayParams.h"
#include "api/mount/HuaweiMountVolume.h"
#include "common/HuaweiLog.h"

SnapKind LunKindOf(short arrayEngine) {
    // Only the snapshot engine ID gives LunSnapshot; any other value, 0 included, gives CloneLun.
    return arrayEngine == HUAWEI_SNAPSHOT_ENGINE_ID ? SnapKind::LunSnapshot : SnapKind::CloneLun;
}

bool ReadSnapTarget(SnapTarget& target, TAVSO::SnapInfo* first, int failedStatus) {
    TAVSO::SnapInfo* volume = target.volume;
    std::string text;
    if (!ReadSnapMetadataText(volume, text)) {
        Log(target.tag, volume, TAVSO::LOG_ERROR, "Failed to get metadata [id : %d]",
            static_cast<int>(TAVSO::METADATA_SNAP));
        volume->setStatus(failedStatus);
        return false;
    }
    if (!GetMetaDataParams(volume, text.c_str(), &target.meta)) {
        // A parse failure dumps the partly filled record through the first volume.
        DumpMeta(first, target.meta);
        Log(target.tag, volume, TAVSO::LOG_ERROR, "%s: Failed to parse unique  identifier [%s]", target.tag,
            text.c_str());
        volume->setStatus(failedStatus);
        return false;
    }
    if (!initAndGetArrayParams(volume, target.meta.arrayId, target.parameters, target.arrayEngine, false)) {
        Log(target.tag, volume, TAVSO::LOG_ERROR, "%s: Failure in computing array parameters", target.tag);
        volume->setStatus(failedStatus);
        return false;
    }
    return true;
}
