// The is-mapped operation: whether each volume's snapshot LUN is already visible on the mount host.
#include <list>
#include <map>
#include <string>

#include "api/array/HuaweiArrayParams.h"
#include "api/array/HuaweiRestSelection.h"
#include "api/exports/ExportGuard.h"
#include "api/exports/TAVSOHuaweiAPI.h"
#include "api/mount/HuaweiDeviceList.h"
#include "api/mount/HuaweiHostIdentity.h"
#include "api/mount/HuaweiMountDialogue.h"
#include "api/mount/HuaweiMountVolume.h"
#include "api/mount/HuaweiNasMount.h"
#include "api/mount/HuaweiSnapCopy.h"
#include "common/HuaweiLog.h"
#include "common/HuaweiMetaData.h"
#include "common/HuaweiOperationCodes.h"
#include "platform/UboUtils.h"

namespace {

// The device ids of the host's device list, gathered once per call and shared by every volume's
// check.
struct IsMappedCall : MountCall {
    using MountCall::MountCall;
    std::list<DeviceCheckParams> devices;
};

void checkVolume(IsMappedCall& call, TAVSO::SnapInfo* volume) {
    // Every early return below leaves the volume at this status.
    volume->setStatus(VolumeStatus::kNotMapped);
    std::string text;
    if (!ReadSnapMetadataText(volume, text)) {
        Log(OperationTag::kIsMapped, volume, TAVSO::LOG_ERROR, "Failed to get metadata [id : %d]",
            TAVSO::METADATA_SNAP);
        return;
    }
    _MetaDataParams meta;
    if (!GetMetaDataParams(volume, text.c_str(), &meta)) {
        Log(OperationTag::kIsMapped, volume, TAVSO::LOG_ERROR, "%s: Failed to parse unique  identifier [%s]",
            OperationTag::kIsMapped, text.c_str());
        return;
    }
    // For a snapshot-copy volume, this is replaced by the copy's LUN id; failing to find it leaves
    // the volume not mapped.
    unsigned lunId = meta.snapId;
    if (iSnapCopyFlagset(volume) && !FindSnapCopyLunId(call, volume, meta, OperationTag::kIsMapped, lunId)) {
        return;
    }
    // The volume counts as presented when at least one listed device matches its array id and LUN
    // id.
    if (!call.arrays.devicesOf(call.devices, meta.arrayId, lunId).empty()) {
        // The log shows the snapshot id even when a copy's LUN id was matched.
        Log(OperationTag::kIsMapped, volume, TAVSO::LOG_DETAIL, "tavso_isMapped [%u] - Yes", meta.snapId);
        volume->setStatus(VolumeStatus::kPresented);
    } else {
        Log(OperationTag::kIsMapped, volume, TAVSO::LOG_DETAIL, "tavso_isMapped [%u] - No", meta.snapId);
    }
}

int isMapped(TAVSO::SnapInfo** volumes, short count, TAVSO::TAVOSUtil* osUtil) {
    IsMappedCall call(volumes, count, osUtil);
    const unsigned n = static_cast<unsigned>(count);
    const int opened = OpenMountCall(
        call, OperationTag::kIsMapped, UboFormat("| tavso_isMapped[%u] devices|", n),
        UboFormat("|-------------------- Starting to tavso_isMapped[%u] --------------------|", n));
    // -1 means go on; any other value is the call's result.
    if (opened != -1) {
        return opened;
    }
    // -1 means the volumes are not NAS volumes and the block check continues.
    const int nas = IsNasMapped(call.first);
    if (nas != -1) {
        return nas;
    }
    std::string hostIdentifier;
    // The host identifier is read from the last volume, and a failure sets the error there.
    if (!getHostIdentifier(call.last(), hostIdentifier)) {
        Log(OperationTag::kIsMapped, call.first, TAVSO::LOG_ERROR, "%s: Failed to get host identifier",
            OperationTag::kIsMapped);
        setError(call.last(), ErrorCode::kHostId, "Failed to get host identifier");
        return 1;
    }
    std::list<std::string> listed;
    // Reads the cached device list, not a fresh scan.
    getDeviceList(call.first, listed, osUtil, hostIdentifier, DEVICE_LIST_FROM_CACHE);
    GetDeviceIdsFromDeviceList(listed, call.devices, call.first, osUtil);
    for (short i = 0; i < count; ++i) {
        checkVolume(call, volumes[i]);
    }
    Log("", call.first, TAVSO::LOG_DETAIL,
        "|-------------------- Completed tavso_isMapped --------------------|");
    // Returns 0 whatever the outcome; the answer for each volume is its status.
    return 0;
}

}  // namespace

TAVSO_EXPORT int tavso_isMapped(TAVSO::SnapInfo** volumes, short count, TAVSO::TAVOSUtil* osUtil) {
    return guardExport(ExportOperation::IsMapped, volumes, count,
                       [&] { return isMapped(volumes, count, osUtil); });
}
