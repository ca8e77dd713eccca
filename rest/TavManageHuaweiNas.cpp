// REST file systems, their snapshots, NFS and CIFS shares. These resources take the vStore scope in
// the JSON body, on GET and DELETE too.
#include "rest/TavManageHuawei.h"

#include "platform/TavDebugLog.h"
#include "rest/TavManageHuaweiCall.h"

using namespace tavrest;
using namespace tavrest::code;

namespace {

// getFileSystemSnapshotInfo compares a failed reply's code with this value to set info.notFound.
// Every other failure leaves notFound false.
constexpr int64_t kFsSnapshotNotFound = 1073754118;

// The body with the vStore scope added, unless the id is empty or "-12345".
json scoped(const std::string& vstoreId, json body = json::object()) {
    if (!vstoreId.empty() && vstoreId != TavManageHuawei::kNoVStore) {
        body["vstoreId"] = vstoreId;
    }
    return body;
}

// One call with the scope in its body; a GET or DELETE outside a vStore carries no body.
Reply callScoped(TavManageHuawei::Impl& impl, const char* method, const std::string& resource,
                 const Query& query, const std::string& vstoreId, json body = json::object()) {
    // For example, vstoreId "3" on a GET produces the body {"vstoreId":"3"}. With kNoVStore and no
    // fields the body stays empty, and nullptr is passed.
    json b = scoped(vstoreId, std::move(body));
    return callRest(impl, method, resource, query, b.empty() ? nullptr : &b);
}

// A list query with the scope in its body.
Reply listScoped(TavManageHuawei::Impl& impl, const std::string& resource, const Query& query,
                 const std::string& vstoreId) {
    // Same rule as callScoped, but the call goes through listRest, which handles list replies.
    json b = scoped(vstoreId);
    return listRest(impl, resource, query, b.empty() ? nullptr : &b);
}

// These operations answer with a bool: a failure goes to the debug log with the array's words.
bool succeeded(TavManageHuawei::Impl& impl, const char* op, const Reply& r) {
    if (!r.ok()) {
        // The entry records the job ID of the session, the name of the operation, and the array's
        // code and description. The Reply itself is not changed.
        TavDebugLog().PrintJob(jobIdOf(impl), op, -1, "Failed: %lld %s", static_cast<long long>(r.code),
                               r.description.c_str());
    }
    return r.ok();
}

// The value is escaped before it is joined to the key with "::". For example, key NAME and value v
// give the query filter=NAME::<escaped v>.
Query filter(const char* key, const std::string& value) {
    return {{"filter", std::string(key) + "::" + escapeFilterValue(value)}};
}

// The share's directory below the file-system component, without slashes: /fs1/qt1 gives qt1,
// /fs1/ and /fs1 give nothing.
std::string subPathOf(const std::string& localPath) {
    // Trace for "/fs1/qt1/": start is 1, slash is 4, first is 5 and last is 7, so substr(5, 3)
    // gives "qt1". A path with no slash after its first component, such as "fs1", returns empty at
    // the first check.
    size_t start = localPath.find_first_not_of('/');
    size_t slash = start == std::string::npos ? std::string::npos : localPath.find('/', start);
    if (slash == std::string::npos) {
        return {};
    }
    size_t first = localPath.find_first_not_of('/', slash);
    if (first == std::string::npos) {
        return {};
    }
    size_t last = localPath.find_last_not_of('/');
    return localPath.substr(first, last - first + 1);
}

// subPath is derived from SHAREPATH by subPathOf, not read from the reply. vstoreId is read under
// its lower-case key.
void fillShare(_HuaweiShareInfo& info, const json& d) {
    info.clear();
    info.id = text(d, "ID");
    info.fileSystemId = text(d, "FSID");
    info.name = text(d, "NAME");
    info.localPath = text(d, "SHAREPATH");
    info.subPath = subPathOf(info.localPath);
    info.description = text(d, "DESCRIPTION");
    info.vstoreId = text(d, "vstoreId");
}

// The first share that the filter finds; false when none (`answered`) or on failure.
bool firstShare(TavManageHuawei::Impl& impl, _HuaweiShareInfo& info, const char* resource, const char* key,
                const std::string& value, const std::string& vstoreId, bool& answered) {
    // answered is true whenever the array replied successfully, even with no match. This lets
    // findShare's callers tell "no such share" apart from a failed call.
    Reply r = callScoped(impl, "GET", resource, filter(key, value), vstoreId);
    answered = r.ok();
    if (!r.ok() || !r.data.is_array() || r.data.empty()) {
        return false;
    }
    fillShare(info, r.data[0]);
    return true;
}

bool firstShare(TavManageHuawei::Impl& impl, _HuaweiShareInfo& info, const char* resource, const char* key,
                const std::string& value, const std::string& vstoreId) {
    // This overload drops answered, so callers cannot tell a miss from a failure.
    bool answered = false;
    return firstShare(impl, info, resource, key, value, vstoreId, answered);
}

// "nfs" (and a file system named for NDMP, served the same way) or "unc"; nullptr for others.
const char* shareResource(const std::string& type) {
    if (type == "nfs" || type == "native_huawei") {
        return "NFSHARE";
    }
    return type == "unc" ? "CIFSHARE" : nullptr;
}

// A new object's ID from a create reply.
bool created(TavManageHuawei::Impl& impl, const char* op, const Reply& r, std::string& newId) {
    // newId is written only on success. If the reply has no ID, newId is set to whatever text()
    // returns for the missing key, and the result is still true.
    if (!succeeded(impl, op, r)) {
        return false;
    }
    newId = text(r.data, "ID");
    return true;
}

_HuaweiNFSSharePermissionInfo nfsPermissionOf(const json& d) {
    _HuaweiNFSSharePermissionInfo p;
    p.id = text(d, "ID");
    p.accessName = text(d, "NAME");
    p.accessValue = text(d, "ACCESSVAL");
    p.sync = text(d, "SYNC");
    p.allSquash = text(d, "ALLSQUASH");
    p.rootSquash = text(d, "ROOTSQUASH");
    p.parentId = text(d, "PARENTID");
    p.vstoreId = text(d, "vstoreId");
    return p;
}

_HuaweiCIFSSharePermissionInfo cifsPermissionOf(const json& d) {
    _HuaweiCIFSSharePermissionInfo p;
    p.id = text(d, "ID");
    p.accessName = text(d, "NAME");
    p.domainType = text(d, "DOMAINTYPE");
    p.parentId = text(d, "PARENTID");
    p.permission = text(d, "PERMISSION");
    p.vstoreId = text(d, "vstoreId");
    return p;
}

// The permissions of one share, every page of them.
template <class Permission>
bool permissionsOf(TavManageHuawei::Impl& impl, const char* op, const char* resource,
                   const std::string& shareId, const std::string& vstoreId, std::vector<Permission>& out,
                   Permission (*fill)(const json&)) {
    // out is cleared first. fill converts each record: nfsPermissionOf for NFS and
    // cifsPermissionOf for CIFS. The shares are selected by the PARENTID filter on the share ID.
    out.clear();
    Reply r = listScoped(impl, resource, filter("PARENTID", shareId), vstoreId);
    if (!succeeded(impl, op, r)) {
        return false;
    }
    for (const json& d : r.data) {
        out.push_back(fill(d));
    }
    return true;
}

}  // namespace

