// Presenting a LUN to a mount host over the CLI and withdrawing it: host, initiators, host group,
// LUN group and mapping view. Every creation tolerates an object that exists and every removal one
// that is gone, so that both operations can be repeated after a partial failure.
#include <string>
#include <vector>

#include "cli/HuaeiParser.h"
#include "cli/HuaweiCliLookups.h"
#include "cli/HuaweiManager.h"
#include "common/HuaweiCleanUpTries.h"
#include "common/HuaweiObjectNames.h"
#include "platform/UboUtils.h"

namespace {

const char kHostByName[] = "show host general|filterRow column=Name predict=equal_to value=";
const char kHostGroupByName[] = "show host_group general|filterRow column=Name predict=equal_to value=";
const char kViewByName[] =
    "show mapping_view general|filterRow column=Mapping\\sView\\sName predict=equal_to value=";
const char kViewLunGroups[] = "show mapping_view lun_group mapping_view_id=";

const char kExecuted[] = "Command executed successfully.";
const char kNameExists[] = "The object name already exists.";
// Removing what is not there any more.
const std::initializer_list<const char*> kRemoved = {"successfully.", "unavailable", "has not been added"};
// A clean-up step also takes "does not exist." as done: a try whose reply was lost may have
// removed the object already.
const std::initializer_list<const char*> kCleared = {"successfully.", "unavailable", "has not been added",
                                                     "does not exist."};
const char kLunGroupKind[] = "LUN group";
const char kViewKind[] = "Mapping view";

const char* YesNo(bool value) {
    return value ? "Yes" : "No";
}

std::string RemoveLunCommand(const std::string& groupId, const std::string& lunId) {
    return "remove lun_group lun lun_group_id=" + groupId + " lun_id_list=" + lunId;
}

}  // namespace

CHuaweiManager::MapAnswer CHuaweiManager::Map_Run(const std::string& command,
                                                  std::initializer_list<const char*> accepted,
                                                  std::string& reply) {
    if (!RunCommand(command.c_str(), reply)) {
        return MapAnswer::NotPassed;
    }
    for (const char* sentence : accepted) {
        if (reply.find(sentence) != std::string::npos) {
            return MapAnswer::Accepted;
        }
    }
    return MapAnswer::Unexpected;
}

bool CHuaweiManager::Map_RunExpecting(const char* tag, const std::string& command,
                                      std::initializer_list<const char*> accepted) {
    std::string reply;
    MapAnswer answer = Map_Run(command, accepted, reply);
    if (answer == MapAnswer::Unexpected) {
        Fail(tag, "[ERROR]" + reply);
    }
    return answer == MapAnswer::Accepted;
}

bool CHuaweiManager::Map_ValuesSafe(const char* tag, std::initializer_list<const std::string*> values) {
    for (const std::string* value : values) {
        if (HasControlCharacter(*value) || value->find_first_of(" |") != std::string::npos) {
            Fail(tag, std::string(tag) +
                          "[ERROR] Invalid Parameter: a name holds a blank, '|' or a control character");
            return false;
        }
    }
    return true;
}

bool CHuaweiManager::Map_Unanswered(const char* tag) {
    MLog(tag, TAVSO::LOG_ERROR, "[ERROR] The array did not answer; the LUN may still be mapped [%s]",
         m_strLastError.c_str());
    return false;
}

bool CHuaweiManager::Map_CreateNamed(const char* tag, const std::string& command) {
    if (ExecuteCommandGeneral2(command.c_str(), kNameExists)) {
        return true;
    }
    MLog(tag, TAVSO::LOG_ERROR, "[ERROR] Failed [%s]", m_strLastError.c_str());
    return false;
}

bool CHuaweiManager::Map_LookupByName(const char* query, const std::string& name, std::string& id,
                                      bool retry) {
    id.clear();
    return GetValueByCommand((query + name).c_str(), 1, name.c_str(), 0, id, retry) && !id.empty();
}

