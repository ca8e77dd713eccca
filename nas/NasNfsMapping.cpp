// NFS mapping of file-system snapshots: every address of this machine gets a read-write permission
// on the export the host mounted (or, when it is gone, on one mapping makes); unmapping takes back
// exactly the permissions mapping added, and the export mapping made once no one else's permission
// is left on it.
#include <algorithm>
#include <cstdlib>

#include "common/HuaweiKeyValue.h"
#include "common/HuaweiLog.h"
#include "common/HuaweiOperationCodes.h"
#include "nas/NasShareSession.h"
#include "nas/NasSnapDevice.h"
#include "nas/NasSnapEngine.h"
#include "nas/NasSource.h"

namespace {

const char kMapTag[] = "CTAVSnapHuaweiFS::mapSnapsNFS";
const char kUnmapTag[] = "CTAVSnapHuaweiFS::unmapSnapsNFS";
const char kMapRestTag[] = "CTAVSnapHuaweiFS::mapSnapsNFSUsingREST";
const char kUnmapRestTag[] = "CTAVSnapHuaweiFS::unmapSnapsNFSUsingREST";
// Read-write, synchronous, no all-squash, no root-squash: the access the CLI path grants.
const char kReadWrite[] = "1";
const char kSync[] = "0";
const char kNoAllSquash[] = "1";
const char kNoRootSquash[] = "1";

const SessionWording kMapWording = {kMapTag, "HUAWEI-RESULT[FS] [ERROR] Failed to connect Array.",
                                    "Failed to connect Array.", ErrorCode::kMap};
const SessionWording kUnmapWording = {kUnmapTag, "HUAWEI-RESULT[FS] [ERROR] Failed to connect Array.",
                                      "Failed to connect Array.", ErrorCode::kUnmap};

struct NfsMapCall {
    bool native;
    NasShareSessions& sessions;
    std::vector<_HuaweiMapIPs> clients;
    std::string fsName;  // of the last share mapped in this call
    std::string exportName;
};

// A permission a lost add may have made, where no read told whether it was there before, is no
// record's to take back: the volume names it.
void sayMaybeLeft(const NfsMapCall& call, TAVSO::SnapInfo* volume) {
    for (const auto& client : call.clients) {
        if (client.mayBeLeft) {
            Log(kMapTag, volume, TAVSO::LOG_ERROR,
                "The permission of [%s] on the export of file system [%s] may be left on the array",
                client.ipAddress.c_str(), call.fsName.c_str());
        }
    }
}

// The export the snapshot is presented through, with this machine's permissions on it.
bool mapShare(NfsMapCall& call, NasShareSession& session, TAVSO::SnapInfo* volume,
              const _MetaDataParams& record, const std::string& exportPath) {
    if (session.rest()) {
        const bool mapped = CTAVSnapHuaweiFS::mapSnapsNFSUsingREST(
            session.client(), session.jobId(), std::to_string(record.sourceId), exportPath, call.clients,
            call.fsName, call.exportName);
        sayMaybeLeft(call, volume);
        if (mapped) {
            return true;
        }
        Log(kMapTag, volume, TAVSO::LOG_ERROR, "[ERROR] Mapping share failed");
        setError(volume, ErrorCode::kMap, "[ERROR] Mapping share failed");
    } else {
        const bool mapped =
            session.cli().MapShare(record.sourceId, exportPath, call.clients, call.fsName, call.exportName);
        sayMaybeLeft(call, volume);
        if (mapped) {
            return true;
        }
        const std::string error = session.cliError();
        Log(kMapTag, volume, TAVSO::LOG_ERROR, "[ERROR] Mapping share failed [%s]", error.c_str());
        setError(volume, ErrorCode::kMap, error.c_str());
    }
    volume->setStatus(VolumeStatus::kNotMapped);
    return false;
}

// The device string of a mapped volume; false when a native volume's path cannot be read (the
// call stops).
bool snapDevice(const NfsMapCall& call, const NasShareSession& session, TAVSO::SnapInfo* volume,
                const std::string& device, _MetaDataParams& record, std::string& snapDevice) {
    const std::string host = SourceValue(device, "targethostname");
    if (!call.native) {
        const std::string quota = session.rest() ? std::string() : record.quotaName;
        snapDevice = NfsSnapDevice(SourceValue(device, "idatype"), SourceValue(device, "lunuuid"),
                                   record.targetName, quota, host);
        return true;
    }
    const std::string path = UnescapedPath(SourceValue(device, "path"));
    unsigned fsId = 0;
    std::string folder;
    if (!ParseNASPath(path, fsId, folder)) {
        Log(kMapTag, volume, TAVSO::LOG_ERROR, "%s: [ERROR]Unable to parse Source-FS ID [%s] [%s]", kMapTag,
            device.c_str(), path.c_str());
        setError(volume, ErrorCode::kPrepare, "Filesyatem info not found in source device");
        return false;
    }
    snapDevice = NativeSnapDevice(record.sourceId, record.targetName, folder, host, call.exportName);
    record.sourceId = fsId;
    return true;
}

// Adds the clients this mapping gave a permission to the record, beside those an earlier, failed
// mapping of the volume added and no unmap has taken back yet; true when there were any.
bool recordAdded(const NfsMapCall& call, _MetaDataParams& record) {
    bool any = false;
    for (const auto& client : call.clients) {
        if (!client.added) {
            continue;
        }
        any = true;
        if (std::find(record.sharedIps.begin(), record.sharedIps.end(), client.ipAddress) ==
            record.sharedIps.end()) {
            record.sharedIps.push_back(client.ipAddress);
        }
    }
    return any;
}

// The export the volume's host mounted, as its source device names it; none for an NDMP volume.
std::string exportPathOf(const std::string& device, bool native) {
    return native ? std::string() : UnescapedPath(SourceValue(device, "lunuuid"));
}

VolumeMapping mapVolume(NfsMapCall& call, TAVSO::SnapInfo* volume) {
    _MetaDataParams record;
    if (!ReadMappedRecord(kMapTag, volume, VolumeStatus::kNotMapped, record)) {
        return VolumeMapping::Failed;
    }
    DumpMeta(volume, record);
    // An NDMP file system is presented through an export, which only REST gives its name.
    NasShareSession* session = MapSessionFor(kMapTag, call.sessions, volume, record, call.native);
    if (!session) {
        return VolumeMapping::Failed;
    }
    for (auto& client : call.clients) {
        client.added = false;
        client.mayBeLeft = false;
    }
    const std::string device = SourceDeviceOf(volume);
    Log(kMapTag, volume, TAVSO::LOG_INFO, "[source Device - %s][FS-Name - %s]", device.c_str(),
        call.fsName.c_str());
    if (!mapShare(call, *session, volume, record, exportPathOf(device, call.native))) {
        // What it added before failing is this volume's to take back at unmap.
        if (recordAdded(call, record)) {
            StoreMappedRecord(kMapTag, volume, record);
        }
        return VolumeMapping::Failed;
    }
    std::string mappedDevice;
    if (!snapDevice(call, *session, volume, device, record, mappedDevice)) {
        return VolumeMapping::StopsCall;
    }
    Log(kMapTag, volume, TAVSO::LOG_ERROR, "[Setting Snap Device] [%s]", mappedDevice.c_str());
    volume->setSnapDevice(mappedDevice.c_str());
    volume->setStatus(VolumeStatus::kMapped);
    const bool added = recordAdded(call, record);
    DumpMeta(volume, record);
    // A volume whose file system an earlier one mapped added nothing: its record stays as it was.
    if (added) {
        StoreMappedRecord(kMapTag, volume, record);
    }
    return VolumeMapping::Mapped;
}

// Without an address other than loopback there is nobody to give access to: a mapping that added
// nothing would look like one whose permissions were there before.
void failWithoutAddress(TAVSO::SnapInfo** volumes, short count) {
    const char text[] =
        "[ERROR] This host has no IPv4 address other than 127.0.0.1 to give access to the export";
    for (short i = 0; i < count; ++i) {
        Log(kMapTag, volumes[i], TAVSO::LOG_ERROR, "%s", text);
        setError(volumes[i], ErrorCode::kMap, text);
        volumes[i]->setStatus(VolumeStatus::kNotMapped);
    }
}

// How a look-up for the export a volume is mapped through ended.
enum class ExportFound { Yes, No, Unanswered, Foreign };

// The first export the filter finds, checked to be on the file system.
ExportFound findExportBy(TavManageHuawei& client, const char* key, const std::string& value,
                         const std::string& fsId, _HuaweiShareInfo& share) {
    bool answered = false;
    if (client.findShare(share, "nfs", key, value, client.getvStoreId(), answered)) {
        return share.fileSystemId == fsId ? ExportFound::Yes : ExportFound::Foreign;
    }
    return answered ? ExportFound::No : ExportFound::Unanswered;
}

// The export a volume is mapped through: the one its host mounted, found by its path or its alias
// (which a mount may show with a trailing "/"), else the one an earlier mapping made when the
// user's export was gone; an NDMP volume names no export, so any export of its file system. An
// export the host mounted that lies on another file system is no export of this volume's.
ExportFound findExport(TavManageHuawei& client, const std::string& fsId, const std::string& exportPath,
                       _HuaweiShareInfo& share) {
    if (exportPath.empty()) {
        return findExportBy(client, "FSID", fsId, fsId, share);
    }
    std::vector<std::pair<const char*, std::string>> tries = {{"SHAREPATH", exportPath},
                                                              {"NAME", exportPath}};
    if (exportPath.size() > 1 && exportPath.back() == '/') {
        tries.push_back({"NAME", exportPath.substr(0, exportPath.size() - 1)});
    }
    std::string alias;
    CTAVSnapHuaweiFS::getModifiedNFSShareName(fsId, alias);
    tries.push_back({"NAME", alias});
    for (const auto& [key, value] : tries) {
        const ExportFound found = findExportBy(client, key, value, fsId, share);
        if (found != ExportFound::No) {
            return found;
        }
    }
    return ExportFound::No;
}

// Says why a found export is not used; false.
bool refuseExport(uint64_t jobId, const char* tag, ExportFound found, const std::string& exportPath,
                  const std::string& fsId, const _HuaweiShareInfo& share) {
    if (found == ExportFound::Foreign) {
        g_HuaweiLog.PrintJob(jobId, tag, -1, "[ERROR] The export [%s] lies on file system [%s], not on [%s]",
                             share.name.c_str(), share.fileSystemId.c_str(), fsId.c_str());
    } else {
        g_HuaweiLog.PrintJob(jobId, tag, -1, "Unable to look up the NFS share [%s] of file system [%s]",
                             exportPath.c_str(), fsId.c_str());
    }
    return false;
}

// The export the volume is mapped through, made by mapping when there is none.
bool findOrCreateExport(TavManageHuawei& client, uint64_t jobId, const std::string& fsId,
                        const std::string& exportPath, _HuaweiShareInfo& share) {
    const ExportFound found = findExport(client, fsId, exportPath, share);
    if (found == ExportFound::Yes) {
        return true;
    }
    if (found != ExportFound::No) {
        return refuseExport(jobId, kMapRestTag, found, exportPath, fsId, share);
    }
    g_HuaweiLog.PrintJob(
        jobId, kMapRestTag, -1,
        "The NFS share with file system name [%s] is not found. Hence trying to create a new "
        "share.",
        exportPath.c_str());
    const std::string vstore = client.getvStoreId();
    _HuaweiFileSystemsInfo fs;
    if (client.getFileSystemInfoById(fsId, fs, vstore).IsError()) {
        g_HuaweiLog.PrintJob(jobId, kMapRestTag, -1,
                             "Unable to find the details of the file system with ID [%s]", fsId.c_str());
        return false;
    }
    std::string name;
    CTAVSnapHuaweiFS::getModifiedNFSShareName(fsId, name);
    std::string newId;
    if (!client.createNFSShare(newId, fsId, name, "/" + fs.name + "/", vstore)) {
        g_HuaweiLog.PrintJob(jobId, kMapRestTag, -1, "Error in creating the NFS share [%s]", name.c_str());
        return false;
    }
    share.clear();
    g_HuaweiLog.PrintJob(jobId, kMapRestTag, -1, "Fetching the details of the NFS share [%s]", name.c_str());
    client.getShareInfoByName(share, "nfs", name, vstore);
    return true;
}

// The share's permissions; a read refused once is asked again, since without it a permission a lost
// add made cannot be told from one that was there before.
bool readPermissions(TavManageHuawei& client, const std::string& shareId,
                     std::vector<_HuaweiNFSSharePermissionInfo>& permissions) {
    const std::string vstore = client.getvStoreId();
    return client.getNFSSharePermissionsFromParentId(permissions, shareId, vstore) ||
           client.getNFSSharePermissionsFromParentId(permissions, shareId, vstore);
}

// After a permission add that did not pass: whether the address has a permission now.
bool permittedMeanwhile(TavManageHuawei& client, uint64_t jobId, const _HuaweiShareInfo& share,
                        const std::string& address) {
    std::vector<_HuaweiNFSSharePermissionInfo> permissions;
    readPermissions(client, share.id, permissions);
    for (const auto& p : permissions) {
        if (p.accessName == address) {
            g_HuaweiLog.PrintJob(jobId, kMapRestTag, 0, "The client [%s] has been given access meanwhile",
                                 address.c_str());
            return true;
        }
    }
    g_HuaweiLog.PrintJob(jobId, kMapRestTag, -1,
                         "[ERROR] Unable to add client [%s] to the share with ID [%s] Name [%s]",
                         address.c_str(), share.id.c_str(), share.name.c_str());
    return false;
}

// Deletes the clients' permissions on the export; false when one may still be there.
bool deletePermissions(TavManageHuawei& client, uint64_t jobId, const _HuaweiShareInfo& share,
                       const std::list<std::string>& clients) {
    const std::string vstore = client.getvStoreId();
    std::vector<_HuaweiNFSSharePermissionInfo> permissions;
    if (!client.getNFSSharePermissionsFromParentId(permissions, share.id, vstore)) {
        g_HuaweiLog.PrintJob(jobId, kUnmapRestTag, -1, "Unable to read the permissions of the share [%s]",
                             share.name.c_str());
        return false;
    }
    bool withdrawn = true;
    for (const auto& address : clients) {
        for (const auto& p : permissions) {
            if (p.accessName != address) {
                continue;
            }
            if (client.deleteNFSSharePermission(p.id, vstore)) {
                g_HuaweiLog.PrintJob(jobId, kUnmapRestTag, 3,
                                     "The permission [%s] associated with share [%s] has been deleted",
                                     p.id.c_str(), share.name.c_str());
            } else {
                // A permission left behind would let this machine in for good; a repeat finds it.
                g_HuaweiLog.PrintJob(jobId, kUnmapRestTag, -1,
                                     "Unable to delete the permission [%s] of [%s] on share [%s]",
                                     p.id.c_str(), address.c_str(), share.name.c_str());
                withdrawn = false;
            }
            break;
        }
    }
    return withdrawn;
}

// The export mapping made goes, once no one else's permission is left on it; true when it is gone
// (whoever took it) or kept for the others.
bool deleteMappingExport(TavManageHuawei& client, uint64_t jobId, const _HuaweiShareInfo& share) {
    const std::string vstore = client.getvStoreId();
    std::vector<_HuaweiNFSSharePermissionInfo> left;
    if (!client.getNFSSharePermissionsFromParentId(left, share.id, vstore)) {
        g_HuaweiLog.PrintJob(jobId, kUnmapRestTag, -1, "Unable to read the permissions of the share [%s]",
                             share.name.c_str());
        return false;
    }
    if (!left.empty()) {
        g_HuaweiLog.PrintJob(
            jobId, kUnmapRestTag, 0,
            "The share [%s] created by NAS mapping is kept: it still lets %u other client(s) in",
            share.name.c_str(), static_cast<unsigned>(left.size()));
        return true;
    }
    if (client.deleteNFSShare(share.id, vstore)) {
        return true;
    }
    _HuaweiShareInfo still;
    bool answered = false;
    if (!client.findShare(still, "nfs", "NAME", share.name, vstore, answered) && answered) {
        g_HuaweiLog.PrintJob(jobId, kUnmapRestTag, -1,
                             "The share [%s] created by NAS mapping has been deleted externally",
                             share.name.c_str());
        return true;
    }
    g_HuaweiLog.PrintJob(jobId, kUnmapRestTag, -1, "Unable to delete the share [%s] created by NAS mapping",
                         share.name.c_str());
    return false;
}

}  // namespace

