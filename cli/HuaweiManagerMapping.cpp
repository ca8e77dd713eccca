// Presenting a LUN to a mount host over the CLI: host, initiators, host group, LUN group and mapping
// view. Every creation tolerates an object that exists, so that a map can be repeated after a
// partial failure. Also the steps presenting and withdrawing (HuaweiManagerWithdrawal.cpp) share,
// each telling a refusal from a missing answer.
#include <string>
#include <vector>

#include "cli/HuaeiParser.h"
#include "cli/HuaweiCliLookups.h"
#include "cli/HuaweiManager.h"
#include "common/HuaweiCleanUpTries.h"
#include "common/HuaweiObjectNames.h"
#include "platform/UboUtils.h"

namespace {

using HuaweiCliLookup::kViewByName;
using HuaweiCliLookup::kViewLunGroups;

// Host look-ups: the name to find is appended to the filter, so the array returns only rows whose
// Name column equals it.
const char kHostByName[] = "show host general|filterRow column=Name predict=equal_to value=";
const char kHostGroupByName[] = "show host_group general|filterRow column=Name predict=equal_to value=";

// A reply must hold one of these sentences for its command to pass; kNameExists lets a repeated
// creation pass on an object that is already there.
const char kExecuted[] = "Command executed successfully.";
const char kNameExists[] = "The object name already exists.";
// A change done, or an addition the array holds already.
const char kSucceeded[] = "successfully.";
const char kAddedAlready[] = "has been added to";

// How long a look-up waits for an object just made to turn up, between two tries.
constexpr int32_t kLookUpPauseMs = 5;

// Renders a flag for log messages only.
const char* YesNo(bool value) {
    return value ? "Yes" : "No";
}

}  // namespace

// Sorts every command into three answers. Unanswered means the session failed and its error stays
// the last error; Passed means the reply holds an accepted sentence; Refused covers every other
// reply and makes that reply the last error. An empty sentence matches every reply because
// find("") returns 0, and Map_Query relies on this to accept any answered reply.
CHuaweiManager::MapAnswer CHuaweiManager::Map_Run(const std::string& command,
                                                  std::initializer_list<const char*> accepted,
                                                  std::string& reply) {
    if (!RunCommand(command.c_str(), reply)) {
        return MapAnswer::Unanswered;
    }
    for (const char* sentence : accepted) {
        if (reply.find(sentence) != std::string::npos) {
            return MapAnswer::Passed;
        }
    }
    m_strLastError = "[ERROR]" + reply;
    return MapAnswer::Refused;
}

// Makes up to kCleanUpAttempts runs in all. A refusal, or a connected session reporting "The
// system is busy", waits kCleanUpPauseMs and tries again; a lost session is reopened before the
// next try. The loop stops early when the session is still connected for another reason or when
// reopening fails, and returns the last answer.
CHuaweiManager::MapAnswer CHuaweiManager::Map_RunAgain(const std::string& command,
                                                       std::initializer_list<const char*> accepted,
                                                       std::string& reply) {
    MapAnswer answer = Map_Run(command, accepted, reply);
    for (int attempt = 1; answer != MapAnswer::Passed && attempt < kCleanUpAttempts; ++attempt) {
        if (answer == MapAnswer::Refused ||
            (IsConnected() && m_strLastError.find("The system is busy") != std::string::npos)) {
            UboSleepMs(kCleanUpPauseMs);
        } else if (IsConnected() || !ReopenSession()) {
            break;
        }
        answer = Map_Run(command, accepted, reply);
    }
    return answer;
}

// Only a refusal is logged here; an unanswered command returns with the session's error as the
// last error and nothing logged.
CHuaweiManager::MapAnswer CHuaweiManager::Map_RunExpecting(const char* tag, const std::string& command,
                                                           std::initializer_list<const char*> accepted) {
    std::string reply;
    const MapAnswer answer = Map_Run(command, accepted, reply);
    if (answer == MapAnswer::Refused) {
        Fail(tag, m_strLastError);
    }
    return answer;
}

