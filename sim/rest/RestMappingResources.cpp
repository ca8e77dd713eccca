// The simulator's REST resources for initiators, LUN groups and mapping views.
#include "sim/rest/RestResources.h"

namespace tavso::sim {

namespace {

using nlohmann::json;

// The array's codes of this family.
constexpr int64_t kLunAlreadyInGroup = 1077936862;
// Returned both when the LUN group ID is absent and when the group lies outside the request's
// vStore scope, because `visible` yields nullptr in either case; callers therefore cannot tell the
// two apart.
constexpr int64_t kLunGroupNotFound = 1077936861;
constexpr int64_t kMappingViewNotFound = 1077951819;
constexpr int64_t kHostGroupNotInView = 1073804552;
constexpr int64_t kLunGroupNotInView = 1073804554;
constexpr int64_t kHostGroupAlreadyInView = 1073804556;
constexpr int64_t kLunGroupAlreadyInView = 1073804560;

// Values of ASSOCIATEOBJTYPE, compared as strings. The associate handlers dispatch on these, and
// any other value ends in `badParameter`.
constexpr const char* kTypeLun = "11";
constexpr const char* kTypeHostGroup = "14";
constexpr const char* kTypeSnapshot = "27";
constexpr const char* kTypeMappingView = "245";
constexpr const char* kTypeLunGroup = "256";

// Shared answer for unparsable input and for every method and path combination a handler does not
// serve.
RestAnswer badParameter() {
    return RestAnswer::fail(restcode::kParameterIncorrect, "The parameter is incorrect.");
}

// Keeps the model's not-found sentence for `kind` and puts this family's numeric `code` in place
// of the generic one.
RestAnswer missing(int64_t code, ObjKind kind) {
    return RestAnswer::fail(code, notFound(kind).text);
}

// An absent key and an empty value both come back as an empty string, so callers treat "not given"
// and "given empty" alike.
std::string param(const RestCall& call, const char* key) {
    auto it = call.params.find(key);
    return it == call.params.end() ? std::string() : it->second;
}

// The object of that ID when the request's scope may see it.
template <class M>
const typename M::mapped_type* visible(const M& objects, std::optional<uint32_t> id,
                                       const std::string& scope) {
    // An empty `id` is handled like an unknown one. The returned pointer points into `objects`, so
    // it is only good while the state that `with` handed over is in use.
    auto it = id ? objects.find(*id) : objects.end();
    if (it == objects.end() || !inScope(it->second.vstoreId, scope)) {
        return nullptr;
    }
    return &it->second;
}

// Whether the object of that ID is there for the request's scope.
template <class M>
bool seen(const ArrayModel& model, M ArrayState::*objects, std::optional<uint32_t> id,
          const std::string& scope) {
    // `objects` is a pointer to a member of `ArrayState`, such as `&ArrayState::luns`. Each call
    // opens its own `with`, so a handler that checks several objects reads the state once per
    // check.
    return model.with([&](const ArrayState& s) { return visible(s.*objects, id, scope) != nullptr; });
}

template <class Check>
bool holds(const ArrayModel& model, Check check) {
    // Runs any predicate over the state inside one `with` and passes its boolean result back.
    return model.with([&](const ArrayState& s) { return check(s); });
}

template <class M>
bool inAnyView(const ArrayState& s, M member, uint32_t id) {
    // Scans every view; `member` is a pointer to a set inside `MappingView`, such as
    // `&MappingView::lunGroups`. A group counts as mapped if any view holds its ID, whatever that
    // view's vStore.
    for (const auto& [vid, v] : s.mappingViews) {
        if ((v.*member).count(id)) {
            return true;
        }
    }
    return false;
}

json lunGroupJson(const ArrayState& s, const LunGroup& g) {
    // ISADD2MAPPINGVIEW is not stored but derived on each render by scanning the views.
    // DESCRIPTION is always empty.
    return {{"ID", std::to_string(g.id)},
            {"NAME", g.name},
            {"APPTYPE", g.appType},
            {"DESCRIPTION", ""},
            {"ISADD2MAPPINGVIEW", inAnyView(s, &MappingView::lunGroups, g.id) ? "true" : "false"},
            {"vstoreId", g.vstoreId}};
}

// Same shape as `lunGroupJson` without APPTYPE, with the mapped flag taken from the views'
// host-group sets.
json hostGroupJson(const ArrayState& s, const HostGroup& g) {
    return {{"ID", std::to_string(g.id)},
            {"NAME", g.name},
            {"DESCRIPTION", ""},
            {"ISADD2MAPPINGVIEW", inAnyView(s, &MappingView::hostGroups, g.id) ? "true" : "false"},
            {"vstoreId", g.vstoreId}};
}

// DESCRIPTION is always empty and ENABLEINBANDCOMMAND always "false"; neither is read from the
// view.
json viewJson(const MappingView& v) {
    return {{"ID", std::to_string(v.id)},
            {"NAME", v.name},
            {"DESCRIPTION", ""},
            {"ENABLEINBANDCOMMAND", "false"},
            {"vstoreId", v.vstoreId}};
}

// A LUN or snapshot as a member of a LUN group: what identifies it.
template <class Member>
json memberJson(const Member& m) {
    // Works for both LUNs and snapshots because it touches only `id`, `name`, `wwn` and
    // `vstoreId`.
    return {{"ID", std::to_string(m.id)}, {"NAME", m.name}, {"WWN", m.wwn}, {"vstoreId", m.vstoreId}};
}

json initiatorJson(const ArrayState& s, const Initiator& i) {
    // `i.id` goes out as stored, with no `to_string`, because initiator IDs are strings. TYPE
    // follows the `iscsi` flag, ISFREE is "true" only when no host is bound, and RUNNINGSTATUS has
    // one code for "Online" and another for any other word.
    json j = {{"ID", i.id},
              {"TYPE", i.iscsi ? "222" : "223"},
              {"ISFREE", i.hostId ? "false" : "true"},
              {"RUNNINGSTATUS", i.running == "Online" ? "27" : "28"},
              {"vstoreId", i.vstoreId}};
    if (i.hostId) {
        // If the bound host ID has no entry in `hosts`, the parent fields are still written, with
        // an empty PARENTNAME.
        auto h = s.hosts.find(*i.hostId);
        j["PARENTTYPE"] = "21";
        j["PARENTID"] = std::to_string(*i.hostId);
        j["PARENTNAME"] = h == s.hosts.end() ? std::string() : h->second.name;
    }
    return j;
}

// The objects of one map that `pick` selects, as a list answer.
template <class M, class Pick, class ToJson>
json listOf(const M& objects, const std::string& scope, Pick pick, ToJson toJson) {
    // Yields an empty array when nothing passes. Objects outside the scope are dropped before
    // `pick` is asked.
    json list = json::array();
    for (const auto& [id, o] : objects) {
        if (inScope(o.vstoreId, scope) && pick(o)) {
            list.push_back(toJson(o));
        }
    }
    return list;
}

// GET /<wanted>/associate?ASSOCIATEOBJTYPE=<type>&ASSOCIATEOBJID=<id>
RestAnswer associations(ArrayModel& model, const RestCall& call, const std::string& wanted) {
    const std::string type = param(call, "ASSOCIATEOBJTYPE");
    // The type is not checked here; a pairing of `wanted` and `type` that no branch below serves
    // ends in `badParameter` at the end.
    const std::optional<uint32_t> id = number(param(call, "ASSOCIATEOBJID"));
    const std::string scope = scopeOf(call);
    if (!id) {
        return badParameter();
    }
    // All lookups and the listing run inside one `with`, so the visibility check and the list come
    // from the same state.
    return model.with([&](const ArrayState& s) -> RestAnswer {
        auto groupJson = [&](const LunGroup& g) { return lunGroupJson(s, g); };
        auto hostGroupOf = [&](const HostGroup& g) { return hostGroupJson(s, g); };
        // The members of a LUN group. A member that is not visible in the scope is left out of the
        // list silently rather than failing the call.
        if ((wanted == "lun" || wanted == "snapshot") && type == kTypeLunGroup) {
            const LunGroup* g = visible(s.lunGroups, id, scope);
            if (!g) {
                return missing(kLunGroupNotFound, ObjKind::LunGroup);
            }
            json list = json::array();
            // `g->luns` or `g->snapshots`, chosen by `wanted`. The `at` calls below cannot throw
            // because `visible` has just found the same key.
            for (uint32_t m : wanted == "lun" ? g->luns : g->snapshots) {
                if (wanted == "lun" && visible(s.luns, m, scope)) {
                    list.push_back(memberJson(s.luns.at(m)));
                } else if (wanted == "snapshot" && visible(s.snapshots, m, scope)) {
                    list.push_back(memberJson(s.snapshots.at(m)));
                }
            }
            return RestAnswer::ok(list);
        }
        // The groups that hold a given LUN. An unknown LUN answers with the generic not-found code
        // through `fromResult`, not with a family code.
        if (wanted == "lungroup" && type == kTypeLun) {
            if (!visible(s.luns, id, scope)) {
                return fromResult(notFound(ObjKind::Lun));
            }
            return RestAnswer::ok(listOf(
                s.lunGroups, scope, [&](const LunGroup& g) { return g.luns.count(*id) > 0; }, groupJson));
        }
        if (wanted == "lungroup" && type == kTypeSnapshot) {
            if (!visible(s.snapshots, id, scope)) {
                return fromResult(notFound(ObjKind::Snapshot));
            }
            return RestAnswer::ok(listOf(
                s.lunGroups, scope, [&](const LunGroup& g) { return g.snapshots.count(*id) > 0; },
                groupJson));
        }
        // The LUN groups or host groups in a view. Only groups that are in the view's set and
        // visible in the scope are listed.
        if ((wanted == "lungroup" || wanted == "hostgroup") && type == kTypeMappingView) {
            const MappingView* v = visible(s.mappingViews, id, scope);
            if (!v) {
                return missing(kMappingViewNotFound, ObjKind::MappingView);
            }
            if (wanted == "lungroup") {
                return RestAnswer::ok(listOf(
                    s.lunGroups, scope, [&](const LunGroup& g) { return v->lunGroups.count(g.id) > 0; },
                    groupJson));
            }
            return RestAnswer::ok(listOf(
                s.hostGroups, scope, [&](const HostGroup& g) { return v->hostGroups.count(g.id) > 0; },
                hostGroupOf));
        }
        // The views that hold a LUN group. The group's absence uses the family code, unlike the
        // LUN and snapshot branches above.
        if (wanted == "mappingview" && type == kTypeLunGroup) {
            if (!visible(s.lunGroups, id, scope)) {
                return missing(kLunGroupNotFound, ObjKind::LunGroup);
            }
            return RestAnswer::ok(listOf(
                s.mappingViews, scope, [&](const MappingView& v) { return v.lunGroups.count(*id) > 0; },
                viewJson));
        }
        if (wanted == "mappingview" && type == kTypeHostGroup) {
            if (!visible(s.hostGroups, id, scope)) {
                return missing(restcode::kHostGroupNotFound, ObjKind::HostGroup);
            }
            return RestAnswer::ok(listOf(
                s.mappingViews, scope, [&](const MappingView& v) { return v.hostGroups.count(*id) > 0; },
                viewJson));
        }
        // For example, `wanted` "lun" with `type` `kTypeMappingView`, or a `type` outside the
        // constants.
        return badParameter();
    });
}

// A model result with this family's codes in place of the generic ones.
RestAnswer answer(const Result& r, int64_t alreadyMember, int64_t notMember) {
    // A zero `alreadyMember` or `notMember` means "no override", so that outcome falls through.
    // For example, `answer(r, kLunAlreadyInGroup, 0)` turns AlreadyMember into that code, while
    // NotMember reaches `fromResult`. The membership overrides are tested before the not-found
    // mappings.
    if (r.code == Code::AlreadyMember && alreadyMember) {
        return RestAnswer::fail(alreadyMember, r.text);
    }
    if (r.code == Code::NotMember && notMember) {
        return RestAnswer::fail(notMember, r.text);
    }
    if (r.code == Code::NotFound && r.kind == ObjKind::LunGroup) {
        return RestAnswer::fail(kLunGroupNotFound, r.text);
    }
    if (r.code == Code::NotFound && r.kind == ObjKind::MappingView) {
        return RestAnswer::fail(kMappingViewNotFound, r.text);
    }
    if (r.code == Code::NotFound && r.kind == ObjKind::HostGroup) {
        return RestAnswer::fail(restcode::kHostGroupNotFound, r.text);
    }
    if (r.code == Code::NotFound && r.kind == ObjKind::Host) {
        return RestAnswer::fail(restcode::kHostNotFound, r.text);
    }
    // The array's code for a group that still holds members is not known to us: "parameter
    // incorrect" stands for it, with the array's sentence.
    return fromResult(r);
}

// The arguments of a change of members: {ID, ASSOCIATEOBJTYPE, ASSOCIATEOBJID}, in the body or,
// for a DELETE, in the query.
struct Association {
    // The object whose members change: a LUN group or mapping view ID, depending on the resource.
    std::optional<uint32_t> id;
    std::string type;
    // The ID of the object to add or remove, whose kind `type` names.
    std::optional<uint32_t> member;
    // The request's vStore scope, used for every visibility check on both IDs.
    std::string scope;
    // Both IDs given and the type one of the two the resource takes.
    bool valid(const char* typeA, const char* typeB) const {
        // Both IDs must parse and `type` must equal one of the two accepted strings exactly.
        return id && member && (type == typeA || type == typeB);
    }
};

Association associationOf(const RestCall& call) {
    // A DELETE reads its arguments from the query and any other method from the body. Only POST
    // and DELETE reach here from `lunGroup`, and PUT reaches here from `viewMember`.
    const bool inQuery = call.method == "DELETE";
    auto get = [&](const char* key) { return inQuery ? param(call, key) : str(call.body, key); };
    // The aggregate's field order matches the member order of `Association`: group, type, member,
    // scope.
    return {number(get("ID")), get("ASSOCIATEOBJTYPE"), number(get("ASSOCIATEOBJID")), scopeOf(call)};
}

// POST and DELETE /lungroup/associate: a LUN (11) or snapshot (27) into or out of a LUN group.
RestAnswer lunGroupMember(ArrayModel& model, const RestCall& call) {
    // Any method other than POST is handled as a removal; the caller only passes POST or DELETE.
    const bool add = call.method == "POST";
    const Association a = associationOf(call);
    if (!a.valid(kTypeLun, kTypeSnapshot)) {
        return badParameter();
    }
    const auto& [group, type, member, scope] = a;
    const bool isLun = type == kTypeLun;
    // The group is checked first, so when both the group and the member are bad, the group error
    // is the one returned.
    if (!seen(model, &ArrayState::lunGroups, group, scope)) {
        return missing(kLunGroupNotFound, ObjKind::LunGroup);
    }
    if (add) {
        // The member must exist in the scope only when adding. For a removal, the membership test
        // below covers it.
        if (isLun ? !seen(model, &ArrayState::luns, member, scope)
                  : !seen(model, &ArrayState::snapshots, member, scope)) {
            return fromResult(notFound(isLun ? ObjKind::Lun : ObjKind::Snapshot));
        }
        // Only AlreadyMember is remapped. A NotMember from the model on an add falls through
        // unchanged.
        return answer(model.addToLunGroup(*group, *member), kLunAlreadyInGroup, 0);
    }
    // Only a member of the named kind is removed: a LUN id never takes a snapshot out.
    if (!holds(model, [&](const ArrayState& s) {
            // The group's scope was already checked above. Here only presence in the set for the
            // named kind counts.
            auto g = s.lunGroups.find(*group);
            return g != s.lunGroups.end() &&
                   (isLun ? g->second.luns : g->second.snapshots).count(*member) > 0;
        })) {
        // A member that is not in the group gets a fixed sentence and the generic object-not-found
        // code, not the model's text.
        return RestAnswer::fail(restcode::kObjectNotFound, "The LUN has not been added to the LUN group.");
    }
    // A NotMember that still comes out of the model is reported with the same code as the check
    // above.
    return answer(model.removeFromLunGroup(*group, *member), 0, restcode::kObjectNotFound);
}

// What a resource of named objects answers alike: create (POST, `create(name)`), list by name
// (GET), read one (GET /<id>) and delete one (DELETE /<id>, `remove(id)`).
template <class M, class ToJson, class Create, class Remove>
RestAnswer namedObjects(ArrayModel& model, const RestCall& call, M ArrayState::*objects, RestAnswer absent,
                        ToJson toJson, Create create, Remove remove) {
    // Serves the four shapes shared by LUN groups and mapping views. `absent` is the family's
    // not-found answer, built by the caller.
    const std::string scope = scopeOf(call);
    const std::string& m = call.method;
    // A path of size 1 is the bare /<resource>. An empty NAME is rejected before the model is
    // called.
    if (m == "POST" && call.path.size() == 1) {
        const std::string name = str(call.body, "NAME");
        if (name.empty()) {
            return badParameter();
        }
        // `r.id` is the new object's ID as a string; it is parsed back with `number` to find the
        // object.
        Result r = create(name, scope);
        if (!r.ok()) {
            return fromResult(r);
        }
        // The reply is the stored object as rendered by `toJson`. If it cannot be found in the
        // scope right after creation, the reply is `absent`.
        std::optional<json> made = model.with([&](const ArrayState& s) -> std::optional<json> {
            const auto* o = visible(s.*objects, number(r.id), scope);
            return o ? std::optional<json>(toJson(s, *o)) : std::nullopt;
        });
        return made ? RestAnswer::ok(*made) : absent;
    }
    if (m == "GET" && call.path.size() == 1) {
        // With no name filter every visible object is listed; with one, only exact name matches.
        const std::optional<std::string> name = nameFilter(call);
        return RestAnswer::ok(model.with([&](const ArrayState& s) {
            return listOf(
                s.*objects, scope, [&](const auto& o) { return !name || o.name == *name; },
                [&](const auto& o) { return toJson(s, o); });
        }));
    }
    if (call.path.size() == 2 && (m == "GET" || m == "DELETE")) {
        const std::optional<uint32_t> id = number(call.path[1]);
        // The object is rendered even for a DELETE, because the rendering doubles as the
        // visibility check. An unparsable ID gives `absent`.
        std::optional<json> found = model.with([&](const ArrayState& s) -> std::optional<json> {
            const auto* o = visible(s.*objects, id, scope);
            return o ? std::optional<json>(toJson(s, *o)) : std::nullopt;
        });
        if (!found) {
            return absent;
        }
        // `answer` with no overrides still turns a model NotFound for a LUN group or view into the
        // family code.
        return m == "GET" ? RestAnswer::ok(*found) : answer(remove(*id), 0, 0);
    }
    // For example PUT, or a path with more than two segments.
    return badParameter();
}

RestAnswer lunGroup(ArrayModel& model, const RestCall& call) {
    // The associate sub-path is handled before the generic shapes; otherwise `namedObjects` would
    // try to parse "associate" as an ID.
    if (call.path.size() == 2 && call.path[1] == "associate") {
        if (call.method == "GET") {
            return associations(model, call, "lungroup");
        }
        return call.method == "POST" || call.method == "DELETE" ? lunGroupMember(model, call)
                                                                : badParameter();
    }
    // Read for every call but used only when creating. An empty or missing APPTYPE becomes "0".
    const std::string appType = str(call.body, "APPTYPE");
    return namedObjects(
        model, call, &ArrayState::lunGroups, missing(kLunGroupNotFound, ObjKind::LunGroup), lunGroupJson,
        [&](const std::string& name, const std::string& scope) {
            return model.createLunGroup(name, appType.empty() ? "0" : appType, scope);
        },
        [&](uint32_t id) { return model.deleteLunGroup(id); });
}

// PUT /mappingview/create_associate and /remove_associate: a host group (14) or LUN group (256).
RestAnswer viewMember(ArrayModel& model, const RestCall& call, bool add) {
    // The checks run in order: arguments, then the view, then the group of the stated type, each
    // with its own family code.
    const Association a = associationOf(call);
    if (!a.valid(kTypeHostGroup, kTypeLunGroup)) {
        return badParameter();
    }
    const auto& [view, type, group, scope] = a;
    const bool hostGroup = type == kTypeHostGroup;
    if (!seen(model, &ArrayState::mappingViews, view, scope)) {
        return missing(kMappingViewNotFound, ObjKind::MappingView);
    }
    if (hostGroup && !seen(model, &ArrayState::hostGroups, group, scope)) {
        return missing(restcode::kHostGroupNotFound, ObjKind::HostGroup);
    }
    if (!hostGroup && !seen(model, &ArrayState::lunGroups, group, scope)) {
        return missing(kLunGroupNotFound, ObjKind::LunGroup);
    }
    if (hostGroup) {
        // The error codes depend on the kind of group and on the direction: AlreadyMember on an
        // add, NotMember on a removal.
        return add ? answer(model.addHostGroupToView(*view, *group), kHostGroupAlreadyInView, 0)
                   : answer(model.removeHostGroupFromView(*view, *group), 0, kHostGroupNotInView);
    }
    return add ? answer(model.addLunGroupToView(*view, *group), kLunGroupAlreadyInView, 0)
               : answer(model.removeLunGroupFromView(*view, *group), 0, kLunGroupNotInView);
}

RestAnswer mappingView(ArrayModel& model, const RestCall& call) {
    // Empty when the path is just /mappingview, so none of the sub-path tests below can match.
    const std::string sub = call.path.size() > 1 ? call.path[1] : std::string();
    // A PUT with any other sub-path falls through to `namedObjects`, which answers it with
    // `badParameter`.
    if (call.path.size() == 2 && call.method == "PUT" &&
        (sub == "create_associate" || sub == "remove_associate")) {
        return viewMember(model, call, sub == "create_associate");
    }
    if (call.path.size() == 2 && call.method == "GET" && sub == "associate") {
        return associations(model, call, "mappingview");
    }
    return namedObjects(
        model, call, &ArrayState::mappingViews, missing(kMappingViewNotFound, ObjKind::MappingView),
        [](const ArrayState&, const MappingView& v) { return viewJson(v); },
        [&](const std::string& name, const std::string& scope) {
            return model.createMappingView(name, scope);
        },
        [&](uint32_t id) { return model.deleteMappingView(id); });
}

// The initiator of that kind and ID as the scope sees it.
std::optional<json> findInitiator(ArrayModel& model, bool iscsi, const std::string& id,
                                  const std::string& scope) {
    // A linear scan that returns the first initiator matching the kind, the exact ID string and
    // the scope, rendered inside the same `with`.
    return model.with([&](const ArrayState& s) -> std::optional<json> {
        for (const Initiator& i : s.initiators) {
            if (i.iscsi == iscsi && i.id == id && inScope(i.vstoreId, scope)) {
                return initiatorJson(s, i);
            }
        }
        return std::nullopt;
    });
}

RestAnswer initiator(ArrayModel& model, const RestCall& call, bool iscsi) {
    const std::string scope = scopeOf(call);
    const std::string& m = call.method;
    // An initiator is created by its ID string; an empty ID is rejected before the model is
    // called.
    if (m == "POST" && call.path.size() == 1) {
        const std::string id = str(call.body, "ID");
        if (id.empty()) {
            return badParameter();
        }
        Result r = model.createInitiator(iscsi, id, scope);
        if (!r.ok()) {
            return fromResult(r);
        }
        // The reply is the initiator as re-read after creation, not the request body.
        return RestAnswer::ok(*findInitiator(model, iscsi, id, scope));
    }
    // Beyond creation, only GET and PUT on /<kind>/<id> are served.
    if (call.path.size() != 2 || (m != "GET" && m != "PUT")) {
        return badParameter();
    }
    // The raw path segment is used without `number`, because initiator IDs are matched as strings.
    const std::string& id = call.path[1];
    std::optional<json> found = findInitiator(model, iscsi, id, scope);
    if (!found) {
        return missing(restcode::kObjectNotFound, ObjKind::Initiator);
    }
    if (m == "GET") {
        return RestAnswer::ok(*found);
    }
    // A PUT binds the initiator to a host. PARENTTYPE must be "21" and PARENTID must be numeric,
    // or the call is rejected.
    const std::optional<uint32_t> host = number(str(call.body, "PARENTID"));
    if (str(call.body, "PARENTTYPE") != "21" || !host) {
        return badParameter();
    }
    if (!seen(model, &ArrayState::hosts, host, scope)) {
        return missing(restcode::kHostNotFound, ObjKind::Host);
    }
    // The array answers "already bound" whichever host holds it; the caller tells the two apart.
    if (str(*found, "PARENTID") == std::to_string(*host)) {
        return RestAnswer::fail(restcode::kNotUnique, "The initiator has been added to the host.");
    }
    // Binding to a different host while another still holds the initiator: the model's
    // AlreadyMember maps to the same `kNotUnique`.
    return answer(model.bindInitiator(iscsi, id, *host), restcode::kNotUnique, 0);
}

}  // namespace

std::optional<RestAnswer> handleMappingResource(ArrayModel& model, const RestCall& call) {
    // An empty path makes `top` empty, and that matches no branch.
    const std::string top = call.path.empty() ? std::string() : call.path[0];
    if (top == "iscsi_initiator" || top == "fc_initiator") {
        return initiator(model, call, top == "iscsi_initiator");
    }
    if (top == "lungroup") {
        return lunGroup(model, call);
    }
    if (top == "mappingview") {
        return mappingView(model, call);
    }
    // Members of LUN groups and the host groups of views; the other calls on these resources
    // belong to their own families.
    if ((top == "lun" || top == "snapshot" || top == "hostgroup") && call.path.size() == 2 &&
        call.path[1] == "associate" && call.method == "GET") {
        return associations(model, call, top);
    }
    // nullopt tells the caller that no resource of this family matched the path, as opposed to a
    // failed call.
    return std::nullopt;
}

}  // namespace tavso::sim