bool CTAVSnapHuaweiFS::mapSnapsNFSUsingREST(TavManageHuawei& client, uint64_t jobId, const std::string& fsId,
                                            const std::string& exportPath,
                                            std::vector<_HuaweiMapIPs>& clients, std::string& fsName,
                                            std::string& exportName) {
    _HuaweiShareInfo share;
    if (!findOrCreateExport(client, jobId, fsId, exportPath, share)) {
        return false;
    }
    const std::string& local = share.localPath;
    if (local.empty()) {
        g_HuaweiLog.PrintJob(jobId, kMapRestTag, -1, "Local path of share is not found");
        return false;
    }
    if (local[0] != '/') {
        g_HuaweiLog.PrintJob(jobId, kMapRestTag, -1, "Local path name [%s] of share found is invalid",
                             local.c_str());
        return false;
    }
    const size_t last = local.rfind('/');
    fsName = last > 0 ? local.substr(1, last - 1) : std::string();
    exportName = share.name;
    const std::string vstore = client.getvStoreId();
    std::vector<_HuaweiNFSSharePermissionInfo> permissions;
    // Only when the array told which clients it lets in can a permission found later be this mapping's.
    const bool known = readPermissions(client, share.id, permissions);
    std::vector<std::string> permitted;
    for (const auto& p : permissions) {
        permitted.push_back(p.accessName);
    }
    if (!MarkClientsToAdd(clients, permitted)) {
        g_HuaweiLog.PrintJob(
            jobId, kMapRestTag, -1,
            "The share with ID [%s] Name [%s] Path [%s] FSID [%s] has the required permissions",
            share.id.c_str(), share.name.c_str(), local.c_str(), fsId.c_str());
        return true;
    }
    NfsGrantSteps steps;
    steps.add = [&](const std::string& address) {
        std::string newId;
        bool lost = false;
        // In the session's vStore: a vStore's share takes no permission made outside it.
        if (client.addNFSSharePermission(newId, address, share.id, kReadWrite, kSync, kNoAllSquash,
                                         kNoRootSquash, vstore, &lost)) {
            return NfsAddAnswer::Added;
        }
        return lost ? NfsAddAnswer::Unanswered : NfsAddAnswer::Refused;
    };
    steps.permittedNow = [&](const std::string& address) {
        return permittedMeanwhile(client, jobId, share, address);
    };
    steps.mayBeLeft = [&](const std::string& address) {
        g_HuaweiLog.PrintJob(jobId, kMapRestTag, -1,
                             "The permission of [%s] on share [%s] may be left on the array", address.c_str(),
                             share.name.c_str());
    };
    return AddMissingPermissions(clients, known, steps);
}