// createFailed and idFailed are log formats given the last error and the name.
template <class Create>
bool CHuaweiManager::Map_FindOrCreate(const char* tag, const char* query, const std::string& name,
                                      Create create, const char* createFailed, const char* idFailed,
                                      std::string& id, bool& created) {
    created = false;
    if (Map_LookupByName(query, name, id, false)) {
        return true;
    }
    if (!create()) {
        MLog(tag, TAVSO::LOG_ERROR, createFailed, m_strLastError.c_str(), name.c_str());
        return false;
    }
    if (!Map_LookupByName(query, name, id, true)) {
        MLog(tag, TAVSO::LOG_ERROR, idFailed, m_strLastError.c_str(), name.c_str());
        return false;
    }
    created = true;
    return true;
}

// ---- presenting

bool CHuaweiManager::VerifySnapActivationState(const _MapParams& request) {
    static const char tag[] = "CHuaweiManager::VerifySnapActivationState";
    std::string command = UboFormat("show snapshot general snapshot_id=%u", request.lunId);
    std::string reply;
    if (!RunCommand(command.c_str(), reply)) {
        return false;
    }
    std::vector<_ObjectProp> props;
    HuaeiParser::ParseObjectProps(reply.c_str(), props);
    std::string status;
    if (!HuaeiParser::GetObjProp(props, "Running Status", status)) {
        m_strLastError = "Unable to find Snapshot";
    } else if (status != "Activated") {
        m_strLastError = "Snap shot is inactive state";
    } else {
        return true;
    }
    MLog(tag, TAVSO::LOG_ERROR, "[ERROR] [%s] [%s] [%s]", m_strLastError.c_str(), command.c_str(),
         reply.c_str());
    return false;
}

bool CHuaweiManager::MapLun(_MapParams& request) {
    static const char tag[] = "CHuaweiManager::MapLun";
    if (!m_bInitialized) {
        m_strLastError = std::string(tag) + "[ERROR-internal] Uninitialized object";
        return false;
    }
    if (!Map_ValuesSafe(tag,
                        {&request.lunName, &request.mappingView, &request.hba.port, &request.hostName})) {
        return false;
    }
    if (request.isSnapshot && !VerifySnapActivationState(request)) {
        m_strLastError = "[ERROR] Snapshot is in invalid state";
        return false;
    }
    const std::string lunId = UboFormat("%u", request.lunId);
    ObjectAtId state = ObjectAtId::Gone;
    if (!ReadJobObject(request.isSnapshot, lunId.c_str(), request.lunName.c_str(), nullptr, state)) {
        return false;
    }
    if (state == ObjectAtId::Foreign) {
        // Someone else's object at the job's ID: the last error says whose.
        return false;
    }
    if (state == ObjectAtId::Gone) {
        m_strLastError = "Lun " + lunId + " Not found [" + request.lunName + "]";
        return false;
    }

    std::string viewId;
    if (!request.mappingView.empty()) {
        if (!Map_AddtoExistingMappingView(request.mappingView, lunId, viewId)) {
            MLog(tag, TAVSO::LOG_ERROR, "[ERROR] mapping to existing vew failed [%s]",
                 m_strLastError.c_str());
            return false;
        }
        MLog(tag, TAVSO::LOG_DETAIL, "Mapping view succeeded [LUN-%s][Mappingvew-ID - %s]",
             request.lunName.c_str(), viewId.c_str());
        return true;
    }

    std::string cutName;
    GetHWHostName(lunId.c_str(), request.hostName.c_str(), cutName);
    request.hostName = cutName;
    std::string hostId;
    if (!Map_HostOfInitiator(request, hostId)) {
        return false;
    }
    std::string hostGroupId;
    if (!Map_GetHostGroupId(request.hostName, hostId, hostGroupId)) {
        MLog(tag, TAVSO::LOG_ERROR, "[ERROR] Get Host GroupId failed [%s] [%s][%s]", m_strLastError.c_str(),
             request.hostName.c_str(), hostId.c_str());
        return false;
    }
    std::string lunGroupId;
    if (!Map_GetLUNGroupId(request.isSnapshot, request.lunName, lunId, lunGroupId)) {
        MLog(tag, TAVSO::LOG_ERROR, "[ERROR] Get LUN GroupId failed [%s] [%s][%s]", m_strLastError.c_str(),
             request.lunName.c_str(), lunId.c_str());
        return false;
    }
    if (!Map_CreateMappingView(lunId, request.hostName, request.lunName, hostGroupId, lunGroupId, viewId)) {
        MLog(tag, TAVSO::LOG_ERROR,
             "[ERROR]Mapping view Failed [%s] [Lun - %s] [Host-group-id - %s] [Lun-grp-id - %s]  ",
             m_strLastError.c_str(), request.lunName.c_str(), hostGroupId.c_str(), lunGroupId.c_str());
        return false;
    }
    MLog(tag, TAVSO::LOG_DETAIL,
         "Mapping view succeeded [LUN-%s][Host-group-id - %s] [Lun-group-id - %s] [Mappingvew-ID - %s]",
         request.lunName.c_str(), hostGroupId.c_str(), lunGroupId.c_str(), viewId.c_str());
    return true;
}

