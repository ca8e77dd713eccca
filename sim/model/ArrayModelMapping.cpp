// Initiators, hosts, host groups, LUN groups and the mapping views that join them.
#include "sim/model/ArrayModel.h"
#include "sim/model/ArrayModelRules.h"

namespace tavso::sim {

namespace {

// Matches the protocol flag as well as the ID, so the same ID string can exist once for each kind.
// The pointer points into initiators and is only good until that vector grows.
Initiator* findInitiator(ArrayState& s, bool iscsi, const std::string& id) {
    for (auto& i : s.initiators) {
        if (i.iscsi == iscsi && i.id == id) {
            return &i;
        }
    }
    return nullptr;
}

// The array creates an unknown initiator on the fly when it is added to a host.
Initiator& findOrAddInitiator(ArrayState& s, bool iscsi, const std::string& id) {
    if (Initiator* found = findInitiator(s, iscsi, id)) {
        return *found;
    }
    // A created initiator has no host and no vstore. The returned reference is only good until
    // initiators grows again.
    Initiator i;
    i.id = id;
    i.iscsi = iscsi;
    s.initiators.push_back(i);
    return s.initiators.back();
}

// The answer both addInitiatorToHost and bindInitiator give when another host already holds the
// initiator.
Result boundElsewhere() {
    return Result::fail(Code::AlreadyMember, ObjKind::Initiator,
                        "The initiator has been added to another host.");
}

// The staged fault: another host takes the initiator first (made, with the host, when missing).
void takeForOtherHost(ArrayState& s, bool iscsi, const std::string& id) {
    // The fault is keyed by initiator ID only, whatever the protocol. Nothing happens when no
    // fault is staged.
    auto fault = s.faults.initiatorTakenBy.find(id);
    if (fault == s.faults.initiatorTakenBy.end()) {
        return;
    }
    // Host ID 0 means no host of that name was found. If several hosts share the name, the last
    // one scanned wins.
    uint32_t hostId = 0;
    for (const auto& [hid, h] : s.hosts) {
        if (h.name == fault->second) {
            hostId = hid;
        }
    }
    if (hostId == 0) {
        // The missing host is made from the fault's name with a Linux OS and no vstore, taking the
        // next host ID just as createHost would.
        hostId = s.nextHostId++;
        Host h;
        h.id = hostId;
        h.name = fault->second;
        h.operatingSystem = "Linux";
        s.hosts[hostId] = h;
    }
    // The initiator, created if needed, is bound to that host whatever it was bound to before.
    findOrAddInitiator(s, iscsi, id).hostId = hostId;
    // Erasing the entry makes the fault fire only once.
    s.faults.initiatorTakenBy.erase(fault);
}

}  // namespace

// ---- initiators and hosts

Result ArrayModel::createInitiator(bool iscsi, const std::string& id, const std::string& vstoreId) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // A duplicate means the same protocol and the same ID. A new initiator starts with no host,
    // and its ID is returned as given.
    if (findInitiator(m_state, iscsi, id)) {
        return Result::fail(Code::AlreadyMember, ObjKind::Initiator,
                            "The specified object ID is not unique.");
    }
    Initiator i;
    i.id = id;
    i.iscsi = iscsi;
    i.vstoreId = vstoreId;
    m_state.initiators.push_back(i);
    return Result::success(id);
}

Result ArrayModel::addInitiatorToHost(uint32_t hostId, bool iscsi, const std::string& id) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_state.hosts.count(hostId)) {
        return notFound(ObjKind::Host);
    }
    // The staged fault runs first, so on that call the other host already holds the initiator and
    // the caller gets boundElsewhere.
    takeForOtherHost(m_state, iscsi, id);
    // An unknown initiator is created here, with no vstore, instead of being refused.
    Initiator* found = &findOrAddInitiator(m_state, iscsi, id);
    // An initiator already on this host gives AlreadyMember with the not-unique text; one on
    // another host gives boundElsewhere.
    if (found->hostId) {
        return *found->hostId == hostId ? Result::fail(Code::AlreadyMember, ObjKind::Initiator,
                                                       "The specified object ID is not unique.")
                                        : boundElsewhere();
    }
    found->hostId = hostId;
    return Result::success();
}

Result ArrayModel::bindInitiator(bool iscsi, const std::string& id, uint32_t hostId) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_state.hosts.count(hostId)) {
        return notFound(ObjKind::Host);
    }
    takeForOtherHost(m_state, iscsi, id);
    // Unlike addInitiatorToHost, an unknown initiator is refused, unless the staged fault has just
    // created it.
    Initiator* found = findInitiator(m_state, iscsi, id);
    if (!found) {
        return notFound(ObjKind::Initiator);
    }
    // Binding again to the same host succeeds and changes nothing.
    if (found->hostId && *found->hostId != hostId) {
        return boundElsewhere();
    }
    found->hostId = hostId;
    return Result::success();
}

