// File systems, their snapshots, and NFS and CIFS shares with their permissions.
#include "sim/model/ArrayModel.h"
#include "sim/model/ArrayModelRules.h"

namespace tavso::sim {

using rules::nameExists;
using rules::nameTaken;

uint32_t ArrayModel::addFileSystem(const std::string& name, uint32_t poolId, const std::string& vstoreId) {
    std::lock_guard<std::mutex> lock(m_mutex);
    FileSystem f;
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
        std::string id = std::to_string(fsId) + "@" + name;
        auto fail = s.faults.fsSnapshotFailures.find(fsId);
        if (fail != s.faults.fsSnapshotFailures.end()) {
            item.result = Result::fail(Code::Refused, ObjKind::FsSnapshot, fail->second);
        } else if (!s.fileSystems.count(fsId)) {
            item.result = notFound(ObjKind::FileSystem);
        } else if (s.fsSnapshots.count(id)) {
            item.result = nameExists();
        } else {
            FsSnapshot snap;
            snap.id = id;
            snap.name = name;
            snap.fsId = fsId;
            s.fsSnapshots[id] = snap;
            item.result = Result::success(id);
        }
        out.push_back(std::move(item));
    }
    return out;
}

Result ArrayModel::restoreFsSnapshot(const std::string& id) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_state.fsSnapshots.count(id)) {
        return notFound(ObjKind::FsSnapshot);
    }
    return Result::success();
}

Result ArrayModel::deleteFsSnapshots(const std::vector<std::string>& ids) {
    std::lock_guard<std::mutex> lock(m_mutex);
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
    std::lock_guard<std::mutex> lock(m_mutex);
    auto& s = m_state;
    if (!s.fileSystems.count(fsId)) {
        return notFound(ObjKind::FileSystem);
    }
    for (const auto& [id, sh] : s.nfsShares) {
        if (sh.localPath == localPath) {
            return nameExists();
        }
    }
    NfsShare sh;
    sh.id = s.nextShareId++;
    sh.fsId = fsId;
    sh.localPath = localPath;
    sh.alias = alias;
    sh.description = description;
    s.nfsShares[sh.id] = sh;
    return Result::success(std::to_string(sh.id));
}

Result ArrayModel::deleteNfsShare(uint32_t shareId) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto& s = m_state;
    if (!s.nfsShares.erase(shareId)) {
        return notFound(ObjKind::Share);
    }
    for (auto it = s.nfsPermissions.begin(); it != s.nfsPermissions.end();) {
        it = it->second.shareId == shareId ? s.nfsPermissions.erase(it) : std::next(it);
    }
    return Result::success();
}

Result ArrayModel::createNfsPermission(const NfsPermission& p) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto& s = m_state;
    if (!s.nfsShares.count(p.shareId)) {
        return notFound(ObjKind::Share);
    }
    for (const auto& [id, x] : s.nfsPermissions) {
        if (x.shareId == p.shareId && x.accessName == p.accessName) {
            return Result::fail(Code::AlreadyMember, ObjKind::SharePermission,
                                "The share permission already exists.");
        }
    }
    NfsPermission n = p;
    n.id = s.nextPermissionId++;
    s.nfsPermissions[n.id] = n;
    return Result::success(std::to_string(n.id));
}

Result ArrayModel::deleteNfsPermission(uint32_t id) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_state.nfsPermissions.erase(id)) {
        return notFound(ObjKind::SharePermission);
    }
    return Result::success();
}

Result ArrayModel::createCifsShare(const std::string& name, const std::string& localPath, uint32_t fsId) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto& s = m_state;
    if (!s.fileSystems.count(fsId)) {
        return notFound(ObjKind::FileSystem);
    }
    if (nameTaken(s.cifsShares, name)) {
        return nameExists();
    }
    CifsShare sh;
    sh.id = s.nextShareId++;
    sh.name = name;
    sh.localPath = localPath;
    sh.fsId = fsId;
    s.cifsShares[sh.id] = sh;
    return Result::success(std::to_string(sh.id));
}

Result ArrayModel::deleteCifsShare(uint32_t shareId) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto& s = m_state;
    if (!s.cifsShares.erase(shareId)) {
        return notFound(ObjKind::Share);
    }
    for (auto it = s.cifsPermissions.begin(); it != s.cifsPermissions.end();) {
        it = it->second.shareId == shareId ? s.cifsPermissions.erase(it) : std::next(it);
    }
    return Result::success();
}

Result ArrayModel::createCifsPermission(const CifsPermission& p) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto& s = m_state;
    if (!s.cifsShares.count(p.shareId)) {
        return notFound(ObjKind::Share);
    }
    for (const auto& [id, x] : s.cifsPermissions) {
        if (x.shareId == p.shareId && x.accessName == p.accessName) {
            return Result::fail(Code::AlreadyMember, ObjKind::SharePermission,
                                "The share permission already exists.");
        }
    }
    CifsPermission n = p;
    n.id = s.nextPermissionId++;
    s.cifsPermissions[n.id] = n;
    return Result::success(std::to_string(n.id));
}

Result ArrayModel::deleteCifsPermission(uint32_t id) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_state.cifsPermissions.erase(id)) {
        return notFound(ObjKind::SharePermission);
    }
    return Result::success();
}

}  // namespace tavso::sim