// The host that owns the request's initiator; an unknown or unbound initiator is put on the host
// named after the request, an initiator bound elsewhere keeps its host.
bool CHuaweiManager::Map_HostOfInitiator(_MapParams& request, std::string& hostId) {
    if (!Map_GetHostIdbyInitiator(request.hba.port, request.hba.isIscsi, hostId)) {
        if (!Map_AddInitiator(request, hostId)) {
            MLog("CHuaweiManager::MapLun", TAVSO::LOG_ERROR,
                 "[ERROR] Unable add Initiator[%s] [isISCSI - %s]", request.hba.port.c_str(),
                 YesNo(request.hba.isIscsi));
            return false;
        }
        return true;
    }
    if (hostId[0] == '-') {
        return Map_SetHostForInitiator(request, hostId);
    }
    return true;
}

bool CHuaweiManager::Map_GetHostIdbyInitiator(const std::string& initiator, bool isIscsi,
                                              std::string& hostId) {
    std::string command = std::string("show initiator initiator_type=") + (isIscsi ? "iSCSI" : "FC");
    hostId.clear();
    if (GetValueByCommand(command.c_str(), 0, initiator.c_str(), 4, hostId, false) && !hostId.empty()) {
        return true;
    }
    MLog("CHuaweiManager::GetHostIdbyInitiator", TAVSO::LOG_ERROR, "Host Not found for initiator - %s",
         initiator.c_str());
    return false;
}

bool CHuaweiManager::Map_GetHostIdbyHostName(const std::string& name, std::string& hostId, bool retry) {
    if (Map_LookupByName(kHostByName, name, hostId, retry)) {
        return true;
    }
    MLog("CHuaweiManager::GetHostId", TAVSO::LOG_ERROR, "Host  Not found at group %s", name.c_str());
    return false;
}

bool CHuaweiManager::Map_CreateHost(const _MapParams& request, std::string& hostId) {
    static const char tag[] = "CHuaweiManager::AddHost";
    std::string command = "create host name=" + request.hostName +
                          " operating_system=" + (request.isVMware ? "Vmware_ESX " : "Linux ");
    std::string reply;
    MapAnswer answer = Map_Run(command, {kExecuted, kNameExists}, reply);
    if (answer == MapAnswer::NotPassed) {
        return false;
    }
    if (answer == MapAnswer::Unexpected) {
        m_strLastError = "[ERROR] AddHos failed" + reply;
    } else if (!Map_GetHostIdbyHostName(request.hostName, hostId, true)) {
        m_strLastError = "[ERROR] get host id failed " + request.hostName;
    } else {
        return true;
    }
    MLog(tag, TAVSO::LOG_ERROR, "[%s] %s", command.c_str(), m_strLastError.c_str());
    return false;
}

