// CIFS mapping of file-system snapshots: a new share on the file-system root, from which the
// snapshot directory is reachable, with the permissions of the share the volume was backed up
// through, none above read-only (the backup only reads the snapshot); unmapping deletes that share
// by its name.
#include "common/HuaweiKeyValue.h"
#include "common/HuaweiLog.h"
#include "common/HuaweiOperationCodes.h"
#include "nas/NasShareSession.h"
#include "nas/NasSnapDevice.h"
#include "nas/NasSnapEngine.h"
#include "nas/NasSource.h"

namespace {

const char kMapTag[] = "CTAVSnapHuaweiFS::mapSnapsCIFS";
const char kUnmapTag[] = "CTAVSnapHuaweiFS::unmapSnapsCIFS";
const char kMapRestTag[] = "CTAVSnapHuaweiFS::mapSnapsCIFSUsingREST";
const char kUnmapRestTag[] = "CTAVSnapHuaweiFS::unmapSnapsCIFSUsingREST";

const SessionWording kMapWording = {kMapTag, "HUAWEI-RESULT[FS] [ERROR] Failed to connect to the array.",
                                    "Failed to connect to the array.", ErrorCode::kMap};
const SessionWording kUnmapWording = {kUnmapTag, "HUAWEI - RESULT[FS][ERROR] Failed to connect to the Array",
                                      "HUAWEI - RESULT[FS][ERROR] Failed to connect to the Array",
                                      ErrorCode::kUnmap};
// The array's PERMISSION values of a CIFS permission that a copy keeps as they are: read-only and no
// access; every other known one (full control "1", read-write "5") is copied read-only.
const char kReadOnly[] = "0";
const char kNoAccess[] = "6";
const char kFullControl[] = "1";
const char kReadWrite[] = "5";

void failMapping(TAVSO::SnapInfo* volume, const std::string& error) {
    setError(volume, ErrorCode::kMap, error.c_str());
    volume->setStatus(VolumeStatus::kNotMapped);
}

// The new share for the volume's snapshot; false (volume failed) when it could not be made whole.
bool createShare(NasShareSession& session, TAVSO::SnapInfo* volume, const _MetaDataParams& record,
                 const std::string& shareName, std::string& newName, std::string& quotaPath) {
    const std::string fsId = std::to_string(record.sourceId);
    if (session.rest()) {
        if (CTAVSnapHuaweiFS::mapSnapsCIFSUsingREST(session.client(), session.jobId(), fsId,
                                                    record.snapIdText, shareName, newName, quotaPath)) {
            return true;
        }
        Log(kMapTag, volume, TAVSO::LOG_ERROR, "[ERROR] Creating share failed");
        failMapping(volume, "Share creation failed");
        return false;
    }
    if (session.cli().CreateCIFSShare(fsId, shareName, record.snapIdText, newName, quotaPath)) {
        return true;
    }
    const std::string error = session.cliError();
    Log(kMapTag, volume, TAVSO::LOG_ERROR, "[ERROR] Creating share failed [%s]", error.c_str());
    failMapping(volume, error);
    return false;
}

VolumeMapping mapVolume(NasShareSessions& sessions, TAVSO::SnapInfo* volume) {
    _MetaDataParams record;
    if (!ReadMappedRecord(kMapTag, volume, VolumeStatus::kNotMapped, record)) {
        return VolumeMapping::Failed;
    }
    DumpMeta(volume, record);
    NasShareSession* session = MapSessionFor(kMapTag, sessions, volume, record, false);
    if (!session) {
        return VolumeMapping::Failed;
    }
    const std::string device = SourceDeviceOf(volume);
    Log(kMapTag, volume, TAVSO::LOG_INFO, "[source Device - %s]", device.c_str());
    const std::string unc = SourceValue(device, "lunuuid");
    std::string server;
    std::string share;
    std::string folder;
    if (!ParseUNCPath(unc, server, share, folder)) {
        Log(kMapTag, volume, TAVSO::LOG_ERROR, "%s: [ERROR]Unable to parse Host and Share info[%s] [%s]",
            kMapTag, device.c_str(), unc.c_str());
        failMapping(volume, "Host and Share info are not found in source device");
        return VolumeMapping::Failed;
    }
    std::string newName;
    std::string quotaPath;
    if (!createShare(*session, volume, record, share, newName, quotaPath)) {
        return VolumeMapping::Failed;
    }
    const std::string mapped =
        CifsSnapDevice(SourceValue(device, "idatype"), server, newName, record.targetName, quotaPath, folder);
    Log(kMapTag, volume, TAVSO::LOG_DETAIL, "%s: [Quota - %s]UNC SNAP device[%s]", kMapTag, quotaPath.c_str(),
        mapped.c_str());
    volume->setSnapDevice(mapped.c_str());
    volume->setStatus(VolumeStatus::kMapped);
    return VolumeMapping::Mapped;
}

bool grants(const std::vector<_HuaweiCIFSSharePermissionInfo>& permissions, const std::string& name) {
    for (const auto& p : permissions) {
        if (p.accessName == name) {
            return true;
        }
    }
    return false;
}

// The copies of the share's permissions, none above read-only; false for a permission whose value
// is not one of the four the array knows (nothing is made then).
bool cappedCopies(uint64_t jobId, std::vector<_HuaweiCIFSSharePermissionInfo>& permissions) {
    for (auto& p : permissions) {
        if (p.permission == kFullControl || p.permission == kReadWrite) {
            p.permission = kReadOnly;
        } else if (p.permission != kReadOnly && p.permission != kNoAccess) {
            g_HuaweiLog.PrintJob(jobId, kMapRestTag, -1, "[ERROR] Unknown permission [%s] of [%s]",
                                 p.permission.c_str(), p.accessName.c_str());
            return false;
        }
    }
    return true;
}

// The share of the snapshot: made now (`created`), or found on the file system with the permissions
// it has when an earlier mapping of this or another volume of the same snapshot made it.
bool snapshotShare(TavManageHuawei& client, const std::string& name, const std::string& path,
                   const std::string& fsId, std::string& shareId, bool& created,
                   std::vector<_HuaweiCIFSSharePermissionInfo>& granted) {
    const std::string vstore = client.getvStoreId();
    _HuaweiShareInfo made;
    bool answered = false;
    created = false;
    if (client.findShare(made, "unc", "NAME", name, vstore, answered)) {
        shareId = made.id;
        // The name is that of this snapshot's share only on this file system.
        return made.fileSystemId == fsId &&
               client.getCIFSSharePermissionsFromParentId(granted, shareId, vstore);
    }
    created = answered && client.createCIFSShare(shareId, name, path, fsId, vstore);
    return created;
}

// Deletes a share this mapping made after a copy that failed half-way: one missing permission could
// be a "No Access".
void discardShare(TavManageHuawei& client, uint64_t jobId, const std::string& name) {
    if (!client.deleteCIFSShare(name, client.getvStoreId())) {
        g_HuaweiLog.PrintJob(jobId, kMapRestTag, -1, "[ERROR] The CIFS share [%s] is left on the array",
                             name.c_str());
    }
}

}  // namespace

