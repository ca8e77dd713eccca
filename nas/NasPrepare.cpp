// Prepare of NAS volumes: each volume's file system on the array, found over the CLI or REST, and
// the metadata the snap and mapping steps read.
#include <map>

#include "common/HuaweiLog.h"
#include "common/HuaweiMetaData.h"
#include "common/HuaweiOperationCodes.h"
#include "nas/NasCliManager.h"
#include "nas/NasSnapEngine.h"
#include "nas/NasSource.h"
#include "platform/TavClock.h"
#include "rest/TavManageHuawei.h"

namespace {

const char kTag[] = "CTAVSnapHuaweiFS::prepareDevices";
const size_t kMetadataSize = 4096;

// State shared by every step of one prepareDevices call. restByArray caches the transport choice
// per array ID, so useRest is asked once per array. meta is a single record that loadArray, the
// find step and storeMetadata fill in turn for each volume before it is written.
struct FsPrepareCall {
    TAVSO::SnapInfo** volumes;
    short count;
    TAVSO::TAVOSUtil* osUtil;
    unsigned int expectedType;
    TavCriticalSection* cs;
    const NasArrayAccess& arrays;
    std::map<std::string, bool> restByArray;
    _MetaDataParams meta;

    // Every log line of the call goes through the first volume, whichever volume it concerns.
    TAVSO::SnapInfo* first() const { return volumes[0]; }
    uint64_t jobId() const { return osUtil ? osUtil->getJobId() : 0; }
};

// Working state of one volume, built anew on each pass of the prepareDevices loop.
struct FsVolume {
    TAVSO::SnapInfo* volume;
    std::string device;
    NasSource source;
    _HuaweiCliParams parameters;
    bool useRest = false;
    std::string shareLocalPath;  // over REST: where the share lies in its file system
};

// Marks the volume failed and records why. The CLI, array and metadata steps set only the status;
// readSource's parse failures set only the error.
void failVolume(TAVSO::SnapInfo* volume, const char* text) {
    volume->setStatus(VolumeStatus::kPrepareFailed);
    setError(volume, ErrorCode::kPrepare, text);
}

// False: the call stops here (the volume cannot be read or belongs to another kind of job).
bool readSource(const FsPrepareCall& call, FsVolume& v) {
    Log(kTag, call.first(), TAVSO::LOG_INFO, "[source Device - %s]", v.device.c_str());
    const NasSourceError error = ReadNasSource(v.device, v.source);
    // The type code is compared before the parse result, so a device of another kind goes to
    // RefuseOtherKind even when it could not be parsed. Any false here makes prepareDevices return
    // 1 at once.
    if (v.source.typeCode != call.expectedType) {
        RefuseOtherKind(kTag, v.volume, v.device, call.expectedType, v.source.typeCode);
        return false;
    }
    // A parse failure records an error but leaves the status as it is.
    if (error == NasSourceError::NasPath) {
        Log(kTag, call.first(), TAVSO::LOG_ERROR, "%s: [ERROR]Unable to parse Source-FS ID [%s] [%s]", kTag,
            v.device.c_str(), v.source.unparsedValue.c_str());
        setError(v.volume, ErrorCode::kPrepare, "Filesyatem info not found in source device");
        return false;
    }
    if (error == NasSourceError::UncPath) {
        Log(kTag, call.first(), TAVSO::LOG_ERROR, "%s: [ERROR]Unable to parse Host and Share info[%s] [%s]",
            kTag, v.device.c_str(), v.source.unparsedValue.c_str());
        setError(v.volume, ErrorCode::kPrepare, "Host and Share info are not found in source device");
        return false;
    }
    if (v.source.typeCode == HUAWEI_FS_NDMP) {
        Log(kTag, call.first(), TAVSO::LOG_DETAIL, "%s:[type - %s] [Path - %s] [FS_ID - %u] [folder - (%s)]",
            kTag, v.source.typeText.c_str(), v.source.shareOrPath.c_str(), v.source.fsId,
            v.source.folder.c_str());
    }
    Log(kTag, call.first(), TAVSO::LOG_DETAIL, "%s:[type - (%u) %s] [Shared PathName - %s] [Host - %s]", kTag,
        v.source.typeCode, v.source.typeText.c_str(), v.source.shareOrPath.c_str(),
        v.source.hostName.c_str());
    return true;
}

// Resolves the array by the host name in the source device; the array ID in the returned
// parameters keys the metadata and the transport cache. With three volumes on one array, useRest
// is called for the first and the other two take the cached answer.
bool loadArray(FsPrepareCall& call, FsVolume& v) {
    if (!call.arrays.load(v.volume, v.source.hostName, v.parameters)) {
        Log(kTag, call.first(), TAVSO::LOG_ERROR, "[ERROR] Failed to get Huawei array parameters [%s]",
            v.source.hostName.c_str());
        v.volume->setStatus(VolumeStatus::kPrepareFailed);
        return false;
    }
    call.meta.arrayId = v.parameters.arrayId;
    auto known = call.restByArray.find(v.parameters.arrayId);
    if (known == call.restByArray.end()) {
        known = call.restByArray
                    .emplace(v.parameters.arrayId,
                             call.arrays.useRest(v.volume, v.parameters.arrayId, call.osUtil))
                    .first;
    }
    v.useRest = known->second;
    // The transport and the prepare time (this host's clock, milliseconds) go into transient
    // metadata for the later snap step.
    v.volume->setTransientMetadata(TAVSO::TRANSIENT_TRANSPORT,
                                   v.useRest ? "HUAWEI_CONNECT_REST" : "HUAWEI_CONNECT_CLI");
    v.volume->setTransientMetadata(kTransientPrepareTime, std::to_string(tavso::clock().nowMs()).c_str());
    return true;
}

// Seeds meta.sourceId with the ID parsed from the device and passes it, with sourceName and
// quotaName, to the array's verify call. The manager is uninitialized whatever the answer.
bool findOverCli(FsPrepareCall& call, FsVolume& v) {
    _MetaDataParams& meta = call.meta;
    meta.sourceId = v.source.fsId;
    CHuaweiManagerFS manager;
    manager.Init(call.cs, v.parameters, Log, call.first());
    const bool found =
        manager.VerifyArrayAndNFSShare(meta.arrayId.c_str(), v.source.typeCode, v.source.shareOrPath,
                                       meta.sourceId, meta.sourceName, meta.quotaName);
    manager.Uninitialize();
    if (!found) {
        Log(kTag, call.first(), TAVSO::LOG_ERROR, "[ERROR] Failed Verify Share[%s] [%s]",
            v.source.hostName.c_str(), v.device.c_str());
        v.volume->setStatus(VolumeStatus::kPrepareFailed);
    }
    return found;
}

// The share (by name, or for an NDMP file system by its ID) and its file system over REST.
bool findShareOverRest(TavManageHuawei& rest, const FsVolume& v, _HuaweiShareInfo& share) {
    if (v.source.typeCode == HUAWEI_FS_NDMP) {
        // An NDMP volume names its file system and no share; there is no share to ask for.
        share.fileSystemId = std::to_string(v.source.fsId);
        return true;
    }
    // A lookup that succeeds but leaves the share ID empty counts as not found.
    return rest.getShareInfoByName(share, v.source.typeText, v.source.shareOrPath, rest.getvStoreId()) &&
           !share.id.empty();
}

// Opens one REST session for this volume and closes it on every path after it opened, before the
// file-system result is checked. The share gives the file-system ID whose name is then looked up.
bool findOverRest(FsPrepareCall& call, FsVolume& v) {
    TavManageHuawei rest(call.jobId());
    if (!rest.createSession(v.parameters.userName, v.parameters.password, v.parameters.hostName)) {
        Log(kTag, call.first(), TAVSO::LOG_ERROR,
            "HUAWEI-RESULT[FS] [ERROR] Failed to connect to the array.");
        failVolume(v.volume, "Failed to connect to the array.");
        return false;
    }
    _HuaweiShareInfo share;
    if (!findShareOverRest(rest, v, share)) {
        Log(kTag, call.first(), TAVSO::LOG_ERROR, "[ERROR] Failed to get share information for [%s] [%s]",
            v.source.hostName.c_str(), v.device.c_str());
        failVolume(v.volume, "Unable to get the share details");
        rest.closeSession();
        return false;
    }
    _HuaweiFileSystemsInfo fs;
    const bool found = !rest.getFileSystemInfoById(share.fileSystemId, fs, rest.getvStoreId()).IsError();
    rest.closeSession();
    if (!found) {
        Log(kTag, call.first(), TAVSO::LOG_ERROR, "[ERROR] Failed to get file system information for [%s]",
            share.fileSystemId.c_str());
        failVolume(v.volume, "Failed to get file system information");
        return false;
    }
    // The ID text is read as base 10: "42" gives 42, and text with no leading digits gives 0.
    call.meta.sourceId = static_cast<unsigned int>(std::strtoul(share.fileSystemId.c_str(), nullptr, 10));
    call.meta.sourceName = fs.name;
    // A CIFS volume gets an empty quota name; other types take the share's sub-path.
    call.meta.quotaName = v.source.typeCode == HUAWEI_FS_CIFS ? std::string() : share.subPath;
    // Kept for snapshotFolder, which adds the share's place below the file-system root.
    v.shareLocalPath = share.localPath;
    return true;
}

// Over REST the share may lie below the file-system root (/fs1/qt1): the snapshot path leads there.
std::string snapshotFolder(const FsVolume& v) {
    std::string folder = FolderWithSlashes(v.source.folder);
    const std::string& local = v.shareLocalPath;
    // The search starts at index 1 to step over the leading slash. "/fs1/qt1" gives "qt1" alone,
    // or "qt1/" before a non-empty folder. "/fs1" and "/fs1/" leave the folder as it is, as the
    // CLI path always does.
    const size_t slash = local.size() > 1 ? local.find('/', 1) : std::string::npos;
    if (!v.useRest || slash == std::string::npos || slash + 1 >= local.size()) {
        return folder;
    }
    const std::string below = local.substr(slash + 1);
    return folder.empty() ? below : below + "/" + folder;
}

// Writes the record as snapshot metadata, then a snapshot UUID built from array ID, file-system ID
// and snapshot folder. A setMetadata result of 1 counts as failure. Only when both writes succeed
// does the volume become prepared.
bool storeMetadata(FsPrepareCall& call, FsVolume& v) {
    _MetaDataParams& meta = call.meta;
    meta.fsSnapType = v.source.typeCode;
    DumpMeta(call.first(), meta);
    char text[kMetadataSize];
    if (!ConstructMetaData(text, sizeof text, &meta) ||
        v.volume->setMetadata(TAVSO::METADATA_SNAP, text) == 1) {
        Log(kTag, call.first(), TAVSO::LOG_ERROR, "Failed to set metadata for FS_Snap [id : %d]",
            TAVSO::METADATA_SNAP);
        v.volume->setStatus(VolumeStatus::kPrepareFailed);
        return false;
    }
    const std::string uuid = NasSnapUuid(meta.arrayId, meta.sourceId, snapshotFolder(v));
    if (v.volume->setMetadata(TAVSO::METADATA_SM_MDT_SNAP_UUID, uuid.c_str()) == 1) {
        Log(kTag, call.first(), TAVSO::LOG_ERROR, "Unable to set Metadata [SM_MDT_SNAP_UUID]");
        v.volume->setStatus(VolumeStatus::kPrepareFailed);
        return false;
    }
    v.volume->setStatus(VolumeStatus::kPrepared);
    return true;
}

// Null entries are skipped but still counted in `count`. With three slots, one null and two
// prepared, prepareDevices returns 2.
unsigned countPrepared(TAVSO::SnapInfo** volumes, short count) {
    unsigned prepared = 0;
    for (short i = 0; i < count; ++i) {
        prepared += volumes[i] && volumes[i]->getStatus() == VolumeStatus::kPrepared;
    }
    return prepared;
}

}  // namespace