bool CHuaweiManager::Map_FindOrCreateHost(const _MapParams& request, std::string& hostId) {
    return Map_GetHostIdbyHostName(request.hostName, hostId, false) || Map_CreateHost(request, hostId);
}

std::string CHuaweiManager::Map_AddHostInitiatorCommand(const _MapParams& request,
                                                        const std::string& hostId) const {
    return "add host initiator host_id=" + hostId +
           " initiator_type=" + (request.hba.isIscsi ? "iSCSI iscsi_iqn_name=" : "FC wwn=") +
           request.hba.port;
}

bool CHuaweiManager::Map_AddInitiator(const _MapParams& request, std::string& hostId) {
    static const char tag[] = "CHuaweiManager::AddInitiator";
    std::string create = request.hba.isIscsi ? "create initiator iscsi iscsi_iqn_name=" + request.hba.port
                                             : "create initiator fc wwn=" + request.hba.port;
    return Map_FindOrCreateHost(request, hostId) && Map_RunExpecting(tag, create, {kExecuted}) &&
           Map_RunExpecting(tag, Map_AddHostInitiatorCommand(request, hostId),
                            {"successfully.", "The specified object ID is not unique."});
}

bool CHuaweiManager::Map_SetHostForInitiator(const _MapParams& request, std::string& hostId) {
    return Map_FindOrCreateHost(request, hostId) &&
           Map_RunExpecting("CHuaweiManager::SetHostForInitiator",
                            Map_AddHostInitiatorCommand(request, hostId), {kExecuted});
}

bool CHuaweiManager::Map_GetHostGroupId(const std::string& name, const std::string& hostId,
                                        std::string& groupId) {
    static const char tag[] = "CHuaweiManager::Map_GetHostGroupId";
    bool created = false;
    if (!Map_FindOrCreate(
            tag, kHostGroupByName, name, [&] { return Map_CreateHostGroup(name); },
            "[ERROR] Crteate Host Group Failed [%s][%s]", "[ERROR] Get Host Group id Failed [%s][%s]",
            groupId, created)) {
        return false;
    }
    std::string member;
    bool holds = !created &&
                 GetValueByCommand(("show host_group host host_group_id=" + groupId).c_str(), 0,
                                   hostId.c_str(), 1, member, false) &&
                 !member.empty();
    if (!holds && !Map_AddHostGroup(hostId, groupId)) {
        MLog(tag, TAVSO::LOG_ERROR, "[ERROR]Add Host to group Failed [%s]", m_strLastError.c_str());
        return false;
    }
    return true;
}

bool CHuaweiManager::Map_CreateHostGroup(const std::string& name) {
    return Map_CreateNamed("CHuaweiManager::Map_CreateHostGroup", "create host_group name=" + name);
}

bool CHuaweiManager::Map_AddHostGroup(const std::string& hostId, const std::string& groupId) {
    if (ExecuteCommandGeneral(
            ("add host_group host host_group_id=" + groupId + " host_id_list=" + hostId).c_str())) {
        return true;
    }
    MLog("CHuaweiManager::Map_AddHostGroup", TAVSO::LOG_ERROR, "[ERROR] Failed [%s][%s][%s]",
         m_strLastError.c_str(), hostId.c_str(), groupId.c_str());
    return false;
}

