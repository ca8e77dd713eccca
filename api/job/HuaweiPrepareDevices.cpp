// The prepare operation: finds the array and LUN behind every volume, chooses the transport per
// array, checks the array and the LUN, and stores the first metadata text on the volume. On the
// clone engine it then makes every volume's clone LUN.
#include <map>
#include <string>

#include "api/array/DeviceIdentity.h"
#include "api/array/HuaweiArrayParams.h"
#include "api/array/HuaweiDeviceInfo.h"
#include "api/array/HuaweiRestSelection.h"
#include "api/clone/HuaweiCloneJobs.h"
#include "api/exports/BatchResult.h"
#include "api/exports/ExportGuard.h"
#include "api/exports/TAVSOHuaweiAPI.h"
#include "cli/HuaweiManager.h"
#include "common/HuaweiKeyValue.h"
#include "common/HuaweiLog.h"
#include "common/HuaweiMetaData.h"
#include "common/HuaweiOperationCodes.h"
#include "common/HuaweiSettings.h"
#include "nas/NasSnapEngine.h"
#include "nas/NasSource.h"
#include "rest/TavManageHuawei.h"

namespace {

const size_t kMetadataSize = 4096;
const char kNoNdmp[] = "Brisko operations for Huawei NDMP DRV is not supported.";
const OtherProductWording kPrepareWording = {
    "%s: The device %s does not belong to Huawei array. Vendor of the device is - %s and [product line "
    "%s](%d)",
    "%s: [Product-id(%llu) = %u - %c]", false};

// What one call keeps: the transport per array (asked once each), the job-wide engine and mode,
// and on the clone engine the clones to make.
struct PrepareCall {
    PrepareCall(TAVSO::SnapInfo** volumes, short count, TAVSO::TAVOSUtil* osUtil)
        : volumes(volumes), count(count), osUtil(osUtil), clones(osUtil) {}

    TAVSO::SnapInfo** volumes;
    short count;
    TAVSO::TAVOSUtil* osUtil;
    std::map<std::string, bool> restByArray;
    bool engineFixed = false;
    bool snapshotEngine = true;
    bool parallel = true;
    _MetaDataParams meta;
    CloneCreations clones;

