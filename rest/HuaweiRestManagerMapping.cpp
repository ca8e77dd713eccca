// Presenting clone LUNs over REST. A clone LUN is an ordinary LUN: it goes into a LUN group named
// after it, which a mapping view of its own joins to the host's host group; or, with a configured
// view, into that view's LUN group.
#include <vector>

#include "rest/HuaweiRestManager.h"
#include "rest/HuaweiRestSnapWithdrawal.h"

using HuaweiApi::ResultStatus;

namespace {

// The tags hold the public method's signature, so Fail's log lines from the mapping phases appear
// under MapDevice, UnmapDevice or GetHostIDForInitiator.
const char kMapTag[] = "virtual HuaweiApiStatus CHuaweiRestManager::MapDevice(const MapParams&)";
const char kUnmapTag[] =
    "virtual HuaweiApiStatus CHuaweiRestManager::UnmapDevice(const string&, const string&, const string&)";
const char kHostTag[] =
    "HuaweiApiStatus CHuaweiRestManager::GetHostIDForInitiator(std::string&, const MapHostHBA&, const bool&, "
    "const string&, const bool&)";

// Debug-log levels of this family.
const int kError = -1;
// kInfo marks the note that an initiator's existing host is reused; kDetail marks the successful
// binding of an initiator to a host.
const int kInfo = 0;
const int kDetail = 3;

// A lookup by name that found nothing usable.
bool noId(const ResultStatus& s, const std::string& id) {
    // A successful answer with an empty ID counts as not found, so the callers go on to create the
    // object rather than use an empty ID.
    return s.IsError() || id.empty();
}

}  // namespace

ResultStatus CHuaweiRestManager::DebugFail(const char* tag, const ResultStatus& error,
                                           const std::string& what) {
    // The step's own sentence is always logged; the array's error text is logged beside it, even
    // when empty.
    m_debugLog.PrintJob(m_jobId, tag, kError, "[ERROR: [%s]] %s", error.GetErrorString().c_str(),
                        what.c_str());
    // A create that answered without an ID has no error text: the step's own sentence stands in.
    return ResultStatus(1, error.GetErrorString().empty() ? what : error.GetErrorString());
}

ResultStatus CHuaweiRestManager::CheckCloneLun(const char* tag, const std::string& lunId,
                                               const std::string& lunName) {
    _HuaweiLUNInfo lun;
    // Any lookup error, not only a missing LUN, is reported as "not found". This lookup uses
    // kNoVStore, unlike the session vStore the other calls use.
    if (m_rest.getLUNInfo(lun, lunId, TavManageHuawei::kNoVStore).IsError()) {
        return Fail(tag, "Target clone Lun not found [" + lunId + "]");
    }
    if (lun.name != lunName) {
        // The ID now names another LUN: it is not ours to present or withdraw.
        return Fail(tag, "Lun Name mismatch [" + lun.name + "], [" + lunName + "]. Considering as not found");
    }
    return {};
}

ResultStatus CHuaweiRestManager::MapDevice(const _MapParams& request) {
    ResultStatus s = Init();
    if (s.IsError()) {
        return s;
    }
    // The numeric ID becomes decimal text for the REST calls, so 57 becomes "57".
    const std::string lunId = std::to_string(request.lunId);
    s = CheckCloneLun(kMapTag, lunId, request.lunName);
    if (s.IsError()) {
        return s;
    }
    // The choice rests on the request's view name, not the configured one; UnmapDevice falls back
    // to m_params.mappingView instead.
    return request.mappingView.empty() ? MapThroughOwnView(request, lunId)
                                       : MapThroughConfiguredView(request, lunId);
}