bool CHuaweiManager::Map_GetLUNGroupId(bool isSnapshot, const std::string& lunName, const std::string& lunId,
                                       std::string& groupId) {
    static const char tag[] = "CHuaweiManager::Map_GetLUNGroupId";
    bool created = false;
    if (!Map_FindOrCreate(
            tag, HuaweiCliLookup::kLunGroupByName, lunName, [&] { return Map_CreateLUNGroup(lunName); },
            "[ERROR] Create Lun Group Failed [%s]", "[ERROR]get group-id Failed [%s]", groupId, created)) {
        return false;
    }
    std::string member;
    bool holds = false;
    if (!created) {
        std::string query = std::string(isSnapshot ? "show lun_group snapshot lun_group_id="
                                                   : "show lun_group lun lun_group_id=") +
                            groupId + "|filterRow column=Snapshot\\sID predict=equal_to value=" + lunId;
        holds = GetValueByCommand(query.c_str(), 0, lunId.c_str(), 1, member, false) && !member.empty();
    }
    // The member name sits in the table's last column, which keeps the row's padding.
    HuaeiParser::trimstring(member);
    if (holds && member != lunName) {
        m_strLastError = "[ERROR]Lun name is mismatched[" + lunName + "][returned - " + member + "]";
        MLog(tag, TAVSO::LOG_ERROR, "[ERROR]Lun name is mismatched[%s][returned - %s]", lunName.c_str(),
             member.c_str());
        return false;
    }
    if (!holds && !Map_AddLUNGroup(lunId, groupId)) {
        MLog(tag, TAVSO::LOG_ERROR, "[ERROR]Add Lun to group Failed [%s]", m_strLastError.c_str());
        return false;
    }
    return true;
}

bool CHuaweiManager::Map_CreateLUNGroup(const std::string& name) {
    return Map_CreateNamed("CHuaweiManager::Map_AddLUNGroupId", "create lun_group name=" + name);
}

bool CHuaweiManager::Map_AddLUNGroup(const std::string& lunId, const std::string& groupId) {
    if (ExecuteCommandGeneral(
            ("add lun_group lun lun_group_id=" + groupId + " lun_id_list=" + lunId).c_str())) {
        return true;
    }
    MLog("CHuaweiManager::Map_AddLUNGroup", TAVSO::LOG_ERROR, "[ERROR] Failed [%s] [%s] [%s]",
         m_strLastError.c_str(), lunId.c_str(), groupId.c_str());
    return false;
}

bool CHuaweiManager::Map_CreateMappingView(const std::string& lunId, const std::string& hostName,
                                           const std::string& lunName, const std::string& hostGroupId,
                                           const std::string& lunGroupId, std::string& viewId) {
    static const char tag[] = "CHuaweiManager::Map_CreateMappingView";
    (void)lunName;
    const std::string viewName = HuaweiMappingViewName(lunId, hostName);
    bool created = false;
    auto create = [&] {
        return ExecuteCommandGeneral2(("create mapping_view name=" + viewName).c_str(), kNameExists);
    };
    if (!Map_FindOrCreate(tag, kViewByName, viewName, create, "[ERROR] Failed [%s]", "[ERROR] Failed [%s]",
                          viewId, created)) {
        return false;
    }
    if (!ExecuteCommandGeneral(
            ("add mapping_view host_group mapping_view_id=" + viewId + " host_group_id=" + hostGroupId)
                .c_str()) ||
        !ExecuteCommandGeneral2(
            ("add mapping_view lun_group mapping_view_id=" + viewId + " lun_group_id=" + lunGroupId).c_str(),
            "LUN group already")) {
        MLog(tag, TAVSO::LOG_ERROR, "[ERROR] Adding Mapping-view Failed [%s]", m_strLastError.c_str());
        return false;
    }
    return true;
}