    uint64_t jobId() const { return osUtil ? osUtil->getJobId() : 0; }
};

void fail(TAVSO::SnapInfo* volume, const std::string& text) {
    volume->setStatus(VolumeStatus::kPrepareFailed);
    setError(volume, ErrorCode::kPrepare, text.c_str());
}

// The kind of the volume's source device: a NAS type, or HUAWEI_FS_LUN.
unsigned kindOf(const std::string& device) {
    std::string type;
    return GetJsonVal(device, "type", type) ? NasTypeCodeOf(type) : static_cast<unsigned>(HUAWEI_FS_LUN);
}

// File-system volumes go to the file-system engine as a whole call; it reaches the array records
// through the loaders of this layer.
int prepareFileSystemCall(const PrepareCall& call, unsigned fsType) {
    NasArrayAccess arrays;
    arrays.load = [](TAVSO::SnapInfo* volume, const std::string& name, _HuaweiCliParams& parameters) {
        short engineId = 0;
        return initAndGetArrayParams(volume, name, parameters, engineId, true);
    };
    arrays.useRest = [](TAVSO::SnapInfo* volume, const std::string& arrayId, TAVSO::TAVOSUtil* osUtil) {
        _HuaweiCliParams fresh;
        return isRESTAPIEnabled(volume, arrayId, fresh, osUtil);
    };
    return CTAVSnapHuaweiFS::prepareDevices(call.volumes, call.count, call.osUtil, fsType, &g_HuaweiCS,
                                            arrays);
}

// The call is handed over or refused as a whole when the volume is a file-system source; -1 otherwise.
int fileSystemHandOver(const PrepareCall& call, TAVSO::SnapInfo* volume, const std::string& device) {
    const unsigned fsType = kindOf(device);
    if (fsType == HUAWEI_FS_NFS || fsType == HUAWEI_FS_CIFS) {
        return prepareFileSystemCall(call, fsType);
    }
    if (fsType != HUAWEI_FS_NDMP) {
        return -1;
    }
    int enabled = 0;
    if (!GetRegInt(nullptr, "EnableHuaweiNDMPSnap", &enabled)) {
        Log(OperationTag::kPrepare, call.volumes[0], TAVSO::LOG_ERROR,
            "Unable to get the registry key setting [EnableHuaweiNDMPSnap]. ");
        setError(volume, ErrorCode::kPrepare, kNoNdmp);
        return 1;
    }
    if (enabled == 0) {
        setError(volume, ErrorCode::kPrepare, kNoNdmp);
        return 1;
    }
    return prepareFileSystemCall(call, HUAWEI_FS_NDMP);
}

// A call of LUN volumes takes no NAS volume, wherever it stands: it fails before anything is done
// (the file-system engine refuses a LUN volume in a NAS call the same way). -1 when the call is of
// one kind.
int refuseMixedCall(const PrepareCall& call) {
    if (kindOf(SourceDeviceOf(call.volumes[0])) != HUAWEI_FS_LUN) {
        return -1;
    }
    for (short i = 1; i < call.count; ++i) {
        TAVSO::SnapInfo* volume = call.volumes[i];
        const std::string device = volume ? SourceDeviceOf(volume) : std::string();
        const unsigned kind = volume ? kindOf(device) : static_cast<unsigned>(HUAWEI_FS_LUN);
        if (kind != HUAWEI_FS_LUN) {
            RefuseOtherKind(OperationTag::kPrepare, volume, device, HUAWEI_FS_LUN, kind);
            return 1;
        }
    }
    return -1;
}

bool verifyOverCli(TAVSO::SnapInfo* first, TAVSO::SnapInfo* volume, const _HuaweiCliParams& parameters,
                   const std::string& arrayId, unsigned lunId, std::string& lunName,
                   const std::string& device) {
    CHuaweiManager manager;
    if (!manager.Init(&g_HuaweiCS, parameters, Log, volume)) {
        Log(OperationTag::kPrepare, first, TAVSO::LOG_ERROR,
            "HUAWEI-RESULT [ERROR] Failed to connect Array [%s]", manager.GetLastErrorString());
        fail(volume, manager.GetLastErrorString());
        return false;
    }
    if (!manager.VerifyArrayAndLun(arrayId.c_str(), lunId, lunName)) {
        Log(OperationTag::kPrepare, first, TAVSO::LOG_ERROR, "(%s)", device.c_str());
        fail(volume, manager.GetLastErrorString());
        manager.DumpLastCLIActivity();
        manager.Uninitialize();
        return false;
    }
    manager.Uninitialize();
    return true;
}

// The session's array (or vStore) must be the one the device names.
std::string wrongArrayText(TavManageHuawei& rest, const std::string& arrayId) {
    const std::string vstoreId = rest.getvStoreId();
    if (vstoreId == TavManageHuawei::kNoVStore) {
        _HuaweiSystemInformation system;
        rest.getSystemInformation(system);
        if (system.serialNumber != arrayId) {
            return "[ERROR]  Incorrect array has been configured [" + arrayId + "]. Connected to array [" +
                   system.serialNumber + "]";
        }
        return {};
    }
    std::string vstoreName;
    rest.getVStoreNameFromId(vstoreId, vstoreName);
    if (vstoreName != arrayId) {
        return "[ERROR]  Incorrect vstore has been configured [" + arrayId + "]. Connected to vstore [" +
               vstoreName + "]";
    }
    return {};
}

bool verifyOverRest(TAVSO::SnapInfo* first, TAVSO::SnapInfo* volume, uint64_t jobId,
                    const _HuaweiCliParams& parameters, const std::string& arrayId, unsigned lunId,
                    std::string& lunName) {
    TavManageHuawei rest(jobId);
    if (!rest.createSession(parameters.userName, parameters.password, parameters.hostName)) {
        Log(OperationTag::kPrepare, first, TAVSO::LOG_ERROR,
            "HUAWEI-RESULT[FS] [ERROR] Failed to connect to array.");
        fail(volume, "Failed to connect to array");
        return false;
    }
    const std::string wrong = wrongArrayText(rest, arrayId);
    if (!wrong.empty()) {
        Log(OperationTag::kPrepare, first, TAVSO::LOG_ERROR, "%s", wrong.c_str());
        fail(volume, wrong);
        rest.closeSession();
        return false;
    }
    _HuaweiLUNInfo lun;
    HuaweiApi::ResultStatus status = rest.getLUNInfo(lun, std::to_string(lunId), rest.getvStoreId());
    rest.closeSession();
    if (status.IsError()) {
        Log(OperationTag::kPrepare, first, TAVSO::LOG_ERROR,
            "Prepare Failed [Array - %s] [source Lun - %s][source lun-id - %u]", arrayId.c_str(),
            lunName.c_str(), lunId);
        fail(volume, status.GetErrorString());
        return false;
    }
    lunName = lun.name;
    return true;
}

// One volume's way through prepare, step by step; each step fails the volume itself.
struct VolumeInPrepare {
    VolumeInPrepare(TAVSO::SnapInfo* volume, std::string device)
        : volume(volume), device(std::move(device)) {}