std::vector<Initiator> ArrayModel::initiators(bool iscsi) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<Initiator> out;
    // Returns copies of the initiators of the given protocol, in the order they were added.
    for (const auto& i : m_state.initiators) {
        if (i.iscsi == iscsi) {
            out.push_back(i);
        }
    }
    return out;
}

Result ArrayModel::createHost(const std::string& name, const std::string& os, const std::string& vstoreId) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Host names are unique among hosts only. IDs come from nextHostId, which is shared with the
    // host that takeForOtherHost creates.
    if (rules::nameTaken(m_state.hosts, name)) {
        return rules::nameExists();
    }
    Host h;
    h.id = m_state.nextHostId++;
    h.name = name;
    h.operatingSystem = os;
    h.vstoreId = vstoreId;
    m_state.hosts[h.id] = h;
    return Result::success(std::to_string(h.id));
}

Result ArrayModel::createHostGroup(const std::string& name, const std::string& vstoreId) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Group names are unique among host groups only.
    if (rules::nameTaken(m_state.hostGroups, name)) {
        return rules::nameExists();
    }
    HostGroup g;
    g.id = m_state.nextHostGroupId++;
    g.name = name;
    g.vstoreId = vstoreId;
    m_state.hostGroups[g.id] = g;
    return Result::success(std::to_string(g.id));
}

Result ArrayModel::addHostToHostGroup(uint32_t groupId, uint32_t hostId) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto g = m_state.hostGroups.find(groupId);
    if (g == m_state.hostGroups.end()) {
        return notFound(ObjKind::HostGroup);
    }
    if (!m_state.hosts.count(hostId)) {
        return notFound(ObjKind::Host);
    }
    // A host can belong to several groups; only adding it twice to the same group is refused.
    if (!g->second.hosts.insert(hostId).second) {
        return Result::fail(Code::AlreadyMember, ObjKind::HostGroup,
                            "The host has been added to the host group.");
    }
    return Result::success();
}

// ---- LUN groups

Result ArrayModel::createLunGroup(const std::string& name, const std::string& appType,
                                  const std::string& vstoreId) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // LUN group names are unique among LUN groups only.
    if (rules::nameTaken(m_state.lunGroups, name)) {
        return rules::nameExists();
    }
    LunGroup g;
    g.id = m_state.nextLunGroupId++;
    g.name = name;
    g.appType = appType;
    g.vstoreId = vstoreId;
    m_state.lunGroups[g.id] = g;
    return Result::success(std::to_string(g.id));
}

Result ArrayModel::addToLunGroup(uint32_t groupId, uint32_t objectId) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto g = m_state.lunGroups.find(groupId);
    if (g == m_state.lunGroups.end()) {
        return notFound(ObjKind::LunGroup);
    }
    std::set<uint32_t>* members = nullptr;
    // LUNs are tried first. Because of the shared ID space, an ID names either a LUN or a
    // snapshot, so it lands in exactly one set. For snapshots only Unactivated is refused, so one
    // that is rolling back can be added.
    if (m_state.luns.count(objectId)) {
        members = &g->second.luns;
    } else if (m_state.snapshots.count(objectId)) {
        // Only an activated snapshot can be presented.
        if (m_state.snapshots[objectId].running == "Unactivated") {
            return Result::fail(Code::NotActivated, ObjKind::Snapshot, "The snapshot is not activated.");
        }
        members = &g->second.snapshots;
    } else {
        // An ID that is neither a LUN nor a snapshot reports a LUN not-found, even when a snapshot
        // was meant.
        return notFound(ObjKind::Lun);
    }
    if (!members->insert(objectId).second) {
        return Result::fail(Code::AlreadyMember, ObjKind::LunGroup,
                            "The LUN has been added to the LUN group.");
    }
    return Result::success();
}

Result ArrayModel::removeFromLunGroup(uint32_t groupId, uint32_t objectId) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto g = m_state.lunGroups.find(groupId);
    if (g == m_state.lunGroups.end()) {
        return notFound(ObjKind::LunGroup);
    }
    // The LUN set is tried first; the snapshot set is tried only when that erase removed nothing.
    // The object's own existence is not checked.
    if (!g->second.luns.erase(objectId) && !g->second.snapshots.erase(objectId)) {
        return Result::fail(Code::NotMember, ObjKind::LunGroup,
                            "The LUN has not been added to the LUN group.");
    }
    return Result::success();
}