bool CHuaweiManager::Map_AddtoExistingMappingView(const std::string& viewName, const std::string& lunId,
                                                  std::string& viewId) {
    static const char tag[] = "CHuaweiManager::Map_AddtoExistingMappingView";
    std::string groupId;
    if (!Map_GetMappingViewID(viewName, viewId) || !Map_GetMappingViewLunGroupID(viewId, groupId)) {
        MLog(tag, TAVSO::LOG_ERROR, "%s", m_strLastError.c_str());
        return false;
    }
    std::string member;
    std::string query =
        "show lun_group lun lun_group_id=" + groupId + "|filterRow column=ID predict=equal_to value=" + lunId;
    if (GetValueByCommand(query.c_str(), 0, lunId.c_str(), 0, member, false) && !member.empty()) {
        return true;
    }
    if (ExecuteCommandGeneral(
            ("add lun_group lun lun_group_id=" + groupId + " lun_id_list=" + lunId).c_str())) {
        return true;
    }
    MLog(tag, TAVSO::LOG_ERROR, "[ERROR] Adding Lun to Lungroup Failed [%s]", m_strLastError.c_str());
    m_strLastError = "[ERROR] Adding Lun to Lungroup Failed";
    return false;
}

bool CHuaweiManager::Map_GetMappingViewID(const std::string& name, std::string& viewId) {
    if (Map_LookupByName(kViewByName, name, viewId, false)) {
        return true;
    }
    m_strLastError = "[ERROR] Mapping view " + name + "Not found";
    MLog("CHuaweiManager::Map_GetMappingViewID", TAVSO::LOG_ERROR, "%s", m_strLastError.c_str());
    return false;
}

bool CHuaweiManager::Map_GetMappingViewLunGroupID(const std::string& viewId, std::string& groupId) {
    std::vector<std::string> groups;
    if (GetValueListByCommand((kViewLunGroups + viewId).c_str(), 0, groups) && !groups.front().empty()) {
        groupId = groups.front();
        return true;
    }
    Fail("CHuaweiManager::Map_GetMappingViewLunGroupID", "[ERROR] Mapping view doesn't have any LunGroup");
    return false;
}

// ---- withdrawing

bool CHuaweiManager::UnMapLun(bool isSnapshot, const char* lunId, const char* lunName, const char* hostName) {
    static const char tag[] = "CHuaweiManager::UnMapLun";
    MLog(tag, TAVSO::LOG_DETAIL, "[Snap:%s] [Lun-ID : %s] [Lun name: %s] [Host - %s]", YesNo(isSnapshot),
         lunId ? lunId : "", lunName ? lunName : "", hostName ? hostName : "");
    if (!m_bInitialized) {
        m_strLastError = std::string(tag) + "[ERROR] Uninitialized object";
        return false;
    }
    if (!lunId || !*lunId || !lunName || !*lunName) {
        m_strLastError = std::string(tag) + "[ERROR] Invalid Parameter";
        return false;
    }
    const std::string id = lunId;
    const std::string name = lunName;
    const std::string host = hostName ? hostName : "";
    if (!Map_ValuesSafe(tag, {&id, &name, &host})) {
        return false;
    }
    bool gone = false;
    if (!GetLunStatus(isSnapshot, lunId, lunName, gone)) {
        return Map_Unanswered(tag);
    }
    if (gone) {
        MLog(tag, TAVSO::LOG_ERROR, "Lun Not found  %s [%s][might be already unmapped]", lunId, lunName);
        return true;
    }

    std::string viewName = m_Params.mappingView;
    if (viewName.empty()) {
        std::string cutName;
        GetHWHostName(lunId, host.c_str(), cutName);
        viewName = HuaweiMappingViewName(id, cutName);
    }
    std::string viewId;
    if (!Map_GetMappingViewID(viewName, viewId)) {
        if (!LastCommandPassed()) {
            return Map_Unanswered(tag);
        }
        m_strLastError = "Mappingview is not found, Lun may be already unmapped";
        MLog(tag, TAVSO::LOG_ERROR, "Mapview  Not found for LUN %s [%s] [might be already unmapped]", lunId,
             viewName.c_str());
        if (m_Params.mappingView.empty()) {
            Map_DropOwnLunGroup(id, name);
        }
        return true;
    }
    return m_Params.mappingView.empty() ? Map_UnmapFromOwnView(viewId, viewName, id, name)
                                        : Map_UnmapFromConfiguredView(viewId, id);
}