// Accepts any answered reply, then treats one holding "Error:" as Refused. When again is set, the
// retrying runner is used, which may reopen a lost session.
CHuaweiManager::MapAnswer CHuaweiManager::Map_Query(const std::string& command, bool again,
                                                    std::string& reply) {
    const MapAnswer answer = again ? Map_RunAgain(command, {""}, reply) : Map_Run(command, {""}, reply);
    if (answer == MapAnswer::Passed && reply.find("Error:") != std::string::npos) {
        // A refused query is no answer to it: what it looked for may well be there.
        m_strLastError = "[ERROR]" + reply;
        return MapAnswer::Refused;
    }
    return answer;
}

// A row that is not found is no failure: the answer is Passed with value empty, and callers test
// value. Only that case is retried, and only when retry is set; unanswered or refused queries
// return at once. With a wait of 500 ms the query runs at waited 0, 5, ..., 505, 102 times.
CHuaweiManager::MapAnswer CHuaweiManager::Map_Value(const std::string& command, int keyColumn,
                                                    const std::string& key, int wantedColumn,
                                                    std::string& value, bool retry) {
    for (int32_t waited = 0;; waited += kLookUpPauseMs) {
        std::string reply;
        value.clear();
        const MapAnswer answer = Map_Query(command, false, reply);
        if (answer != MapAnswer::Passed) {
            return answer;
        }
        if (HuaeiParser::GetValue(reply.c_str(), keyColumn, key, wantedColumn, value) && !value.empty()) {
            return MapAnswer::Passed;
        }
        value.clear();
        if (!retry || waited > WaitRepeatMs()) {
            return MapAnswer::Passed;
        }
        UboSleepMs(kLookUpPauseMs);
    }
}

// values is cleared first and filled only for a Passed answer, which may still leave it empty.
CHuaweiManager::MapAnswer CHuaweiManager::Map_Column(const std::string& command, int column, bool again,
                                                     std::vector<std::string>& values) {
    std::string reply;
    values.clear();
    const MapAnswer answer = Map_Query(command, again, reply);
    if (answer == MapAnswer::Passed) {
        HuaeiParser::GetValueList(reply.c_str(), column, values);
    }
    return answer;
}

// Names are spliced into command lines, where a blank separates arguments and '|' starts a filter.
// Any value holding either, or a control character, is therefore rejected before a command runs.
// An empty value passes.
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

// Accepts success, an addition already held and an existing name, so creating an object that
// already exists passes.
CHuaweiManager::MapAnswer CHuaweiManager::Map_CreateNamed(const char* tag, const std::string& command) {
    std::string reply;
    const MapAnswer answer = Map_Run(command, {kSucceeded, kAddedAlready, kNameExists}, reply);
    if (answer != MapAnswer::Passed) {
        MLog(tag, TAVSO::LOG_ERROR, "[ERROR] Failed [%s]", m_strLastError.c_str());
    }
    return answer;
}

// Finds the row whose column 1 equals name and returns its column 0 as the ID; Passed with an
// empty id means there is no such object.
CHuaweiManager::MapAnswer CHuaweiManager::Map_LookupByName(const char* query, const std::string& name,
                                                           std::string& id, bool retry) {
    return Map_Value(query + name, 1, name, 0, id, retry);
}

// createFailed and idFailed are log formats given the last error and the name.
template <class Create>
CHuaweiManager::MapAnswer CHuaweiManager::Map_FindOrCreate(const char* tag, const char* query,
                                                           const std::string& name, Create create,
                                                           const char* createFailed, const char* idFailed,
                                                           std::string& id, bool& created) {
    // Looks up first without retry and returns a found object with created false. Otherwise it
    // creates the object, then looks it up again with retry, because a new object may take a
    // moment to be listed; an object still missing becomes Refused. created is set whenever
    // creation passed, which includes an answer that the name already existed.
    created = false;
    MapAnswer answer = Map_LookupByName(query, name, id, false);
    if (answer != MapAnswer::Passed || !id.empty()) {
        return answer;
    }
    answer = create();
    if (answer != MapAnswer::Passed) {
        MLog(tag, TAVSO::LOG_ERROR, createFailed, m_strLastError.c_str(), name.c_str());
        return answer;
    }
    answer = Map_LookupByName(query, name, id, true);
    if (answer == MapAnswer::Passed && id.empty()) {
        // Made, and still not listed.
        m_strLastError = "[ERROR] " + name + " is not listed after it was made";
        answer = MapAnswer::Refused;
    }
    if (answer != MapAnswer::Passed) {
        MLog(tag, TAVSO::LOG_ERROR, idFailed, m_strLastError.c_str(), name.c_str());
        return answer;
    }
    created = true;
    return answer;
}