    TAVSO::SnapInfo* volume;
    std::string device;
    std::string arrayId;  // the array's serial, or over REST the name the host knows it by
    unsigned lunId = 0;
    bool useRest = true;
    _HuaweiCliParams parameters;
    short engineId = 0;
    std::string lunName;
};

// The device's array and LUN; false (status set) when the device is not a supported LUN.
bool identify(const PrepareCall& call, VolumeInPrepare& v) {
    TAVSO::SnapInfo* first = call.volumes[0];
    Log(OperationTag::kPrepare, first, TAVSO::LOG_DETAIL,
        "%s: **Attempting to get array info from host device path %s", OperationTag::kPrepare,
        v.device.c_str());
    const size_t inquiry = v.device.find("standardinqury:");
    if (v.device.find("vmware") != std::string::npos && inquiry != std::string::npos) {
        const size_t start = inquiry + std::string("standardinqury:").size();
        convertHexToAsciiAndDump(v.device.substr(start, v.device.find(',', start) - start));
    }
    int lunId = 0;
    const DeviceIdentity found = identifyDevice(OperationTag::kPrepare, first, call.osUtil, v.device.c_str(),
                                                kPrepareWording, v.arrayId, lunId);
    v.lunId = static_cast<unsigned>(lunId);
    if (found != DeviceIdentity::Supported) {
        v.volume->setStatus(VolumeStatus::kPrepareFailed);
        return false;
    }
    return true;
}

// The transport of the volume's array (asked once per array and call) is kept on the volume for
// the later operations; over REST the array is known by the name the host gives it.
bool chooseTransport(PrepareCall& call, VolumeInPrepare& v) {
    auto known = call.restByArray.find(v.arrayId);
    if (known == call.restByArray.end()) {
        _HuaweiCliParams fresh;
        known = call.restByArray.emplace(v.arrayId, isRESTAPIEnabled(v.volume, v.arrayId, fresh, call.osUtil))
                    .first;
    }
    v.useRest = known->second;
    v.volume->setTransientMetadata(TAVSO::TRANSIENT_TRANSPORT,
                                   v.useRest ? "HUAWEI_CONNECT_REST" : "HUAWEI_CONNECT_CLI");
    if (!v.useRest) {
        return true;
    }
    std::string name;
    CUboError e = getArrayNameUsingLunID(call.jobId(), v.volume, call.osUtil, v.arrayId, v.lunId, name);
    if (e.IsError()) {
        Log(OperationTag::kPrepare, call.volumes[0], TAVSO::LOG_ERROR, "%s: [%s]", OperationTag::kPrepare,
            e.GetErrorString().c_str());
        fail(v.volume, e.GetErrorString());
        return false;
    }
    v.arrayId = name;
    return true;
}

// The array's parameters; the first volume to get here fixes the engine of the whole call.
bool loadParameters(PrepareCall& call, VolumeInPrepare& v) {
    TAVSO::SnapInfo* first = call.volumes[0];
    if (!initAndGetArrayParams(v.volume, v.arrayId, v.parameters, v.engineId, false)) {
        Log(OperationTag::kPrepare, first, TAVSO::LOG_ERROR, "%s: Failed to get Huawei Array Prameters [%s]",
            OperationTag::kPrepare, v.arrayId.c_str());
        v.volume->setStatus(VolumeStatus::kPrepareFailed);
        return false;
    }
    v.parameters.useRest = v.useRest;
    if (!call.engineFixed) {
        call.engineFixed = true;
        call.snapshotEngine = v.engineId == HUAWEI_SNAPSHOT_ENGINE_ID;
        call.parallel = v.parameters.parallel;
        Log(OperationTag::kPrepare, first, TAVSO::LOG_INFO, "Preparing HUAWEI-%s %s operations",
            call.snapshotEngine ? "Snap" : "Clone", call.parallel ? "Parallel" : "Serial");
    }
    DumpCliParams(v.volume, v.parameters);
    return true;
}

// The connected array is the one the device names, and it has the LUN (whose name is read).
bool verifyArrayAndLun(const PrepareCall& call, VolumeInPrepare& v) {
    TAVSO::SnapInfo* first = call.volumes[0];
    const bool verified =
        v.useRest ? verifyOverRest(first, v.volume, call.jobId(), v.parameters, v.arrayId, v.lunId, v.lunName)
                  : verifyOverCli(first, v.volume, v.parameters, v.arrayId, v.lunId, v.lunName, v.device);
    if (verified) {
        Log(OperationTag::kPrepare, first, TAVSO::LOG_INFO,
            "Array has been verified [Array - %s] [source Lun - %s][source lun-id - %u]", v.arrayId.c_str(),
            v.lunName.c_str(), v.lunId);
    }
    return verified;
}

bool storeMetadata(PrepareCall& call, VolumeInPrepare& v) {
    TAVSO::SnapInfo* first = call.volumes[0];
    _MetaDataParams& meta = call.meta;
    meta.arrayId = v.arrayId;
    meta.sourceId = v.lunId;
    meta.engineId = v.engineId;
    meta.sourceName = v.lunName;
    char text[kMetadataSize];
    if (!ConstructMetaData(text, sizeof text, &meta)) {
        // A name holding the separator cannot be stored faithfully; a later step would misread it.
        Log(OperationTag::kPrepare, first, TAVSO::LOG_ERROR, "Unable to build the metadata of LUN [%u] (%s)",
            v.lunId, v.lunName.c_str());
        fail(v.volume, "Unable to build the snapshot metadata of LUN [" + std::to_string(v.lunId) + "]");
        return false;
    }
    Log(OperationTag::kPrepare, first, TAVSO::LOG_DETAIL, "setting metadata [%s]", text);
    if (v.volume->setMetadata(TAVSO::METADATA_SNAP, text) == 1) {
        Log(OperationTag::kPrepare, first, TAVSO::LOG_ERROR, "Failed to set metadata [id : %d]",
            TAVSO::METADATA_SNAP);
        v.volume->setStatus(VolumeStatus::kPrepareFailed);
        return false;
    }
    return true;
}

// On the clone engine the volume's backup copy is a clone LUN, made once every volume is checked.
void queueClone(PrepareCall& call, const VolumeInPrepare& v) {
    if (!call.snapshotEngine) {
        call.clones.add(v.volume, call.meta, v.parameters);
    }
}

void prepareVolume(PrepareCall& call, TAVSO::SnapInfo* volume, const std::string& device) {
    VolumeInPrepare v(volume, device);
    if (identify(call, v) && chooseTransport(call, v) && loadParameters(call, v) &&
        verifyArrayAndLun(call, v) && storeMetadata(call, v)) {
        queueClone(call, v);
        DumpMeta(call.volumes[0], call.meta);
        volume->setStatus(VolumeStatus::kPrepared);
    }
}

// The clone workers set each queued volume's final status.
void makeClones(PrepareCall& call) {
    if (!call.snapshotEngine && call.clones.count() > 0) {
        call.clones.run(call.parallel, call.volumes[0]);
    }
}

int prepareDevices(TAVSO::SnapInfo** volumes, short count, TAVSO::TAVOSUtil* osUtil) {
    if (count <= 0 || !volumes || !volumes[0]) {
        Log(OperationTag::kPrepare, nullptr, TAVSO::LOG_ERROR, "found 0 devices");
        return 1;
    }
    PrepareCall call(volumes, count, osUtil);
    Log(OperationTag::kPrepare, volumes[0], TAVSO::LOG_INFO,
        "|-------------------- Starting  to prepare snapshot/clone.[Count - %u]  --------------------|",
        static_cast<unsigned>(count));
    const int refused = refuseMixedCall(call);
    if (refused >= 0) {
        return refused;
    }
    for (short i = 0; i < count; ++i) {
        TAVSO::SnapInfo* volume = volumes[i];
        if (!volume) {
            continue;
        }
        volume->setStatus(VolumeStatus::kReset);
        const std::string device = SourceDeviceOf(volume);
        // The first volume decides whether the job is a file-system job.
        const int handedOver = i == 0 ? fileSystemHandOver(call, volume, device) : -1;
        if (handedOver >= 0) {
            return handedOver;
        }
        prepareVolume(call, volume, device);
    }
    makeClones(call);
    const unsigned prepared = countWithStatus(volumes, count, {VolumeStatus::kPrepared});
    Log("", volumes[0], TAVSO::LOG_INFO,
        "|-------------------- Completed prepare snapshot/clone.[ success - %u/%u] --------------------|",
        prepared, static_cast<unsigned>(count));
    return batchResult(prepared, count);
}

}  // namespace

TAVSO_EXPORT int tavso_prepareDevices(TAVSO::SnapInfo** volumes, short count, TAVSO::TAVOSUtil* osUtil) {
    return guardExport(ExportOperation::Prepare, volumes, count,
                       [&] { return prepareDevices(volumes, count, osUtil); });
}
