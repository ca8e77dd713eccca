// The REST client's reading of the array's replies for hosts, initiators, host groups, LUN groups,
// mapping views, clones, file-system snapshots, NFS and CIFS shares and their permissions, and what
// the snapshot and clone presenting, withdrawing, deleting and rolling back make of them, on
// arbitrary reply bodies. Only the network exchange is replaced: this file defines the transport's
// two members, so the linker takes them instead of the curl ones (a link seam), and each call gets
// the next body of the input, read by the client's own readReply and operations. The first byte
// chooses the family of operations; the bodies follow, separated by 0x1E; one that starts with
// "401 " or "500 " comes back with that HTTP status.
#include <cstddef>
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "common/HuaweiCliParams.h"
#include "common/HuaweiMapParams.h"
#include "rest/HuaweiRestManager.h"
#include "rest/HuaweiRestSnapLife.h"
#include "rest/HuaweiRestSnapMapping.h"
#include "rest/HuaweiRestSnapWithdrawal.h"
#include "rest/TavManageHuawei.h"
#include "rest/TavManageHuaweiTransport.h"

namespace {

// A list query pages on while the pages are full: a bound on the calls of one input keeps a
// reply of exactly one full page from being asked for ten thousand times.
const size_t kMaxCalls = 64;

struct Replies {
    std::vector<std::string> bodies;
    size_t next = 0;
    size_t calls = 0;
};

Replies g_replies;

}  // namespace

namespace tavrest {

Transport::Transport() {}

Reply Transport::send(const Request&) {
    if (g_replies.bodies.empty() || ++g_replies.calls > kMaxCalls) {
        return failedReply(code::kTransportFailure, "no more replies");
    }
    std::string body = g_replies.bodies[g_replies.next++ % g_replies.bodies.size()];
    long status = 200;
    for (long s : {401L, 500L}) {
        const std::string prefix = std::to_string(s) + " ";
        if (body.compare(0, prefix.size(), prefix) == 0) {
            status = s;
            body.erase(0, prefix.size());
        }
    }
    return readReply(status, body);
}

}  // namespace tavrest

