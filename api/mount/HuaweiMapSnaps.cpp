// The map operation: presents each volume's snapshot (or a fresh snapshot copy of it, or a clone
// LUN) to the mount host's initiator over the array's CLI or REST interface, then has the host's
// devices searched for them (HuaweiMapRescan.cpp).
#include "api/mount/HuaweiMapSnaps.h"

#include "api/array/HuaweiArrayParams.h"
#include "api/array/HuaweiRestSelection.h"
#include "api/exports/ExportGuard.h"
#include "api/exports/TAVSOHuaweiAPI.h"
#include "api/mount/HuaweiDeviceList.h"
#include "api/mount/HuaweiHostIdentity.h"
#include "api/mount/HuaweiInitiators.h"
#include "api/mount/HuaweiMountDialogue.h"
#include "api/mount/HuaweiMountVolume.h"
#include "api/mount/HuaweiNasMount.h"
#include "api/mount/HuaweiSnapCopy.h"
#include "common/HuaweiLog.h"
#include "common/HuaweiOperationCodes.h"
#include "platform/UboUtils.h"

namespace {

// The same value OpenMountCall returns to mean go on.
const int kGoOn = -1;

const char* yesNo(bool iscsi) {
    return iscsi ? "yes" : "No";
}

// Preparation, once per call: kGoOn, or the call's result.
int prepareCall(MapCall& call) {
    TAVSO::SnapInfo* last = call.last();
    if (!getHostIdentifier(last, call.hostIdentifier)) {
        Log(OperationTag::kMap, call.first, TAVSO::LOG_ERROR, "%s: Failed to get host identifier",
            OperationTag::kMap);
        setError(last, ErrorCode::kHostId, "MapSnap - Failed to get host identifier");
        return 1;
    }
    Log(OperationTag::kMap, call.first, TAVSO::LOG_DETAIL, "hostIdentifier [%s]",
        MaskHostIdentifier(call.hostIdentifier).c_str());
    std::string text;
    if (!ReadSnapMetadataText(call.first, text)) {
        Log(OperationTag::kMap, call.first, TAVSO::LOG_ERROR, "%s: Failed to get Metadata",
            OperationTag::kMap);
        setError(last, ErrorCode::kMetadata, "Failed to get Metedata");
        return 1;
    }
    if (!GetMetaDataParams(call.first, text.c_str(), &call.firstMeta)) {
        Log(OperationTag::kMap, call.first, TAVSO::LOG_ERROR, "%s:[ERROR] GetMetaDataParams failed",
            OperationTag::kMap);
        setError(last, ErrorCode::kMetadata, "Get-MetaData Parameters failed");
        return 1;
    }
    // NAS volumes are worked on each on its own array.
    if (IsFileSystemSnapType(call.firstMeta.fsSnapType)) {
        // The NAS result is the call's result; none of the block steps run.
        return MapNasSnaps(call.volumes, call.count, call.osUtil, call.firstMeta.fsSnapType, call.arrays);
    }
    call.sourceDevice = GetSourceDeviceText(call.first);
    const std::string& arrayId = call.firstMeta.arrayId;
    // The initiator is chosen against the first volume's array and that array's parameters.
    MountArray* array = call.arrays.parametersOf(call.first, arrayId);
    if (!array) {
        Log(OperationTag::kMap, call.first, TAVSO::LOG_ERROR, "Failed to get array-info [%s]",
            arrayId.c_str());
        return 1;
    }
    DumpCliParams(call.first, array->parameters);
    Log(OperationTag::kMap, call.first, TAVSO::LOG_DETAIL, "source-device : %s", call.sourceDevice.c_str());
    call.isVMware = IsVMwareDeviceText(call.sourceDevice);
    if (call.isVMware) {
        // The host name stays empty when the identifier has no ",esxname:" value followed by a
        // comma, and the check below then fails the call.
        getESXFromHostIdentifier(call.hostIdentifier, call.hostName);
    } else {
        call.hostName = call.hostIdentifier;
    }
    if (!ChooseMapInitiator(call.first, call.osUtil, array->parameters, arrayId, call.hostIdentifier,
                            call.isVMware, call.initiator)) {
        Log(OperationTag::kMap, call.first, TAVSO::LOG_ERROR, "%s: Unable to detect initiator info.",
            OperationTag::kMap);
        setError(call.first, ErrorCode::kInitiator, "Unable to detect initiator info");
        return 1;
    }
    Log(OperationTag::kMap, call.first, TAVSO::LOG_ERROR,
        "%s: Using initiator [%s] for %s Mapping [Host - %s].", OperationTag::kMap,
        call.initiator.port.c_str(), call.isVMware ? "VMWare" : "", call.hostName.c_str());
    if (call.hostName.empty()) {
        Log(OperationTag::kMap, call.first, TAVSO::LOG_ERROR, "%s: Found Hostname Empty.",
            OperationTag::kMap);
        setError(call.first, ErrorCode::kInitiator, " Found Hostname Empty.");
        return 1;
    }
    // The baseline the rescan compares with to find new devices.
    getDeviceList(call.first, call.before, call.osUtil, call.hostIdentifier, DEVICE_LIST_FRESH_AND_CACHE);
    PrintDeviceList(call.first, call.before);
    // Leaves status 9 on the volumes whose LUN the host sees already, 11 on the others.
    tavso_isMapped(call.volumes, call.count, call.osUtil);
    return kGoOn;
}

// FC ports go to the array normalised; false (volume failed, session closed) for an invalid one.
bool normalisePort(MapCall& call, TAVSO::SnapInfo* volume, MountDialogue& dialogue, _MapHostHBA& hba) {
    if (hba.isIscsi || NormalizeFcPort(hba.port)) {
        return true;
    }
    Log(OperationTag::kMap, volume, TAVSO::LOG_ERROR, "[ERROR] Invalid FC port - %s", hba.port.c_str());
    setError(volume, ErrorCode::kMap, "[ERROR] Invalid FC port");
    volume->setStatus(VolumeStatus::kNotMapped);
    call.settle(volume);
    dialogue.close();
    return false;
}

// Presents the request; the error text, empty on success. The session is closed either way.
std::string present(MountDialogue& dialogue, _MapParams& request) {
    // The session is closed even when presenting fails, so the caller never closes it again.
    const std::string error = dialogue.present(request);
    dialogue.close();
    return error;
}

// The array session for a volume, opened; null when there is none (the volume was told why).
std::unique_ptr<MountDialogue> openDialogue(MapCall& call, const MountArray& array, MountStep step,
                                            TAVSO::SnapInfo* sessionContext, TAVSO::SnapInfo* volume) {
    std::unique_ptr<MountDialogue> dialogue =
        MountDialogueFor(array.parameters, array.useRest, array.engineId, sessionContext, call.osUtil);
    int code = 0;
    std::string text;
    if (!dialogue->open(step, OperationTag::kMap, call.first, code, text)) {
        setError(volume, code, text.c_str());
        call.settle(volume);
        return nullptr;
    }
    return dialogue;
}

// A fresh snapshot copy of the volume's snapshot, presented instead of it.
bool makeSnapCopy(MapCall& call, short i, MountDialogue& dialogue, const _MetaDataParams& meta,
                  _MapParams& request) {
    TAVSO::SnapInfo* volume = call.volumes[i];
    std::string copyName;
    // The copy name comes from GetSnapshotCopyName. copyLunIds[i] is set only on success, and the
    // rescan then looks for this id.
    GetSnapshotCopyName(volume, meta.snapId, copyName);
    unsigned copyId = 0;
    std::string error;
    if (!dialogue.makeSnapCopy(volume, meta.snapId, copyName, copyId, error)) {
        dialogue.close();
        Log(OperationTag::kMap, call.first, TAVSO::LOG_ERROR,
            "HUAWEI-RESULT [ERROR] Creating Snap copy failed [%s] [Snap ID - %u]  [%s] to [%s] [iscsi - %s] "
            "[Hostname - %s]",
            error.c_str(), meta.snapId, meta.targetName.c_str(), call.initiator.port.c_str(),
            yesNo(call.initiator.isIscsi), call.hostName.c_str());
        volume->setStatus(VolumeStatus::kNotMapped);
        call.settle(volume);
        Log(OperationTag::kMap, call.first, TAVSO::LOG_ERROR, "%s", error.c_str());
        return false;
    }
    Log(OperationTag::kMap, call.first, TAVSO::LOG_DETAIL,
        "HUAWEI-RESULT Creating Snap copy succeeded [snap-copy ID - %d] [Snap-copy name - %s] [parent Snap "
        "ID - "
        "%u]  [%s] to [%s] [iscsi - %s] [Hostname - %s]",
        static_cast<int>(copyId), copyName.c_str(), meta.snapId, meta.targetName.c_str(),
        call.initiator.port.c_str(), yesNo(call.initiator.isIscsi), call.hostName.c_str());
    call.copyLunIds[i] = copyId;
    request.lunId = copyId;
    request.lunName = copyName;
    return true;
}

// The LUN to present: the snapshot itself, or a copy of it when the job asks for one.
bool chooseLun(MapCall& call, short i, const MountArray& array, MountDialogue& dialogue,
               const _MetaDataParams& meta, _MapParams& request) {
    TAVSO::SnapInfo* volume = call.volumes[i];
    if (!iSnapCopyFlagset(volume)) {
        request.lunId = meta.snapId;
        request.lunName = meta.targetName;
        return true;
    }
    // A copy is made only on the snapshot engine.
    if (array.engineId == HUAWEI_SNAPSHOT_ENGINE_ID) {
        return makeSnapCopy(call, i, dialogue, meta, request);
    }
    // Only a snapshot has copies; a clone engine presents its clone LUN as it is.
    Log(OperationTag::kMap, call.first, TAVSO::LOG_ERROR,
        "[ERROR] TAVSM_SNAPSHOTFLAGS_DEDICATED_SNAP_MOUNT_CLONE flag set is not expected in Huawei Clone "
        "operation");
    volume->setStatus(VolumeStatus::kNotMapped);
    call.settle(volume);
    dialogue.close();
    return false;
}

// A VMware volume's snapshot is presented to this machine as well, so it can reach the data too.
// Its outcome is only logged, except a failed connection and an invalid FC port.
void mapToLocalHost(MapCall& call, const MountArray& array, TAVSO::SnapInfo* volume,
                    const _MetaDataParams& meta) {
    Log(OperationTag::kMap, call.first, TAVSO::LOG_INFO,
        "%s: Perform extra local host mapping for VMWare snap", OperationTag::kMap);
    _MapParams request;
    std::string arrayId = call.firstMeta.arrayId;
    std::string host = call.hostIdentifier;
    if (!detectHBAPort(call.first, arrayId, call.osUtil, host, false, false, request.hba.port,
                       request.hba.isIscsi) ||
        request.hba.port.empty()) {
        Log(OperationTag::kMap, call.first, TAVSO::LOG_ERROR,
            "%s: Unable to detect initiator info for local host.", OperationTag::kMap);
        return;
    }
    // The local host name, not the ESX name, is the host the LUN is presented to.
    request.hostName = GetLocalHostName();
    if (request.hostName.empty()) {
        Log(OperationTag::kMap, call.first, TAVSO::LOG_ERROR, "%s: Found local Hostname Empty.",
            OperationTag::kMap);
        return;
    }
    Log(OperationTag::kMap, call.first, TAVSO::LOG_INFO,
        "Mapping Device to local [%u] [%s] [iscsi - %s] [Hostname - %s]", meta.snapId,
        request.hba.port.c_str(), yesNo(request.hba.isIscsi), request.hostName.c_str());
    std::unique_ptr<MountDialogue> dialogue =
        openDialogue(call, array, MountStep::LocalMap, call.first, volume);
    if (!dialogue) {
        return;
    }
    request.lunId = meta.snapId;
    request.lunName = meta.targetName;
    request.isSnapshot = array.engineId == HUAWEI_SNAPSHOT_ENGINE_ID;
    if (!normalisePort(call, volume, *dialogue, request.hba)) {
        return;
    }
    const std::string error = present(*dialogue, request);
    if (error.empty()) {
        Log(OperationTag::kMap, call.first, TAVSO::LOG_INFO,
            "HUAWEI-RESULT [SUCCESS] Local Mapping device[%u] succeeded", meta.snapId);
    } else {
        Log(OperationTag::kMap, call.first, TAVSO::LOG_ERROR,
            "HUAWEI-RESULT [ERROR] Local Mapping device[%u] failed", meta.snapId);
        Log(OperationTag::kMap, call.first, TAVSO::LOG_ERROR, "%s", error.c_str());
    }
}

// The LUN id of the copy an earlier map presented, for the rescan to find; false (the volume
// failed) when it cannot be told.
bool knowCopy(MapCall& call, short i) {
    TAVSO::SnapInfo* volume = call.volumes[i];
    _MetaDataParams meta;
    unsigned copyId = 0;
    if (GetMetaDataParams(volume, &meta) &&
        FindSnapCopyLunId(call, volume, meta, OperationTag::kMap, copyId)) {
        call.copyLunIds[i] = copyId;
        return true;
    }
    volume->setStatus(VolumeStatus::kNotMapped);
    setError(volume, ErrorCode::kMap, "The snapshot copy the host sees was not found on the array");
    call.settle(volume);
    return false;
}

// Maps one volume and counts it in toFind when it is presented. Failures before a session is open
// are only logged and leave the status from the is-mapped check. Those volumes are settled by the
// final loop in mapSnaps.
void mapVolume(MapCall& call, short i) {
    TAVSO::SnapInfo* volume = call.volumes[i];
    if (volume->getStatus() == VolumeStatus::kPresented) {
        // The host sees it already; through a copy, the copy's own LUN is the one to find.
        if (iSnapCopyFlagset(volume) && !knowCopy(call, i)) {
            return;
        }
        // Counts a device the rescan must find, without presenting the LUN again.
        ++call.toFind;
        return;
    }
    std::string text;
    _MetaDataParams meta;
    if (!ReadSnapMetadataText(volume, text)) {
        Log(OperationTag::kMap, call.first, TAVSO::LOG_ERROR, "%s: Failed to get Metadata",
            OperationTag::kMap);
        return;
    }
    if (!GetMetaDataParams(volume, text.c_str(), &meta)) {
        Log(OperationTag::kMap, call.first, TAVSO::LOG_ERROR, "%s:[ERROR] GetMetaDataParams failed",
            OperationTag::kMap);
        return;
    }
    const MountArray* array = call.arrays.parametersOf(volume, meta.arrayId);
    if (!array) {
        Log(OperationTag::kMap, call.first, TAVSO::LOG_ERROR, "Failed to get array-info [%s]",
            meta.arrayId.c_str());
        return;
    }
    std::unique_ptr<MountDialogue> dialogue = openDialogue(call, *array, MountStep::Map, volume, volume);
    if (!dialogue) {
        return;
    }
    _MapParams request;
    if (!chooseLun(call, i, *array, *dialogue, meta, request)) {
        return;
    }
    // The request takes the call's host name and a copy of its initiator. normalisePort may change
    // that copy.
    request.hostName = call.hostName;
    request.hba = call.initiator;
    request.isSnapshot = array->engineId == HUAWEI_SNAPSHOT_ENGINE_ID;
    request.isVMware = call.isVMware;
    request.mappingView = array->parameters.mappingView;
    if (!normalisePort(call, volume, *dialogue, request.hba)) {
        return;
    }
    const std::string error = present(*dialogue, request);
    if (!error.empty()) {
        Log(OperationTag::kMap, call.first, TAVSO::LOG_ERROR,
            "HUAWEI-RESULT [ERROR] Mapping Device failed [%s][%u]  [%s] to [%s] [iscsi - %s] [Hostname - %s]",
            error.c_str(), request.lunId, request.lunName.c_str(), call.initiator.port.c_str(),
            yesNo(call.initiator.isIscsi), call.hostName.c_str());
        setError(volume, ErrorCode::kMap, error.c_str());
        volume->setStatus(VolumeStatus::kNotMapped);
        call.settle(volume);
    } else {
        const char* kind = !request.isSnapshot        ? "Cloned-Lun"
                           : iSnapCopyFlagset(volume) ? "Snapshot-copy"
                                                      : "Snapshot";
        Log(OperationTag::kMap, call.first, TAVSO::LOG_INFO,
            "HUAWEI-RESULT [SUCCESS] Mapping %sSucceeded [%u][%s] to [%s] [iscsi - %s] [Hostname - %s]", kind,
            request.lunId, request.lunName.c_str(), call.initiator.port.c_str(),
            yesNo(call.initiator.isIscsi), call.hostName.c_str());
        volume->setStatus(VolumeStatus::kPresented);
        ++call.toFind;
    }
    // Runs for every VMware volume that is not a copy, whatever the outcome of the main mapping
    // above.
    if (call.isVMware && !iSnapCopyFlagset(volume)) {
        mapToLocalHost(call, *array, volume, meta);
    }
}

int result(const MapCall& call) {
    int result = 0;
    // For example, with 3 volumes: 3 found gives 0, 1 found gives 2, and 0 found gives 1. The
    // no-device error is set only when something was expected. The count of volumes, not toFind,
    // sets the partial case.
    if (call.found == 0) {
        if (call.toFind > 0) {
            setError(call.first, ErrorCode::kNoDevice,
                     "Unable to find device(s) corresponding to snap(s)/clone(s)");
        }
        result = 1;
    } else if (call.found < static_cast<unsigned>(call.count)) {
        result = 2;
    }
    Log("", call.first, TAVSO::LOG_INFO,
        "|-------------------- Completed Map Snaps(%u/%u/%u) --------------------|", call.toFind, call.found,
        static_cast<unsigned>(call.count));
    return result;
}

int mapSnaps(TAVSO::SnapInfo** volumes, short count, TAVSO::TAVOSUtil* osUtil, SettledVolumes& settled) {
    MapCall call(volumes, count, osUtil);
    // Lets settle calls during the map reach the object the export guard holds.
    call.settled = &settled;
    const unsigned n = static_cast<unsigned>(count);
    const int opened =
        OpenMountCall(call, OperationTag::kMap, UboFormat("| tavso_mapSnaps[%u] devices Nothing to map|", n),
                      UboFormat("|-------------------- Starting to Map Snaps[%u] --------------------|", n));
    if (opened != kGoOn) {
        return opened;
    }
    const int prepared = prepareCall(call);
    if (prepared != kGoOn) {
        return prepared;
    }
    // Sized before mapVolume, which indexes both by volume position.
    call.copyLunIds.assign(static_cast<size_t>(count), std::nullopt);
    call.deviceFound.assign(static_cast<size_t>(count), false);
    for (short i = 0; i < count; ++i) {
        mapVolume(call, i);
    }
    FindMappedDevices(call);
    // Passes every volume to settle, whether or not it was settled earlier.
    for (short i = 0; i < count; ++i) {
        call.settle(volumes[i]);
    }
    return result(call);
}

}  // namespace

TAVSO_EXPORT int tavso_mapSnaps(TAVSO::SnapInfo** volumes, short count, TAVSO::TAVOSUtil* osUtil) {
    // The same object goes to guardExport and to mapSnaps.
    SettledVolumes settled(VolumeStatus::kMapped);
    return guardExport(ExportOperation::Map, volumes, count, &settled,
                       [&] { return mapSnaps(volumes, count, osUtil, settled); });
}
