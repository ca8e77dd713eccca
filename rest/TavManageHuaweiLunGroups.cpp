// REST LUN groups and mapping views.
#include "rest/TavManageHuawei.h"

#include "rest/TavManageHuaweiCall.h"

using namespace tavrest;
using namespace tavrest::code;

namespace {

// These type codes are sent as ASSOCIATEOBJTYPE in associate bodies and queries, and are passed to
// associated() as the type of the ID being queried. Each call site picks the code for the object
// whose ID it passes.
constexpr const char* kTypeLun = "11";
constexpr const char* kTypeHostGroup = "14";
constexpr const char* kTypeSnapshot = "27";
constexpr const char* kTypeMappingView = "245";
constexpr const char* kTypeLunGroup = "256";

// Host groups and LUN groups report alike.
template <class Group>
void fillGroup(Group& info, const json& d) {
    // The template fits any record type that has clear() and the id, name, description and
    // isAddToMappingView members. Clearing first resets members not set here, such as appType.
    info.clear();
    info.id = text(d, "ID");
    info.name = text(d, "NAME");
    info.description = text(d, "DESCRIPTION");
    info.isAddToMappingView = text(d, "ISADD2MAPPINGVIEW");
}

// Adds APPTYPE on top of the common group fields. It serves both as the filler for listOf and for
// the create reply.
void fillLunGroup(_HuaweiLunGroupInfo& info, const json& d) {
    fillGroup(info, d);
    info.appType = text(d, "APPTYPE");
}

// Mapping views have no isAddToMappingView field, so they have their own filler. It is used for
// lookups, creates and lists alike.
void fillView(_HuaweiLUNMappingView& view, const json& d) {
    view.clear();
    view.id = text(d, "ID");
    view.name = text(d, "NAME");
    view.description = text(d, "DESCRIPTION");
    view.enableInbandCommand = text(d, "ENABLEINBANDCOMMAND");
}

// The records of a list reply; a failed call leaves `out` empty.
template <class Record, class Fill>
ResultStatus listOf(const Reply& r, std::vector<Record>& out, Fill fill) {
    out.clear();
    if (!r.ok()) {
        return r.status();
    }
    // If data is not an array (for example a single object or null), an empty array is iterated
    // instead. The result is then success with no records.
    for (const json& d : r.data.is_array() ? r.data : json::array()) {
        // Each record starts default-constructed, is filled, and is copied into out, keeping the
        // order of the reply.
        Record rec;
        fill(rec, d);
        out.push_back(rec);
    }
    return {};
}

// Shared by the LUN and snapshot adds. type is the code of the added object and id is its ID. The
// reply is judged by addStatus.
ResultStatus addToLunGroup(TavManageHuawei::Impl& impl, const std::string& groupId, const char* type,
                           const std::string& id, const std::string& vstoreId) {
    json body = {{"ID", groupId}, {"ASSOCIATEOBJTYPE", type}, {"ASSOCIATEOBJID", id}};
    return addStatus(callRest(impl, "POST", "lungroup/associate", scope(vstoreId), &body));
}

// The DELETE has no body, so the same three keys that the add sends in its body go into the query
// here. scope merges them with the vStore.
ResultStatus removeFromLunGroup(TavManageHuawei::Impl& impl, const std::string& groupId, const char* type,
                                const std::string& id, const std::string& vstoreId) {
    return callRest(impl, "DELETE", "lungroup/associate",
                    scope(vstoreId, {{"ID", groupId}, {"ASSOCIATEOBJTYPE", type}, {"ASSOCIATEOBJID", id}}),
                    nullptr)
        .status();
}

// change is the path suffix, either create_associate or remove_associate. Both are PUTs in which
// the view is the ID and the group is the associated object.
Reply changeView(TavManageHuawei::Impl& impl, const char* change, const std::string& viewId, const char* type,
                 const std::string& groupId, const std::string& vstoreId) {
    json body = {{"ID", viewId}, {"ASSOCIATEOBJTYPE", type}, {"ASSOCIATEOBJID", groupId}};
    return callRest(impl, "PUT", std::string("mappingview/") + change, scope(vstoreId), &body);
}

}  // namespace