CUboError TavManageHuawei::getFileSystemInfoById(const std::string& fsId, _HuaweiFileSystemsInfo& info,
                                                 const std::string& vstoreId) {
    // The file-system ID is sent as one path segment. Any failure becomes a CUboError holding the
    // array's code cast to int and its description.
    Reply r = callScoped(*m_impl, "GET", "filesystem/" + pathSegment(fsId), {}, vstoreId);
    if (!r.ok()) {
        return CUboError(static_cast<int>(r.code), r.description);
    }
    // info is cleared only on success, so a failed call leaves its earlier contents.
    info.clear();
    info.id = text(r.data, "ID");
    info.name = text(r.data, "NAME");
    info.parentId = text(r.data, "PARENTID");
    return {};
}

// The array answers once the snapshot exists, so there is nothing left to wait for.
bool TavManageHuawei::createFileSystemSnapshot(const uint64_t& fsId, std::string& name, bool /*wait*/,
                                               const std::string& vstoreId, bool* replyLost) {
    // fsId is sent as decimal text. On success, name is overwritten with the new snapshot's ID, so
    // afterwards the caller's variable holds the ID, not the name.
    json body = {{"PARENTID", std::to_string(fsId)}, {"NAME", name}, {"PARENTTYPE", "40"}};
    Reply r = callScoped(*m_impl, "POST", "FSSNAPSHOT", {}, vstoreId, std::move(body));
    // replyLost is set before success is judged. It is true only for kTransportFailure, where no
    // reply came back from the array.
    if (replyLost) {
        *replyLost = r.code == kTransportFailure;
    }
    if (!succeeded(*m_impl, "TavManageHuawei::createFileSystemSnapshot", r)) {
        return false;
    }
    std::string id = text(r.data, "ID");
    // A successful reply without an ID is treated as failure, and name keeps the value it was
    // given.
    if (id.empty()) {
        TavDebugLog().PrintJob(jobIdOf(*m_impl), "TavManageHuawei::createFileSystemSnapshot", -1,
                               "The array named no snapshot ID for [%s]", name.c_str());
        return false;
    }
    name = id;
    return true;
}