ResultStatus CHuaweiRestManager::MapThroughOwnView(const _MapParams& request, const std::string& lunId) {
    const std::string vstore = m_rest.getvStoreId();
    // One derived name serves as both the host name and the host group name, so each LUN and host
    // pair gets its own host and host group.
    const std::string host = FormHWHostName(lunId, request.hostName);
    std::string hostId;
    // createIfMissing is true here, so an unknown initiator gets a host created under the derived
    // name.
    ResultStatus s = GetHostIDForInitiator(hostId, request.hba, request.isVMware, host, true);
    if (s.IsError()) {
        m_debugLog.PrintJob(m_jobId, "MapDevice", kError, "Failed to get host id for initiator [%s]",
                            request.hba.port.c_str());
        return s;
    }
    std::string hostGroupId;
    s = AssociateHostToHostGroup(hostGroupId, hostId, host);
    if (s.IsError()) {
        m_debugLog.PrintJob(m_jobId, "MapDevice", kError,
                            "Failed to get host group id for host [%s] and host group [%s]", hostId.c_str(),
                            host.c_str());
        return s;
    }
    std::string lunGroupId;
    // The LUN group carries the clone LUN's own name; it is looked up first, so a repeated call
    // reuses the group.
    if (noId(m_rest.getLUNGroupIDFromName(request.lunName, lunGroupId, vstore), lunGroupId)) {
        _HuaweiLunGroupInfo group;
        s = m_rest.createLUNGroup(group, request.lunName, vstore, "0");
        if (s.IsError()) {
            return DebugFail("MapDevice", s, "Unable to create LunGroup with Name [" + request.lunName + "]");
        }
        lunGroupId = group.id;
    }
    s = AssociateToLunGroup(lunGroupId, lunId);
    if (s.IsError()) {
        m_debugLog.PrintJob(m_jobId, "MapDevice", kError,
                            "Failed to associate lun id [%s] to lun group id [%s]", lunId.c_str(),
                            lunGroupId.c_str());
        return s;
    }
    const std::string viewName = FormMappingViewName(lunId, host);
    _HuaweiLUNMappingView view;
    // The view is found by name or created. A create that answers without an ID fails, and
    // DebugFail's fallback text describes it.
    if (noId(m_rest.getMappingViewInfoByName(view, viewName, vstore), view.id)) {
        s = m_rest.createMappingView(view, viewName, vstore);
        if (noId(s, view.id)) {
            return DebugFail("MapDevice", s, "Unable to create mapping view with Name [" + viewName + "]");
        }
    }
    // The host group is added before the LUN group. Either failure leaves the view and groups made
    // so far in place.
    s = m_rest.addHostGroupToMappingView(hostGroupId, view.id, vstore);
    if (s.IsError()) {
        return DebugFail("MapDevice", s, "Unable to add host group to mapping view [" + viewName + "]");
    }
    s = m_rest.addLunGroupToMappingView(lunGroupId, view.id, vstore);
    if (s.IsError()) {
        return DebugFail("MapDevice", s, "Unable to add lun group to mapping view [" + viewName + "]");
    }
    return {};
}

ResultStatus CHuaweiRestManager::MapThroughConfiguredView(const _MapParams& request,
                                                          const std::string& lunId) {
    const std::string vstore = m_rest.getvStoreId();
    _HuaweiLUNMappingView view;
    // A configured view is never created; it must already exist.
    if (noId(m_rest.getMappingViewInfoByName(view, request.mappingView, vstore), view.id)) {
        return Fail(kMapTag, "Mapping view not found with name [" + request.mappingView + "]");
    }
    std::vector<_HuaweiLunGroupInfo> groups;
    // A failed query and a view with no LUN groups end with the same message.
    if (m_rest.getLunGroupAssociatedToMappingView(view.id, groups, vstore).IsError() || groups.empty()) {
        return Fail(kMapTag,
                    "The mapping view [" + request.mappingView + "] does not have any lungroups associated.");
    }
    // Only the first LUN group the array lists for the view is used.
    const std::string& groupId = groups.front().id;
    // Any error from the membership check, not only "not a member", leads to an add attempt.
    if (m_rest.isLunAssociatedToLunGroup(groupId, lunId).IsError()) {
        ResultStatus s = m_rest.addLuntoLunGroup(groupId, lunId, vstore);
        if (s.IsError()) {
            MLog(kMapTag, TAVSO::LOG_ERROR, "Unable to add lun [%s] to lungroup [%s].", lunId.c_str(),
                 groupId.c_str());
            return s;
        }
    }
    MLog(kMapTag, TAVSO::LOG_INFO, "Mapping view succeeded [LUN-%s][MappingView-ID - %s]",
         request.lunName.c_str(), view.id.c_str());
    return {};
}

