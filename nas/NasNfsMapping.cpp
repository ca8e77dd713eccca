// NFS mapping of file-system snapshots: every address of this machine gets a read-write permission
// on an export of the file system (made when there is none); unmapping takes back exactly the
// permissions mapping added, and the export when mapping made it.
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

struct NfsMapCall {
    bool native;
    NasShareSession& session;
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
bool mapShare(NfsMapCall& call, TAVSO::SnapInfo* volume, const _MetaDataParams& record,
              const std::string& exportPath) {
    NasShareSession& session = call.session;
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
            session.cli().MapShare(record.sourceId, call.clients, call.fsName, call.exportName);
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
bool snapDevice(const NfsMapCall& call, TAVSO::SnapInfo* volume, const std::string& device,
                _MetaDataParams& record, std::string& snapDevice) {
    const std::string host = SourceValue(device, "targethostname");
    if (!call.native) {
        const std::string quota = call.session.rest() ? std::string() : record.quotaName;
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

VolumeMapping mapVolume(NfsMapCall& call, TAVSO::SnapInfo* volume) {
    _MetaDataParams record;
    if (!ReadMappedRecord(kMapTag, volume, VolumeStatus::kNotMapped, record)) {
        return VolumeMapping::Failed;
    }
    DumpMeta(volume, record);
    for (auto& client : call.clients) {
        client.added = false;
        client.mayBeLeft = false;
    }
    const std::string device = SourceDeviceOf(volume);
    Log(kMapTag, volume, TAVSO::LOG_INFO, "[source Device - %s][FS-Name - %s]", device.c_str(),
        call.fsName.c_str());
    // An NDMP volume was backed up through no export.
    const std::string exportPath =
        call.native ? std::string() : UnescapedPath(SourceValue(device, "lunuuid"));
    if (!mapShare(call, volume, record, exportPath)) {
        // What it added before failing is this volume's to take back at unmap.
        if (recordAdded(call, record)) {
            StoreMappedRecord(kMapTag, volume, record);
        }
        return VolumeMapping::Failed;
    }
    std::string mappedDevice;
    if (!snapDevice(call, volume, device, record, mappedDevice)) {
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

// The export of the file system the host mounted, or made by mapping when there is none.
bool findOrCreateExport(TavManageHuawei& client, uint64_t jobId, const std::string& fsId,
                        const std::string& exportPath, _HuaweiShareInfo& share) {
    const std::string vstore = client.getvStoreId();
    // An NDMP volume names no export: any export of its file system will do, as over the CLI.
    const bool found = exportPath.empty() ? client.getShareInfoByFSID(share, "nfs", fsId, vstore)
                                          : client.getShareInfoByName(share, "nfs", exportPath, vstore);
    if (found) {
        return true;
    }
    std::string name;
    CTAVSnapHuaweiFS::getModifiedNFSShareName(fsId, name);
    // One an earlier mapping made when the user's export was gone serves again: a second would clash.
    if (client.getShareInfoByName(share, "nfs", name, vstore)) {
        return true;
    }
    g_HuaweiLog.PrintJob(
        jobId, kMapRestTag, -1,
        "The NFS share with file system name [%s] is not found. Hence trying to create a new "
        "share.",
        exportPath.c_str());
    _HuaweiFileSystemsInfo fs;
    if (client.getFileSystemInfoById(fsId, fs, vstore).IsError()) {
        g_HuaweiLog.PrintJob(jobId, kMapRestTag, -1,
                             "Unable to find the details of the file system with ID [%s]", fsId.c_str());
        return false;
    }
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

// The export mapping made goes, its permissions with it; true once it is gone, whoever took it.
bool deleteMappingExport(TavManageHuawei& client, uint64_t jobId, const std::string& fsId,
                         const _HuaweiShareInfo& share) {
    const std::string vstore = client.getvStoreId();
    if (client.deleteNFSShare(share.id, vstore)) {
        return true;
    }
    _HuaweiShareInfo still;
    bool answered = false;
    if (!client.findShare(still, "nfs", "FSID", fsId, vstore, answered) && answered) {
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
                                  TavCriticalSection* cs, const _HuaweiCliParams& parameters, bool native,
                                  bool rest, const NasMountAccess& access) {
    TAVSO::SnapInfo* first = volumes[0];
    std::vector<std::string> addresses;
    if (!access.localAddresses || !access.localAddresses(addresses)) {
        Log(kMapTag, first, TAVSO::LOG_ERROR, "%s: Failed to get local IP-Address", kMapTag);
        setError(first, ErrorCode::kMetadata, "Failed to  local IP-Address");
        return 1;
    }
    NasShareSession session(rest, osUtil ? osUtil->getJobId() : 0);
    if (!OpenMapSession(kMapTag, first, cs, parameters, "HUAWEI-RESULT[FS] [ERROR] Failed to connect Array.",
                        "Failed to connect Array.", session)) {
        return 1;
    }
    NfsMapCall call{native, session, {}, {}, {}};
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
    session.close();
    Log("", first, TAVSO::LOG_DETAIL, "|-------------------- Ending Map Snaps NFS[%u] --------------------|",
        static_cast<unsigned>(count));
    return MappingResult(mapped, count);
}

bool CTAVSnapHuaweiFS::unmapSnapsNFSUsingREST(TavManageHuawei& client, uint64_t jobId,
                                              const std::string& fsId,
                                              const std::list<std::string>& clients) {
    const std::string vstore = client.getvStoreId();
    _HuaweiShareInfo share;
    bool answered = false;
    if (!client.findShare(share, "nfs", "FSID", fsId, vstore, answered)) {
        if (!answered) {
            // Without an answer the permissions may well be there: nothing has been withdrawn.
            g_HuaweiLog.PrintJob(jobId, kUnmapRestTag, -1,
                                 "Unable to look up the NFS share with file system ID [%s]", fsId.c_str());
            return false;
        }
        g_HuaweiLog.PrintJob(jobId, kUnmapRestTag, -1,
                             "The NFS share with file system ID [%s] is not found. It may be deleted.",
                             fsId.c_str());
        return true;
    }
    std::string alias;
    getModifiedNFSShareName(fsId, alias);
    if (share.name == alias) {
        g_HuaweiLog.PrintJob(jobId, kUnmapRestTag, -1, "The share [%s] has been created by NAS mapping.",
                             share.name.c_str());
        return deleteMappingExport(client, jobId, fsId, share);
    }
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

int CTAVSnapHuaweiFS::unmapSnapsNFS(TAVSO::SnapInfo** volumes, short count, TAVSO::TAVOSUtil* osUtil,
                                    TavCriticalSection* cs, const std::string& arrayName, bool rest,
                                    const NasMountAccess& access) {
    NasShareSession session(rest, osUtil ? osUtil->getJobId() : 0);
    const UnmapWording wording = {kUnmapTag, "HUAWEI-RESULT[FS] [ERROR] Failed to connect Array.",
                                  "Failed to connect Array."};
    return UnmapEachVolume(
        wording, volumes, count, cs, arrayName, access, session,
        [&session](TAVSO::SnapInfo* volume, _MetaDataParams& record) {
            const std::vector<std::string> clients(record.sharedIps.begin(), record.sharedIps.end());
            const bool withdrawn =
                session.rest() ? unmapSnapsNFSUsingREST(session.client(), session.jobId(),
                                                        std::to_string(record.sourceId), record.sharedIps)
                               : session.cli().UnmapShare(record.sourceId, clients);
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