namespace {

void hosts(TavManageHuawei& rest, const std::string& vs) {
    std::string id;
    rest.getHostIDFromHostName("tavhost", id, vs);
    _HuaweiLUNHostInfo host;
    rest.createHost(host, "tavhost", vs, true);
    rest.getHostIDFromInitiatorID("iqn.1994-05.com.redhat:a", true, id, vs);
    _HuaweiInitiator initiator;
    bool exists = false;
    rest.createInitiator(initiator, "21000024ff3c5a10", "7", false, exists, vs);
    rest.updateInitiatorWithHostID("21000024ff3c5a10", "7", false, vs);
    _HuaweiHostGroupInfo group;
    rest.getHostGroupIDFromName("tavgroup", id, vs);
    rest.createHostGroup(group, "tavgroup", vs);
    rest.isHostAssociatedToHostGroup("3", "7", vs);
    rest.addHostToHostGroup("3", "7", vs);
}

void lunGroupsAndViews(TavManageHuawei& rest, const std::string& vs) {
    std::string id;
    rest.getLUNGroupIDFromName("tavlg", id, vs);
    _HuaweiLunGroupInfo lunGroup;
    rest.createLUNGroup(lunGroup, "tavlg", vs, "0");
    rest.addLuntoLunGroup("4", "11", vs);
    rest.addSnapshotLuntoLunGroup("4", "12", vs);
    rest.isLunAssociatedToLunGroup("4", "11");
    rest.isSnapshotLunAssociatedToLunGroup("4", "12", vs);
    std::vector<_HuaweiLunGroupInfo> lunGroups;
    rest.getLunGroupsAssociatedToLun(lunGroups, "11", vs);
    _HuaweiLUNMappingView view;
    rest.getMappingViewInfoByName(view, "tavmv", vs);
    rest.createMappingView(view, "tavmv", vs);
    rest.addHostGroupToMappingView("3", "5", vs);
    rest.addLunGroupToMappingView("4", "5", vs);
    rest.getLunGroupAssociatedToMappingView("5", lunGroups, vs);
    std::vector<_HuaweiHostGroupInfo> hostGroups;
    rest.getHostGroupAssociatedToMappingView("5", hostGroups, vs);
    std::vector<_HuaweiLUNMappingView> views;
    rest.getMappingViewAssociatedToLunGroup("4", views, vs);
    rest.removeLunGroupAssociatedToMappingView("4", "5", vs);
    rest.removeSnapshotLunFromLunGroup("4", "12", vs);
    rest.deleteMappingView("5", vs);
    rest.deleteLunGroup("4", vs);
}

void clones(TavManageHuawei& rest) {
    _HuaweiCloneInfo clone;
    clone.name = "tavclone";
    clone.primaryLunId = "11";
    rest.createClone(clone);
    std::list<_HuaweiCloneSecondaryLUN> secondaries;
    rest.getCloneSecondaryLuns(secondaries, "9");
    rest.addCloneSecondaryLun("13", "9", HuaweiApiValue::COPY_SPEED_LOW,
                              HuaweiApiValue::RESUME_POLICY_AUTOMATIC, HuaweiApiValue::FIRST_SYNC_YES);
    rest.syncCloneSecondaryLun("13", "9");
    _HuaweiStoragePoolInfo pool;
    rest.getStoragePoolInfoForName(pool, "pool0");
}

void fileSystems(TavManageHuawei& rest, const std::string& vs) {
    _HuaweiFileSystemsInfo fs;
    rest.getFileSystemInfoById("12", fs, vs);
    std::string name = "tavsnap";
    rest.createFileSystemSnapshot(12, name, true, vs);
    _HuaweiSnapshotInfo snapshot;
    rest.getFileSystemSnapshotInfo("77", snapshot, vs);
    _HuaweiShareInfo share;
    rest.getShareInfoByName(share, "nfs", "/fs12/qt1", vs);
    rest.getShareInfoByFSID(share, "unc", "12", vs);
    std::string id;
    rest.createNFSShare(id, "12", "tavshare", "/fs12/.snapshot/tavsnap/", vs);
    std::vector<_HuaweiNFSSharePermissionInfo> nfs;
    rest.getNFSSharePermissionsFromParentId(nfs, "8", vs);
    rest.addNFSSharePermission(id, "10.0.0.9", "8", "1", "0", "1", "1", vs);
    rest.createCIFSShare(id, "tavshare", "/fs12/.snapshot/tavsnap/", "12", vs);
    std::vector<_HuaweiCIFSSharePermissionInfo> cifs;
    rest.getCIFSSharePermissionsFromParentId(cifs, "8", vs);
    rest.addCIFSSharePermission(id, "Everyone", "8", "1", "0", vs);
    rest.deleteCIFSShare("tavshare", vs);
}

_MapParams mapRequest(bool isSnapshot, const std::string& view) {
    _MapParams request;
    request.lunId = 12;
    request.lunName = "TAVSNAP_12";
    request.mappingView = view;
    request.hba.port = "iqn.1994-05.com.redhat:tav";
    request.hba.isIscsi = true;
    request.hostName = "tavhost";
    request.isSnapshot = isSnapshot;
    return request;
}

// What the snapshot and clone operations make of the records: presenting, withdrawing, deleting
// and rolling back.
void snapshotLife(TavManageHuawei& rest) {
    _MapParams own = mapRequest(true, "");
    mapLUNSnapsUsingRESTAPI(rest, 1, own);
    _MapParams configured = mapRequest(true, "tavmv");
    mapLUNSnapsUsingRESTAPI(rest, 1, configured);
    unmapLUNSnapsUsingRESTAPI(rest, 1, "12", "TAVSNAP_12", "tavhost", "");
    deleteLUNSnapsUsingRESTAPI(rest, 1, "12", "TAVSNAP_12");
    unsigned speed = 7;
    revertLUNSnapsUsingRESTAPI(rest, 1, "12", "TAVSNAP_12", "3", speed);
}

void cloneLife() {
    _HuaweiCliParams parameters;
    parameters.hostName = "array";
    parameters.userName = "admin";
    parameters.password = "secret";
    parameters.arrayId = "2102351";
    CHuaweiRestManager manager(nullptr, nullptr, parameters, nullptr, nullptr);
    if (manager.Init().IsError()) {
        return;
    }
    manager.MapDevice(mapRequest(false, ""));
    manager.UnmapDevice("13", "TAVCL13", "tavhost");
    manager.DeleteClone("13", "TAVCL13", false);
    manager.Uninitialize();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    g_replies = Replies();
    std::string body;
    for (size_t i = 1; i < size; ++i) {
        if (data[i] == 0x1E) {
            g_replies.bodies.push_back(body);
            body.clear();
        } else {
            body.push_back(static_cast<char>(data[i]));
        }
    }
    g_replies.bodies.push_back(body);

    if (data[0] % 6 == 5) {
        cloneLife();
        return 0;
    }
    TavManageHuawei rest(1);
    // The login reads the session's token, device and vStore from the first reply.
    rest.createSession("admin", "secret", "array");
    const std::string vs = rest.getvStoreId();
    switch (data[0] % 6) {
        case 0:
            hosts(rest, vs);
            break;
        case 1:
            lunGroupsAndViews(rest, vs);
            break;
        case 2:
            clones(rest);
            break;
        case 3:
            fileSystems(rest, vs);
            break;
        default:
            snapshotLife(rest);
            break;
    }
    rest.closeSession();
    return 0;
}