// The administrator's view keeps its host side and its LUN group; only the LUN leaves the group.
// A refused removal leaves the LUN presented through that view: the withdrawal fails.
bool CHuaweiManager::Map_UnmapFromConfiguredView(const std::string& viewId, const std::string& lunId) {
    static const char tag[] = "CHuaweiManager::UnMapLun";
    std::string groupId;
    if (!Map_GetMappingViewLunGroupID(viewId, groupId)) {
        return LastCommandPassed() || Map_Unanswered(tag);
    }
    std::string reply;
    switch (Map_RunAgain(RemoveLunCommand(groupId, lunId), kRemoved, reply)) {
        case MapAnswer::Accepted:
            return true;
        case MapAnswer::Unexpected:
            Fail(tag, "[ERROR]" + reply);
            return false;
        case MapAnswer::NotPassed:
            break;
    }
    return Map_Unanswered(tag);
}

// The LUN group built for the LUN leaves the view and goes; the view goes with its last LUN group.
// Once the view no longer presents the LUN the withdrawal has succeeded; a group or view that
// cannot be removed after that is named as left on the array.
bool CHuaweiManager::Map_UnmapFromOwnView(const std::string& viewId, const std::string& viewName,
                                          const std::string& lunId, const std::string& lunName) {
    static const char tag[] = "CHuaweiManager::UnMapLun";
    std::string groupId;
    if (!Map_LookupByName(HuaweiCliLookup::kLunGroupByName, lunName, groupId, false)) {
        if (!LastCommandPassed()) {
            return Map_Unanswered(tag);
        }
        m_strLastError.clear();
        MLog(tag, TAVSO::LOG_ERROR, "Lun group Not found for LUN %s [%s][might be already unmapped]",
             lunId.c_str(), lunName.c_str());
        return true;
    }
    if (!Map_UnmapLunGroup(viewId, groupId)) {
        if (!LastCommandPassed()) {
            return Map_Unanswered(tag);
        }
        m_strLastError.clear();
        MLog(tag, TAVSO::LOG_ERROR, "Unmap Lun group has failed LUN %s [%s][might be already unmapped]",
             lunId.c_str(), lunName.c_str());
        return true;
    }
    if (!Map_CleanUp(RemoveLunCommand(groupId, lunId), kLunGroupKind, lunName, groupId)) {
        MLog(tag, TAVSO::LOG_ERROR, "%s", m_strLastError.c_str());
    }
    if (!Map_CleanUp("delete lun_group lun_group_id=" + groupId, kLunGroupKind, lunName, groupId)) {
        MLog(tag, TAVSO::LOG_ERROR, " delete lun group [%s] [%s] failed %s", lunName.c_str(), groupId.c_str(),
             m_strLastError.c_str());
    }
    bool empty = false;
    if (!Map_ViewHoldsNoLunGroup(viewId, empty)) {
        m_left.add(kViewKind, viewName, viewId, m_strLastError);
    } else if (empty) {
        Map_UnmapAndDeleteAllHostGroups(viewId);
        if (!Map_CleanUp("delete mapping_view mapping_view_id=" + viewId, kViewKind, viewName, viewId)) {
            MLog(tag, TAVSO::LOG_ERROR, " delete Mapping-view[%s] LUN [%s]failed", viewId.c_str(),
                 lunName.c_str());
        }
    }
    m_strLastError.clear();
    return true;
}

// The view went without the job (or an earlier withdrawal was cut off): the LUN group built for
// the LUN may still hold it, and would keep the array from ever deleting a snapshot.
void CHuaweiManager::Map_DropOwnLunGroup(const std::string& lunId, const std::string& lunName) {
    const std::string lastError = m_strLastError;
    std::string groupId;
    if (Map_LookupByName(HuaweiCliLookup::kLunGroupByName, lunName, groupId, false)) {
        Map_CleanUp(RemoveLunCommand(groupId, lunId), kLunGroupKind, lunName, groupId);
        Map_CleanUp("delete lun_group lun_group_id=" + groupId, kLunGroupKind, lunName, groupId);
    } else if (!LastCommandPassed()) {
        // Unanswered: the group may be there, its ID unknown.
        m_left.add(kLunGroupKind, lunName, "?", m_strLastError);
    }
    m_strLastError = lastError;
}