bool CTAVSnapHuaweiFS::mapSnapsCIFSUsingREST(TavManageHuawei& client, uint64_t jobId, const std::string& fsId,
                                             const std::string& snapId, const std::string& shareName,
                                             std::string& newName, std::string& quotaPath) {
    newName = getCIFSShareName(jobId, fsId, snapId);
    const std::string vstore = client.getvStoreId();
    _HuaweiShareInfo share;
    if (!client.getShareInfoByName(share, "unc", shareName, vstore) || share.id.empty()) {
        g_HuaweiLog.PrintJob(jobId, kMapRestTag, -1, "Unable to find CIFS Share with Name [%s]",
                             shareName.c_str());
        return false;
    }
    quotaPath = share.subPath;
    _HuaweiFileSystemsInfo fs;
    if (client.getFileSystemInfoById(share.fileSystemId, fs, vstore).IsError()) {
        g_HuaweiLog.PrintJob(jobId, kMapRestTag, -1, "Unable to get the file system information for ID [%s]",
                             share.fileSystemId.c_str());
        return false;
    }
    // Whatever cannot be copied is known before anything is made on the array.
    std::vector<_HuaweiCIFSSharePermissionInfo> permissions;
    if (!client.getCIFSSharePermissionsFromParentId(permissions, share.id, vstore) ||
        !cappedCopies(jobId, permissions)) {
        g_HuaweiLog.PrintJob(jobId, kMapRestTag, -1, "Unable to copy the permissions of the CIFS share [%s]",
                             shareName.c_str());
        return false;
    }
    std::string newShareId;
    bool created = false;
    std::vector<_HuaweiCIFSSharePermissionInfo> granted;
    if (!snapshotShare(client, newName, "/" + fs.name + "/", share.fileSystemId, newShareId, created,
                       granted)) {
        g_HuaweiLog.PrintJob(jobId, kMapRestTag, -1,
                             "Failed to created CIFS share with Name [%s] and Path [%s]", newName.c_str(),
                             share.localPath.c_str());
        return false;
    }
    for (const auto& p : permissions) {
        std::string newId;
        if (!grants(granted, p.accessName) &&
            !client.addCIFSSharePermission(newId, p.accessName, newShareId, p.permission, p.domainType,
                                           vstore)) {
            g_HuaweiLog.PrintJob(jobId, kMapRestTag, -1,
                                 "Failed to add permission [%s] to the CIFS Share with ID [%s]",
                                 p.accessName.c_str(), newShareId.c_str());
            // A share an earlier mapping made may serve another volume of the snapshot: it stays.
            if (created) {
                discardShare(client, jobId, newName);
            }
            return false;
        }
    }
    g_HuaweiLog.PrintJob(jobId, kMapRestTag, 0,
                         "Successfully created the CIFS share [%s] and assigned necessary permissions",
                         newName.c_str());
    return true;
}

