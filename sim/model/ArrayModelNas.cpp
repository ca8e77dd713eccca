// File systems, their snapshots, and NFS and CIFS shares with their permissions.
#include <ctime>
#include <iterator>

#include "sim/model/ArrayModel.h"
#include "sim/model/ArrayModelRules.h"

namespace tavso::sim {

namespace {

// NFS and CIFS shares differ in their fields and in what must be unique among them (an NFS share's
// local path, a CIFS share's name); creating and deleting them and their permissions is one thing.
// Both kinds draw on the same share and permission IDs.
template <class Share, class Permission>
struct ShareTables {
    // References into the model's state, so a ShareTables value is cheap to pass by value but is
    // only valid while that ArrayState lives; nfsTables and cifsTables build one for each share
    // kind.
    std::map<uint32_t, Share>& shares;
    std::map<uint32_t, Permission>& permissions;
};

ShareTables<NfsShare, NfsPermission> nfsTables(ArrayState& s) {
    return {s.nfsShares, s.nfsPermissions};
}

ShareTables<CifsShare, CifsPermission> cifsTables(ArrayState& s) {
    return {s.cifsShares, s.cifsPermissions};
}

// `clashes(existing, share)`: an existing share stands in the new one's way.
template <class Share, class Permission, class Clashes>
Result createShare(ArrayState& s, ShareTables<Share, Permission> t, Share share, Clashes clashes) {
    // The file system is checked before any clash, so a missing file system is reported even when
    // the path or name also clashes.
    if (!s.fileSystems.count(share.fsId)) {
        return notFound(ObjKind::FileSystem);
    }
    // A linear scan over every share of the kind; a clash fails with the generic name-exists
    // result, even when the clash is between NFS local paths.
    for (const auto& [id, existing] : t.shares) {
        if (clashes(existing, share)) {
            return rules::nameExists();
        }
    }
    // NFS and CIFS creation both draw from nextShareId, so an NFS share that takes 5 leaves 6 for
    // the next CIFS share; the ID is returned as decimal text.
    share.id = s.nextShareId++;
    t.shares[share.id] = share;
    return Result::success(std::to_string(share.id));
}

// A share's permissions go with it. `nameOf` gives the name a vanishing-share fault names it by.
template <class Share, class Permission, class NameOf>
Result deleteShare(ArrayState& s, ShareTables<Share, Permission> t, uint32_t shareId, NameOf nameOf) {
    auto share = t.shares.find(shareId);
    if (share == t.shares.end()) {
        return notFound(ObjKind::Share);
    }
    // Read before the erase, because the iterator and the share it points to are gone afterwards;
    // with the fault set, the share and its permissions are still removed but the call reports not
    // found.
    const bool vanishes = s.faults.vanishingShares.count(nameOf(share->second)) > 0;
    t.shares.erase(share);
    for (auto it = t.permissions.begin(); it != t.permissions.end();) {
        // erase returns the next valid iterator, so removing entries during the walk keeps the
        // loop sound; only this share's permissions are removed.
        it = it->second.shareId == shareId ? t.permissions.erase(it) : std::next(it);
    }
    return vanishes ? notFound(ObjKind::Share) : Result::success();
}

Result permissionExists() {
    return Result::fail(Code::AlreadyMember, ObjKind::SharePermission,
                        "The share permission already exists.");
}

// One permission per share and access name.
template <class Share, class Permission>
Result createPermission(ArrayState& s, ShareTables<Share, Permission> t, Permission p) {
    if (!t.shares.count(p.shareId)) {
        return notFound(ObjKind::Share);
    }
    for (const auto& [id, existing] : t.permissions) {
        // The same access name on a different share is allowed.
        if (existing.shareId == p.shareId && existing.accessName == p.accessName) {
            return permissionExists();
        }
    }
    p.id = s.nextPermissionId++;
    // The permission is stored before the fault check, so with a taken-permissions fault the call
    // reports it as existing while the new entry stays in the table and its ID is used up.
    t.permissions[p.id] = p;
    if (s.faults.takenPermissions.count(p.accessName)) {
        return permissionExists();
    }
    return Result::success(std::to_string(p.id));
}

template <class Share, class Permission>
Result deletePermission(ShareTables<Share, Permission> t, uint32_t id) {
    // map::erase returns the number of entries removed, 0 or 1 here.
    if (!t.permissions.erase(id)) {
        return notFound(ObjKind::SharePermission);
    }
    return Result::success();
}

}  // namespace

uint32_t ArrayModel::addFileSystem(const std::string& name, uint32_t poolId, const std::string& vstoreId) {
    std::lock_guard<std::mutex> lock(m_mutex);
    FileSystem f;
    // Name, pool and vstore are not checked: any values are stored and the file system gets the
    // next ID.
    f.id = m_state.nextFileSystemId++;
    f.name = name;
    f.poolId = poolId;
    f.vstoreId = vstoreId;
    m_state.fileSystems[f.id] = f;
    return f.id;
}

// ---- file systems

std::vector<BatchItem> ArrayModel::createFsSnapshots(const std::vector<uint32_t>& fsIds,
                                                     const std::string& name) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto& s = m_state;
    std::vector<BatchItem> out;
    for (uint32_t fsId : fsIds) {
        BatchItem item;
        item.objectId = std::to_string(fsId);
        // A snapshot ID is the file system ID and the name, e.g. 3 and daily give 3@daily, so a
        // name can be used once per file system.
        std::string id = std::to_string(fsId) + "@" + name;
        // Checks run in this order, so an injected failure is reported even for a file system that
        // does not exist; each ID gets its own item, and one failure does not stop the rest.
        auto fail = s.faults.fsSnapshotFailures.find(fsId);
        if (fail != s.faults.fsSnapshotFailures.end()) {
            item.result = Result::fail(Code::Refused, ObjKind::FsSnapshot, fail->second);
        } else if (!s.fileSystems.count(fsId)) {
            item.result = notFound(ObjKind::FileSystem);
        } else if (s.fsSnapshots.count(id)) {
            item.result = rules::nameExists();
        } else {
            FsSnapshot snap;
            snap.id = id;
            snap.name = name;
            snap.fsId = fsId;
            // Wall-clock seconds since the epoch.
            snap.created = static_cast<int64_t>(std::time(nullptr));
            s.fsSnapshots[id] = snap;
            item.result = Result::success(id);
        }
        out.push_back(std::move(item));
    }
    return out;
}