ResultStatus CHuaweiRestManager::UnmapDevice(const std::string& lunId, const std::string& lunName,
                                             const std::string& hostName) {
    // The three-argument form withdraws through m_params.mappingView; when that is empty, the view
    // built for the LUN and host is used.
    return UnmapDevice(lunId, lunName, hostName, m_params.mappingView);
}

ResultStatus CHuaweiRestManager::UnmapDevice(const std::string& lunId, const std::string& lunName,
                                             const std::string& hostName, const std::string& mappingView) {
    ResultStatus s = Init();
    if (s.IsError()) {
        return s;
    }
    // The request is logged at level kError before the input is checked.
    m_debugLog.PrintJob(m_jobId, "UnmapDevice", kError,
                        "Request to unmap device with target lun id [%s], target lun name [%s]",
                        lunId.c_str(), lunName.c_str());
    // The input is checked after Init, so an empty ID or name still opens the session.
    if (lunId.empty() || lunName.empty()) {
        return ResultStatus(1, "Invalid input paramters. Missing Lun id or Lun name");
    }
    s = CheckCloneLun(kUnmapTag, lunId, lunName);
    if (s.IsError()) {
        return s;
    }
    // The withdrawal of a snapshot, with the calls of an ordinary LUN.
    const CUboError e = withdrawLunUsingRESTAPI(m_rest, m_jobId, "UnmapDevice", lunId, lunName, hostName,
                                                mappingView, &m_left);
    // The withdrawal's error text is logged and returned with code 1. Groups and views it could
    // not remove go into m_left for TakeLeftObjects.
    return e.IsError() ? Fail(kUnmapTag, e.GetErrorString()) : ResultStatus();
}