int CTAVSnapHuaweiFS::mapSnapsCIFS(TAVSO::SnapInfo** volumes, short count, TAVSO::TAVOSUtil* osUtil,
                                   TavCriticalSection* cs, const NasMountAccess& access) {
    TAVSO::SnapInfo* first = volumes[0];
    NasShareSessions sessions(cs, access, osUtil ? osUtil->getJobId() : 0, kMapWording);
    unsigned mapped = 0;
    MapEachVolume(
        volumes, count, [&](TAVSO::SnapInfo* volume) { return mapVolume(sessions, volume); }, mapped);
    sessions.closeAll();
    Log("", first, TAVSO::LOG_DETAIL, "|-------------------- Ending Map Snaps[%u] --------------------|",
        static_cast<unsigned>(count));
    return MappingResult(mapped, count);
}

bool CTAVSnapHuaweiFS::unmapSnapsCIFSUsingREST(TavManageHuawei& client, uint64_t jobId,
                                               const std::string& name) {
    if (client.deleteCIFSShare(name, client.getvStoreId())) {
        g_HuaweiLog.PrintJob(jobId, kUnmapRestTag, 0, "Successfully deleted the CIFS share [%s]",
                             name.c_str());
        return true;
    }
    // A share someone else deleted first is withdrawn all the same; one the array did not say is
    // gone may still be there.
    _HuaweiShareInfo share;
    bool answered = false;
    if (!client.findShare(share, "unc", "NAME", name, client.getvStoreId(), answered) && answered) {
        g_HuaweiLog.PrintJob(jobId, kUnmapRestTag, 0, "The CIFS share [%s] is not found. It may be deleted.",
                             name.c_str());
        return true;
    }
    g_HuaweiLog.PrintJob(jobId, kUnmapRestTag, -1, "Unable to delete the CIFS share [%s]", name.c_str());
    return false;
}

int CTAVSnapHuaweiFS::unmapSnapsCIFS(TAVSO::SnapInfo** volumes, short count, TAVSO::TAVOSUtil* osUtil,
                                     TavCriticalSection* cs, const NasMountAccess& access) {
    return UnmapEachVolume(
        kUnmapWording, volumes, count, cs, osUtil ? osUtil->getJobId() : 0, access,
        [](NasShareSession& session, TAVSO::SnapInfo* volume, _MetaDataParams& record) {
            const std::string fsId = std::to_string(record.sourceId);
            const uint64_t job = session.jobId();
            if (session.rest() ? unmapSnapsCIFSUsingREST(session.client(), job,
                                                         getCIFSShareName(job, fsId, record.snapIdText))
                               : session.cli().DeleteCIFSShare(fsId, record.snapIdText)) {
                return true;
            }
            const std::string error =
                session.rest() ? std::string("[ERROR] UnmapShare failed") : session.cliError();
            Log(kUnmapTag, volume, TAVSO::LOG_ERROR, "%s:[%s]", kUnmapTag, error.c_str());
            setError(volume, ErrorCode::kUnmap, error.c_str());
            return false;
        });
}
