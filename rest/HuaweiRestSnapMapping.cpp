#include "rest/HuaweiRestSnapMapping.h"

#include <cstdarg>
#include <vector>

#include "common/HuaweiLog.h"
#include "platform/UboUtils.h"
#include "rest/HuaweiManageBase.h"
#include "rest/HuaweiRestCleanUp.h"
#include "rest/TavManageHuaweiCall.h"

using HuaweiApi::ResultStatus;

namespace {

const char kMapTag[] = "mapLUNSnapsUsingRESTAPI";
const char kUnmapTag[] = "unmapLUNSnapsUsingRESTAPI";
const char kActivated[] = "43";
const char kLunGroupKind[] = "LUN group";
const char kViewKind[] = "Mapping view";

// One helper call: the client, the session's vStore, and the module debug log under the helper's
// name with the job id.
using Membership = ResultStatus (TavManageHuawei::*)(const std::string& groupId, const std::string& memberId,
                                                     const std::string& vstoreId);

struct Exchange {
    Exchange(TavManageHuawei& c, uint64_t job, const char* name, LeftObjects* leftOn = nullptr,
             LunKind kind = LunKind::Snapshot)
        : client(c),
          vstore(c.getvStoreId()),
          jobId(job),
          tag(name),
          left(leftOn),
          removeMember(kind == LunKind::Snapshot ? &TavManageHuawei::removeSnapshotLunFromLunGroup
                                                 : &TavManageHuawei::removeLunFromLunGroup) {}

    void log(int level, const char* format, ...) const __attribute__((format(printf, 3, 4))) {
        va_list args;
        va_start(args, format);
        const std::string text = UboFormatV(format, args);
        va_end(args);
        g_HuaweiLog.Write(jobId, tag, level, text);
    }