bool TavManageHuawei::deleteFileSystemSnapshot(const std::string& snapshotId, const std::string& vstoreId) {
    return succeeded(*m_impl, "TavManageHuawei::deleteFileSystemSnapshot",
                     callScoped(*m_impl, "DELETE", "FSSNAPSHOT/" + pathSegment(snapshotId), {}, vstoreId));
}

bool TavManageHuawei::getFileSystemSnapshotInfo(const std::string& snapshotId, _HuaweiSnapshotInfo& info,
                                                const std::string& vstoreId) {
    // info is cleared first, so on failure only notFound and error carry information.
    info.clear();
    Reply r = callScoped(*m_impl, "GET", "FSSNAPSHOT/" + pathSegment(snapshotId), {}, vstoreId);
    if (!succeeded(*m_impl, "TavManageHuawei::getFileSystemSnapshotInfo", r)) {
        info.notFound = r.code == kFsSnapshotNotFound;
        info.error = r.description;
        return false;
    }
    info.id = text(r.data, "ID");
    info.name = text(r.data, "NAME");
    info.parentId = text(r.data, "PARENTID");
    info.healthStatus = text(r.data, "HEALTHSTATUS");
    info.snapDiffState = text(r.data, "SNAPDIFFSTATE");
    info.timestamp = text(r.data, "TIMESTAMP");
    return true;
}

bool TavManageHuawei::getShareInfoByName(_HuaweiShareInfo& info, const std::string& type,
                                         const std::string& name, const std::string& vstoreId) {
    info.clear();
    // An unknown type or an empty name fails before any call is made.
    const char* resource = shareResource(type);
    if (!resource || name.empty()) {
        TavDebugLog().PrintJob(jobIdOf(*m_impl), "TavManageHuawei::getShareInfoByName", -1,
                               "No share of type [%s] can be named [%s]", type.c_str(), name.c_str());
        return false;
    }
    // CIFS shares are matched only by NAME. NFS exports try SHAREPATH first and then NAME.
    if (std::string(resource) == "CIFSHARE") {
        return firstShare(*m_impl, info, resource, "NAME", name, vstoreId);
    }
    // An export is found by its path, else by its alias, which a mount may show with a trailing "/".
    if (firstShare(*m_impl, info, resource, "SHAREPATH", name, vstoreId) ||
        firstShare(*m_impl, info, resource, "NAME", name, vstoreId)) {
        return true;
    }
    // This is reached only after both lookups miss. A failed call also counts as a miss here. For
    // example, "exp1/" is retried as "exp1", while "/" alone is not retried.
    return name.size() > 1 && name.back() == '/' &&
           firstShare(*m_impl, info, resource, "NAME", name.substr(0, name.size() - 1), vstoreId);
}

bool TavManageHuawei::getShareInfoByFSID(_HuaweiShareInfo& info, const std::string& type,
                                         const std::string& fsId, const std::string& vstoreId) {
    info.clear();
    const char* resource = shareResource(type);
    // For an unknown type this returns false without a call. The file-system ID goes into the FSID
    // filter.
    return resource && firstShare(*m_impl, info, resource, "FSID", fsId, vstoreId);
}

bool TavManageHuawei::findShare(_HuaweiShareInfo& info, const std::string& type, const char* key,
                                const std::string& value, const std::string& vstoreId, bool& answered) {
    // answered is reset first and stays false for an unknown type, because no call is made.
    info.clear();
    answered = false;
    const char* resource = shareResource(type);
    return resource && firstShare(*m_impl, info, resource, key, value, vstoreId, answered);
}

bool TavManageHuawei::createNFSShare(std::string& newId, const std::string& fsId, const std::string& name,
                                     const std::string& path, const std::string& vstoreId) {
    // The path, file system and alias are sent as given. The scope is added by callScoped.
    json body = {{"SHAREPATH", path}, {"FSID", fsId}, {"NAME", name}};
    return created(*m_impl, "TavManageHuawei::createNFSShare",
                   callScoped(*m_impl, "POST", "NFSHARE", {}, vstoreId, std::move(body)), newId);
}

