// The unmap operation: withdraws each volume's snapshot LUN (or snapshot copy, or clone LUN) from
// the mount host over the array's CLI or REST interface, deletes the snapshot copies the map operation made,
// and has the host drop the withdrawn devices.
#include <list>
#include <string>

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
#include "common/HuaweiMetaData.h"
#include "common/HuaweiOperationCodes.h"
#include "platform/UboUtils.h"

namespace {

struct UnmapCall : MountCall {
    using MountCall::MountCall;
    std::string hostIdentifier;
    std::string hostName;  // the ESX name for a VMware host
    bool isVMware = false;
    std::list<DeviceCheckParams> devices;
    std::list<std::string> rescanInitiators;
    std::list<std::string> toRemove;
    unsigned withdrawn = 0;
};

// The initiator the final rescan goes through: the host's own, or for a VMware host the ESX one.
bool rescanInitiator(UnmapCall& call, bool esx, const char* failure) {
    std::string port;
    bool isIscsi = false;
    std::string noArray;
    if (!detectHBAPort(call.first, noArray, call.osUtil, call.hostIdentifier, esx, false, port, isIscsi) ||
        port.empty()) {
        Log(OperationTag::kUnmap, call.first, TAVSO::LOG_ERROR, failure, OperationTag::kUnmap);
        setError(call.first, ErrorCode::kInitiator, "Unable to detect initiator info.");
        return false;
    }
    call.rescanInitiators = {port};
    return true;
}

// Preparation, once per call: -1 to go on, or the call's result.
int prepareCall(UnmapCall& call) {
    _MetaDataParams meta;
    if (!GetMetaDataParams(call.first, &meta)) {
        Log(OperationTag::kUnmap, call.first, TAVSO::LOG_ERROR, "%s: [ERROR] Failed to get Metadata* ",
            OperationTag::kUnmap);
        call.first->setStatus(VolumeStatus::kUnmapFailed);
        // A failed volume always says why: without a snapshot there is nothing to withdraw.
        setError(call.first, ErrorCode::kUnmap, "Failed to get Metedata");
        return 1;
    }
    // NAS volumes are worked on each on its own array.
    if (IsFileSystemSnapType(meta.fsSnapType)) {
        return UnmapNasSnaps(call.volumes, call.count, call.osUtil, meta.fsSnapType, call.arrays);
    }
    TAVSO::SnapInfo* last = call.last();
    if (!getHostIdentifier(last, call.hostIdentifier)) {
        Log(OperationTag::kUnmap, call.first, TAVSO::LOG_ERROR, "%s: Failed to get host identifier",
            OperationTag::kUnmap);
        setError(last, ErrorCode::kHostId, "Failed to get host identifier");
        return 1;
    }
    std::list<std::string> listed;
    getDeviceList(call.first, listed, call.osUtil, call.hostIdentifier, DEVICE_LIST_FRESH_UNCACHED);
    GetDeviceIdsFromDeviceList(listed, call.devices, call.first, call.osUtil);
    const std::string source = GetSourceDeviceText(call.first);
    Log(OperationTag::kUnmap, call.first, TAVSO::LOG_DETAIL, "source-device : %s", source.c_str());
    call.isVMware = IsVMwareDeviceText(source);
    if (!call.isVMware) {
        call.hostName = call.hostIdentifier;
        return rescanInitiator(call, false, "%s: Unable to detect initiator info.") ? -1 : 1;
    }
    // The LUNs leave the ESX server, which is rescanned through its own initiator. This machine's
    // initiator is not needed: its presentation, which the map makes only when it finds one, is
    // withdrawn by name.
    getESXFromHostIdentifier(call.hostIdentifier, call.hostName);
    return rescanInitiator(call, true, "%s: Unable to detect initiator info*") ? -1 : 1;
}

// The failed volume's status; the error code and text when it has them.
void failVolume(TAVSO::SnapInfo* volume, int code, const std::string& error) {
    if (code != 0) {
        setError(volume, code, error.c_str());
    }
    volume->setStatus(VolumeStatus::kUnmapFailed);
}

// The snapshot copy made by the map operation is deleted once it is withdrawn.
bool deleteSnapCopy(TAVSO::SnapInfo* volume, MountDialogue& dialogue, const std::string& id,
                    const std::string& name) {
    Log(OperationTag::kUnmap, volume, TAVSO::LOG_DETAIL, "Deleting snap-copy : %s [%s]", name.c_str(),
        id.c_str());
    std::string error;
    if (dialogue.deleteSnapCopy(id, name, error)) {
        return true;
    }
    dialogue.close();
    Log(OperationTag::kUnmap, volume, TAVSO::LOG_ERROR, "%s: [ERROR]Delete snapshot copy failed - [%s] ",
        OperationTag::kUnmap, error.c_str());
    failVolume(volume, 0, error);
    return false;
}

// The extra presentation of a VMware volume's LUN to this machine; its failure is only logged. The
// map makes it through the view built for the LUN and this machine, configured view or not: it is
// withdrawn through that view.
void unmapFromLocalHost(MountDialogue& dialogue, TAVSO::SnapInfo* volume, const _MetaDataParams& meta,
                        const std::string& id, const std::string& name) {
    const std::string local = GetLocalHostName();
    if (local.empty()) {
        Log(OperationTag::kUnmap, volume, TAVSO::LOG_ERROR, "%s: Found Hostname Empty.",
            OperationTag::kUnmap);
        return;
    }
    const std::string error =
        dialogue.withdraw(meta.engineId == HUAWEI_SNAPSHOT_ENGINE_ID, id, name, local, std::string());
    dialogue.takeLeftObjects().log(OperationTag::kUnmap, volume);
    if (!error.empty()) {
        Log(OperationTag::kUnmap, volume, TAVSO::LOG_ERROR, dialogue.localWithdrawFailed(),
            meta.arrayId.c_str(), error.c_str(), meta.snapId);
    }
}

void unmapVolume(UnmapCall& call, TAVSO::SnapInfo* volume) {
    volume->setStatus(VolumeStatus::kReset);
    const std::string source = GetSourceDeviceText(volume);
    _MetaDataParams meta;
    if (!GetMetaDataParams(volume, &meta)) {
        Log(OperationTag::kUnmap, volume, TAVSO::LOG_ERROR, "%s: [ERROR] Failed to get Metadata [%s]",
            OperationTag::kUnmap, source.c_str());
        failVolume(volume, 0, "");
        return;
    }
    DumpMeta(call.first, meta);
    _HuaweiCliParams parameters;
    short engineId = 0;
    if (!initAndGetArrayParams(volume, meta.arrayId, parameters, engineId, false)) {
        Log(OperationTag::kUnmap, volume, TAVSO::LOG_ERROR, "%s: Failed to get Huawei Array Prameters [%s]",
            OperationTag::kUnmap, meta.arrayId.c_str());
        failVolume(volume, 0, "");
        return;
    }
    std::unique_ptr<MountDialogue> dialogue =
        MountDialogueFor(parameters, call.arrays.usesRest(volume, meta.arrayId, parameters), meta.engineId,
                         volume, call.osUtil);
    int code = 0;
    std::string connectError;
    if (!dialogue->open(MountStep::Unmap, OperationTag::kUnmap, volume, code, connectError)) {
        failVolume(volume, code, connectError);
        return;
    }
    const bool copy = iSnapCopyFlagset(volume);
    unsigned lunId = meta.snapId;
    std::string lunName = meta.targetName;
    if (copy) {
        GetSnapshotCopyName(volume, meta.snapId, lunName);
    }
    if (copy && !dialogue->findSnapCopy(lunName, lunId)) {
        // The copy is gone already: nothing is left to withdraw or delete.
        dialogue->close();
        Log(OperationTag::kUnmap, volume, TAVSO::LOG_ERROR,
            "HUAWEI-RESULT  Unmapping snapshotcopy ID not found[Snap-id %u]", 0u);
        volume->setStatus(VolumeStatus::kUnmapped);
        return;
    }
    const std::string id = std::to_string(lunId);
    const bool snapshotEngine = meta.engineId == HUAWEI_SNAPSHOT_ENGINE_ID;
    const std::string error =
        dialogue->withdraw(snapshotEngine, id, lunName, call.hostName, parameters.mappingView);
    const LeftObjects left = dialogue->takeLeftObjects();
    if (!error.empty()) {
        dialogue->close();
        Log(OperationTag::kUnmap, volume, TAVSO::LOG_ERROR,
            "HUAWEI-RESULT [ERROR] Unmap %s has been failed [%s] [%s] [Snap-id %u]",
            !snapshotEngine ? "Cloned volume"
            : copy          ? "Snapshot copy"
                            : "Snapshot",
            meta.arrayId.c_str(), error.c_str(), lunId);
        failVolume(volume, ErrorCode::kUnmap, error);
        return;
    }
    // Only a withdrawal that succeeded leaves objects for good: a failed one is repeated.
    left.log(OperationTag::kUnmap, volume);
    if (copy && !deleteSnapCopy(volume, *dialogue, id, lunName)) {
        return;
    }
    if (call.isVMware) {
        unmapFromLocalHost(*dialogue, volume, meta, id, lunName);
    }
    dialogue->close();
    ++call.withdrawn;
    for (const DeviceCheckParams* d : call.arrays.devicesOf(call.devices, meta.arrayId, lunId)) {
        call.toRemove.push_back(d->devicePath);
    }
    Log(OperationTag::kUnmap, volume, TAVSO::LOG_INFO,
        "HUAWEI-RESULT [SUCCESS] Unmapping succeeded [%s] [Snap-id %u]", meta.arrayId.c_str(), meta.snapId);
    volume->setStatus(VolumeStatus::kUnmapped);
}

int unmapSnaps(TAVSO::SnapInfo** volumes, short count, TAVSO::TAVOSUtil* osUtil) {
    UnmapCall call(volumes, count, osUtil);
    const unsigned n = static_cast<unsigned>(count);
    const int opened = OpenMountCall(
        call, OperationTag::kUnmap, UboFormat("tavso_unmapSnaps( device count %u) ", n),
        UboFormat("|-------------------- Starting to Unmap Snaps(%u) --------------------|", n));
    if (opened != -1) {
        return opened;
    }
    const int prepared = prepareCall(call);
    if (prepared != -1) {
        return prepared;
    }
    for (short i = 0; i < count; ++i) {
        unmapVolume(call, volumes[i]);
    }
    Log(OperationTag::kUnmap, call.first, TAVSO::LOG_DETAIL,
        "Unmapping completed. Refrreshing System Bus...");
    refreshSystemBus(osUtil, call.rescanInitiators, call.toRemove, call.hostIdentifier);
    Log(OperationTag::kUnmap, call.first, TAVSO::LOG_DETAIL, "Refrreshing System Bus completed...");
    const int result = call.withdrawn == 0 ? 1 : call.withdrawn < static_cast<unsigned>(count) ? 2 : 0;
    Log("", call.first, TAVSO::LOG_INFO, "|-------------------- Completed Unmap Snaps --------------------|");
    return result;
}

}  // namespace

TAVSO_EXPORT int tavso_unmapSnaps(TAVSO::SnapInfo** volumes, short count, TAVSO::TAVOSUtil* osUtil) {
    return guardExport(ExportOperation::Unmap, volumes, count,
                       [&] { return unmapSnaps(volumes, count, osUtil); });
}