// Works each non-null volume through readSource, loadArray, the CLI or REST lookup and
// storeMetadata. A later failure only leaves that volume unprepared and the loop goes on. If
// readSource fails, the call returns 1 at once and volumes already done keep their status.
int CTAVSnapHuaweiFS::prepareDevices(TAVSO::SnapInfo** volumes, short count, TAVSO::TAVOSUtil* osUtil,
                                     unsigned int expectedType, TavCriticalSection* cs,
                                     const NasArrayAccess& arrays) {
    // Fresh per call, so the transport cache and the record do not outlive it.
    FsPrepareCall call{volumes, count, osUtil, expectedType, cs, arrays, {}, {}};
    Log("", call.first(), TAVSO::LOG_DETAIL,
        "|-------------------- Starting  to prepare FS-snapshot.[Count - %u]  --------------------|",
        static_cast<unsigned>(count));
    for (short i = 0; i < count; ++i) {
        if (!volumes[i]) {
            continue;
        }
        FsVolume v{volumes[i], SourceDeviceOf(volumes[i]), {}, {}, false, {}};
        if (!readSource(call, v)) {
            return 1;
        }
        if (loadArray(call, v) && (v.useRest ? findOverRest(call, v) : findOverCli(call, v))) {
            storeMetadata(call, v);
        }
    }
    const unsigned prepared = countPrepared(volumes, count);
    Log("", call.first(), TAVSO::LOG_INFO,
        "|-------------------- Completed prepare snapshot/clone.[ success - %u/%u] --------------------|",
        prepared, static_cast<unsigned>(count));
    // Three of three gives 0, two of three gives 2, and none gives 1; zero volumes give 0.
    return prepared == static_cast<unsigned>(count) ? 0 : (prepared == 0 ? 1 : 2);
}
