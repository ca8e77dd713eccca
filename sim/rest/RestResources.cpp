/*
 * Answers the simulator's REST calls from the array model. handleResource passes each call to
 * dispatch, which first offers it to the mapping family and then routes on the first path segment
 * to a handler here or to the clone and NAS families; any GET answer that is an array is then cut
 * to the requested page. Each handler takes the caller's vStore from scopeOf and treats objects
 * outside it, tested with inScope, as not found. Model results become REST error codes through
 * fromResult. number, str, filterOf and scopeOf are shared with the other resource families.
 */
#include "sim/rest/RestResources.h"

#include <cstdio>
#include <ctime>
#include <optional>
#include <utility>

namespace tavso::sim {

using nlohmann::json;

// Accepts only 1 to 9 decimal digits, so the largest value, 999999999, fits a uint32_t and stoul
// cannot throw; "", "-1", "12a" and "1234567890" give nullopt, while "007" gives 7.
std::optional<uint32_t> number(const std::string& s) {
    if (s.empty() || s.size() > 9 || s.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    return static_cast<uint32_t>(std::stoul(s));
}

// A string value comes back unquoted and any other value as its JSON text, so 5 gives "5" and true
// gives "true". A missing key or a body that is not an object gives "", which callers treat as
// absent.
std::string str(const json& body, const char* key) {
    if (!body.is_object() || !body.contains(key)) {
        return {};
    }
    const json& v = body[key];
    return v.is_string() ? v.get<std::string>() : v.dump();
}

// The vStore a request works in: the session's for a vStore user, else the one the request names.
std::string scopeOf(const RestCall& call) {
    // The session's vStore is checked first, so a vStore user cannot reach another vStore by
    // naming one in the query or body. The query parameter wins over the body, and an empty result
    // means no scope at all.
    if (!call.sessionVStore.empty()) {
        return call.sessionVStore;
    }
    auto it = call.params.find("vstoreId");
    if (it != call.params.end()) {
        return it->second;
    }
    return str(call.body, "vstoreId");
}

// An empty scope sees every object; otherwise the IDs must match as strings, so "07" and "7"
// differ.
bool inScope(const std::string& objectVStore, const std::string& scope) {
    return scope.empty() || objectVStore == scope;
}

// A <key>::<value> filter, with "\:" standing for ":".
std::optional<std::string> filterOf(const RestCall& call, const std::string& key) {
    auto it = call.params.find("filter");
    const std::string prefix = key + "::";
    // A missing filter, or one for another key, gives nullopt, so callers apply no filter at all.
    if (it == call.params.end() || it->second.compare(0, prefix.size(), prefix) != 0) {
        return std::nullopt;
    }
    std::string out;
    const std::string& v = it->second;
    // Trace: filter "NAME::a\:b" with key NAME skips the prefix "NAME::", drops the backslash
    // before ':' and yields "a:b". A backslash not followed by ':' is kept.
    for (size_t i = prefix.size(); i < v.size(); ++i) {
        if (v[i] == '\\' && i + 1 < v.size() && v[i + 1] == ':') {
            continue;
        }
        out += v[i];
    }
    return out;
}

std::optional<std::string> nameFilter(const RestCall& call) {
    return filterOf(call, "NAME");
}

// Ok maps to an empty object and ignores r.id. NotFound gets a LUN- or snapshot-specific code, or
// the generic one for other kinds. Any code not listed falls to parameter incorrect, with a
// default text when r.text is empty.
RestAnswer fromResult(const Result& r) {
    switch (r.code) {
        case Code::Ok:
            return RestAnswer::ok();
        case Code::NotFound:
            if (r.kind == ObjKind::Lun) {
                return RestAnswer::fail(restcode::kLunNotFound, r.text);
            }
            if (r.kind == ObjKind::Snapshot) {
                return RestAnswer::fail(restcode::kSnapshotNotFound, r.text);
            }
            return RestAnswer::fail(restcode::kObjectNotFound, r.text);
        case Code::NameExists:
            return RestAnswer::fail(restcode::kNameExists, r.text);
        case Code::AlreadyMember:
            return RestAnswer::fail(restcode::kNotUnique, r.text);
        case Code::NotActivated:
            return RestAnswer::fail(restcode::kSnapshotNotActivated, r.text);
        case Code::Refused:
            return RestAnswer::fail(restcode::kBusy, r.text);
        default:
            return RestAnswer::fail(restcode::kParameterIncorrect,
                                    r.text.empty() ? "The parameter is incorrect." : r.text);
    }
}

namespace {

// Maps the model's LUN state to the array's running-status code: "Offline" gives "28",
// "Initializing" gives "53", and any other state gives "27".
std::string lunRunning(const std::string& s) {
    if (s == "Offline") {
        return "28";
    }
    return s == "Initializing" ? "53" : "27";
}

// "Activated" gives "43", "Rolling back" gives "44", and any other state gives "45".
std::string snapshotRunning(const std::string& s) {
    if (s == "Activated") {
        return "43";
    }
    return s == "Rolling back" ? "44" : "45";
}

// Every field is a string. CLONEIDS is a JSON array serialised into a string, for example
// "[\"3\",\"5\"]". vstoreName is "" when vstoreId is empty, not numeric or unknown to the model.
json lunJson(ArrayModel& model, const Lun& l) {
    json clones = json::array();
    for (uint32_t c : model.cloneIdsOf(l.id)) {
        clones.push_back(std::to_string(c));
    }
    std::string vstoreName = model.with([&](const ArrayState& s) {
        auto n = number(l.vstoreId);
        auto v = n ? s.vstores.find(*n) : s.vstores.end();
        return v == s.vstores.end() ? std::string() : v->second.name;
    });
    return {{"ID", std::to_string(l.id)},
            {"NAME", l.name},
            {"PARENTID", std::to_string(l.poolId)},
            {"CAPACITY", std::to_string(l.capacity)},
            {"ALLOCTYPE", l.thin ? "1" : "0"},
            {"RUNNINGSTATUS", lunRunning(l.running)},
            {"HEALTHSTATUS", "1"},
            {"OWNINGCONTROLLER", l.owner},
            {"WWN", l.wwn},
            {"CLONEIDS", clones.dump()},
            {"vstoreId", l.vstoreId},
            {"vstoreName", vstoreName}};
}

// PARENTSNAPSHOTID is empty unless the snapshot is a copy, and ROLLBACKRATE is empty while
// restoreProgress is negative.
json snapshotJson(const LunSnapshot& s) {
    return {{"ID", std::to_string(s.id)},
            {"NAME", s.name},
            {"PARENTID", std::to_string(s.sourceLunId)},
            {"PARENTTYPE", "11"},
            {"PARENTSNAPSHOTID", s.copiedFrom ? std::to_string(*s.copiedFrom) : std::string()},
            {"RUNNINGSTATUS", snapshotRunning(s.running)},
            {"ROLLBACKRATE", s.restoreProgress < 0 ? std::string() : std::to_string(s.restoreProgress)},
            {"HEALTHSTATUS", "1"},
            {"WWN", s.wwn},
            {"vstoreId", s.vstoreId}};
}

// Goes through fromResult so the code is kSnapshotNotFound, the same code a model lookup failure
// gives.
RestAnswer snapshotNotFound() {
    return fromResult(notFound(ObjKind::Snapshot));
}

// A snapshot seen from the request's scope (one outside it does not exist for the caller).
std::optional<LunSnapshot> visibleSnapshot(ArrayModel& model, const std::string& id,
                                           const std::string& scope) {
    // A malformed ID, an unknown ID and a snapshot outside the scope all give nullopt, so the
    // caller cannot tell them apart.
    auto n = number(id);
    auto s = n ? model.observeSnapshot(*n) : std::nullopt;
    if (!s || !inScope(s->vstoreId, scope)) {
        return std::nullopt;
    }
    return s;
}

RestAnswer system(ArrayModel& model) {
    SystemInfo s = model.system();
    return RestAnswer::ok({{"ID", s.serial},
                           {"NAME", s.name},
                           {"PRODUCTVERSION", s.productVersion},
                           {"PRODUCTMODE", s.productModel},
                           {"HEALTHSTATUS", "1"}});
}

RestAnswer vstore(ArrayModel& model, const RestCall& call) {
    // Only /vstore/<id> resolves. For any other path n is nullopt, so name is nullopt and the test
    // below fails before path[1] is read.
    auto n = call.path.size() == 2 ? number(call.path[1]) : std::nullopt;
    auto name = model.with([&](const ArrayState& s) -> std::optional<std::string> {
        auto v = n ? s.vstores.find(*n) : s.vstores.end();
        if (v == s.vstores.end()) {
            return std::nullopt;
        }
        return v->second.name;
    });
    // A vStore user sees only its own vStore, compared as strings with the path segment.
    if (!name || (!call.sessionVStore.empty() && call.sessionVStore != call.path[1])) {
        return RestAnswer::fail(restcode::kObjectNotFound, "The object does not exist.");
    }
    return RestAnswer::ok({{"ID", call.path[1]}, {"NAME", *name}});
}

RestAnswer lun(ArrayModel& model, const RestCall& call) {
    const std::string scope = scopeOf(call);
    // POST /lun creates a LUN in the caller's scope. NAME, a numeric PARENTID and an all-digit
    // CAPACITY are required. A missing or any non-"0" ALLOCTYPE makes the LUN thin.
    if (call.method == "POST" && call.path.size() == 1) {
        LunSpec spec;
        spec.name = str(call.body, "NAME");
        auto pool = number(str(call.body, "PARENTID"));
        auto capacity = str(call.body, "CAPACITY");
        if (spec.name.empty() || !pool || capacity.empty() ||
            capacity.find_first_not_of("0123456789") != std::string::npos) {
            return RestAnswer::fail(restcode::kParameterIncorrect, "The parameter is incorrect.");
        }
        spec.poolId = *pool;
        spec.capacity = std::stoull(capacity);
        spec.thin = str(call.body, "ALLOCTYPE") != "0";
        std::string owner = str(call.body, "OWNINGCONTROLLER");
        // Without OWNINGCONTROLLER the spec keeps its own default owner.
        if (!owner.empty()) {
            spec.owner = owner;
        }
        spec.vstoreId = scope;
        Result r = model.createLun(spec);
        if (!r.ok()) {
            return fromResult(r);
        }
        // Relies on a successful create returning the new LUN's numeric ID.
        return RestAnswer::ok(lunJson(model, *model.observeLun(*number(r.id))));
    }
    // Everything else must address /lun/<id> within the scope; otherwise the answer is LUN not
    // found, even for unsupported methods.
    auto n = call.path.size() == 2 ? number(call.path[1]) : std::nullopt;
    auto l = n ? model.observeLun(*n) : std::nullopt;
    if (!l || !inScope(l->vstoreId, scope)) {
        return fromResult(notFound(ObjKind::Lun));
    }
    if (call.method == "GET") {
        return RestAnswer::ok(lunJson(model, *l));
    }
    if (call.method == "PUT") {
        return fromResult(model.renameLun(*n, str(call.body, "NAME")));
    }
    if (call.method == "DELETE") {
        // The model's batch delete is given a single ID.
        return fromResult(model.deleteLuns({*n}));
    }
    return RestAnswer::fail(restcode::kParameterIncorrect, "The parameter is incorrect.");
}

RestAnswer snapshot(ArrayModel& model, const RestCall& call) {
    const std::string scope = scopeOf(call);
    const std::string& m = call.method;
    const std::string sub = call.path.size() > 1 ? call.path[1] : std::string();
    // POST /snapshot makes one snapshot of PARENTID through the batch call. A LUN outside the
    // scope is reported as LUN not found.
    if (m == "POST" && call.path.size() == 1) {
        auto lunId = number(str(call.body, "PARENTID"));
        auto l = lunId ? model.observeLun(*lunId) : std::nullopt;
        if (!l || !inScope(l->vstoreId, scope)) {
            return fromResult(notFound(ObjKind::Lun));
        }
        std::vector<BatchItem> items = model.createSnapshots({*lunId}, str(call.body, "NAME"));
        // An empty batch result gives parameter incorrect; otherwise the first item's failure is
        // converted.
        if (items.empty() || !items[0].result.ok()) {
            return items.empty()
                       ? RestAnswer::fail(restcode::kParameterIncorrect, "The parameter is incorrect.")
                       : fromResult(items[0].result);
        }
        return RestAnswer::ok(snapshotJson(*model.observeSnapshot(*number(items[0].result.id))));
    }
    // The list keeps only scoped snapshots whose name matches the NAME filter exactly.
    if (m == "GET" && call.path.size() == 1) {
        auto name = nameFilter(call);
        json list = json::array();
        for (const LunSnapshot& s : model.observeSnapshots()) {
            if (inScope(s.vstoreId, scope) && (!name || s.name == *name)) {
                list.push_back(snapshotJson(s));
            }
        }
        return RestAnswer::ok(list);
    }
    if (m == "POST" && sub == "activate") {
        std::vector<uint32_t> ids;
        // Entries may be strings or numbers. Every ID is checked before any is activated, so one
        // invisible ID fails the whole call with nothing changed. A missing list sends an empty ID
        // list to the model.
        const json list =
            call.body.is_object() ? call.body.value("SNAPSHOTLIST", json::array()) : json::array();
        for (const json& e : list) {
            std::string id = e.is_string() ? e.get<std::string>() : e.dump();
            if (!visibleSnapshot(model, id, scope)) {
                return snapshotNotFound();
            }
            ids.push_back(*number(id));
        }
        return fromResult(model.activateSnapshots(ids));
    }
    // Both take the ID from the body. The rollback speed is passed on as sent and may be "".
    if (m == "PUT" && (sub == "stop" || sub == "rollback")) {
        std::string id = str(call.body, "ID");
        if (!visibleSnapshot(model, id, scope)) {
            return snapshotNotFound();
        }
        if (sub == "stop") {
            return fromResult(model.deactivateSnapshot(*number(id)));
        }
        return fromResult(model.restoreSnapshot(*number(id), str(call.body, "ROLLBACKSPEED")));
    }
    // Copies a visible snapshot and answers with the new copy read back by its returned ID.
    if (m == "POST" && sub == "createcopy") {
        std::string id = str(call.body, "ID");
        if (!visibleSnapshot(model, id, scope)) {
            return snapshotNotFound();
        }
        Result r = model.duplicateSnapshot(*number(id), str(call.body, "NAME"));
        if (!r.ok()) {
            return fromResult(r);
        }
        return RestAnswer::ok(snapshotJson(*model.observeSnapshot(*number(r.id))));
    }
    // GET or DELETE /snapshot/<id>; the sub-resources above are already handled, so a segment here
    // is taken as an ID.
    if (call.path.size() == 2 && (m == "GET" || m == "DELETE")) {
        auto s = visibleSnapshot(model, sub, scope);
        if (!s) {
            return snapshotNotFound();
        }
        if (m == "GET") {
            return RestAnswer::ok(snapshotJson(*s));
        }
        return fromResult(model.deleteSnapshots({s->id}));
    }
    return RestAnswer::fail(restcode::kParameterIncorrect, "The parameter is incorrect.");
}

// Hosts and host groups belong to the vStore they were made in; a vStore user sees only its own.
RestAnswer host(ArrayModel& model, const RestCall& call) {
    const std::string scope = scopeOf(call);
    // The created host belongs to the caller's scope. The answer echoes NAME and OPERATIONSYSTEM
    // from the body rather than reading them back from the model.
    if (call.method == "POST" && call.path.size() == 1) {
        std::string name = str(call.body, "NAME");
        if (name.empty()) {
            return RestAnswer::fail(restcode::kParameterIncorrect, "The parameter is incorrect.");
        }
        Result r = model.createHost(name, str(call.body, "OPERATIONSYSTEM"), scope);
        if (!r.ok()) {
            return fromResult(r);
        }
        return RestAnswer::ok(
            {{"ID", r.id}, {"NAME", name}, {"OPERATIONSYSTEM", str(call.body, "OPERATIONSYSTEM")}});
    }
    if (call.method != "GET") {
        return RestAnswer::fail(restcode::kParameterIncorrect, "The parameter is incorrect.");
    }
    auto name = nameFilter(call);
    std::optional<uint32_t> group;
    // GET /host/associate lists the members of a host group and needs ASSOCIATEOBJTYPE=14 and a
    // numeric ASSOCIATEOBJID.
    if (call.path.size() == 2 && call.path[1] == "associate") {
        auto type = call.params.find("ASSOCIATEOBJTYPE");
        auto id = call.params.find("ASSOCIATEOBJID");
        if (type == call.params.end() || type->second != "14" || id == call.params.end() ||
            !number(id->second)) {
            return RestAnswer::fail(restcode::kParameterIncorrect, "The parameter is incorrect.");
        }
        group = number(id->second);
    }
    // The group lookup and the host list are read in one model.with call.
    return model.with([&](const ArrayState& s) {
        json list = json::array();
        const HostGroup* g = nullptr;
        if (group) {
            auto it = s.hostGroups.find(*group);
            // A group outside the scope is answered as host group not found, not as an empty list.
            if (it == s.hostGroups.end() || !inScope(it->second.vstoreId, scope)) {
                return RestAnswer::fail(restcode::kHostGroupNotFound, notFound(ObjKind::HostGroup).text);
            }
            g = &it->second;
        }
        for (const auto& [id, h] : s.hosts) {
            if (inScope(h.vstoreId, scope) && (!name || h.name == *name) && (!g || g->hosts.count(id))) {
                list.push_back(
                    {{"ID", std::to_string(id)}, {"NAME", h.name}, {"OPERATIONSYSTEM", h.operatingSystem}});
            }
        }
        return RestAnswer::ok(list);
    });
}

RestAnswer hostGroup(ArrayModel& model, const RestCall& call) {
    const std::string scope = scopeOf(call);
    if (call.method == "POST" && call.path.size() == 1) {
        std::string name = str(call.body, "NAME");
        if (name.empty()) {
            return RestAnswer::fail(restcode::kParameterIncorrect, "The parameter is incorrect.");
        }
        Result r = model.createHostGroup(name, scope);
        if (!r.ok()) {
            return fromResult(r);
        }
        return RestAnswer::ok({{"ID", r.id}, {"NAME", name}});
    }
    // Adds host ASSOCIATEOBJID to group ID; ASSOCIATEOBJTYPE must be "21".
    if (call.method == "POST" && call.path.size() == 2 && call.path[1] == "associate") {
        auto g = number(str(call.body, "ID"));
        auto h = number(str(call.body, "ASSOCIATEOBJID"));
        if (!g || !h || str(call.body, "ASSOCIATEOBJTYPE") != "21") {
            return RestAnswer::fail(restcode::kParameterIncorrect, "The parameter is incorrect.");
        }
        // Scope is checked for both objects first. The group is tested before the host, so when
        // both are missing the answer is host group not found.
        auto seen = model.with([&](const ArrayState& s) {
            auto gi = s.hostGroups.find(*g);
            auto hi = s.hosts.find(*h);
            return std::make_pair(gi != s.hostGroups.end() && inScope(gi->second.vstoreId, scope),
                                  hi != s.hosts.end() && inScope(hi->second.vstoreId, scope));
        });
        if (!seen.first) {
            return RestAnswer::fail(restcode::kHostGroupNotFound, notFound(ObjKind::HostGroup).text);
        }
        if (!seen.second) {
            return RestAnswer::fail(restcode::kHostNotFound, notFound(ObjKind::Host).text);
        }
        Result r = model.addHostToHostGroup(*g, *h);
        // fromResult would give the generic object-not-found code, so the model's NotFound is
        // turned into the host or host-group code. AlreadyMember still goes through fromResult as
        // kNotUnique.
        if (r.code == Code::NotFound && r.kind == ObjKind::Host) {
            return RestAnswer::fail(restcode::kHostNotFound, r.text);
        }
        if (r.code == Code::NotFound) {
            return RestAnswer::fail(restcode::kHostGroupNotFound, r.text);
        }
        return fromResult(r);
    }
    // Lists host groups in scope, with the NAME filter matched exactly.
    if (call.method == "GET" && call.path.size() == 1) {
        auto name = nameFilter(call);
        return model.with([&](const ArrayState& s) {
            json list = json::array();
            for (const auto& [id, g] : s.hostGroups) {
                if (inScope(g.vstoreId, scope) && (!name || g.name == *name)) {
                    list.push_back({{"ID", std::to_string(id)}, {"NAME", g.name}});
                }
            }
            return RestAnswer::ok(list);
        });
    }
    return RestAnswer::fail(restcode::kParameterIncorrect, "The parameter is incorrect.");
}

// The entries a range=[<from>-<to>] parameter asks for; all of them without one. Every list is in
// the order of its IDs, so pages follow one another.
json page(const RestCall& call, const json& list) {
    // The range is half-open. For 250 entries, [0-100] gives positions 0 to 99 and [200-300] gives
    // 200 to 249. [5-5] and a from beyond the list give []. A missing or malformed range, or to
    // below from, gives the whole list.
    auto it = call.params.find("range");
    unsigned long from = 0, to = 0;
    if (it == call.params.end() || std::sscanf(it->second.c_str(), "[%lu-%lu]", &from, &to) != 2 ||
        to < from) {
        return list;
    }
    json out = json::array();
    for (size_t i = from; i < to && i < list.size(); ++i) {
        out.push_back(list[i]);
    }
    return out;
}

RestAnswer dispatch(ArrayModel& model, const RestCall& call) {
    // First, as it also answers the association queries on LUNs, snapshots and host groups.
    if (std::optional<RestAnswer> answer = handleMappingResource(model, call)) {
        return *answer;
    }
    // An empty path matches no name here and falls through to the clone and NAS families.
    const std::string& top = call.path.empty() ? std::string() : call.path[0];
    if (top == "system" && call.method == "GET") {
        return system(model);
    }
    if (top == "system_utc_time" && call.method == "GET") {
        // Seconds since the epoch from the host's clock, not from the model.
        return RestAnswer::ok({{"CMO_SYS_UTC_TIME", std::to_string(std::time(nullptr))}});
    }
    if (top == "vstore" && call.method == "GET") {
        return vstore(model, call);
    }
    if (top == "lun") {
        return lun(model, call);
    }
    if (top == "host") {
        return host(model, call);
    }
    if (top == "hostgroup") {
        return hostGroup(model, call);
    }
    if (top == "snapshot") {
        return snapshot(model, call);
    }
    // The clone family is asked before the NAS family, and the first answer that is not nullopt is
    // used.
    for (auto family : {handleCloneResource, handleNasResource}) {
        if (std::optional<RestAnswer> answer = family(model, call)) {
            return *answer;
        }
    }
    // A call that no handler or family claims gets parameter incorrect.
    return RestAnswer::fail(restcode::kParameterIncorrect, "The parameter is incorrect.");
}

}  // namespace

RestAnswer handleResource(ArrayModel& model, const RestCall& call) {
    RestAnswer answer = dispatch(model, call);
    // Paging covers any GET answered with an array, including family answers and the mapping
    // family's association queries; objects and other methods are never cut.
    if (call.method == "GET" && answer.data.is_array()) {
        answer.data = page(call, answer.data);
    }
    return answer;
}

}  // namespace tavso::sim
