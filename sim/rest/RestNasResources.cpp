// The simulator's REST resources for file systems, their snapshots, NFS and CIFS shares and their
// permissions. Every object is seen from the vStore of its file system.
#include "sim/rest/RestResources.h"

namespace tavso::sim {

using nlohmann::json;

namespace {

// NAS family codes, used in place of the generic not-found and already-exists results.
constexpr int64_t kFileSystemNotFound = 1073752065;
constexpr int64_t kFsSnapshotNotFound = 1073754118;
constexpr int64_t kNfsShareNotFound = 1077939717;
constexpr int64_t kCifsShareNotFound = 1077939729;
constexpr int64_t kPermissionExists = 1077939727;

// The simulator's encodings of the model's words.
using Codes = std::vector<std::pair<std::string, std::string>>;  // REST value, model word
// Each table pairs a REST value with the model's word. `wordOf` reads left to right and `codeOf`
// right to left, both by linear scan.
const Codes kAccessValues = {{"0", "read_only"}, {"1", "read_write"}};
const Codes kCifsPermissions = {
    {"0", "Read Only"}, {"1", "All Control"}, {"5", "Read Write"}, {"6", "No Access"}};
const Codes kDomainTypes = {{"2", "user"}, {"3", "group"}};

// nullopt for any value that is not in the table, including an empty one. For example, "5" against
// `kAccessValues` gives nullopt.
std::optional<std::string> wordOf(const Codes& codes, const std::string& value) {
    for (const auto& [code, word] : codes) {
        if (code == value) {
            return word;
        }
    }
    return std::nullopt;
}

// Gives an empty string when the model holds a word that is not in the table, so that field goes
// out empty.
std::string codeOf(const Codes& codes, const std::string& word) {
    for (const auto& [code, w] : codes) {
        if (w == word) {
            return code;
        }
    }
    return {};
}

// "0" and "1" as a flag; `whenZero` is what "0" means.
std::optional<bool> flag(const json& body, const char* key, bool whenZero) {
    std::string v = str(body, key);
    if (v != "0" && v != "1") {
        return std::nullopt;
    }
    return (v == "0") == whenZero;
}

// Inverse of `flag`: for example, `flagText(true, true)` is "0".
std::string flagText(bool value, bool whenZero) {
    return value == whenZero ? "0" : "1";
}

RestAnswer badParameter() {
    return RestAnswer::fail(restcode::kParameterIncorrect, "The parameter is incorrect.");
}

// What a vStore user makes is made in a vStore the request names: the session's own.
bool namesSessionVStore(const RestCall& call) {
    // With no session vStore it always passes. Otherwise the body's vstoreId must equal the
    // session's exactly, so an omitted vstoreId fails.
    return call.sessionVStore.empty() || str(call.body, "vstoreId") == call.sessionVStore;
}

RestAnswer vstoreNotNamed() {
    return RestAnswer::fail(restcode::kParameterIncorrect, "The vStore of the object is not specified.");
}

enum class ShareKind { Nfs, Cifs };

// Picks the not-found code for the share kind; `shareNotFound` pairs it with the generic share
// sentence.
int64_t shareNotFoundCode(ShareKind k) {
    return k == ShareKind::Nfs ? kNfsShareNotFound : kCifsShareNotFound;
}

RestAnswer shareNotFound(ShareKind k) {
    return RestAnswer::fail(shareNotFoundCode(k), notFound(ObjKind::Share).text);
}

// A file system that the scope may see.
std::optional<FileSystem> visibleFs(const ArrayState& s, uint32_t fsId, const std::string& scope) {
    auto f = s.fileSystems.find(fsId);
    if (f == s.fileSystems.end() || !inScope(f->second.vstoreId, scope)) {
        return std::nullopt;
    }
    return f->second;
}

// A share is visible exactly when its file system is. A share whose file system is missing counts
// as not visible.
template <class Share>
bool shareVisible(const ArrayState& s, const std::map<uint32_t, Share>& shares, uint32_t shareId,
                  const std::string& scope) {
    auto sh = shares.find(shareId);
    return sh != shares.end() && visibleFs(s, sh->second.fsId, scope);
}

// Dispatches to the template on the share map that matches the kind.
bool shareVisible(const ArrayState& s, ShareKind k, uint32_t shareId, const std::string& scope) {
    return k == ShareKind::Nfs ? shareVisible(s, s.nfsShares, shareId, scope)
                               : shareVisible(s, s.cifsShares, shareId, scope);
}

// The one object a /<resource>/<id> path names; nullopt when the path names none.
std::optional<uint32_t> objectId(const RestCall& call) {
    // nullopt for a bare /<resource>, for longer paths and for a non-numeric segment.
    return call.path.size() == 2 ? number(call.path[1]) : std::nullopt;
}

// Only GET /filesystem/<id> is served; every other method or path shape is a parameter error.
RestAnswer fileSystem(ArrayModel& model, const RestCall& call) {
    auto id = objectId(call);
    if (call.method != "GET" || !id) {
        return badParameter();
    }
    auto fs = model.with([&](const ArrayState& s) { return visibleFs(s, *id, scopeOf(call)); });
    if (!fs) {
        return RestAnswer::fail(kFileSystemNotFound, notFound(ObjKind::FileSystem).text);
    }
    // HEALTHSTATUS is "1" only for the word "Normal"; RUNNINGSTATUS has one code for "Online" and
    // another for anything else.
    return RestAnswer::ok({{"ID", std::to_string(fs->id)},
                           {"NAME", fs->name},
                           {"PARENTID", std::to_string(fs->poolId)},
                           {"HEALTHSTATUS", fs->health == "Normal" ? "1" : "2"},
                           {"RUNNINGSTATUS", fs->running == "Online" ? "27" : "28"},
                           {"vstoreId", fs->vstoreId}});
}

json fsSnapshotJson(const FsSnapshot& snap) {
    // The snapshot `id` is a string key and goes out unchanged; RUNNINGSTATUS and SNAPDIFFSTATE
    // are passed through as stored.
    return {{"ID", snap.id},
            {"NAME", snap.name},
            {"PARENTID", std::to_string(snap.fsId)},
            {"PARENTTYPE", "40"},
            {"HEALTHSTATUS", snap.health == "Normal" ? "1" : "2"},
            {"RUNNINGSTATUS", snap.running},
            {"SNAPDIFFSTATE", snap.snapDiffState},
            {"TIMESTAMP", std::to_string(snap.created)}};
}

RestAnswer fsSnapshot(ArrayModel& model, const RestCall& call) {
    const std::string scope = scopeOf(call);
    if (call.method == "POST" && call.path.size() == 1) {
        // Creation needs a numeric PARENTID, a NAME and PARENTTYPE "40"; missing any of them is a
        // parameter error.
        auto fsId = number(str(call.body, "PARENTID"));
        std::string name = str(call.body, "NAME");
        if (!fsId || name.empty() || str(call.body, "PARENTTYPE") != "40") {
            return badParameter();
        }
        if (!model.with([&](const ArrayState& s) { return visibleFs(s, *fsId, scope).has_value(); })) {
            return RestAnswer::fail(kFileSystemNotFound, notFound(ObjKind::FileSystem).text);
        }
        // A batch call with one file system; only the first item's result is read.
        std::vector<BatchItem> items = model.createFsSnapshots({*fsId}, name);
        if (items.empty() || !items[0].result.ok()) {
            // An empty batch is answered as a parameter error, and a failed item by its own
            // result.
            return items.empty() ? badParameter() : fromResult(items[0].result);
        }
        return model.with([&](const ArrayState& s) {
            // `fsSnapshots` is keyed by the result's string ID.
            return RestAnswer::ok(fsSnapshotJson(s.fsSnapshots.at(items[0].result.id)));
        });
    }
    // GET and DELETE need at least /FSSNAPSHOT/<id>; any further segments are joined into the ID
    // below.
    if (call.path.size() < 2 || (call.method != "GET" && call.method != "DELETE")) {
        return badParameter();
    }
    // An ID may hold what the transport decodes into further segments.
    std::string id = call.path[1];
    // For example, the path {"FSSNAPSHOT", "7", "x"} gives the ID "7/x".
    for (size_t i = 2; i < call.path.size(); ++i) {
        id += "/" + call.path[i];
    }
    // Copied out of the state so the snapshot stays usable after `with` returns. Its visibility
    // follows its file system.
    auto snap = model.with([&](const ArrayState& s) -> std::optional<FsSnapshot> {
        auto it = s.fsSnapshots.find(id);
        if (it == s.fsSnapshots.end() || !visibleFs(s, it->second.fsId, scope)) {
            return std::nullopt;
        }
        return it->second;
    });
    if (!snap) {
        return RestAnswer::fail(kFsSnapshotNotFound, notFound(ObjKind::FsSnapshot).text);
    }
    if (call.method == "GET") {
        return RestAnswer::ok(fsSnapshotJson(*snap));
    }
    // Any failure of the one-item delete is reported as snapshot-not-found, with the model's text.
    Result r = model.deleteFsSnapshots({id});
    return r.ok() ? RestAnswer::ok() : RestAnswer::fail(kFsSnapshotNotFound, r.text);
}

// NAME comes from the alias. The vStore is passed in from the file system because the share JSON
// takes it from there.
json nfsShareJson(const NfsShare& sh, const std::string& vstoreId) {
    return {{"ID", std::to_string(sh.id)}, {"FSID", std::to_string(sh.fsId)}, {"NAME", sh.alias},
            {"SHAREPATH", sh.localPath},   {"DESCRIPTION", sh.description},   {"vstoreId", vstoreId}};
}

json cifsShareJson(const CifsShare& sh, const std::string& vstoreId) {
    return {{"ID", std::to_string(sh.id)},
            {"FSID", std::to_string(sh.fsId)},
            {"NAME", sh.name},
            {"SHAREPATH", sh.localPath},
            {"vstoreId", vstoreId}};
}

// Whether a share passes the request's filter (SHAREPATH, NAME or FSID; none: every share).
bool shareMatches(const RestCall& call, const std::string& path, const std::string& name, uint32_t fsId) {
    // Only the first filter present applies, in the order SHAREPATH, NAME, FSID. For example, with
    // both SHAREPATH and NAME given, only the path is compared.
    if (auto v = filterOf(call, "SHAREPATH")) {
        return path == *v;
    }
    if (auto v = filterOf(call, "NAME")) {
        return name == *v;
    }
    if (auto v = filterOf(call, "FSID")) {
        return std::to_string(fsId) == *v;
    }
    return true;
}

// Shares whose file system is not visible in the scope are skipped; those left are filtered by
// `shareMatches`.
RestAnswer listShares(ArrayModel& model, const RestCall& call, ShareKind kind) {
    const std::string scope = scopeOf(call);
    json list = json::array();
    model.with([&](const ArrayState& s) {
        // A generic lambda, so one loop serves both share maps. `nameOf` picks the alias for NFS
        // and the name for CIFS.
        auto add = [&](const auto& shares, auto toJson, auto nameOf) {
            for (const auto& [id, sh] : shares) {
                auto fs = visibleFs(s, sh.fsId, scope);
                if (fs && shareMatches(call, sh.localPath, nameOf(sh), sh.fsId)) {
                    list.push_back(toJson(sh, fs->vstoreId));
                }
            }
        };
        if (kind == ShareKind::Nfs) {
            add(s.nfsShares, nfsShareJson, [](const NfsShare& sh) { return sh.alias; });
        } else {
            add(s.cifsShares, cifsShareJson, [](const CifsShare& sh) { return sh.name; });
        }
    });
    return RestAnswer::ok(list);
}

RestAnswer createShare(ArrayModel& model, const RestCall& call, ShareKind kind) {
    // The vStore check comes before argument checks, so a body with a wrong vstoreId fails on that
    // even if other fields are missing.
    if (!namesSessionVStore(call)) {
        return vstoreNotNamed();
    }
    auto fsId = number(str(call.body, "FSID"));
    std::string path = str(call.body, "SHAREPATH");
    std::string name = str(call.body, "NAME");
    // A name is optional for an NFS share but required for a CIFS share.
    if (!fsId || path.empty() || (kind == ShareKind::Cifs && name.empty())) {
        return badParameter();
    }
    auto fs = model.with([&](const ArrayState& s) { return visibleFs(s, *fsId, scopeOf(call)); });
    if (!fs) {
        return RestAnswer::fail(kFileSystemNotFound, notFound(ObjKind::FileSystem).text);
    }
    // A share lies in its file system: "/<file system>" or below it.
    const std::string root = "/" + fs->name;
    // With a file system named "fs1", "/fs1" and "/fs1/a" pass, while "/fs10" fails because the
    // character after the root is not '/', and "/fs" fails the prefix compare.
    if (path.compare(0, root.size(), root) != 0 || (path.size() > root.size() && path[root.size()] != '/')) {
        return badParameter();
    }
    // The two model calls take their arguments in different orders.
    Result r = kind == ShareKind::Nfs ? model.createNfsShare(*fsId, path, name)
                                      : model.createCifsShare(name, path, *fsId);
    if (!r.ok()) {
        return fromResult(r);
    }
    // Built from the request values, not re-read, so NAME may be empty for an NFS share.
    return RestAnswer::ok(
        {{"ID", r.id}, {"FSID", std::to_string(*fsId)}, {"NAME", name}, {"SHAREPATH", path}});
}

RestAnswer share(ArrayModel& model, const RestCall& call, ShareKind kind) {
    if (call.method == "GET" && call.path.size() == 1) {
        return listShares(model, call, kind);
    }
    if (call.method == "POST" && call.path.size() == 1) {
        return createShare(model, call, kind);
    }
    auto id = objectId(call);
    // Beyond list and create, only DELETE /<kind>/<id> is served.
    if (call.method != "DELETE" || !id) {
        return badParameter();
    }
    if (!model.with([&](const ArrayState& s) { return shareVisible(s, kind, *id, scopeOf(call)); })) {
        return shareNotFound(kind);
    }
    Result r = kind == ShareKind::Nfs ? model.deleteNfsShare(*id) : model.deleteCifsShare(*id);
    // Any failed delete is reported as share-not-found, whatever the model's reason.
    return r.ok() ? RestAnswer::ok() : shareNotFound(kind);
}

json nfsPermissionJson(const NfsPermission& p) {
    // The flags are encoded with `whenZero` true, so a true `sync` goes out as "0".
    return {{"ID", std::to_string(p.id)},
            {"NAME", p.accessName},
            {"PARENTID", std::to_string(p.shareId)},
            {"ACCESSVAL", codeOf(kAccessValues, p.accessType)},
            {"SYNC", flagText(p.sync, true)},
            {"ALLSQUASH", flagText(p.allSquash, true)},
            {"ROOTSQUASH", flagText(p.rootSquash, true)}};
}

json cifsPermissionJson(const CifsPermission& p) {
    return {{"ID", std::to_string(p.id)},
            {"NAME", p.accessName},
            {"PARENTID", std::to_string(p.shareId)},
            {"DOMAINTYPE", codeOf(kDomainTypes, p.type)},
            {"PERMISSION", codeOf(kCifsPermissions, p.permission)}};
}

// A numeric PARENTID filter is required; without one, the call is a parameter error rather than a
// full listing.
RestAnswer listPermissions(ArrayModel& model, const RestCall& call, ShareKind kind) {
    auto shareId = filterOf(call, "PARENTID");
    auto n = shareId ? number(*shareId) : std::nullopt;
    if (!n) {
        return badParameter();
    }
    const std::string scope = scopeOf(call);
    // nullopt marks a share that is missing or not visible, which is kept apart from a visible
    // share with no permissions.
    std::optional<json> list = model.with([&](const ArrayState& s) -> std::optional<json> {
        if (!shareVisible(s, kind, *n, scope)) {
            return std::nullopt;
        }
        json out = json::array();
        auto add = [&](const auto& permissions, auto toJson) {
            for (const auto& [id, p] : permissions) {
                // A linear scan over every permission of the kind, keeping those whose parent is
                // the share.
                if (p.shareId == *n) {
                    out.push_back(toJson(p));
                }
            }
        };
        if (kind == ShareKind::Nfs) {
            add(s.nfsPermissions, nfsPermissionJson);
        } else {
            add(s.cifsPermissions, cifsPermissionJson);
        }
        return out;
    });
    if (!list) {
        return shareNotFound(kind);
    }
    return RestAnswer::ok(*list);
}

// A permission to add, from the body; nullopt when a value is not one the array knows.
std::optional<NfsPermission> nfsPermissionOf(const json& body) {
    // All four fields must decode, so a missing or unknown value in any of them gives nullopt and
    // then a parameter error. The share and name are filled in by `addPermission`.
    NfsPermission p;
    auto access = wordOf(kAccessValues, str(body, "ACCESSVAL"));
    auto sync = flag(body, "SYNC", true);
    auto allSquash = flag(body, "ALLSQUASH", true);
    auto rootSquash = flag(body, "ROOTSQUASH", true);
    if (!access || !sync || !allSquash || !rootSquash) {
        return std::nullopt;
    }
    p.accessType = *access;
    p.sync = *sync;
    p.allSquash = *allSquash;
    p.rootSquash = *rootSquash;
    return p;
}

std::optional<CifsPermission> cifsPermissionOf(const json& body) {
    CifsPermission p;
    // Both PERMISSION and DOMAINTYPE must be values the tables know.
    auto permission = wordOf(kCifsPermissions, str(body, "PERMISSION"));
    auto type = wordOf(kDomainTypes, str(body, "DOMAINTYPE"));
    if (!permission || !type) {
        return std::nullopt;
    }
    p.permission = *permission;
    p.type = *type;
    return p;
}

template <class Permission>
RestAnswer addPermission(ArrayModel& model, const RestCall& call, ShareKind kind, std::optional<Permission> p,
                         Result (ArrayModel::*create)(const Permission&)) {
    // The checks run in order: decoded fields, PARENTID and NAME, then the vStore, then share
    // visibility.
    auto shareId = number(str(call.body, "PARENTID"));
    std::string name = str(call.body, "NAME");
    if (!p || !shareId || name.empty()) {
        return badParameter();
    }
    if (!namesSessionVStore(call)) {
        return vstoreNotNamed();
    }
    if (!model.with([&](const ArrayState& s) { return shareVisible(s, kind, *shareId, scopeOf(call)); })) {
        return shareNotFound(kind);
    }
    p->shareId = *shareId;
    p->accessName = name;
    // `create` is a pointer to the model method for the kind, chosen in `permission`.
    Result r = (model.*create)(*p);
    // A duplicate gets the family's exists code, and a model NotFound gets the share-not-found
    // code for the kind.
    if (r.code == Code::AlreadyMember) {
        return RestAnswer::fail(kPermissionExists, r.text);
    }
    if (r.code == Code::NotFound) {
        return shareNotFound(kind);
    }
    if (!r.ok()) {
        return fromResult(r);
    }
    // Built from the request, with the new ID from the model.
    return RestAnswer::ok({{"ID", r.id}, {"NAME", name}, {"PARENTID", std::to_string(*shareId)}});
}

RestAnswer permission(ArrayModel& model, const RestCall& call, ShareKind kind) {
    if (call.method == "GET" && call.path.size() == 1) {
        return listPermissions(model, call, kind);
    }
    if (call.method == "POST" && call.path.size() == 1) {
        return kind == ShareKind::Nfs ? addPermission(model, call, kind, nfsPermissionOf(call.body),
                                                      &ArrayModel::createNfsPermission)
                                      : addPermission(model, call, kind, cifsPermissionOf(call.body),
                                                      &ArrayModel::createCifsPermission);
    }
    auto id = objectId(call);
    if (call.method != "DELETE" || !id) {
        return badParameter();
    }
    const std::string scope = scopeOf(call);
    // A permission is visible through its share, so it is looked up by its ID and then its parent
    // share is checked.
    bool visible = model.with([&](const ArrayState& s) {
        if (kind == ShareKind::Nfs) {
            auto p = s.nfsPermissions.find(*id);
            return p != s.nfsPermissions.end() && shareVisible(s, kind, p->second.shareId, scope);
        }
        auto p = s.cifsPermissions.find(*id);
        return p != s.cifsPermissions.end() && shareVisible(s, kind, p->second.shareId, scope);
    });
    if (!visible) {
        // The generic not-found answer, with no family code.
        return fromResult(notFound(ObjKind::SharePermission));
    }
    // The model's result goes through `fromResult` whether it succeeded or failed.
    return fromResult(kind == ShareKind::Nfs ? model.deleteNfsPermission(*id)
                                             : model.deleteCifsPermission(*id));
}

}  // namespace

std::optional<RestAnswer> handleNasResource(ArrayModel& model, const RestCall& call) {
    const std::string& top = call.path.empty() ? std::string() : call.path[0];
    if (top == "filesystem") {
        return fileSystem(model, call);
    }
    if (top == "FSSNAPSHOT") {
        return fsSnapshot(model, call);
    }
    // Both share resources go through one handler, parameterised by kind.
    if (top == "NFSHARE" || top == "CIFSHARE") {
        return share(model, call, top == "NFSHARE" ? ShareKind::Nfs : ShareKind::Cifs);
    }
    if (top == "NFS_SHARE_AUTH_CLIENT" || top == "CIFS_SHARE_AUTH_CLIENT") {
        return permission(model, call, top == "NFS_SHARE_AUTH_CLIENT" ? ShareKind::Nfs : ShareKind::Cifs);
    }
    // nullopt means that no NAS resource matched the top segment.
    return std::nullopt;
}

}  // namespace tavso::sim