int CTAVSnapHuaweiFS::mapSnapsNFS(TAVSO::SnapInfo** volumes, short count, TAVSO::TAVOSUtil* osUtil,
                                  TavCriticalSection* cs, bool native, const NasMountAccess& access) {
    TAVSO::SnapInfo* first = volumes[0];
    std::vector<std::string> addresses;
    if (!access.localAddresses || !access.localAddresses(addresses)) {
        Log(kMapTag, first, TAVSO::LOG_ERROR, "%s: Failed to get local IP-Address", kMapTag);
        setError(first, ErrorCode::kMetadata, "Failed to  local IP-Address");
        return 1;
    }
    if (addresses.empty()) {
        failWithoutAddress(volumes, count);
        return 1;
    }
    NasShareSessions sessions(cs, access, osUtil ? osUtil->getJobId() : 0, kMapWording);
    NfsMapCall call{native, sessions, {}, {}, {}};
    for (const auto& address : addresses) {
        _HuaweiMapIPs client;
        client.ipAddress = address;
        call.clients.push_back(client);
    }
    unsigned mapped = 0;
    if (!MapEachVolume(
            volumes, count, [&](TAVSO::SnapInfo* volume) { return mapVolume(call, volume); }, mapped)) {
        return 1;
    }
    sessions.closeAll();
    Log("", first, TAVSO::LOG_DETAIL, "|-------------------- Ending Map Snaps NFS[%u] --------------------|",
        static_cast<unsigned>(count));
    return MappingResult(mapped, count);
}

