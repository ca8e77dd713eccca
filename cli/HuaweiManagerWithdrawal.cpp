// Withdrawing a LUN from a mount host over the CLI. The LUN group is named after the LUN, so the
// views of several hosts may share it: a host's withdrawal takes its own view apart and leaves the
// group (and the LUN in it) to any other view that still holds it. Every removal tolerates an
// object that is gone, so that a withdrawal can be repeated after a partial failure.
#include <algorithm>
#include <string>
#include <vector>

#include "cli/HuaweiCliLookups.h"
#include "cli/HuaweiManager.h"
#include "common/HuaweiObjectNames.h"

namespace {

using HuaweiCliLookup::kLunGroupByName;
using HuaweiCliLookup::kViewLunGroups;
using HuaweiCliLookup::kViews;

const char kTag[] = "CHuaweiManager::UnMapLun";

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

bool Holds(const std::vector<std::string>& ids, const std::string& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace

bool CHuaweiManager::UnMapLun(bool isSnapshot, const char* lunId, const char* lunName, const char* hostName) {
    return UnMapLun(isSnapshot, lunId, lunName, hostName, m_Params.mappingView);
}

bool CHuaweiManager::UnMapLun(bool isSnapshot, const char* lunId, const char* lunName, const char* hostName,
                              const std::string& mappingView) {
    MLog(kTag, TAVSO::LOG_DETAIL, "[Snap:%s] [Lun-ID : %s] [Lun name: %s] [Host - %s]", YesNo(isSnapshot),
         lunId ? lunId : "", lunName ? lunName : "", hostName ? hostName : "");
    if (!m_bInitialized) {
        m_strLastError = std::string(kTag) + "[ERROR] Uninitialized object";
        return false;
    }
    if (!lunId || !*lunId || !lunName || !*lunName) {
        m_strLastError = std::string(kTag) + "[ERROR] Invalid Parameter";
        return false;
    }
    const std::string id = lunId;
    const std::string name = lunName;
    const std::string host = hostName ? hostName : "";
    if (!Map_ValuesSafe(kTag, {&id, &name, &host, &mappingView})) {
        return false;
    }
    bool gone = false;
    if (!GetLunStatus(isSnapshot, lunId, lunName, gone)) {
        return Map_Undecided(kTag);
    }
    if (gone) {
        MLog(kTag, TAVSO::LOG_ERROR, "Lun Not found  %s [%s][might be already unmapped]", lunId, lunName);
        return true;
    }

    const bool configured = !mappingView.empty();
    std::string viewName = mappingView;
    if (!configured) {
        std::string cutName;
        GetHWHostName(lunId, host.c_str(), cutName);
        viewName = HuaweiMappingViewName(id, cutName);
    }
    std::string viewId;
    if (Map_GetMappingViewID(viewName, viewId) != MapAnswer::Passed) {
        return Map_Undecided(kTag);
    }
    if (viewId.empty()) {
        m_strLastError = "Mappingview is not found, Lun may be already unmapped";
        MLog(kTag, TAVSO::LOG_ERROR, "Mapview  Not found for LUN %s [%s] [might be already unmapped]", lunId,
             viewName.c_str());
        if (!configured) {
            Map_DropOwnLunGroup(id, name);
        }
        return true;
    }
    return configured ? Map_UnmapFromConfiguredView(viewId, id)
                      : Map_UnmapFromOwnView(viewId, viewName, id, name);
}

bool CHuaweiManager::Map_Undecided(const char* tag) {
    MLog(tag, TAVSO::LOG_ERROR, "[ERROR] The array left untold whether the LUN is still mapped [%s]",
         m_strLastError.c_str());
    return false;
}

// The administrator's view keeps its host side and its LUN group; only the LUN leaves the group.
// A refused removal leaves the LUN presented through that view: the withdrawal fails.
bool CHuaweiManager::Map_UnmapFromConfiguredView(const std::string& viewId, const std::string& lunId) {
    std::string groupId;
    if (Map_GetMappingViewLunGroupID(viewId, groupId) != MapAnswer::Passed) {
        return Map_Undecided(kTag);
    }
    if (groupId.empty()) {
        return true;
    }
    std::string reply;
    switch (Map_RunAgain(RemoveLunCommand(groupId, lunId), kRemoved, reply)) {
        case MapAnswer::Passed:
            return true;
        case MapAnswer::Refused:
            Fail(kTag, m_strLastError);
            return false;
        case MapAnswer::Unanswered:
            break;
    }
    return Map_Undecided(kTag);
}

// This host's view lets go of the LUN group named after the LUN, which is emptied and deleted
// unless another view holds it; the view goes with its last LUN group. Once the group has left the
// view the withdrawal has succeeded; a group or view that cannot be removed after that is named as
// left on the array.
bool CHuaweiManager::Map_UnmapFromOwnView(const std::string& viewId, const std::string& viewName,
                                          const std::string& lunId, const std::string& lunName) {
    std::string groupId;
    if (Map_LookupByName(kLunGroupByName, lunName, groupId, false) != MapAnswer::Passed) {
        return Map_Undecided(kTag);
    }
    if (groupId.empty()) {
        MLog(kTag, TAVSO::LOG_ERROR, "Lun group Not found for LUN %s [%s][might be already unmapped]",
             lunId.c_str(), lunName.c_str());
        // The view may outlive its LUN group after an interrupted withdrawal; an empty one goes.
        Map_DeleteViewWithoutLunGroups(viewId, viewName, lunName);
        m_strLastError.clear();
        return true;
    }
    switch (Map_UnmapLunGroup(viewId, groupId)) {
        case MapAnswer::Passed:
            break;
        case MapAnswer::Refused:
            // The view still presents the LUN: the withdrawal fails, for a repeat.
            MLog(kTag, TAVSO::LOG_ERROR, "Unmap Lun group has failed LUN %s [%s]: the view still presents it",
                 lunId.c_str(), lunName.c_str());
            return false;
        case MapAnswer::Unanswered:
            return Map_Undecided(kTag);
    }
    Map_ReleaseLunGroup(lunId, lunName, groupId, viewId);
    Map_DeleteViewWithoutLunGroups(viewId, viewName, lunName);
    m_strLastError.clear();
    return true;
}

// This host's view went without the job (or its map was refused before the view was made): the
// LUN group named after the LUN may still hold the LUN, and would keep the array from ever
// deleting a snapshot, unless another host's view presents the LUN through it.
void CHuaweiManager::Map_DropOwnLunGroup(const std::string& lunId, const std::string& lunName) {
    const std::string lastError = m_strLastError;
    std::string groupId;
    if (Map_LookupByName(kLunGroupByName, lunName, groupId, false) != MapAnswer::Passed) {
        // The group may be there, its ID unknown.
        m_left.add(kLunGroupKind, lunName, "?", m_strLastError);
    } else if (!groupId.empty()) {
        Map_ReleaseLunGroup(lunId, lunName, groupId, "");
    }
    m_strLastError = lastError;
}

void CHuaweiManager::Map_ReleaseLunGroup(const std::string& lunId, const std::string& lunName,
                                         const std::string& groupId, const std::string& ownViewId) {
    std::string otherView;
    if (Map_ViewHoldingLunGroup(groupId, ownViewId, otherView) != MapAnswer::Passed) {
        // Whether another host is presented the LUN through the group is untold: it keeps the LUN.
        m_left.add(kLunGroupKind, lunName, groupId, m_strLastError);
        return;
    }
    if (!otherView.empty()) {
        MLog(kTag, TAVSO::LOG_INFO, "Lun group [%s] [%s] stays: mapping view [%s] presents LUN %s through it",
             lunName.c_str(), groupId.c_str(), otherView.c_str(), lunId.c_str());
        return;
    }
    if (!Map_CleanUp(RemoveLunCommand(groupId, lunId), kLunGroupKind, lunName, groupId)) {
        MLog(kTag, TAVSO::LOG_ERROR, "%s", m_strLastError.c_str());
    }
    if (!Map_CleanUp("delete lun_group lun_group_id=" + groupId, kLunGroupKind, lunName, groupId)) {
        MLog(kTag, TAVSO::LOG_ERROR, " delete lun group [%s] [%s] failed %s", lunName.c_str(),
             groupId.c_str(), m_strLastError.c_str());
    }
}

// The CLI names no view of a LUN group: each view's LUN groups are listed. A view that went in
// between holds nothing.
CHuaweiManager::MapAnswer CHuaweiManager::Map_ViewHoldingLunGroup(const std::string& groupId,
                                                                  const std::string& ownViewId,
                                                                  std::string& viewId) {
    viewId.clear();
    std::vector<std::string> views;
    MapAnswer answer = Map_Column(kViews, 0, true, views);
    for (size_t i = 0; answer == MapAnswer::Passed && i < views.size(); ++i) {
        if (views[i] == ownViewId) {
            continue;
        }
        std::vector<std::string> groups;
        answer = Map_Column(kViewLunGroups + views[i], 0, true, groups);
        if (answer == MapAnswer::Refused && m_strLastError.find("does not exist.") != std::string::npos) {
            answer = MapAnswer::Passed;
        }
        if (answer == MapAnswer::Passed && Holds(groups, groupId)) {
            viewId = views[i];
            break;
        }
    }
    return answer;
}

// Only an answered listing without rows counts as empty: a lost reply must not take the host side
// out of a view that other LUNs still use.
void CHuaweiManager::Map_DeleteViewWithoutLunGroups(const std::string& viewId, const std::string& viewName,
                                                    const std::string& lunName) {
    std::vector<std::string> groups;
    if (Map_Column(kViewLunGroups + viewId, 0, true, groups) != MapAnswer::Passed) {
        m_left.add(kViewKind, viewName, viewId, m_strLastError);
        return;
    }
    if (!groups.empty()) {
        return;
    }
    Map_UnmapAndDeleteAllHostGroups(viewId);
    if (!Map_CleanUp("delete mapping_view mapping_view_id=" + viewId, kViewKind, viewName, viewId)) {
        MLog(kTag, TAVSO::LOG_ERROR, " delete Mapping-view[%s] LUN [%s]failed", viewId.c_str(),
             lunName.c_str());
    }
}

bool CHuaweiManager::Map_CleanUp(const std::string& command, const char* kind, const std::string& name,
                                 const std::string& id) {
    std::string reply;
    if (Map_RunAgain(command, kCleared, reply) == MapAnswer::Passed) {
        return true;
    }
    m_left.add(kind, name, id, m_strLastError);
    return false;
}

CHuaweiManager::MapAnswer CHuaweiManager::Map_UnmapLunGroup(const std::string& viewId,
                                                            const std::string& groupId) {
    std::string command =
        "remove mapping_view lun_group mapping_view_id=" + viewId + " lun_group_id=" + groupId;
    std::string reply;
    const MapAnswer answer = Map_Run(command, kRemoved, reply);
    if (answer == MapAnswer::Refused) {
        // The group is still in the view.
        MLog("CHuaweiManager::Map_UnmapLunGroup", TAVSO::LOG_ERROR, "[ERROR] [%s] %s", command.c_str(),
             m_strLastError.c_str());
    }
    return answer;
}

CHuaweiManager::MapAnswer CHuaweiManager::Map_UnmapAndDeleteAllHostGroups(const std::string& viewId) {
    std::vector<std::string> groups;
    const MapAnswer listed =
        Map_Column("show mapping_view host_group mapping_view_id=" + viewId, 0, true, groups);
    for (const auto& groupId : groups) {
        std::string command =
            "remove mapping_view host_group mapping_view_id=" + viewId + " host_group_id=" + groupId;
        std::string reply;
        if (Map_RunAgain(command, kRemoved, reply) == MapAnswer::Refused) {
            MLog("CHuaweiManager::Map_UnmapAndDeleteAllHostGroups", TAVSO::LOG_ERROR, "[ERROR] [%s] %s",
                 command.c_str(), m_strLastError.c_str());
        }
    }
    return listed;
}