ResultStatus CHuaweiRestManager::GetHostIDForInitiator(std::string& hostId, const _MapHostHBA& hba,
                                                       const bool& isVMware, const std::string& hostName,
                                                       const bool& createIfMissing) {
    const std::string vstore = m_rest.getvStoreId();
    // A failed lookup clears hostId, so it falls through to the path for an unbound initiator.
    ResultStatus s = m_rest.getHostIDFromInitiatorID(hba.port, hba.isIscsi, hostId, vstore);
    if (s.IsError()) {
        MLog(kHostTag, TAVSO::LOG_ERROR, "[ERROR] Failed to get host id: [%s].", s.GetErrorString().c_str());
        hostId.clear();
    }
    const std::string bindWhat = "Unable to associate the initiator [" + hba.port + "] with host [";
    if (!hostId.empty()) {
        // An ID that begins with '-' is written back onto the initiator with
        // updateInitiatorWithHostID before it is returned.
        if (hostId[0] == '-') {
            s = m_rest.updateInitiatorWithHostID(hba.port, hostId, hba.isIscsi, vstore);
            if (s.IsError()) {
                return DebugFail("GetHostIDForInitiator", s, bindWhat + hostId + "]");
            }
        }
        return {};
    }
    // Here the caller gets success with an empty hostId, and nothing is created.
    if (!createIfMissing) {
        m_debugLog.PrintJob(m_jobId, "GetHostIDForInitiator", kError,
                            "Host not found for Initiator [%s]. Ignore flag set.", hba.port.c_str());
        return {};
    }
    // If the name lookup fails or gives no ID, a host of that name is created.
    s = m_rest.getHostIDFromHostName(hostName, hostId, vstore);
    if (noId(s, hostId)) {
        m_debugLog.PrintJob(
            m_jobId, "GetHostIDForInitiator", kError,
            "[ERROR: [%s]] Unable to get the hostID from hostName [%s]. Hence creating a new host",
            s.GetErrorString().c_str(), hostName.c_str());
        _HuaweiLUNHostInfo host;
        s = m_rest.createHost(host, hostName, vstore, isVMware);
        if (noId(s, host.id)) {
            return DebugFail("GetHostIDForInitiator", s,
                             "Unable to create Host with name [" + hostName + "].");
        }
        hostId = host.id;
    }
    _HuaweiInitiator initiator;
    bool exists = false;
    // On failure, `exists` tells whether the initiator was already on the array. Such an initiator
    // is either already bound to a host or is bound below.
    s = m_rest.createInitiator(initiator, hba.port, hostId, hba.isIscsi, exists, vstore);
    if (!s.IsError()) {
        return {};
    }
    if (!exists) {
        return DebugFail("GetHostIDForInitiator", s,
                         "Unable to create the initiator with ID [" + hba.port +
                             "] and associate the host [" + hostId + "]");
    }
    // The initiator's current host wins over the one just found or created, even when it is
    // another host.
    if (!initiator.parentId.empty()) {
        hostId = initiator.parentId;
        m_debugLog.PrintJob(m_jobId, "GetHostIDForInitiator", kInfo, "Using alread associated host id [%s]",
                            hostId.c_str());
        return {};
    }
    // The existing initiator has no host, so it is bound to hostId.
    s = m_rest.updateInitiatorWithHostID(hba.port, hostId, hba.isIscsi, vstore);
    if (s.IsError()) {
        return DebugFail("GetHostIDForInitiator", s, bindWhat + hostId + "]");
    }
    m_debugLog.PrintJob(m_jobId, "GetHostIDForInitiator", kDetail,
                        "Successfully associated the initiator [%s] with host [%s]", hba.port.c_str(),
                        hostId.c_str());
    return {};
}

ResultStatus CHuaweiRestManager::AssociateHostToHostGroup(std::string& hostGroupId, std::string hostId,
                                                          std::string hostGroupName) {
    const std::string vstore = m_rest.getvStoreId();
    // Uses the same find-or-create pattern: a failed lookup or an empty ID leads to creating the
    // group, and a create without an ID fails.
    if (noId(m_rest.getHostGroupIDFromName(hostGroupName, hostGroupId, vstore), hostGroupId)) {
        _HuaweiHostGroupInfo group;
        ResultStatus s = m_rest.createHostGroup(group, hostGroupName, vstore);
        if (noId(s, group.id)) {
            return DebugFail("AssociateHostToHostGroup", s,
                             "Unable to create HostGroup with Name [" + hostGroupName + "]");
        }
        hostGroupId = group.id;
    }
    // The host is added even when the group already existed; whether an existing membership counts
    // as an error is decided by addHostToHostGroup.
    ResultStatus s = m_rest.addHostToHostGroup(hostGroupId, hostId, vstore);
    if (s.IsError()) {
        return DebugFail("AssociateHostToHostGroup", s,
                         "Unable to associate Host [" + hostId + "] to Host Group [" + hostGroupId + "]");
    }
    return {};
}

ResultStatus CHuaweiRestManager::AssociateToLunGroup(const std::string& lunGroupId,
                                                     const std::string& lunId) {
    // On failure, the code and text are logged with AsString, and the client's status is returned
    // unchanged.
    ResultStatus s = m_rest.addLuntoLunGroup(lunGroupId, lunId, m_rest.getvStoreId());
    if (s.IsError()) {
        m_debugLog.PrintJob(m_jobId, "AssociateToLunGroup", kError,
                            "[ERROR: [%s]] Unable to associate lun [%s] to lun Group [%s]",
                            s.AsString().c_str(), lunId.c_str(), lunGroupId.c_str());
    }
    return s;
}