Result ArrayModel::deleteLunGroup(uint32_t groupId) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto g = m_state.lunGroups.find(groupId);
    if (g == m_state.lunGroups.end()) {
        return notFound(ObjKind::LunGroup);
    }
    // A LUN group can only be deleted once it is empty and no mapping view lists it.
    if (!g->second.luns.empty() || !g->second.snapshots.empty()) {
        return Result::fail(Code::InUse, ObjKind::LunGroup, "The LUN group contains LUNs.");
    }
    for (const auto& [id, v] : m_state.mappingViews) {
        if (v.lunGroups.count(groupId)) {
            return Result::fail(Code::InUse, ObjKind::LunGroup,
                                "The LUN group has been added to a mapping view.");
        }
    }
    m_state.lunGroups.erase(g);
    return Result::success();
}

std::vector<uint32_t> ArrayModel::lunGroupsOf(uint32_t objectId) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<uint32_t> out;
    for (const auto& [id, g] : m_state.lunGroups) {
        // rules::lunGroupHolds decides membership; the IDs of every group that holds the object
        // are returned.
        if (rules::lunGroupHolds(g, objectId)) {
            out.push_back(id);
        }
    }
    return out;
}

// ---- mapping views

Result ArrayModel::createMappingView(const std::string& name, const std::string& vstoreId) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // View names are unique among mapping views only.
    if (rules::nameTaken(m_state.mappingViews, name)) {
        return rules::nameExists();
    }
    MappingView v;
    v.id = m_state.nextMappingViewId++;
    v.name = name;
    v.vstoreId = vstoreId;
    m_state.mappingViews[v.id] = v;
    return Result::success(std::to_string(v.id));
}

Result ArrayModel::addHostGroupToView(uint32_t viewId, uint32_t hostGroupId) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto v = m_state.mappingViews.find(viewId);
    if (v == m_state.mappingViews.end()) {
        return notFound(ObjKind::MappingView);
    }
    if (!m_state.hostGroups.count(hostGroupId)) {
        return notFound(ObjKind::HostGroup);
    }
    // Adding the same host group twice is refused, but a host group can still be in several views.
    if (!v->second.hostGroups.insert(hostGroupId).second) {
        return Result::fail(Code::AlreadyMember, ObjKind::MappingView,
                            "The host group has been added to the mapping view.");
    }
    return Result::success();
}

Result ArrayModel::addLunGroupToView(uint32_t viewId, uint32_t lunGroupId) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto v = m_state.mappingViews.find(viewId);
    if (v == m_state.mappingViews.end()) {
        return notFound(ObjKind::MappingView);
    }
    if (!m_state.lunGroups.count(lunGroupId)) {
        return notFound(ObjKind::LunGroup);
    }
    // As with host groups, only a repeated add of the same LUN group to this view is refused.
    if (!v->second.lunGroups.insert(lunGroupId).second) {
        return Result::fail(Code::AlreadyMember, ObjKind::MappingView,
                            "The LUN group already exists in the mapping view.");
    }
    return Result::success();
}

Result ArrayModel::removeHostGroupFromView(uint32_t viewId, uint32_t hostGroupId) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto v = m_state.mappingViews.find(viewId);
    if (v == m_state.mappingViews.end()) {
        return notFound(ObjKind::MappingView);
    }
    // The host group itself is not looked up, so an unknown one also reports NotMember.
    if (!v->second.hostGroups.erase(hostGroupId)) {
        return Result::fail(Code::NotMember, ObjKind::HostGroup,
                            "The host group has not been added to the mapping view.");
    }
    return Result::success();
}

Result ArrayModel::removeLunGroupFromView(uint32_t viewId, uint32_t lunGroupId) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto v = m_state.mappingViews.find(viewId);
    if (v == m_state.mappingViews.end()) {
        return notFound(ObjKind::MappingView);
    }
    // As with host groups, an unknown LUN group reports NotMember.
    if (!v->second.lunGroups.erase(lunGroupId)) {
        return Result::fail(Code::NotMember, ObjKind::LunGroup,
                            "The LUN group has not been added to the mapping view.");
    }
    return Result::success();
}

Result ArrayModel::deleteMappingView(uint32_t viewId) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto v = m_state.mappingViews.find(viewId);
    if (v == m_state.mappingViews.end()) {
        return notFound(ObjKind::MappingView);
    }
    // A view must first be emptied of host groups and LUN groups. deleteLunGroup in turn waits
    // until no view lists the group, so teardown runs from views down to groups.
    if (!v->second.hostGroups.empty() || !v->second.lunGroups.empty()) {
        return Result::fail(Code::InUse, ObjKind::MappingView,
                            "The mapping view contains host groups or LUN groups.");
    }
    m_state.mappingViews.erase(v);
    return Result::success();
}

}  // namespace tavso::sim