// Only an answered listing without rows counts as empty: a lost reply must not take the host side
// out of a view that other LUNs still use.
bool CHuaweiManager::Map_ViewHoldsNoLunGroup(const std::string& viewId, bool& empty) {
    std::string reply;
    std::vector<std::string> groups;
    const std::string command = kViewLunGroups + viewId;
    if (Map_RunAgain(command, {""}, reply) != MapAnswer::Accepted) {
        return false;
    }
    if (reply.find("Error:") != std::string::npos || !HuaeiParser::GetValueList(reply.c_str(), 0, groups)) {
        m_strLastError = "[ERROR]" + reply;
        return false;
    }
    empty = groups.empty();
    return true;
}

CHuaweiManager::MapAnswer CHuaweiManager::Map_RunAgain(const std::string& command,
                                                       std::initializer_list<const char*> accepted,
                                                       std::string& reply) {
    MapAnswer answer = Map_Run(command, accepted, reply);
    for (int attempt = 1; answer != MapAnswer::Accepted && attempt < kCleanUpAttempts; ++attempt) {
        if (answer == MapAnswer::Unexpected ||
            (IsConnected() && m_strLastError.find("The system is busy") != std::string::npos)) {
            UboSleepMs(kCleanUpPauseMs);
        } else if (IsConnected() || !ReopenSession()) {
            break;
        }
        answer = Map_Run(command, accepted, reply);
    }
    return answer;
}

bool CHuaweiManager::Map_CleanUp(const std::string& command, const char* kind, const std::string& name,
                                 const std::string& id) {
    std::string reply;
    const MapAnswer answer = Map_RunAgain(command, kCleared, reply);
    if (answer == MapAnswer::Accepted) {
        return true;
    }
    if (answer == MapAnswer::Unexpected) {
        m_strLastError = "[ERROR]" + reply;
    }
    m_left.add(kind, name, id, m_strLastError);
    return false;
}

bool CHuaweiManager::Map_UnmapLunGroup(const std::string& viewId, const std::string& groupId) {
    std::string command =
        "remove mapping_view lun_group mapping_view_id=" + viewId + " lun_group_id=" + groupId;
    std::string reply;
    MapAnswer answer = Map_Run(command, kRemoved, reply);
    if (answer == MapAnswer::Unexpected) {
        // Refused: the group is still in the view, and the LUN still presented.
        m_bLastCommandPassed = false;
        m_strLastError = "[ERROR]" + reply;
        MLog("CHuaweiManager::Map_UnmapLunGroup", TAVSO::LOG_ERROR, "[ERROR] [%s] %s", command.c_str(),
             m_strLastError.c_str());
    }
    return answer == MapAnswer::Accepted;
}

bool CHuaweiManager::Map_UnmapAndDeleteAllHostGroups(const std::string& viewId) {
    std::vector<std::string> groups;
    GetValueListByCommand(("show mapping_view host_group mapping_view_id=" + viewId).c_str(), 0, groups);
    for (const auto& groupId : groups) {
        std::string command =
            "remove mapping_view host_group mapping_view_id=" + viewId + " host_group_id=" + groupId;
        std::string reply;
        if (Map_RunAgain(command, kRemoved, reply) == MapAnswer::Unexpected) {
            m_strLastError = "[ERROR]" + reply;
            MLog("CHuaweiManager::Map_UnmapAndDeleteAllHostGroups", TAVSO::LOG_ERROR, "[ERROR] [%s] %s",
                 command.c_str(), m_strLastError.c_str());
        }
    }
    return true;
}