// Same lookup as for hosts, done by idByName on the lungroup resource within the vStore.
ResultStatus TavManageHuawei::getLUNGroupIDFromName(const std::string& name, std::string& groupId,
                                                    const std::string& vstoreId) {
    return idByName(*m_impl, "lungroup", name, vstoreId, groupId);
}

// APPTYPE is always sent, even when appType is empty. info is filled from the reply before newIdOf
// is given info.id.
ResultStatus TavManageHuawei::createLUNGroup(_HuaweiLunGroupInfo& info, const std::string& name,
                                             const std::string& vstoreId, const std::string& appType) {
    json body = {{"NAME", name}, {"APPTYPE", appType}};
    Reply r = callRest(*m_impl, "POST", "lungroup", scope(vstoreId), &body);
    if (!r.ok()) {
        return r.status();
    }
    fillLunGroup(info, r.data);
    return newIdOf(r, "LUN group", info.id);
}

// The LUN is added with kTypeLun. The snapshot variant below differs only in the type code.
ResultStatus TavManageHuawei::addLuntoLunGroup(const std::string& lunGroupId, const std::string& lunId,
                                               const std::string& vstoreId) {
    return addToLunGroup(*m_impl, lunGroupId, kTypeLun, lunId, vstoreId);
}

ResultStatus TavManageHuawei::addSnapshotLuntoLunGroup(const std::string& lunGroupId,
                                                       const std::string& snapshotId,
                                                       const std::string& vstoreId) {
    return addToLunGroup(*m_impl, lunGroupId, kTypeSnapshot, snapshotId, vstoreId);
}

// The callers pass no vStore here: the session's own scope applies.
ResultStatus TavManageHuawei::isLunAssociatedToLunGroup(const std::string& lunGroupId,
                                                        const std::string& lunId) {
    // The scope here is kNoVStore rather than an argument. The snapshot check below does take a
    // vstoreId.
    return listed(associated(*m_impl, "lun", kTypeLunGroup, lunGroupId, kNoVStore), lunId,
                  "LUN [" + lunId + "] is not in LUN group [" + lunGroupId + "]");
}

ResultStatus TavManageHuawei::isSnapshotLunAssociatedToLunGroup(const std::string& lunGroupId,
                                                                const std::string& snapshotId,
                                                                const std::string& vstoreId) {
    // associated() lists the snapshots in the group, and listed() is given snapshotId together
    // with the message for the case where it is absent.
    return listed(associated(*m_impl, "snapshot", kTypeLunGroup, lunGroupId, vstoreId), snapshotId,
                  "Snapshot [" + snapshotId + "] is not in LUN group [" + lunGroupId + "]");
}

// Removal of a LUN or a snapshot goes through the same DELETE query and differs only by type code.
// Its status is returned as is, not through addStatus.
ResultStatus TavManageHuawei::removeLunFromLunGroup(const std::string& lunGroupId, const std::string& lunId,
                                                    const std::string& vstoreId) {
    return removeFromLunGroup(*m_impl, lunGroupId, kTypeLun, lunId, vstoreId);
}

ResultStatus TavManageHuawei::removeSnapshotLunFromLunGroup(const std::string& lunGroupId,
                                                            const std::string& snapshotId,
                                                            const std::string& vstoreId) {
    return removeFromLunGroup(*m_impl, lunGroupId, kTypeSnapshot, snapshotId, vstoreId);
}

// The lookup runs from the LUN side: the resource is lungroup and the queried object is the LUN
// with kTypeLun. A failed call leaves groups empty.
ResultStatus TavManageHuawei::getLunGroupsAssociatedToLun(std::vector<_HuaweiLunGroupInfo>& groups,
                                                          const std::string& lunId,
                                                          const std::string& vstoreId) {
    return listOf(associated(*m_impl, "lungroup", kTypeLun, lunId, vstoreId), groups, fillLunGroup);
}

// The group is deleted by ID within the vStore. Nothing here first removes its LUNs or its views.
ResultStatus TavManageHuawei::deleteLunGroup(const std::string& lunGroupId, const std::string& vstoreId) {
    return callObject(*m_impl, "DELETE", "lungroup", lunGroupId, scope(vstoreId), nullptr).status();
}