    TavManageHuawei& client;
    const std::string vstore;
    const uint64_t jobId;
    const char* tag;
    LeftObjects* left;        // what the withdrawal could not remove; null: not wanted
    Membership removeMember;  // how the LUN leaves a LUN group: a snapshot and a LUN differ
};

CUboError fail(const std::string& text) {
    return CUboError(1, text);
}

CUboError arrayError(const ResultStatus& s) {
    return fail(UboFormat("Error[%s]", s.AsString().c_str()));
}

// A call that answered success without the ID it should have given counts as failed.
ResultStatus withId(const ResultStatus& s, const std::string& id, const char* what) {
    if (s.IsError() || !id.empty()) {
        return s;
    }
    return ResultStatus(1, std::string("The array gave the new ") + what + " no ID");
}

// Binds the initiator to the host, making the initiator when the array does not know it.
CUboError bindInitiator(const Exchange& x, const _MapHostHBA& hba, const std::string& hostId) {
    _HuaweiInitiator initiator;
    bool exists = false;
    ResultStatus s = x.client.createInitiator(initiator, hba.port, hostId, hba.isIscsi, exists, x.vstore);
    if (!s.IsError()) {
        return {};
    }
    if (!exists) {
        x.log(3, "[ERROR: [%s]] Unable to create the initiator with ID [%s] and associate the host [%s]",
              s.AsString().c_str(), hba.port.c_str(), hostId.c_str());
        return arrayError(s);
    }
    if (initiator.parentId == hostId) {
        return {};
    }
    if (!initiator.parentId.empty()) {
        x.log(3,
              "[ERROR: [%s]] Unable to associate the initiator [%s] with host [%s] because the initiator is "
              "associated to a different host",
              s.AsString().c_str(), hba.port.c_str(), hostId.c_str());
        return arrayError(s);
    }
    s = x.client.updateInitiatorWithHostID(hba.port, hostId, hba.isIscsi, x.vstore);
    if (s.IsError()) {
        x.log(3, "[ERROR: [%s]] Unable to associate the initiator [%s] with host [%s]", s.AsString().c_str(),
              hba.port.c_str(), hostId.c_str());
        return arrayError(s);
    }
    x.log(3, "Successfully associated the initiator [%s] with host [%s]", hba.port.c_str(), hostId.c_str());
    return {};
}

// The host of that name, made when missing, with the initiator bound to it.
CUboError hostByName(const Exchange& x, const _MapParams& request, std::string& hostId) {
    ResultStatus s = x.client.getHostIDFromHostName(request.hostName, hostId, x.vstore);
    if (s.IsError() || hostId.empty()) {
        x.log(3, "[ERROR: [%s]] Unable to get the hostID from hostName [%s]. Hence creating a new host",
              s.AsString().c_str(), request.hostName.c_str());
        _HuaweiLUNHostInfo host;
        s = withId(x.client.createHost(host, request.hostName, x.vstore, request.isVMware), host.id, "host");
        if (s.IsError()) {
            x.log(3, "[ERROR: [%s]] Unable to create Host with name [%s].", s.AsString().c_str(),
                  request.hostName.c_str());
            return arrayError(s);
        }
        hostId = host.id;
    }
    return bindInitiator(x, request.hba, hostId);
}

// The host the initiator belongs to; when it belongs to none, the host of the request's name.
CUboError hostOf(const Exchange& x, const _MapParams& request, std::string& hostId) {
    ResultStatus s =
        x.client.getHostIDFromInitiatorID(request.hba.port, request.hba.isIscsi, hostId, x.vstore);
    if (s.IsError()) {
        x.log(-1, "[ERROR] [%s].", s.AsString().c_str());
    }
    if (s.IsError() || hostId.empty()) {
        hostId.clear();
        return hostByName(x, request, hostId);
    }
    if (hostId[0] == '-') {
        s = x.client.updateInitiatorWithHostID(request.hba.port, hostId, request.hba.isIscsi, x.vstore);
        if (s.IsError()) {
            x.log(3, "[ERROR: [%s]] Unable to associate the initiator [%s] with host [%s]",
                  s.AsString().c_str(), request.hba.port.c_str(), hostId.c_str());
            return arrayError(s);
        }
    }
    return {};
}

// What tells the host group of a host from the LUN group of a snapshot.
struct GroupKind {
    ResultStatus (TavManageHuawei::*find)(const std::string& name, std::string& groupId,
                                          const std::string& vstoreId);
    Membership holds;
    Membership add;
    const char* createFailed;  // over the error and the group's name
    const char* addFailed;     // over the error, the member and the group
};

const GroupKind kHostGroup = {
    &TavManageHuawei::getHostGroupIDFromName, &TavManageHuawei::isHostAssociatedToHostGroup,
    &TavManageHuawei::addHostToHostGroup, "[ERROR: [%s]] Unable to create HostGroup with Name [%s]",
    "[ERROR: [%s]] Unable to associate Host [%s] to Host Group [%s]"};
const GroupKind kLunGroup = {
    &TavManageHuawei::getLUNGroupIDFromName, &TavManageHuawei::isSnapshotLunAssociatedToLunGroup,
    &TavManageHuawei::addSnapshotLuntoLunGroup, "[ERROR: [%s]] Unable to create LunGroup with Name [%s]",
    "[ERROR: [%s]] Unable to associate snapshot lun [%s] to lun Group [%s]"};

// The group of that name, made by `create` when missing, holding the member.
template <class Create>
CUboError groupHolding(const Exchange& x, const GroupKind& kind, const std::string& name,
                       const std::string& memberId, Create create, std::string& groupId) {
    ResultStatus s = (x.client.*kind.find)(name, groupId, x.vstore);
    if (s.IsError() || groupId.empty()) {
        s = create(groupId);
        if (s.IsError()) {
            x.log(3, kind.createFailed, s.AsString().c_str(), name.c_str());
            return arrayError(s);
        }
    } else if (!(x.client.*kind.holds)(groupId, memberId, x.vstore).IsError()) {
        return {};
    }
    s = (x.client.*kind.add)(groupId, memberId, x.vstore);
    if (s.IsError()) {
        x.log(3, kind.addFailed, s.AsString().c_str(), memberId.c_str(), groupId.c_str());
        return arrayError(s);
    }
    return {};
}

// The host group of the host's name holding the host.
CUboError hostGroupOf(const Exchange& x, const std::string& name, const std::string& hostId,
                      std::string& groupId) {
    return groupHolding(
        x, kHostGroup, name, hostId,
        [&](std::string& id) {
            _HuaweiHostGroupInfo group;
            const ResultStatus s =
                withId(x.client.createHostGroup(group, name, x.vstore), group.id, "host group");
            id = group.id;
            return s;
        },
        groupId);
}

// The LUN group of the snapshot's name holding the snapshot.
CUboError lunGroupOf(const Exchange& x, const std::string& name, const std::string& lunId,
                     std::string& groupId) {
    return groupHolding(
        x, kLunGroup, name, lunId,
        [&](std::string& id) {
            _HuaweiLunGroupInfo group;
            const ResultStatus s =
                withId(x.client.createLUNGroup(group, name, x.vstore, "0"), group.id, "LUN group");
            id = group.id;
            return s;
        },
        groupId);
}

// The view of the LUN and the host, made when missing, joining both groups.
CUboError viewOf(const Exchange& x, const std::string& lunId, const std::string& hostName,
                 const std::string& hostGroupId, const std::string& lunGroupId) {
    const std::string name = CHuaweiManagerBase::FormMappingViewName(lunId, hostName);
    _HuaweiLUNMappingView view;
    ResultStatus s = x.client.getMappingViewInfoByName(view, name, x.vstore);
    if (s.IsError() || view.id.empty()) {
        view.clear();
        s = withId(x.client.createMappingView(view, name, x.vstore), view.id, "mapping view");
        if (s.IsError()) {
            x.log(3, "[ERROR: [%s]] Unable to create mapping view with Name [%s]", s.AsString().c_str(),
                  name.c_str());
            return arrayError(s);
        }
    }
    s = x.client.addHostGroupToMappingView(hostGroupId, view.id, x.vstore);
    if (!s.IsError()) {
        s = x.client.addLunGroupToMappingView(lunGroupId, view.id, x.vstore);
    }
    return s.IsError() ? arrayError(s) : CUboError();
}

// The text of a failed look-up, or what it failed to find.
std::string lookupText(const ResultStatus& s, const std::string& missing) {
    return s.IsError() ? s.AsString() : missing;
}

// The snapshot joins the first LUN group of the configured view.
CUboError joinConfiguredView(const Exchange& x, const std::string& lunId, const std::string& lunName,
                             const std::string& viewName) {
    _HuaweiLUNMappingView view;
    ResultStatus s = x.client.getMappingViewInfoByName(view, viewName, x.vstore);
    if (s.IsError() || view.id.empty()) {
        return fail("[ERROR] " + lookupText(s, "The mapping view [" + viewName + "] does not exist"));
    }
    std::vector<_HuaweiLunGroupInfo> groups;
    s = x.client.getLunGroupAssociatedToMappingView(view.id, groups, x.vstore);
    if (s.IsError() || groups.empty()) {
        x.log(-1, "The mapping view [%s] does not have any lungroups associated.", viewName.c_str());
        return fail("[ERROR] " + lookupText(s, "The mapping view [" + viewName +
                                                   "] does not have any lungroups associated."));
    }
    const std::string& groupId = groups.front().id;
    if (x.client.isSnapshotLunAssociatedToLunGroup(groupId, lunId, x.vstore).IsError()) {
        s = x.client.addSnapshotLuntoLunGroup(groupId, lunId, x.vstore);
        if (s.IsError()) {
            x.log(-1, "Unable to add lun [%s] to lungroup [%s].", lunId.c_str(), groupId.c_str());
            return fail("[ERROR] " + s.AsString());
        }
    }
    x.log(0, "Mapping view succeeded [LUN-%s][MappingView-ID - %s]", lunName.c_str(), view.id.c_str());
    return {};
}

// Host, host group, LUN group and view of the snapshot and the request's host.
CUboError buildView(const Exchange& x, const std::string& lunId, _MapParams& request) {
    request.hostName = CHuaweiManagerBase::FormHWHostName(lunId, request.hostName);
    std::string hostId, hostGroupId, lunGroupId;
    CUboError e = hostOf(x, request, hostId);
    if (!e.IsError()) {
        e = hostGroupOf(x, request.hostName, hostId, hostGroupId);
    }
    if (!e.IsError()) {
        e = lunGroupOf(x, request.lunName, lunId, lunGroupId);
    }
    if (!e.IsError()) {
        e = viewOf(x, lunId, request.hostName, hostGroupId, lunGroupId);
    }
    return e;
}

// The LUN's own LUN group (named after it), emptied and deleted; a group that stays is named.
// A group left holding a snapshot would keep the array from ever deleting it.
// What the removal of the snapshot from the group answered.
ResultStatus dropOwnLunGroup(const Exchange& x, const std::string& lunId, const std::string& lunName,
                             const std::string& groupId) {
    const ResultStatus removed =
        RestRemoveRetrying([&] { return (x.client.*x.removeMember)(groupId, lunId, x.vstore); });
    const ResultStatus deleted =
        RestRemoveRetrying([&] { return x.client.deleteLunGroup(groupId, x.vstore); });
    for (const ResultStatus& r : {removed, deleted}) {
        if (r.IsError()) {
            x.log(-1, "[ERROR] %s", r.AsString().c_str());
            if (x.left) {
                x.left->add(kLunGroupKind, lunName, groupId, r.AsString());
            }
        }
    }
    return removed;
}

// A look-up the array left unanswered (a lost reply, a busy array, an expired session) says
// nothing about the object: taken as "none", an unmap would report success while the view still
// presents the snapshot.
bool unanswered(const ResultStatus& s) {
    return s.IsError() && s.GetCode() != static_cast<uint64_t>(tavrest::code::kObjectNotFound);
}

// The ID of the LUN group named after the snapshot; empty when there is none.
ResultStatus ownLunGroup(const Exchange& x, const std::string& lunName, std::string& groupId) {
    const ResultStatus s = x.client.getLUNGroupIDFromName(lunName, groupId, x.vstore);
    if (s.IsError()) {
        groupId.clear();
    }
    return s;
}

void dropViewWithoutLunGroups(const Exchange& x, const _HuaweiLUNMappingView& view,
                              const std::string& ownGroupId, const ResultStatus& stuck);

// The derived view loses the snapshot's LUN group; a view left without LUN groups goes.
CUboError leaveDerivedView(const Exchange& x, const std::string& lunId, const std::string& lunName,
                           const _HuaweiLUNMappingView& view) {
    std::string groupId;
    const ResultStatus found = ownLunGroup(x, lunName, groupId);
    if (unanswered(found)) {
        return arrayError(found);
    }
    if (groupId.empty()) {
        x.log(0, "Unable to fetch lungroup id for lun [%s]. The lungroup may have been already unmapped.",
              lunName.c_str());
        // The view may outlive its LUN group after an interrupted withdrawal; an empty one goes.
        dropViewWithoutLunGroups(x, view, groupId, ResultStatus());
        return {};
    }
    const ResultStatus left = RestRemoveRetrying(
        [&] { return x.client.removeLunGroupAssociatedToMappingView(groupId, view.id, x.vstore); });
    if (left.IsError()) {
        // The group may have left the view in an earlier, interrupted withdrawal, still holding the
        // snapshot: it is emptied and deleted all the same.
        x.log(0,
              "Unable to re-associate lungroup ID [%s] Name [%s] from mappingview ID [%s] Name [%s]. The "
              "lungroup may have been already unmapped.",
              groupId.c_str(), lunName.c_str(), view.id.c_str(), view.name.c_str());
    }
    if (left.IsError() && x.left) {
        // Still in the view, the group cannot be deleted even once it is empty.
        x.left->add(kLunGroupKind, lunName, groupId, left.AsString());
    }
    if (dropOwnLunGroup(x, lunId, lunName, groupId).IsError() && left.IsError()) {
        // Neither left: the view may still present the snapshot.
        return arrayError(left);
    }
    dropViewWithoutLunGroups(x, view, groupId, left);
    return {};
}

// The view goes once it holds no LUN group. One the array does not answer about, or one that
// still holds only the snapshot's own group (which would not leave it), is named.
void dropViewWithoutLunGroups(const Exchange& x, const _HuaweiLUNMappingView& view,
                              const std::string& ownGroupId, const ResultStatus& stuck) {
    std::vector<_HuaweiLunGroupInfo> lunGroups;
    const ResultStatus listed = RestRemoveRetrying(
        [&] { return x.client.getLunGroupAssociatedToMappingView(view.id, lunGroups, x.vstore); });
    if (listed.IsError() || !lunGroups.empty()) {
        x.log(3, "The mappingview [%s] with ID [%s] has other lungroups associated", view.name.c_str(),
              view.id.c_str());
        const bool onlyOwn = lunGroups.size() == 1 && lunGroups.front().id == ownGroupId;
        if ((listed.IsError() || onlyOwn) && x.left) {
            x.left->add(kViewKind, view.name, view.id,
                        listed.IsError() ? listed.AsString() : stuck.AsString());
        }
        return;
    }
    std::vector<_HuaweiHostGroupInfo> hostGroups;
    if (x.client.getHostGroupAssociatedToMappingView(view.id, hostGroups, x.vstore).IsError() ||
        hostGroups.empty()) {
        x.log(3, "The mappingview [%s] with ID [%s] has no hostgroups associated", view.name.c_str(),
              view.id.c_str());
    }
    for (const _HuaweiHostGroupInfo& g : hostGroups) {
        RestRemoveRetrying(
            [&] { return x.client.removeHostGroupAssociatedToMappingView(g.id, view.id, x.vstore); });
    }
    if (!RestCleanUp([&] { return x.client.deleteMappingView(view.id, x.vstore); }, x.left, kViewKind,
                     view.name, view.id)) {
        x.log(3, "Failed to delete the mapping view with Name [%s] ID [%s]", view.name.c_str(),
              view.id.c_str());
    }
}

// From the look-up of the view on: the part of a withdrawal snapshots and LUNs share.
CUboError withdrawUsingRESTAPI(const Exchange& x, const std::string& lunId, const std::string& lunName,
                               const std::string& hostName, const std::string& mappingView) {
    TavManageHuawei& client = x.client;
    const std::string viewName = mappingView.empty()
                                     ? CHuaweiManagerBase::FormMappingViewName(
                                           lunId, CHuaweiManagerBase::FormHWHostName(lunId, hostName))
                                     : mappingView;
    _HuaweiLUNMappingView view;
    ResultStatus s = client.getMappingViewInfoByName(view, viewName, x.vstore);
    if (unanswered(s)) {
        return arrayError(s);
    }
    if (s.IsError() || view.id.empty()) {
        x.log(0, "The mappingview [%s] does not exist. The LUN may have been already unmapped.",
              viewName.c_str());
        std::string groupId;
        const ResultStatus group = mappingView.empty() ? ownLunGroup(x, lunName, groupId) : ResultStatus();
        if (unanswered(group)) {
            return arrayError(group);
        }
        if (!groupId.empty()) {
            // The view went without the job: the LUN's own group may still hold it.
            dropOwnLunGroup(x, lunId, lunName, groupId);
        }
        return {};
    }
    if (mappingView.empty()) {
        return leaveDerivedView(x, lunId, lunName, view);
    }
    // The administrator's view stays; a LUN it still presents is not withdrawn.
    std::vector<_HuaweiLunGroupInfo> groups;
    s = client.getLunGroupAssociatedToMappingView(view.id, groups, x.vstore);
    if (unanswered(s)) {
        return arrayError(s);
    }
    if (!groups.empty()) {
        s = RestRemoveRetrying([&] { return (client.*x.removeMember)(groups.front().id, lunId, x.vstore); });
    }
    return groups.empty() || !s.IsError() ? CUboError() : arrayError(s);
}

}  // namespace

