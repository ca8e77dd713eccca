// The map operation: presents each volume's snapshot (or a fresh snapshot copy of it, or a clone
// LUN) to the mount host's initiator over the array's CLI (a clone LUN of an array driven over REST
// through its clone manager), then has the host's devices searched for them (HuaweiMapRescan.cpp).
#include "api/HuaweiMapSnaps.h"

#include "api/ExportGuard.h"
#include "api/HuaweiArrayParams.h"
#include "api/HuaweiDeviceList.h"
#include "api/HuaweiHostIdentity.h"
#include "api/HuaweiInitiators.h"
#include "api/HuaweiMountVolume.h"
#include "api/HuaweiNasMount.h"
#include "api/HuaweiRestCloneMount.h"
#include "api/HuaweiRestSelection.h"
#include "api/HuaweiSnapDevices.h"
#include "api/TAVSOHuaweiAPI.h"
#include "cli/HuaweiManager.h"
#include "common/HuaweiLog.h"
#include "platform/UboUtils.h"

namespace {

// Tag on every log line of the map call; also passed to OpenMountCall, so the call's opening lines
// carry it too.
const char kTag[] = "Huawei-tavso_mapSnaps";
// Volume statuses: 9 once the host sees the volume's LUN (left by tavso_isMapped or set after
// presenting), 11 when it is not presented. No other status is set here.
const int kMapped = 9;
const int kNotMapped = 11;
const int kHostIdError = 62002;
const int kInitiatorError = 62003;
// kMapError is given for a refused presentation, an invalid FC port, a refused REST path and a
// failed CLI connection in mapVolume.
const int kMapError = 62009;
const int kMetadataError = 62033;
const int kLocalConnectError = 60004;
const int kNoDeviceError = 60509;
// The preparation steps return this to mean carry on. Any other value is already the call's final
// result and is handed straight back.
const int kGoOn = -1;

// Fills the [iscsi - ...] field of the log lines.
const char* yesNo(bool iscsi) {
    return iscsi ? "yes" : "No";
}

// Preparation, once per call: kGoOn, or the call's result.
int prepareCall(MapCall& call) {
    // Everything here is decided once, from the first volume's metadata: the array, NAS or LUN
    // path, VMware or not, and the initiator. It applies to every volume of the call.
    // Host-identifier and metadata failures are recorded on the last volume; initiator and
    // host-name failures are recorded on the first.
    TAVSO::SnapInfo* last = call.last();
    if (!getHostIdentifier(last, call.hostIdentifier)) {
        Log(kTag, call.first, TAVSO::LOG_ERROR, "%s: Failed to get host identifier", kTag);
        setError(last, kHostIdError, "MapSnap - Failed to get host identifier");
        return 1;
    }
    Log(kTag, call.first, TAVSO::LOG_DETAIL, "hostIdentifier [%s]",
        MaskHostIdentifier(call.hostIdentifier).c_str());
    std::string text;
    if (!ReadSnapMetadataText(call.first, text)) {
        Log(kTag, call.first, TAVSO::LOG_ERROR, "%s: Failed to get Metadata", kTag);
        setError(last, kMetadataError, "Failed to get Metedata");
        return 1;
    }
    if (!GetMetaDataParams(call.first, text.c_str(), &call.firstMeta)) {
        Log(kTag, call.first, TAVSO::LOG_ERROR, "%s:[ERROR] GetMetaDataParams failed", kTag);
        setError(last, kMetadataError, "Get-MetaData Parameters failed");
        return 1;
    }
    // The first volume's source device text decides whether the whole call is treated as VMware.
    call.sourceDevice = GetSourceDeviceText(call.first);
    const std::string& arrayId = call.firstMeta.arrayId;
    // parametersOf gives null when it has no parameters for that array ID; the call then ends with
    // 1.
    MountArray* array = call.arrays.parametersOf(call.first, arrayId);
    if (!array) {
        Log(kTag, call.first, TAVSO::LOG_ERROR, "Failed to get array-info [%s]", arrayId.c_str());
        return 1;
    }
    // A file-system snapshot type hands the whole call to MapNasSnaps and returns its result as
    // is. None of the LUN steps below run.
    if (IsFileSystemSnapType(call.firstMeta.fsSnapType)) {
        return MapNasSnaps(call.volumes, call.count, call.osUtil, call.firstMeta.fsSnapType, *array);
    }
    DumpCliParams(call.first, array->parameters);
    Log(kTag, call.first, TAVSO::LOG_DETAIL, "source-device : %s", call.sourceDevice.c_str());
    call.isVMware = IsVMwareDeviceText(call.sourceDevice);
    // For VMware the LUN is presented to the ESX host named in the identifier; otherwise the
    // identifier itself serves as the host name.
    if (call.isVMware) {
        getESXFromHostIdentifier(call.hostIdentifier, call.hostName);
    } else {
        call.hostName = call.hostIdentifier;
    }
    // The initiator chosen here is shared by every volume, because fillRequest copies it into each
    // request.
    if (!ChooseMapInitiator(call.first, call.osUtil, array->parameters, arrayId, call.hostIdentifier,
                            call.isVMware, call.initiator)) {
        Log(kTag, call.first, TAVSO::LOG_ERROR, "%s: Unable to detect initiator info.", kTag);
        setError(call.first, kInitiatorError, "Unable to detect initiator info");
        return 1;
    }
    Log(kTag, call.first, TAVSO::LOG_ERROR, "%s: Using initiator [%s] for %s Mapping [Host - %s].", kTag,
        call.initiator.port.c_str(), call.isVMware ? "VMWare" : "", call.hostName.c_str());
    // Checked after the VMware lookup, which is what may leave the name empty; an empty name fails
    // the call with kInitiatorError on the first volume.
    if (call.hostName.empty()) {
        Log(kTag, call.first, TAVSO::LOG_ERROR, "%s: Found Hostname Empty.", kTag);
        setError(call.first, kInitiatorError, " Found Hostname Empty.");
        return 1;
    }
    // The host's device list before any presentation, kept in call.before for the device search
    // that runs after all volumes are handled.
    getDeviceList(call.first, call.before, call.osUtil, call.hostIdentifier, DEVICE_LIST_FRESH_AND_CACHE);
    PrintDeviceList(call.first, call.before);
    // Leaves status 9 on the volumes whose LUN the host sees already, 11 on the others.
    tavso_isMapped(call.volumes, call.count, call.osUtil);
    return kGoOn;
}

// FC ports go to the array normalised; false (volume failed) for an invalid one.
bool acceptPort(TAVSO::SnapInfo* volume, _MapHostHBA& hba) {
    // iSCSI ports pass untouched. An FC port is rewritten in place by NormalizeFcPort, so the
    // request carries the normalised form.
    if (hba.isIscsi || NormalizeFcPort(hba.port)) {
        return true;
    }
    // A refused port fails only this volume, with kMapError and status 11; the other volumes carry
    // on.
    Log(kTag, volume, TAVSO::LOG_ERROR, "[ERROR] Invalid FC port - %s", hba.port.c_str());
    setError(volume, kMapError, "[ERROR] Invalid FC port");
    volume->setStatus(kNotMapped);
    return false;
}

// As acceptPort; the CLI session is closed when the port is refused.
bool normalisePort(TAVSO::SnapInfo* volume, CHuaweiManager& manager, _MapHostHBA& hba) {
    if (acceptPort(volume, hba)) {
        return true;
    }
    // The caller opened the session before the port check, so it is closed here on the failing
    // path only. On success it stays open for present.
    manager.Uninitialize();
    return false;
}

// Presents the request; the error text, empty on success. The session is closed either way.
std::string present(CHuaweiManager& manager, _MapParams& request) {
    std::string error;
    // On a refused MapLun the error text is kept and the CLI activity dumped; on success neither
    // happens.
    if (!manager.MapLun(request)) {
        error = manager.GetLastErrorString();
        if (error.empty()) {
            // A refusal without a reason is still a refusal.
            error = "[ERROR] Mapping the LUN failed";
        }
        manager.DumpLastCLIActivity();
    }
    // Closed on both paths, so present must be the last use of the session. Each volume's CLI
    // session ends here.
    manager.Uninitialize();
    return error;
}

// A fresh snapshot copy of the volume's snapshot, presented instead of it.
bool makeSnapCopy(MapCall& call, short i, CHuaweiManager& manager, const _MetaDataParams& meta,
                  _MapParams& request) {
    TAVSO::SnapInfo* volume = call.volumes[i];
    std::string copyName;
    GetSnapshotCopyName(volume, meta.snapId, copyName);
    unsigned copyId = 0;
    std::string copyStatus;
    // Created on the still-open session; the new copy's ID comes back in copyId.
    const bool made = manager.CreateSnapCopy(meta.snapId, copyName, copyId, copyStatus);
    manager.DumpLastCLIActivity();
    if (!made) {
        std::string error = manager.GetLastErrorString();
        if (error.empty()) {
            error = "[ERROR] Creating the snapshot copy failed";
        }
        // On failure the session is closed here and the volume is marked 11. The error text goes
        // only to the log.
        manager.Uninitialize();
        Log(kTag, call.first, TAVSO::LOG_ERROR,
            "HUAWEI-RESULT [ERROR] Creating Snap copy failed [%s] [Snap ID - %u]  [%s] to [%s] [iscsi - %s] "
            "[Hostname - %s]",
            error.c_str(), meta.snapId, meta.targetName.c_str(), call.initiator.port.c_str(),
            yesNo(call.initiator.isIscsi), call.hostName.c_str());
        volume->setStatus(kNotMapped);
        Log(kTag, call.first, TAVSO::LOG_ERROR, "%s", error.c_str());
        return false;
    }
    Log(kTag, call.first, TAVSO::LOG_DETAIL,
        "HUAWEI-RESULT Creating Snap copy succeeded [snap-copy ID - %d] [Snap-copy name - %s] [parent Snap "
        "ID - "
        "%u]  [%s] to [%s] [iscsi - %s] [Hostname - %s]",
        static_cast<int>(copyId), copyName.c_str(), meta.snapId, meta.targetName.c_str(),
        call.initiator.port.c_str(), yesNo(call.initiator.isIscsi), call.hostName.c_str());
    // The copy's ID is kept by volume index in copyLunIds, which mapSnaps sizes to count before
    // the loop. It becomes the LUN that is presented.
    call.copyLunIds[i] = copyId;
    request.lunId = copyId;
    request.lunName = copyName;
    return true;
}

// Only a snapshot has copies; a clone engine presents its clone LUN as it is.
void refuseCloneCopy(const MapCall& call, TAVSO::SnapInfo* volume) {
    // Logged on the call's first volume; only the refused volume's status changes.
    Log(kTag, call.first, TAVSO::LOG_ERROR,
        "[ERROR] TAVSM_SNAPSHOTFLAGS_DEDICATED_SNAP_MOUNT_CLONE flag set is not expected in Huawei Clone "
        "operation");
    volume->setStatus(kNotMapped);
}

// The LUN to present: the snapshot itself, or a copy of it when the job asks for one.
bool chooseLun(MapCall& call, short i, const MountArray& array, CHuaweiManager& manager,
               const _MetaDataParams& meta, _MapParams& request) {
    TAVSO::SnapInfo* volume = call.volumes[i];
    // Three cases. Without the copy flag, the snapshot is presented by its metadata ID and name.
    // With the flag on a snapshot-engine array, a copy is made and presented. With the flag on any
    // other engine, the volume is refused.
    if (!iSnapCopyFlagset(volume)) {
        request.lunId = meta.snapId;
        request.lunName = meta.targetName;
        return true;
    }
    if (array.engineId == HUAWEI_SNAPSHOT_ENGINE_ID) {
        return makeSnapCopy(call, i, manager, meta, request);
    }
    // Every false return from chooseLun leaves the session closed and the volume at status 11;
    // makeSnapCopy closes it on its own failure too.
    refuseCloneCopy(call, volume);
    manager.Uninitialize();
    return false;
}

// A VMware volume's snapshot is presented to this machine as well, so it can reach the data too.
// Its outcome is only logged, except a failed connection and an invalid FC port.
void mapToLocalHost(MapCall& call, const MountArray& array, TAVSO::SnapInfo* volume,
                    const _MetaDataParams& meta) {
    Log(kTag, call.first, TAVSO::LOG_INFO, "%s: Perform extra local host mapping for VMWare snap", kTag);
    _MapParams request;
    std::string arrayId = call.firstMeta.arrayId;
    std::string host = call.hostIdentifier;
    // Finds this machine's port toward the array. A failure or an empty port ends the extra
    // presentation with only a log line.
    if (!detectHBAPort(call.first, arrayId, call.osUtil, host, false, false, request.hba.port,
                       request.hba.isIscsi) ||
        request.hba.port.empty()) {
        Log(kTag, call.first, TAVSO::LOG_ERROR, "%s: Unable to detect initiator info for local host.", kTag);
        return;
    }
    // The LUN goes to this machine by its local host name, not to the ESX host.
    request.hostName = GetLocalHostName();
    if (request.hostName.empty()) {
        Log(kTag, call.first, TAVSO::LOG_ERROR, "%s: Found local Hostname Empty.", kTag);
        return;
    }
    Log(kTag, call.first, TAVSO::LOG_INFO, "Mapping Device to local [%u] [%s] [iscsi - %s] [Hostname - %s]",
        meta.snapId, request.hba.port.c_str(), yesNo(request.hba.isIscsi), request.hostName.c_str());
    // Always the snapshot itself, because this runs only for volumes without the copy flag.
    request.lunId = meta.snapId;
    request.lunName = meta.targetName;
    request.isSnapshot = array.engineId == HUAWEI_SNAPSHOT_ENGINE_ID;
    std::string error;
    // The same transport split as mapVolume: a non-snapshot engine over REST goes through the
    // clone manager; the CLI path opens and closes a session of its own.
    if (array.useRest && !request.isSnapshot) {
        if (!acceptPort(volume, request.hba)) {
            return;
        }
        error = PresentCloneOverRest(call.osUtil, array.parameters, call.first, request);
    } else {
        CHuaweiManager manager;
        // A connection failure sets kLocalConnectError on the volume but leaves the status that
        // the mount-host presentation gave it.
        if (!manager.Init(&g_HuaweiCS, array.parameters, Log, call.first)) {
            Log(kTag, call.first, TAVSO::LOG_ERROR, "HUAWEI-RESULT [ERROR] Failed to connect Array [%s]",
                manager.GetLastErrorString());
            setError(volume, kLocalConnectError, manager.GetLastErrorString());
            return;
        }
        if (!normalisePort(volume, manager, request.hba)) {
            return;
        }
        error = present(manager, request);
    }
    // The local outcome is only logged; it changes neither toFind nor the volume's status.
    if (error.empty()) {
        Log(kTag, call.first, TAVSO::LOG_INFO, "HUAWEI-RESULT [SUCCESS] Local Mapping device[%u] succeeded",
            meta.snapId);
    } else {
        Log(kTag, call.first, TAVSO::LOG_ERROR, "HUAWEI-RESULT [ERROR] Local Mapping device[%u] failed",
            meta.snapId);
        Log(kTag, call.first, TAVSO::LOG_ERROR, "%s", error.c_str());
    }
}

// The request for the volume's LUN on the call's host and initiator.
void fillRequest(const MapCall& call, const MountArray& array, _MapParams& request) {
    // Leaves lunId and lunName alone, so it comes after they are chosen. hba is a copy of
    // call.initiator, so normalising it later leaves the call's initiator as it was.
    request.hostName = call.hostName;
    request.hba = call.initiator;
    request.isSnapshot = array.engineId == HUAWEI_SNAPSHOT_ENGINE_ID;
    request.isVMware = call.isVMware;
    // The mapping view comes from the array's parameters, so it can differ between the volumes'
    // arrays.
    request.mappingView = array.parameters.mappingView;
}

// The volume's status and the result line after presenting (`error` empty: presented), then the
// extra presentation of a VMware volume's LUN to this machine.
void reportPresented(MapCall& call, const MountArray& array, TAVSO::SnapInfo* volume,
                     const _MetaDataParams& meta, const _MapParams& request, const std::string& error) {
    // A failed presentation sets kMapError with the array's text and status 11.
    if (!error.empty()) {
        Log(kTag, call.first, TAVSO::LOG_ERROR,
            "HUAWEI-RESULT [ERROR] Mapping Device failed [%s][%u]  [%s] to [%s] [iscsi - %s] [Hostname - %s]",
            error.c_str(), request.lunId, request.lunName.c_str(), call.initiator.port.c_str(),
            yesNo(call.initiator.isIscsi), call.hostName.c_str());
        setError(volume, kMapError, error.c_str());
        volume->setStatus(kNotMapped);
    } else {
        // Label for the success line. A non-snapshot engine gives Cloned-Lun, a snapshot with the
        // copy flag gives Snapshot-copy, and otherwise it is Snapshot.
        const char* kind = !request.isSnapshot        ? "Cloned-Lun"
                           : iSnapCopyFlagset(volume) ? "Snapshot-copy"
                                                      : "Snapshot";
        Log(kTag, call.first, TAVSO::LOG_INFO,
            "HUAWEI-RESULT [SUCCESS] Mapping %sSucceeded [%u][%s] to [%s] [iscsi - %s] [Hostname - %s]", kind,
            request.lunId, request.lunName.c_str(), call.initiator.port.c_str(),
            yesNo(call.initiator.isIscsi), call.hostName.c_str());
        volume->setStatus(kMapped);
        // toFind counts the volumes the device search should find: those presented here plus those
        // the host already saw.
        ++call.toFind;
    }
    // Runs whatever the outcome above, for each VMware volume without the copy flag.
    if (call.isVMware && !iSnapCopyFlagset(volume)) {
        mapToLocalHost(call, array, volume, meta);
    }
}

// A clone LUN of an array driven over REST; its clone manager opens a session of its own.
void mapCloneOverRest(MapCall& call, const MountArray& array, TAVSO::SnapInfo* volume,
                      const _MetaDataParams& meta) {
    // A clone has no copies; the flag is refused before any session is opened.
    if (iSnapCopyFlagset(volume)) {
        refuseCloneCopy(call, volume);
        return;
    }
    _MapParams request;
    // The clone LUN named in the volume's metadata is presented as it is.
    request.lunId = meta.snapId;
    request.lunName = meta.targetName;
    fillRequest(call, array, request);
    if (!acceptPort(volume, request.hba)) {
        return;
    }
    // PresentCloneOverRest opens a REST session of its own, and its error text drives the report
    // as on the CLI path.
    reportPresented(call, array, volume, meta, request,
                    PresentCloneOverRest(call.osUtil, array.parameters, volume, request));
}

// Maps one volume. A volume the host already sees is only counted. Otherwise the volume's own
// metadata is read and it is routed by transport and engine. A REST clone engine goes through the
// clone manager, and a REST snapshot engine is refused. Every other volume gets a CLI session of
// its own, which picks the LUN, checks the port and presents it.
void mapVolume(MapCall& call, short i) {
    TAVSO::SnapInfo* volume = call.volumes[i];
    if (volume->getStatus() == kMapped) {
        ++call.toFind;  // the host sees it already
        return;
    }
    std::string text;
    _MetaDataParams meta;
    // A volume whose metadata cannot be read or parsed, or whose array is unknown, is skipped with
    // a log line. Its status stays as it was.
    if (!ReadSnapMetadataText(volume, text)) {
        Log(kTag, call.first, TAVSO::LOG_ERROR, "%s: Failed to get Metadata", kTag);
        return;
    }
    if (!GetMetaDataParams(volume, text.c_str(), &meta)) {
        Log(kTag, call.first, TAVSO::LOG_ERROR, "%s:[ERROR] GetMetaDataParams failed", kTag);
        return;
    }
    const MountArray* array = call.arrays.parametersOf(volume, meta.arrayId);
    if (!array) {
        Log(kTag, call.first, TAVSO::LOG_ERROR, "Failed to get array-info [%s]", meta.arrayId.c_str());
        return;
    }
    if (array->useRest && array->engineId != HUAWEI_SNAPSHOT_ENGINE_ID) {
        mapCloneOverRest(call, *array, volume, meta);
        return;
    }
    // A snapshot engine over REST is refused for this volume, with kMapError and status 11.
    if (array->useRest) {
        const std::string refusal = NotInThisBuild("Presenting a LUN over the array's REST interface");
        Log(kTag, call.first, TAVSO::LOG_ERROR, "%s", refusal.c_str());
        setError(volume, kMapError, refusal.c_str());
        volume->setStatus(kNotMapped);
        return;
    }
    // One CLI session per volume. Each failing path below closes it, and present closes it at the
    // end.
    CHuaweiManager manager;
    if (!manager.Init(&g_HuaweiCS, array->parameters, Log, volume)) {
        Log(kTag, call.first, TAVSO::LOG_ERROR, "%s: Failed to connect Array [%s]", kTag,
            manager.GetLastErrorString());
        setError(volume, kMapError, manager.GetLastErrorString());
        return;
    }
    _MapParams request;
    if (!chooseLun(call, i, *array, manager, meta, request)) {
        return;
    }
    // Comes after chooseLun because fillRequest sets everything but the LUN.
    fillRequest(call, *array, request);
    if (!normalisePort(volume, manager, request.hba)) {
        return;
    }
    reportPresented(call, *array, volume, meta, request, present(manager, request));
}

// 0 when every volume's device was found, 2 when only some were, 1 when none were. For example,
// with count 3, found 3 gives 0, found 2 gives 2 and found 0 gives 1. The no-device error goes on
// the first volume only when something was expected (toFind > 0).
int result(const MapCall& call) {
    int result = 0;
    if (call.found == 0) {
        if (call.toFind > 0) {
            setError(call.first, kNoDeviceError,
                     "Unable to find device(s) corresponding to snap(s)/clone(s)");
        }
        result = 1;
    } else if (call.found < static_cast<unsigned>(call.count)) {
        result = 2;
    }
    // The counters read toFind/found/count.
    Log("", call.first, TAVSO::LOG_INFO,
        "|-------------------- Completed Map Snaps(%u/%u/%u) --------------------|", call.toFind, call.found,
        static_cast<unsigned>(call.count));
    return result;
}

int mapSnaps(TAVSO::SnapInfo** volumes, short count, TAVSO::TAVOSUtil* osUtil) {
    MapCall call(volumes, count, osUtil);
    const unsigned n = static_cast<unsigned>(count);
    // OpenMountCall receives the log lines for an empty call and for a starting one. Anything
    // other than kGoOn that it returns ends the call with that result.
    const int opened =
        OpenMountCall(call, kTag, UboFormat("| tavso_mapSnaps[%u] devices Nothing to map|", n),
                      UboFormat("|-------------------- Starting to Map Snaps[%u] --------------------|", n));
    if (opened != kGoOn) {
        return opened;
    }
    const int prepared = prepareCall(call);
    if (prepared != kGoOn) {
        return prepared;
    }
    // Sized only after preparation, so a NAS call never touches them. mapVolume writes
    // copyLunIds[i] by index, and deviceFound starts false for each volume.
    call.copyLunIds.assign(static_cast<size_t>(count), 0);
    call.deviceFound.assign(static_cast<size_t>(count), false);
    // Volumes are handled one after another. A failure stays on its own volume and the loop goes
    // on.
    for (short i = 0; i < count; ++i) {
        mapVolume(call, i);
    }
    // The host's devices are searched once, after every volume has been handled; call.found as it
    // stands then decides the result.
    FindMappedDevices(call);
    return result(call);
}

}  // namespace

// The exported entry point: it runs mapSnaps through guardExport under the Map operation and
// returns what that yields.
TAVSO_EXPORT int tavso_mapSnaps(TAVSO::SnapInfo** volumes, short count, TAVSO::TAVOSUtil* osUtil) {
    return guardExport(ExportOperation::Map, volumes, count,
                       [&] { return mapSnaps(volumes, count, osUtil); });
}