// ---- presenting

bool CHuaweiManager::VerifySnapActivationState(const _MapParams& request) {
    static const char tag[] = "CHuaweiManager::VerifySnapActivationState";
    // Reads the snapshot's properties; only a Running Status of exactly "Activated" passes. A
    // failed session returns false without a log.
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

// Checks the request before changing anything: the manager is initialized, the names hold no
// separators, a snapshot is activated, and the LUN ID still holds the job's object. When a mapping
// view is named, it only adds the LUN to that view's LUN group. Otherwise it builds host, host
// group, LUN group and view in that order; each step needs the IDs from the ones before and
// tolerates objects left by an earlier attempt.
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
        // Replaces whatever error the activation check left with one fixed message.
        m_strLastError = "[ERROR] Snapshot is in invalid state";
        return false;
    }
    const std::string lunId = UboFormat("%u", request.lunId);
    ObjectAtId state = ObjectAtId::Gone;
    // A false return ends the map, and state is read only after the check itself worked. Foreign
    // and Gone both stop here, Gone with its own message.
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
    // With a view name given, the initiator, host and host group steps are skipped, and only the
    // view's LUN group gains the LUN.
    if (!request.mappingView.empty()) {
        if (Map_AddtoExistingMappingView(request.mappingView, lunId, viewId) != MapAnswer::Passed) {
            MLog(tag, TAVSO::LOG_ERROR, "[ERROR] mapping to existing vew failed [%s]",
                 m_strLastError.c_str());
            return false;
        }
        MLog(tag, TAVSO::LOG_DETAIL, "Mapping view succeeded [LUN-%s][Mappingvew-ID - %s]",
             request.lunName.c_str(), viewId.c_str());
        return true;
    }

    // The request's host name is replaced by the object name built from the LUN ID and that name.
    // The host, its host group and the view name below all use it, and the caller sees the change.
    std::string cutName;
    GetHWHostName(lunId.c_str(), request.hostName.c_str(), cutName);
    request.hostName = cutName;
    std::string hostId;
    if (Map_HostOfInitiator(request, hostId) != MapAnswer::Passed) {
        return false;
    }
    std::string hostGroupId;
    if (Map_GetHostGroupId(request.hostName, hostId, hostGroupId) != MapAnswer::Passed) {
        MLog(tag, TAVSO::LOG_ERROR, "[ERROR] Get Host GroupId failed [%s] [%s][%s]", m_strLastError.c_str(),
             request.hostName.c_str(), hostId.c_str());
        return false;
    }
    std::string lunGroupId;
    if (Map_GetLUNGroupId(request.isSnapshot, request.lunName, lunId, lunGroupId) != MapAnswer::Passed) {
        MLog(tag, TAVSO::LOG_ERROR, "[ERROR] Get LUN GroupId failed [%s] [%s][%s]", m_strLastError.c_str(),
             request.lunName.c_str(), lunId.c_str());
        return false;
    }
    if (Map_CreateMappingView(lunId, request.hostName, request.lunName, hostGroupId, lunGroupId, viewId) !=
        MapAnswer::Passed) {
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
CHuaweiManager::MapAnswer CHuaweiManager::Map_HostOfInitiator(_MapParams& request, std::string& hostId) {
    MapAnswer answer = Map_GetHostIdbyInitiator(request.hba.port, request.hba.isIscsi, hostId);
    if (answer != MapAnswer::Passed) {
        return answer;
    }
    // An initiator the array does not list is created and bound to the host named after the
    // request.
    if (hostId.empty()) {
        answer = Map_AddInitiator(request, hostId);
        if (answer != MapAnswer::Passed) {
            MLog("CHuaweiManager::MapLun", TAVSO::LOG_ERROR,
                 "[ERROR] Unable add Initiator[%s] [isISCSI - %s]", request.hba.port.c_str(),
                 YesNo(request.hba.isIscsi));
        }
        return answer;
    }
    // A host ID starting with '-' is treated as an initiator without a host, which is then bound
    // to the request's host.
    if (hostId[0] == '-') {
        return Map_SetHostForInitiator(request, hostId);
    }
    return MapAnswer::Passed;
}

CHuaweiManager::MapAnswer CHuaweiManager::Map_GetHostIdbyInitiator(const std::string& initiator, bool isIscsi,
                                                                   std::string& hostId) {
    // Lists the initiators of one type; the row whose column 0 is the initiator gives its host ID
    // in column 4.
    std::string command = std::string("show initiator initiator_type=") + (isIscsi ? "iSCSI" : "FC");
    const MapAnswer answer = Map_Value(command, 0, initiator, 4, hostId, false);
    if (answer == MapAnswer::Passed && hostId.empty()) {
        MLog("CHuaweiManager::GetHostIdbyInitiator", TAVSO::LOG_ERROR, "Host Not found for initiator - %s",
             initiator.c_str());
    }
    return answer;
}

// Logs a missing host but still answers Passed, with hostId empty.
CHuaweiManager::MapAnswer CHuaweiManager::Map_GetHostIdbyHostName(const std::string& name,
                                                                  std::string& hostId, bool retry) {
    const MapAnswer answer = Map_LookupByName(kHostByName, name, hostId, retry);
    if (answer == MapAnswer::Passed && hostId.empty()) {
        MLog("CHuaweiManager::GetHostId", TAVSO::LOG_ERROR, "Host  Not found at group %s", name.c_str());
    }
    return answer;
}

// Creation also passes on an existing name, and the host's ID is then looked up with retry.
// Unanswered returns without a log, a refusal keeps the reply in the error, and a host that is
// still not listed becomes Refused.
CHuaweiManager::MapAnswer CHuaweiManager::Map_CreateHost(const _MapParams& request, std::string& hostId) {
    static const char tag[] = "CHuaweiManager::AddHost";
    std::string command = "create host name=" + request.hostName +
                          " operating_system=" + (request.isVMware ? "Vmware_ESX " : "Linux ");
    std::string reply;
    MapAnswer answer = Map_Run(command, {kExecuted, kNameExists}, reply);
    if (answer == MapAnswer::Unanswered) {
        return answer;
    }
    if (answer == MapAnswer::Refused) {
        m_strLastError = "[ERROR] AddHos failed" + reply;
    } else {
        answer = Map_GetHostIdbyHostName(request.hostName, hostId, true);
        if (answer == MapAnswer::Passed && !hostId.empty()) {
            return answer;
        }
        if (answer == MapAnswer::Passed) {
            m_strLastError = "[ERROR] get host id failed " + request.hostName;
            answer = MapAnswer::Refused;
        }
    }
    MLog(tag, TAVSO::LOG_ERROR, "[%s] %s", command.c_str(), m_strLastError.c_str());
    return answer;
}

// Creates the host only when the name look-up answered and found nothing.
CHuaweiManager::MapAnswer CHuaweiManager::Map_FindOrCreateHost(const _MapParams& request,
                                                               std::string& hostId) {
    const MapAnswer answer = Map_GetHostIdbyHostName(request.hostName, hostId, false);
    if (answer != MapAnswer::Passed || !hostId.empty()) {
        return answer;
    }
    return Map_CreateHost(request, hostId);
}

// iSCSI initiators are named by IQN and FC ones by WWN; the port string follows that key
// unchanged.
std::string CHuaweiManager::Map_AddHostInitiatorCommand(const _MapParams& request,
                                                        const std::string& hostId) const {
    return "add host initiator host_id=" + hostId +
           " initiator_type=" + (request.hba.isIscsi ? "iSCSI iscsi_iqn_name=" : "FC wwn=") +
           request.hba.port;
}

// Three steps, each run only after the previous one passed: find or create the host, create the
// initiator, bind it to the host. Creation counts only on "Command executed successfully.";
// binding also passes on "The specified object ID is not unique.".
CHuaweiManager::MapAnswer CHuaweiManager::Map_AddInitiator(const _MapParams& request, std::string& hostId) {
    static const char tag[] = "CHuaweiManager::AddInitiator";
    std::string create = request.hba.isIscsi ? "create initiator iscsi iscsi_iqn_name=" + request.hba.port
                                             : "create initiator fc wwn=" + request.hba.port;
    MapAnswer answer = Map_FindOrCreateHost(request, hostId);
    if (answer == MapAnswer::Passed) {
        answer = Map_RunExpecting(tag, create, {kExecuted});
    }
    if (answer == MapAnswer::Passed) {
        answer = Map_RunExpecting(tag, Map_AddHostInitiatorCommand(request, hostId),
                                  {kSucceeded, "The specified object ID is not unique."});
    }
    return answer;
}

// For an initiator listed without a host: finds or creates the host, then binds the initiator,
// passing only on "Command executed successfully.".
CHuaweiManager::MapAnswer CHuaweiManager::Map_SetHostForInitiator(const _MapParams& request,
                                                                  std::string& hostId) {
    const MapAnswer answer = Map_FindOrCreateHost(request, hostId);
    if (answer != MapAnswer::Passed) {
        return answer;
    }
    return Map_RunExpecting("CHuaweiManager::SetHostForInitiator",
                            Map_AddHostInitiatorCommand(request, hostId), {kExecuted});
}

// The host group is named after the host name cut earlier. A group just created is known to be
// empty, so its member query is skipped; otherwise the host is looked for by ID in column 0 of the
// group's hosts. A missing host is added.
CHuaweiManager::MapAnswer CHuaweiManager::Map_GetHostGroupId(const std::string& name,
                                                             const std::string& hostId,
                                                             std::string& groupId) {
    static const char tag[] = "CHuaweiManager::Map_GetHostGroupId";
    bool created = false;
    MapAnswer answer = Map_FindOrCreate(
        tag, kHostGroupByName, name, [&] { return Map_CreateHostGroup(name); },
        "[ERROR] Crteate Host Group Failed [%s][%s]", "[ERROR] Get Host Group id Failed [%s][%s]", groupId,
        created);
    if (answer != MapAnswer::Passed) {
        return answer;
    }
    std::string member;
    if (!created) {
        answer = Map_Value("show host_group host host_group_id=" + groupId, 0, hostId, 1, member, false);
        if (answer != MapAnswer::Passed) {
            return answer;
        }
    }
    if (member.empty()) {
        answer = Map_AddHostGroup(hostId, groupId);
        if (answer != MapAnswer::Passed) {
            MLog(tag, TAVSO::LOG_ERROR, "[ERROR]Add Host to group Failed [%s]", m_strLastError.c_str());
        }
    }
    return answer;
}

CHuaweiManager::MapAnswer CHuaweiManager::Map_CreateHostGroup(const std::string& name) {
    return Map_CreateNamed("CHuaweiManager::Map_CreateHostGroup", "create host_group name=" + name);
}

// An addition the array already holds passes.
CHuaweiManager::MapAnswer CHuaweiManager::Map_AddHostGroup(const std::string& hostId,
                                                           const std::string& groupId) {
    std::string reply;
    const MapAnswer answer =
        Map_Run("add host_group host host_group_id=" + groupId + " host_id_list=" + hostId,
                {kSucceeded, kAddedAlready}, reply);
    if (answer != MapAnswer::Passed) {
        MLog("CHuaweiManager::Map_AddHostGroup", TAVSO::LOG_ERROR, "[ERROR] Failed [%s][%s][%s]",
             m_strLastError.c_str(), hostId.c_str(), groupId.c_str());
    }
    return answer;
}

// The LUN group is named after the LUN. For an existing group, the member with the LUN's ID is
// looked up, filtered on the "Snapshot\sID" column for both kinds of listing. A member held under
// another name is refused, because the group then holds a different object at that ID; a missing
// member is added.
CHuaweiManager::MapAnswer CHuaweiManager::Map_GetLUNGroupId(bool isSnapshot, const std::string& lunName,
                                                            const std::string& lunId, std::string& groupId) {
    static const char tag[] = "CHuaweiManager::Map_GetLUNGroupId";
    bool created = false;
    MapAnswer answer = Map_FindOrCreate(
        tag, HuaweiCliLookup::kLunGroupByName, lunName, [&] { return Map_CreateLUNGroup(lunName); },
        "[ERROR] Create Lun Group Failed [%s]", "[ERROR]get group-id Failed [%s]", groupId, created);
    if (answer != MapAnswer::Passed) {
        return answer;
    }
    std::string member;
    if (!created) {
        std::string query = std::string(isSnapshot ? "show lun_group snapshot lun_group_id="
                                                   : "show lun_group lun lun_group_id=") +
                            groupId + "|filterRow column=Snapshot\\sID predict=equal_to value=" + lunId;
        answer = Map_Value(query, 0, lunId, 1, member, false);
        if (answer != MapAnswer::Passed) {
            return answer;
        }
    }
    // holds is taken before trimming, so a member made only of blanks still counts as held.
    const bool holds = !member.empty();
    // The member name sits in the table's last column, which keeps the row's padding.
    HuaeiParser::trimstring(member);
    if (holds && member != lunName) {
        m_strLastError = "[ERROR]Lun name is mismatched[" + lunName + "][returned - " + member + "]";
        MLog(tag, TAVSO::LOG_ERROR, "[ERROR]Lun name is mismatched[%s][returned - %s]", lunName.c_str(),
             member.c_str());
        return MapAnswer::Refused;
    }
    if (!holds) {
        answer = Map_AddLUNGroup(lunId, groupId);
        if (answer != MapAnswer::Passed) {
            MLog(tag, TAVSO::LOG_ERROR, "[ERROR]Add Lun to group Failed [%s]", m_strLastError.c_str());
        }
    }
    return answer;
}

CHuaweiManager::MapAnswer CHuaweiManager::Map_CreateLUNGroup(const std::string& name) {
    return Map_CreateNamed("CHuaweiManager::Map_AddLUNGroupId", "create lun_group name=" + name);
}

CHuaweiManager::MapAnswer CHuaweiManager::Map_AddLUNGroup(const std::string& lunId,
                                                          const std::string& groupId) {
    std::string reply;
    const MapAnswer answer = Map_Run("add lun_group lun lun_group_id=" + groupId + " lun_id_list=" + lunId,
                                     {kSucceeded, kAddedAlready}, reply);
    if (answer != MapAnswer::Passed) {
        MLog("CHuaweiManager::Map_AddLUNGroup", TAVSO::LOG_ERROR, "[ERROR] Failed [%s] [%s] [%s]",
             m_strLastError.c_str(), lunId.c_str(), groupId.c_str());
    }
    return answer;
}

// The view name is built from the LUN ID and the host name; lunName is not used. After the view is
// found or created, the host group and then the LUN group are added, each also passing when
// already there, so a repeated map over a complete view passes.
CHuaweiManager::MapAnswer CHuaweiManager::Map_CreateMappingView(
    const std::string& lunId, const std::string& hostName, const std::string& lunName,
    const std::string& hostGroupId, const std::string& lunGroupId, std::string& viewId) {
    static const char tag[] = "CHuaweiManager::Map_CreateMappingView";
    (void)lunName;
    const std::string viewName = HuaweiMappingViewName(lunId, hostName);
    bool created = false;
    std::string reply;
    // The lambda writes into reply, which the add commands below reuse.
    auto create = [&] {
        return Map_Run("create mapping_view name=" + viewName, {kSucceeded, kNameExists}, reply);
    };
    MapAnswer answer = Map_FindOrCreate(tag, kViewByName, viewName, create, "[ERROR] Failed [%s]",
                                        "[ERROR] Failed [%s]", viewId, created);
    if (answer != MapAnswer::Passed) {
        return answer;
    }
    answer =
        Map_Run("add mapping_view host_group mapping_view_id=" + viewId + " host_group_id=" + hostGroupId,
                {kSucceeded, kAddedAlready}, reply);
    if (answer == MapAnswer::Passed) {
        answer =
            Map_Run("add mapping_view lun_group mapping_view_id=" + viewId + " lun_group_id=" + lunGroupId,
                    {kSucceeded, kAddedAlready, "LUN group already"}, reply);
    }
    if (answer != MapAnswer::Passed) {
        MLog(tag, TAVSO::LOG_ERROR, "[ERROR] Adding Mapping-view Failed [%s]", m_strLastError.c_str());
    }
    return answer;
}

// Needs the view's ID and its first LUN group; a missing view or group turns Passed into Refused,
// because the array did answer. A LUN already in the group ends with Passed and no change. A
// refused addition ends with a generic error after the reply has been logged.
CHuaweiManager::MapAnswer CHuaweiManager::Map_AddtoExistingMappingView(const std::string& viewName,
                                                                       const std::string& lunId,
                                                                       std::string& viewId) {
    static const char tag[] = "CHuaweiManager::Map_AddtoExistingMappingView";
    std::string groupId;
    MapAnswer answer = Map_GetMappingViewID(viewName, viewId);
    if (answer == MapAnswer::Passed && !viewId.empty()) {
        answer = Map_GetMappingViewLunGroupID(viewId, groupId);
    }
    if (answer != MapAnswer::Passed || groupId.empty()) {
        // No such view, or one without a LUN group: the array answered, and the step cannot be done.
        MLog(tag, TAVSO::LOG_ERROR, "%s", m_strLastError.c_str());
        return answer == MapAnswer::Passed ? MapAnswer::Refused : answer;
    }
    std::string member;
    // Filters on the ID column, so a row found means the LUN is already a member.
    answer = Map_Value(
        "show lun_group lun lun_group_id=" + groupId + "|filterRow column=ID predict=equal_to value=" + lunId,
        0, lunId, 0, member, false);
    if (answer != MapAnswer::Passed || !member.empty()) {
        return answer;
    }
    std::string reply;
    answer = Map_Run("add lun_group lun lun_group_id=" + groupId + " lun_id_list=" + lunId,
                     {kSucceeded, kAddedAlready}, reply);
    if (answer != MapAnswer::Passed) {
        MLog(tag, TAVSO::LOG_ERROR, "[ERROR] Adding Lun to Lungroup Failed [%s]", m_strLastError.c_str());
    }
    if (answer == MapAnswer::Refused) {
        m_strLastError = "[ERROR] Adding Lun to Lungroup Failed";
    }
    return answer;
}

// A missing view still answers Passed, with viewId empty and the last error set, so each caller
// decides what that means.
CHuaweiManager::MapAnswer CHuaweiManager::Map_GetMappingViewID(const std::string& name, std::string& viewId) {
    const MapAnswer answer = Map_LookupByName(kViewByName, name, viewId, false);
    if (answer == MapAnswer::Passed && viewId.empty()) {
        m_strLastError = "[ERROR] Mapping view " + name + "Not found";
        MLog("CHuaweiManager::Map_GetMappingViewID", TAVSO::LOG_ERROR, "%s", m_strLastError.c_str());
    }
    return answer;
}

// Takes the first entry in column 0 of the view's LUN groups. When there is none, the answer is
// still Passed with groupId empty, after Fail has set the error; the caller turns that into
// Refused.
CHuaweiManager::MapAnswer CHuaweiManager::Map_GetMappingViewLunGroupID(const std::string& viewId,
                                                                       std::string& groupId) {
    static const char tag[] = "CHuaweiManager::Map_GetMappingViewLunGroupID";
    std::vector<std::string> groups;
    groupId.clear();
    const MapAnswer answer = Map_Column(kViewLunGroups + viewId, 0, false, groups);
    if (answer != MapAnswer::Passed) {
        // The session's error or the array's refusal stays the last error: no answer is no proof
        // that the view is empty.
        MLog(tag, TAVSO::LOG_ERROR, "%s", m_strLastError.c_str());
        return answer;
    }
    if (groups.empty() || groups.front().empty()) {
        Fail(tag, "[ERROR] Mapping view doesn't have any LunGroup");
        return answer;
    }
    groupId = groups.front();
    return answer;
}