bool CTAVSnapHuaweiFS::unmapSnapsNFSUsingREST(TavManageHuawei& client, uint64_t jobId,
                                              const std::string& fsId, const std::string& exportPath,
                                              const std::list<std::string>& clients) {
    _HuaweiShareInfo share;
    const ExportFound found = findExport(client, fsId, exportPath, share);
    if (found == ExportFound::No) {
        g_HuaweiLog.PrintJob(jobId, kUnmapRestTag, -1,
                             "The NFS share with file system ID [%s] is not found. It may be deleted.",
                             fsId.c_str());
        return true;
    }
    if (found != ExportFound::Yes) {
        // Without an answer the permissions may well be there: nothing has been withdrawn.
        return refuseExport(jobId, kUnmapRestTag, found, exportPath, fsId, share);
    }
    if (!deletePermissions(client, jobId, share, clients)) {
        return false;
    }
    std::string alias;
    getModifiedNFSShareName(fsId, alias);
    if (share.name != alias) {
        return true;
    }
    g_HuaweiLog.PrintJob(jobId, kUnmapRestTag, -1, "The share [%s] has been created by NAS mapping.",
                         share.name.c_str());
    return deleteMappingExport(client, jobId, share);
}

int CTAVSnapHuaweiFS::unmapSnapsNFS(TAVSO::SnapInfo** volumes, short count, TAVSO::TAVOSUtil* osUtil,
                                    TavCriticalSection* cs, const NasMountAccess& access) {
    return UnmapEachVolume(
        kUnmapWording, volumes, count, cs, osUtil ? osUtil->getJobId() : 0, access,
        [](NasShareSession& session, TAVSO::SnapInfo* volume, _MetaDataParams& record) {
            const std::vector<std::string> clients(record.sharedIps.begin(), record.sharedIps.end());
            const std::string exportPath =
                exportPathOf(SourceDeviceOf(volume), record.fsSnapType == HUAWEI_FS_NDMP);
            const bool withdrawn =
                session.rest()
                    ? unmapSnapsNFSUsingREST(session.client(), session.jobId(),
                                             std::to_string(record.sourceId), exportPath, record.sharedIps)
                    : session.cli().UnmapShare(record.sourceId, exportPath, clients);
            if (!withdrawn) {
                Log(kUnmapTag, volume, TAVSO::LOG_ERROR, "%s:[ERROR] UnmapShare failed", kUnmapTag);
                setError(volume, ErrorCode::kUnmap,
                         session.rest() ? "UnmapShare failed" : session.cliError().c_str());
                return false;
            }
            // What mapping added is gone: a later unmap must not take the addresses back again.
            record.sharedIps.clear();
            StoreMappedRecord(kUnmapTag, volume, record);
            return true;
        });
}