CUboError mapLUNSnapsUsingRESTAPI(TavManageHuawei& client, const uint64_t& jobId, _MapParams& request) {
    const Exchange x(client, jobId, kMapTag);
    const std::string lunId = std::to_string(request.lunId);
    _HuaweiLUNSnapshotInfo snapshot;
    bool notFound = false;
    ResultStatus s = client.getLUNSnapshotInfo(snapshot, lunId, notFound, x.vstore);
    if (s.IsError()) {
        return arrayError(s);
    }
    if (snapshot.runningStatus != kActivated) {
        return fail(
            UboFormat("The snapshot LUN with ID [%s] is not in [ACTIVATED] state.", snapshot.id.c_str()));
    }
    if (request.mappingView.empty()) {
        return buildView(x, lunId, request);
    }
    return joinConfiguredView(x, lunId, request.lunName, request.mappingView);
}

CUboError unmapLUNSnapsUsingRESTAPI(TavManageHuawei& client, const uint64_t& jobId, const std::string& lunId,
                                    const std::string& lunName, const std::string& hostName,
                                    const std::string& mappingView, LeftObjects* left) {
    const Exchange x(client, jobId, kUnmapTag, left);
    x.log(0, "[Snap:%s] [Lun-ID : %s] [Lun name: %s] [Host - %s]", "Yes", lunId.c_str(), lunName.c_str(),
          hostName.c_str());
    if (lunId.empty() || lunName.empty()) {
        return fail("Invalid input paramters");
    }
    _HuaweiLUNSnapshotInfo snapshot;
    bool notFound = false;
    ResultStatus s = client.getLUNSnapshotInfo(snapshot, lunId, notFound, x.vstore);
    if ((s.IsError() && notFound) || (!snapshot.id.empty() && snapshot.name != lunName)) {
        x.log(
            0,
            "The snapshot lun with ID [%s] and Name [%s] does not exist. It may have been already unmapped.",
            lunId.c_str(), lunName.c_str());
        return {};
    }
    return withdrawUsingRESTAPI(x, lunId, lunName, hostName, mappingView);
}

CUboError withdrawLunUsingRESTAPI(TavManageHuawei& client, const uint64_t& jobId, const char* tag,
                                  const std::string& lunId, const std::string& lunName,
                                  const std::string& hostName, const std::string& mappingView,
                                  LeftObjects* left) {
    const Exchange x(client, jobId, tag, left, LunKind::Lun);
    return withdrawUsingRESTAPI(x, lunId, lunName, hostName, mappingView);
}