bool TavManageHuawei::deleteNFSShare(const std::string& shareId, const std::string& vstoreId) {
    return succeeded(*m_impl, "TavManageHuawei::deleteNFSShare",
                     callScoped(*m_impl, "DELETE", "NFSHARE/" + pathSegment(shareId), {}, vstoreId));
}

bool TavManageHuawei::getNFSSharePermissionsFromParentId(
    std::vector<_HuaweiNFSSharePermissionInfo>& permissions, const std::string& shareId,
    const std::string& vstoreId) {
    return permissionsOf(*m_impl, "TavManageHuawei::getNFSSharePermissionsFromParentId",
                         "NFS_SHARE_AUTH_CLIENT", shareId, vstoreId, permissions, nfsPermissionOf);
}

bool TavManageHuawei::addNFSSharePermission(std::string& newId, const std::string& name,
                                            const std::string& shareId, const std::string& access,
                                            const std::string& sync, const std::string& allSquash,
                                            const std::string& rootSquash, const std::string& vstoreId,
                                            bool* replyLost) {
    // All six values are sent as given, as text. replyLost follows the same rule as in
    // createFileSystemSnapshot.
    json body = {{"NAME", name}, {"PARENTID", shareId},    {"ACCESSVAL", access},
                 {"SYNC", sync}, {"ALLSQUASH", allSquash}, {"ROOTSQUASH", rootSquash}};
    Reply r = callScoped(*m_impl, "POST", "NFS_SHARE_AUTH_CLIENT", {}, vstoreId, std::move(body));
    if (replyLost) {
        *replyLost = r.code == kTransportFailure;
    }
    return created(*m_impl, "TavManageHuawei::addNFSSharePermission", r, newId);
}

bool TavManageHuawei::deleteNFSSharePermission(const std::string& permissionId, const std::string& vstoreId) {
    return succeeded(
        *m_impl, "TavManageHuawei::deleteNFSSharePermission",
        callScoped(*m_impl, "DELETE", "NFS_SHARE_AUTH_CLIENT/" + pathSegment(permissionId), {}, vstoreId));
}

bool TavManageHuawei::createCIFSShare(std::string& newId, const std::string& name, const std::string& path,
                                      const std::string& fsId, const std::string& vstoreId) {
    json body = {{"NAME", name}, {"SHAREPATH", path}, {"FSID", fsId}};
    return created(*m_impl, "TavManageHuawei::createCIFSShare",
                   callScoped(*m_impl, "POST", "CIFSHARE", {}, vstoreId, std::move(body)), newId);
}

// CIFS shares are deleted by name: the name is first resolved to an ID through getShareInfoByName
// with type "unc". Both calls use the same vStore. An empty ID also counts as not found.
bool TavManageHuawei::deleteCIFSShare(const std::string& name, const std::string& vstoreId) {
    _HuaweiShareInfo share;
    if (!getShareInfoByName(share, "unc", name, vstoreId) || share.id.empty()) {
        TavDebugLog().PrintJob(jobIdOf(*m_impl), "TavManageHuawei::deleteCIFSShare", -1,
                               "No CIFS share is named [%s]", name.c_str());
        return false;
    }
    return succeeded(*m_impl, "TavManageHuawei::deleteCIFSShare",
                     callScoped(*m_impl, "DELETE", "CIFSHARE/" + pathSegment(share.id), {}, vstoreId));
}

bool TavManageHuawei::getCIFSSharePermissionsFromParentId(
    std::vector<_HuaweiCIFSSharePermissionInfo>& permissions, const std::string& shareId,
    const std::string& vstoreId) {
    return permissionsOf(*m_impl, "TavManageHuawei::getCIFSSharePermissionsFromParentId",
                         "CIFS_SHARE_AUTH_CLIENT", shareId, vstoreId, permissions, cifsPermissionOf);
}

bool TavManageHuawei::addCIFSSharePermission(std::string& newId, const std::string& name,
                                             const std::string& shareId, const std::string& permission,
                                             const std::string& domainType, const std::string& vstoreId) {
    // The permission entry is tied to the share through PARENTID. Unlike the NFS add, this one
    // does not report a lost reply.
    json body = {
        {"NAME", name}, {"PARENTID", shareId}, {"PERMISSION", permission}, {"DOMAINTYPE", domainType}};
    return created(*m_impl, "TavManageHuawei::addCIFSSharePermission",
                   callScoped(*m_impl, "POST", "CIFS_SHARE_AUTH_CLIENT", {}, vstoreId, std::move(body)),
                   newId);
}