// Works like the storage-pool lookup: the name is escaped into the NAME:: filter, the first match
// is taken, and a reply that is not an array or is empty becomes kObjectNotFound. Unlike that
// lookup, this one is scoped to the vStore.
ResultStatus TavManageHuawei::getMappingViewInfoByName(_HuaweiLUNMappingView& view, const std::string& name,
                                                       const std::string& vstoreId) {
    Reply r = callRest(*m_impl, "GET", "mappingview",
                       scope(vstoreId, {{"filter", "NAME::" + escapeFilterValue(name)}}), nullptr);
    if (!r.ok()) {
        return r.status();
    }
    if (!r.data.is_array() || r.data.empty()) {
        return ResultStatus(static_cast<uint64_t>(kObjectNotFound), "No mappingview is named [" + name + "]");
    }
    fillView(view, r.data[0]);
    return {};
}

// view is filled from the create reply, and then newIdOf is given view.id. On failure, view is
// left untouched.
ResultStatus TavManageHuawei::createMappingView(_HuaweiLUNMappingView& view, const std::string& name,
                                                const std::string& vstoreId) {
    json body = {{"NAME", name}};
    Reply r = callRest(*m_impl, "POST", "mappingview", scope(vstoreId), &body);
    if (!r.ok()) {
        return r.status();
    }
    fillView(view, r.data);
    return newIdOf(r, "mapping view", view.id);
}

// Host groups and LUN groups join a view through the same create_associate PUT, each with its own
// type code. The reply goes through addStatus.
ResultStatus TavManageHuawei::addHostGroupToMappingView(const std::string& hostGroupId,
                                                        const std::string& viewId,
                                                        const std::string& vstoreId) {
    return addStatus(changeView(*m_impl, "create_associate", viewId, kTypeHostGroup, hostGroupId, vstoreId));
}

ResultStatus TavManageHuawei::addLunGroupToMappingView(const std::string& lunGroupId,
                                                       const std::string& viewId,
                                                       const std::string& vstoreId) {
    return addStatus(changeView(*m_impl, "create_associate", viewId, kTypeLunGroup, lunGroupId, vstoreId));
}

// The view is queried as the object (kTypeMappingView) for its LUN groups. The host-group query
// below is the same except for its resource and filler.
ResultStatus TavManageHuawei::getLunGroupAssociatedToMappingView(const std::string& viewId,
                                                                 std::vector<_HuaweiLunGroupInfo>& groups,
                                                                 const std::string& vstoreId) {
    return listOf(associated(*m_impl, "lungroup", kTypeMappingView, viewId, vstoreId), groups, fillLunGroup);
}

ResultStatus TavManageHuawei::getHostGroupAssociatedToMappingView(const std::string& viewId,
                                                                  std::vector<_HuaweiHostGroupInfo>& groups,
                                                                  const std::string& vstoreId) {
    return listOf(associated(*m_impl, "hostgroup", kTypeMappingView, viewId, vstoreId), groups,
                  fillGroup<_HuaweiHostGroupInfo>);
}

// This is the reverse query: the views that a LUN group belongs to. As in every listOf call, a
// failure leaves views empty.
ResultStatus TavManageHuawei::getMappingViewAssociatedToLunGroup(const std::string& lunGroupId,
                                                                 std::vector<_HuaweiLUNMappingView>& views,
                                                                 const std::string& vstoreId) {
    return listOf(associated(*m_impl, "mappingview", kTypeLunGroup, lunGroupId, vstoreId), views, fillView);
}

// Removal uses remove_associate, and its status is returned directly rather than through
// addStatus.
ResultStatus TavManageHuawei::removeLunGroupAssociatedToMappingView(const std::string& lunGroupId,
                                                                    const std::string& viewId,
                                                                    const std::string& vstoreId) {
    return changeView(*m_impl, "remove_associate", viewId, kTypeLunGroup, lunGroupId, vstoreId).status();
}

ResultStatus TavManageHuawei::removeHostGroupAssociatedToMappingView(const std::string& hostGroupId,
                                                                     const std::string& viewId,
                                                                     const std::string& vstoreId) {
    return changeView(*m_impl, "remove_associate", viewId, kTypeHostGroup, hostGroupId, vstoreId).status();
}

// The view is deleted by ID within the vStore.
ResultStatus TavManageHuawei::deleteMappingView(const std::string& viewId, const std::string& vstoreId) {
    return callObject(*m_impl, "DELETE", "mappingview", viewId, scope(vstoreId), nullptr).status();
}
