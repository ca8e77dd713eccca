/*
 * Presents a LUN snapshot to a host over REST. mapLUNSnapsUsingRESTAPI first checks that the
 * snapshot's running status is kActivated. It then either builds the host, host group, LUN group
 * and mapping view itself, or adds the snapshot to the first LUN group of a configured view. Every
 * step shares one RestMappingExchange, which carries the client, the vStore and the logger. Each
 * step finds its object or makes it when missing, and the first failing step ends the call.
 */
#include "rest/HuaweiRestSnapMapping.h"

#include <vector>

#include "platform/UboUtils.h"
#include "rest/HuaweiManageBase.h"
#include "rest/HuaweiRestMappingExchange.h"

using HuaweiApi::ResultStatus;

namespace {

const char kMapTag[] = "mapLUNSnapsUsingRESTAPI";
// The only running status a snapshot may have and still be mapped; any other value fails the call
// before anything is found or made.
const char kActivated[] = "43";

using Membership = ResultStatus (TavManageHuawei::*)(const std::string& groupId, const std::string& memberId,
                                                     const std::string& vstoreId);

// Code 1 with plain text, for failures that have no array status to pass through RestMappingError.
CUboError fail(const std::string& text) {
    return CUboError(1, text);
}

// A call that answered success without the ID it should have given counts as failed.
ResultStatus withId(const ResultStatus& s, const std::string& id, const char* what) {
    // An error passes through unchanged, and so does a success that carries a non-empty ID. For
    // example, createHost succeeding while leaving host.id empty becomes code 1 with "The array
    // gave the new host no ID".
    if (s.IsError() || !id.empty()) {
        return s;
    }
    return ResultStatus(1, std::string("The array gave the new ") + what + " no ID");
}

// Binds the initiator to the host, making the initiator when the array does not know it.
CUboError bindInitiator(const RestMappingExchange& x, const _MapHostHBA& hba, const std::string& hostId) {
    _HuaweiInitiator initiator;
    bool exists = false;
    // A failed create is recoverable only when `exists` reports that the array already knows the
    // initiator; `initiator` is then read for its current parent host.
    ResultStatus s = x.client.createInitiator(initiator, hba.port, hostId, hba.isIscsi, exists, x.vstore);
    if (!s.IsError()) {
        return {};
    }
    if (!exists) {
        x.log(3, "[ERROR: [%s]] Unable to create the initiator with ID [%s] and associate the host [%s]",
              s.AsString().c_str(), hba.port.c_str(), hostId.c_str());
        return RestMappingError(s);
    }
    // The initiator is already bound to this host, so the create's failure is ignored.
    if (initiator.parentId == hostId) {
        return {};
    }
    // The initiator is bound to a different host, so the call fails rather than moving it, and it
    // reports the create's status.
    if (!initiator.parentId.empty()) {
        x.log(3,
              "[ERROR: [%s]] Unable to associate the initiator [%s] with host [%s] because the initiator is "
              "associated to a different host",
              s.AsString().c_str(), hba.port.c_str(), hostId.c_str());
        return RestMappingError(s);
    }
    // The initiator is known but belongs to no host, so it is attached to this one.
    s = x.client.updateInitiatorWithHostID(hba.port, hostId, hba.isIscsi, x.vstore);
    if (s.IsError()) {
        x.log(3, "[ERROR: [%s]] Unable to associate the initiator [%s] with host [%s]", s.AsString().c_str(),
              hba.port.c_str(), hostId.c_str());
        return RestMappingError(s);
    }
    x.log(3, "Successfully associated the initiator [%s] with host [%s]", hba.port.c_str(), hostId.c_str());
    return {};
}

// The host of that name, made when missing, with the initiator bound to it.
CUboError hostByName(const RestMappingExchange& x, const _MapParams& request, std::string& hostId) {
    ResultStatus s = x.client.getHostIDFromHostName(request.hostName, hostId, x.vstore);
    // A failed look-up and an empty ID both lead to creating the host; the look-up's error is only
    // logged.
    if (s.IsError() || hostId.empty()) {
        x.log(3, "[ERROR: [%s]] Unable to get the hostID from hostName [%s]. Hence creating a new host",
              s.AsString().c_str(), request.hostName.c_str());
        _HuaweiLUNHostInfo host;
        s = withId(x.client.createHost(host, request.hostName, x.vstore, request.isVMware), host.id, "host");
        if (s.IsError()) {
            x.log(3, "[ERROR: [%s]] Unable to create Host with name [%s].", s.AsString().c_str(),
                  request.hostName.c_str());
            return RestMappingError(s);
        }
        hostId = host.id;
    }
    return bindInitiator(x, request.hba, hostId);
}

// The host the initiator belongs to; when it belongs to none, the host of the request's name.
CUboError hostOf(const RestMappingExchange& x, const _MapParams& request, std::string& hostId) {
    ResultStatus s =
        x.client.getHostIDFromInitiatorID(request.hba.port, request.hba.isIscsi, hostId, x.vstore);
    if (s.IsError()) {
        x.log(-1, "[ERROR] [%s].", s.AsString().c_str());
    }
    if (s.IsError() || hostId.empty()) {
        // hostByName starts from an empty ID, so nothing left by the failed look-up is carried
        // into it.
        hostId.clear();
        return hostByName(x, request, hostId);
    }
    // A host ID found starting with '-' gets the initiator bound to it again; any other ID found
    // is used as it stands.
    if (hostId[0] == '-') {
        s = x.client.updateInitiatorWithHostID(request.hba.port, hostId, request.hba.isIscsi, x.vstore);
        if (s.IsError()) {
            x.log(3, "[ERROR: [%s]] Unable to associate the initiator [%s] with host [%s]",
                  s.AsString().c_str(), request.hba.port.c_str(), hostId.c_str());
            return RestMappingError(s);
        }
    }
    return {};
}

// What tells the host group of a host from the LUN group of a snapshot.
struct GroupKind {
    // Member-function pointers let groupHolding run one find, check, create and add sequence for
    // both kinds. The format strings receive the arguments named beside them.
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
CUboError groupHolding(const RestMappingExchange& x, const GroupKind& kind, const std::string& name,
                       const std::string& memberId, Create create, std::string& groupId) {
    // A found group whose membership check succeeds is returned untouched. A check that fails,
    // whether because the member is absent or because the call failed, leads to an add. A newly
    // made group always gets the add.
    ResultStatus s = (x.client.*kind.find)(name, groupId, x.vstore);
    if (s.IsError() || groupId.empty()) {
        // The create lambda writes groupId even when withId turns its result into an error; that
        // ID is unused, because the call returns at once.
        s = create(groupId);
        if (s.IsError()) {
            x.log(3, kind.createFailed, s.AsString().c_str(), name.c_str());
            return RestMappingError(s);
        }
    } else if (!(x.client.*kind.holds)(groupId, memberId, x.vstore).IsError()) {
        return {};
    }
    s = (x.client.*kind.add)(groupId, memberId, x.vstore);
    if (s.IsError()) {
        x.log(3, kind.addFailed, s.AsString().c_str(), memberId.c_str(), groupId.c_str());
        return RestMappingError(s);
    }
    return {};
}

// The host group of the host's name holding the host.
CUboError hostGroupOf(const RestMappingExchange& x, const std::string& name, const std::string& hostId,
                      std::string& groupId) {
    return groupHolding(
        x, kHostGroup, name, hostId,
        [&](std::string& id) {
            _HuaweiHostGroupInfo group;
            const ResultStatus s =
                withId(x.client.createHostGroup(group, name, x.vstore), group.id, "host group");
            // The group's ID is copied out for groupHolding, which uses it for the add that
            // follows.
            id = group.id;
            return s;
        },
        groupId);
}

// The LUN group of the snapshot's name holding the snapshot.
CUboError lunGroupOf(const RestMappingExchange& x, const std::string& name, const std::string& lunId,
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
CUboError viewOf(const RestMappingExchange& x, const std::string& lunId, const std::string& hostName,
                 const std::string& hostGroupId, const std::string& lunGroupId) {
    // The withdrawal builds this same name from the LUN ID and the host name made by
    // FormHWHostName, which is how an unmap finds the view.
    const std::string name = CHuaweiManagerBase::FormMappingViewName(lunId, hostName);
    _HuaweiLUNMappingView view;
    ResultStatus s = x.client.getMappingViewInfoByName(view, name, x.vstore);
    if (s.IsError() || view.id.empty()) {
        // The failed look-up may have left data in `view`; it is cleared so that createMappingView
        // fills a blank one.
        view.clear();
        s = withId(x.client.createMappingView(view, name, x.vstore), view.id, "mapping view");
        if (s.IsError()) {
            x.log(3, "[ERROR: [%s]] Unable to create mapping view with Name [%s]", s.AsString().c_str(),
                  name.c_str());
            return RestMappingError(s);
        }
    }
    // The host group joins first. When that join fails, the LUN group is not tried and the host
    // group's error is returned.
    s = x.client.addHostGroupToMappingView(hostGroupId, view.id, x.vstore);
    if (!s.IsError()) {
        s = x.client.addLunGroupToMappingView(lunGroupId, view.id, x.vstore);
    }
    return s.IsError() ? RestMappingError(s) : CUboError();
}

// The text of a failed look-up, or what it failed to find.
std::string lookupText(const ResultStatus& s, const std::string& missing) {
    // A failed call reports its own status; a call that succeeded but found nothing reports
    // `missing`.
    return s.IsError() ? s.AsString() : missing;
}

// The snapshot joins the first LUN group of the configured view.
CUboError joinConfiguredView(const RestMappingExchange& x, const std::string& lunId,
                             const std::string& lunName, const std::string& viewName) {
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
    // Only the first listed LUN group is used, which is the same group the withdrawal removes the
    // snapshot from in a configured view.
    const std::string& groupId = groups.front().id;
    // An error from the membership check is taken to mean the snapshot is not a member, so it is
    // added.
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
CUboError buildView(const RestMappingExchange& x, const std::string& lunId, _MapParams& request) {
    // The caller's request.hostName is replaced with the array-side name, and every later step
    // uses that name.
    request.hostName = CHuaweiManagerBase::FormHWHostName(lunId, request.hostName);
    std::string hostId, hostGroupId, lunGroupId;
    // Each step needs the IDs made by the one before it, and the view needs both groups. The first
    // error skips the remaining steps and undoes nothing.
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

}  // namespace

CUboError mapLUNSnapsUsingRESTAPI(TavManageHuawei& client, const uint64_t& jobId, _MapParams& request) {
    const RestMappingExchange x(client, jobId, kMapTag);
    // The numeric ID becomes its decimal text, so 17 becomes "17", for every REST call that
    // follows.
    const std::string lunId = std::to_string(request.lunId);
    _HuaweiLUNSnapshotInfo snapshot;
    bool notFound = false;
    // Any look-up error is returned, including a snapshot that was not found; `notFound` is not
    // consulted.
    ResultStatus s = client.getLUNSnapshotInfo(snapshot, lunId, notFound, x.vstore);
    if (s.IsError()) {
        return RestMappingError(s);
    }
    if (snapshot.runningStatus != kActivated) {
        return fail(
            UboFormat("The snapshot LUN with ID [%s] is not in [ACTIVATED] state.", snapshot.id.c_str()));
    }
    // An empty mappingView means the call builds its own view; any other value names an existing
    // view to join.
    if (request.mappingView.empty()) {
        return buildView(x, lunId, request);
    }
    return joinConfiguredView(x, lunId, request.lunName, request.mappingView);
}