Result ArrayModel::restoreFsSnapshot(const std::string& id) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Only the snapshot's existence is checked; no state changes.
    if (!m_state.fsSnapshots.count(id)) {
        return notFound(ObjKind::FsSnapshot);
    }
    return Result::success();
}

Result ArrayModel::deleteFsSnapshots(const std::vector<std::string>& ids) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Every ID is checked before any is erased, so one unknown ID leaves all snapshots in place;
    // an empty list succeeds, and a repeated ID is erased once.
    for (const auto& id : ids) {
        if (!m_state.fsSnapshots.count(id)) {
            return notFound(ObjKind::FsSnapshot);
        }
    }
    for (const auto& id : ids) {
        m_state.fsSnapshots.erase(id);
    }
    return Result::success();
}

// ---- shares

Result ArrayModel::createNfsShare(uint32_t fsId, const std::string& localPath, const std::string& alias,
                                  const std::string& description) {
    NfsShare share;
    share.fsId = fsId;
    share.localPath = localPath;
    share.alias = alias;
    share.description = description;
    // The share is built before the lock is taken; only access to the state needs the lock.
    std::lock_guard<std::mutex> lock(m_mutex);
    // NFS shares clash on local path alone, across all file systems.
    return createShare(m_state, nfsTables(m_state), share,
                       [](const NfsShare& a, const NfsShare& b) { return a.localPath == b.localPath; });
}

Result ArrayModel::deleteNfsShare(uint32_t shareId) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The vanishing-share fault is looked up by the share's alias.
    return deleteShare(m_state, nfsTables(m_state), shareId, [](const NfsShare& sh) { return sh.alias; });
}

Result ArrayModel::createNfsPermission(const NfsPermission& p) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return createPermission(m_state, nfsTables(m_state), p);
}

Result ArrayModel::deleteNfsPermission(uint32_t id) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return deletePermission(nfsTables(m_state), id);
}

Result ArrayModel::createCifsShare(const std::string& name, const std::string& localPath, uint32_t fsId) {
    CifsShare share;
    share.name = name;
    share.localPath = localPath;
    share.fsId = fsId;
    std::lock_guard<std::mutex> lock(m_mutex);
    // CIFS shares clash on name alone, and the vanishing-share fault is looked up by that name
    // too.
    return createShare(m_state, cifsTables(m_state), share,
                       [](const CifsShare& a, const CifsShare& b) { return a.name == b.name; });
}

Result ArrayModel::deleteCifsShare(uint32_t shareId) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return deleteShare(m_state, cifsTables(m_state), shareId, [](const CifsShare& sh) { return sh.name; });
}

Result ArrayModel::createCifsPermission(const CifsPermission& p) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return createPermission(m_state, cifsTables(m_state), p);
}

Result ArrayModel::deleteCifsPermission(uint32_t id) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return deletePermission(cifsTables(m_state), id);
}

}  // namespace tavso::sim
