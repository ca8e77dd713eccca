/*
 * Drives LUN snapshot work over the array's CLI session. CreateSnap hands one create command to
 * the shared batch runner, with callbacks that read each snapshot's ID by its position name, then
 * activates every ID read in one command; a failed activation deletes the batch on a reopened
 * session. Delete, restore and the status queries first pass through ReadJobObject. It reads the
 * object at the recorded ID and judges it gone, the job's own, or foreign, so no command acts on
 * an object now stored under that ID by someone else. Failures leave their text in m_strLastError,
 * which the clean-up steps save and restore so a later error does not hide the one that caused it.
 */
#include "cli/HuaweiManager.h"

#include <cstdio>
#include <cstdlib>

#include "cli/HuaeiParser.h"
#include "cli/HuaweiCliLookups.h"
#include "common/HuaweiCleanUpTries.h"
#include "common/SnapBatch.h"
#include "platform/UboUtils.h"

namespace {

// Log tag shared by CreateSnap and its batch steps, so activation, roll-back and left-inactive
// messages all appear under CreateSnap.
const char kCreateSnapTag[] = "CHuaweiManager::CreateSnap";
// Appended directly to a method's tag, e.g. "CHuaweiManager::DeleteSnap[ERROR] Uninitialized
// object".
const char kUninitialized[] = "[ERROR] Uninitialized object";

// Restore job poll interval.
const unsigned kRestorePollMs = 15000;

// Replies are classified by the sentences they contain, so this plain substring test decides most
// outcomes below.
bool contains(const std::string& text, const char* what) {
    return text.find(what) != std::string::npos;
}

// The pointer lives as long as text; a temporary argument lasts to the end of the full expression,
// which covers the RunCommand call it is passed to.
const char* Str(const std::string& text) {
    return text.c_str();
}

// "1,2,3": a list as the CLI takes it.
std::string commaList(const std::vector<std::string>& items) {
    // {"7","9","12"} gives "7,9,12"; an empty vector gives "".
    std::string list;
    for (const std::string& item : items) {
        list += (list.empty() ? "" : ",") + item;
    }
    return list;
}

// One decimal ID per entry, in entry order, so a position in the create command's list is the same
// position in snaps.
std::vector<std::string> sourceIds(const std::vector<_HM_SnapParams>& snaps) {
    std::vector<std::string> ids;
    for (const auto& snap : snaps) {
        ids.push_back(UboFormat("%u", snap.sourceId));
    }
    return ids;
}

}  // namespace

// 2, 0 and any other unlisted value all fall through to Middle.
const char* CHuaweiManager::RestoreSpeedName(unsigned int jobSpeed) {
    switch (jobSpeed) {
        case 1:
            return "Low";
        case 3:
            return "High";
        case 4:
            return "Highest";
        default:
            return "Middle";
    }
}

// Entries with sources 5 and 8 and name "bk" send "create snapshot general lun_id_list=5,8
// name=bk". The callbacks capture name and snaps by reference and are used only within this call.
bool CHuaweiManager::CreateSnap(const char* name, std::vector<_HM_SnapParams>& snaps) {
    // Nothing is sent to the array when CheckSnapRequest rejects the request.
    if (!CheckSnapRequest(kCreateSnapTag, name, snaps)) {
        return false;
    }
    SnapBatch batch;
    batch.tag = kCreateSnapTag;
    batch.kind = HUAWEI_SNAP_KIND_LUN;
    batch.create = "create snapshot general lun_id_list=" + commaList(sourceIds(snaps)) + " name=" + name;
    batch.unanswered = [&] { ClearLostBatch(name, snaps); };
    // The array names a batch's snapshots by their position when several share the name.
    batch.readId = [&](size_t position, _HM_SnapParams& snap) {
        // The name is derived from the batch size and this entry's position, so it can be looked
        // up without knowing the ID.
        const std::string snapName = BatchSnapName(name, snaps.size(), position);
        unsigned int id = 0;
        // A failed look-up leaves this entry without an ID; the batch runner then calls idUnread
        // for it.
        if (!LookUpBatchSnapId(snapName, id)) {
            return false;
        }
        // Both are recorded so a roll-back can delete the snapshot by ID and log it by name.
        snap.snapId = id;
        snap.snapName = snapName;
        return true;
    };
    batch.idUnread = [&](size_t position) { LogLeftInactive(name, snaps, position, "is"); };
    // Filled by the batch runner and passed on, so that when no ID was read the reported error is
    // the look-up's.
    std::string lookupError;
    // Activation runs only after the batch succeeded; the short-circuit keeps a failed batch from
    // sending an activate command.
    if (!RunSnapBatch(batch, snaps, lookupError) || !ActivateSnapBatch(batch.create, snaps, lookupError)) {
        return false;
    }
    MLog(kCreateSnapTag, TAVSO::LOG_DETAIL, "[result] [Succeeded]");
    return true;
}

bool CHuaweiManager::ActivateSnapBatch(const std::string& command, std::vector<_HM_SnapParams>& snaps,
                                       const std::string& lookupError) {
    const std::vector<std::string> ids = CreatedSnapIds(snaps);
    if (ids.empty()) {
        // Not one ID could be read: there is nothing to activate, and an empty list is no command.
        m_strLastError = lookupError.empty() ? std::string(kSnapIdFailed) : lookupError;
        MLog(kCreateSnapTag, TAVSO::LOG_ERROR, "[ERROR] No snapshot ID of [%s] could be read: %s",
             command.c_str(), m_strLastError.c_str());
        return false;
    }
    // Every read ID goes in one command, e.g. "change snapshot activate snapshot_id_list=101,102".
    if (ActivateSnap(commaList(ids))) {
        return true;
    }
    // A failed activation takes away every snapshot the batch created, not only those that failed.
    RollBackSnapBatch(snaps);
    return false;
}

void CHuaweiManager::RollBackSnapBatch(std::vector<_HM_SnapParams>& snaps) {
    // Never leave inactive snapshots of a failed batch behind.
    DumpLastCLIActivity();
    // Saved because each delete below overwrites the last error; it is put back at the end.
    const std::string activateError = m_strLastError;
    // An activation whose reply was lost leaves no session to delete over.
    ReopenSession();
    // Per-snapshot deleter for the shared clean-up; on failure it copies the last error out so the
    // clean-up can report why that snapshot stayed.
    auto deleteOverCli = [this](const _HM_SnapParams& snap, std::string& error) {
        if (DeleteBatchSnap(std::to_string(snap.snapId), snap.snapName)) {
            return true;
        }
        error = m_strLastError;
        return false;
    };
    // BatchLog sends the shared clean-up's messages to this manager's log under CreateSnap's tag.
    DeleteCreatedSnapshots(snaps, deleteOverCli, BatchLog{m_pfnMgrLog, m_pMgrLogContext, kCreateSnapTag});
    // The batch failed as a whole: every entry reports the activation's error.
    for (auto& snap : snaps) {
        snap.status.clear();
    }
    // The caller sees the activation's error, not the last delete's.
    m_strLastError = activateError;
}

// how is the verb put into the message; the logged error is whatever the failed step left in
// m_strLastError.
void CHuaweiManager::LogLeftInactive(const std::string& name, const std::vector<_HM_SnapParams>& snaps,
                                     size_t position, const char* how) {
    // A snapshot whose ID is unknown cannot be activated or taken away again: say so, by name.
    MLog(kCreateSnapTag, TAVSO::LOG_ERROR,
         "[ERROR] Snapshot (%s) of LUN [%u] %s left on the array inactive: %s",
         BatchSnapName(name, snaps.size(), position).c_str(), snaps[position].sourceId, how,
         m_strLastError.c_str());
}

// ids is a comma list; true when ExecuteCommandGeneral accepts the reply.
bool CHuaweiManager::ActivateSnap(const std::string& ids) {
    return ExecuteCommandGeneral(("change snapshot activate snapshot_id_list=" + ids).c_str());
}

// The array filters its snapshot table by Name; column 1 of the row must equal name and column 0
// is the ID. E.g. "bk" with ID 101 sets id to 101.
bool CHuaweiManager::GetSnapIDbyName(const std::string& name, unsigned int& id, bool retry) {
    std::string value;
    if (GetValueByCommand((HuaweiCliLookup::kSnapshotByName + name).c_str(), 1, name.c_str(), 0, value,
                          retry) &&
        !value.empty()) {
        // A value that does not start with digits converts to 0.
        id = static_cast<unsigned int>(strtoul(value.c_str(), nullptr, 10));
        return true;
    }
    // id is zeroed on every failure, so callers can test it as well as the result.
    id = 0;
    return false;
}

// A snapshot already named copyName is deleted first so the new duplicate can take the name; the
// new ID is then read back by name.
bool CHuaweiManager::CreateSnapCopy(unsigned int sourceId, const std::string& copyName, unsigned int& copyId,
                                    std::string& status) {
    static const char tag[] = "CHuaweiManager::CreateSnapCopy";
    m_strLastError.clear();
    if (!m_bInitialized) {
        m_strLastError = std::string(tag) + kUninitialized;
        return false;
    }
    // No retry here: most of the time no copy exists yet.
    if (GetSnapIDbyName(copyName, copyId, false)) {
        MLog(tag, TAVSO::LOG_ERROR,
             "Snap copy (%s) (%u) found exist already. Trying to delete and create new snap-copy",
             copyName.c_str(), copyId);
        if (!CheckAndDeleteSnapDetail(copyId, copyName)) {
            MLog(tag, TAVSO::LOG_ERROR, "[ERROR] couldn't clear Snap copy info (%s) (%u) ", copyName.c_str(),
                 copyId);
            return false;
        }
    }
    std::string reply;
    if (!RunCommand(Str(UboFormat("create snapshot duplicate snapshot_id=%u name=", sourceId) + copyName),
                    reply)) {
        return false;
    }
    // Asked with retry because the copy has just been created; an ID of 0 counts as not found.
    if (GetSnapIDbyName(copyName, copyId, true) && copyId != 0) {
        status = kSnapIdSuccess;
        return true;
    }
    MLog(tag, TAVSO::LOG_ERROR, "[ERROR]Couldn't find snap copy ID");
    status = kSnapIdFailed;
    return false;
}

// Only the snapshot's own deletion can fail this call. Removal from the LUN group named like the
// snapshot, and the unmapping of that group, are logged and skipped when they fail.
bool CHuaweiManager::CheckAndDeleteSnapDetail(unsigned int id, const std::string& name) {
    static const char tag[] = "CHuaweiManager::CheckAndDeleteSnapDetail";
    std::string idText = UboFormat("%u", id);
    bool gone = false;
    // An already-gone snapshot counts as deleted; gone is not looked at.
    if (!DeleteSnap(idText.c_str(), name.c_str(), gone)) {
        MLog(tag, TAVSO::LOG_ERROR, "[ERROR] couldn't delete Snap (%s) (%u) ", name.c_str(), id);
        return false;
    }

    std::string groupId;
    if (!GetValueByCommand((HuaweiCliLookup::kLunGroupByName + name).c_str(), 1, name.c_str(), 0, groupId,
                           false)) {
        MLog(tag, TAVSO::LOG_ERROR,
             " couldn't find LUN-Group for Snap (%s) (%u) it might be removed already ", name.c_str(), id);
    } else if (!ExecuteCommandGeneral(
                   ("remove lun_group lun lun_group_id=" + groupId + " lun_id_list=" + idText).c_str())) {
        MLog(tag, TAVSO::LOG_ERROR,
             " couldn't remove snapshot from LUN-Group(%s) for Snap (%s) (%u) it might be removed already ",
             groupId.c_str(), name.c_str(), id);
    }

    std::vector<std::vector<std::string>> rows;
    // The first cell of the first row is the ID of the mapping view that holds the LUN group.
    if (!GetColumnsOfaRow(("show lun_group mapping_view lun_group_id=" + groupId).c_str(), rows) ||
        rows.empty() || rows.front().empty()) {
        MLog(tag, TAVSO::LOG_ERROR,
             " couldn't find mapping view lungroup (%s) for Snap (%s) (%u) it might be removed already ",
             groupId.c_str(), name.c_str(), id);
    } else if (!ExecuteCommandGeneral(("remove mapping_view lun_group mapping_view_id=" +
                                       rows.front().front() + " lun_group_id=" + groupId)
                                          .c_str())) {
        MLog(tag, TAVSO::LOG_ERROR, " couldn't remove Mapping view  of LUN-Group(%s) for Snap (%s) (%u) ",
             groupId.c_str(), name.c_str(), id);
    }
    return true;
}

// Steps in order: confirm the object at id is the job's, deactivate it, take it out of its LUN
// groups, delete it. Each step after the check can end the call early.
bool CHuaweiManager::DeleteSnap(const char* id, const char* name, bool& alreadyGone) {
    static const char tag[] = "CHuaweiManager::DeleteSnap";
    alreadyGone = false;
    if (!m_bInitialized) {
        m_strLastError = std::string(tag) + kUninitialized;
        return false;
    }
    if (!id) {
        m_strLastError = std::string(tag) + "[ERROR] Invalid Parameter";
        return false;
    }
    ObjectAtId state = ObjectAtId::Gone;
    // No expected source: any snapshot carrying the expected name counts as the job's.
    if (!ReadJobObject(true, id, name ? name : "", nullptr, state)) {
        // Unanswered, nothing may be deleted by the ID alone.
        return false;
    }
    if (state == ObjectAtId::Gone) {
        alreadyGone = true;
        return true;
    }
    // ReadJobObject has already put the foreign object's description into the last error.
    if (state == ObjectAtId::Foreign) {
        MLog(tag, TAVSO::LOG_ERROR, "[ERROR] %s", m_strLastError.c_str());
        return false;
    }

    std::string reply;
    if (!RunCommand(Str(std::string("change snapshot deactivate snapshot_id=") + id), reply)) {
        return false;
    }
    // A snapshot that vanished between the check and the deactivation counts as already gone, not
    // as a failure.
    if (contains(reply, "does not exist.") || contains(reply, "unavailable.")) {
        alreadyGone = true;
        return true;
    }

    // Its result is ignored; the delete is tried even when a group removal failed.
    RemoveFromGroup(id, true);

    std::string command = std::string("delete snapshot snapshot_id_list=") + id;
    if (!RunCommand(Str(command), reply)) {
        return false;
    }
    // Only a reply with "successfully." counts; any other reply becomes the last error.
    if (contains(reply, "successfully.")) {
        return true;
    }
    m_strLastError = reply;
    MLog(tag, TAVSO::LOG_ERROR, "[ERROR] [%s] %s", command.c_str(), reply.c_str());
    return false;
}

// attempt counts from 1, so the step runs at most kCleanUpAttempts times. A connected session
// waits kCleanUpPauseMs before the next try; a dropped one is reopened without a pause.
bool CHuaweiManager::CleanUpRetrying(const std::function<bool()>& step) {
    for (int attempt = 1;; ++attempt) {
        if (step()) {
            return true;
        }
        if (attempt == kCleanUpAttempts) {
            return false;
        }
        if (IsConnected()) {
            UboSleepMs(kCleanUpPauseMs);
            continue;
        }
        // Saved because a failing ReopenSession would replace the step's own error.
        const std::string lostError = m_strLastError;
        if (!ReopenSession()) {
            m_strLastError = lostError;
            return false;
        }
    }
}

bool CHuaweiManager::RemoveFromGroup(const char* id, bool isSnapshot) {
    if (!id) {
        return false;
    }
    // Column 0 of the listing holds the IDs of the LUN groups that contain the object.
    std::string command =
        std::string(isSnapshot ? "show snapshot lun_group snapshot_id=" : "show lun lun_group lun_id=") + id;
    // An answered listing without rows is no failure: the object is in no LUN group.
    std::string reply;
    std::vector<std::string> groups;
    if (!RunCommand(command.c_str(), reply)) {
        return false;
    }
    if (reply.find("Error:") != std::string::npos || !HuaeiParser::GetValueList(reply.c_str(), 0, groups)) {
        m_strLastError = "[ERROR]" + reply;
        return false;
    }
    bool left = true;
    // The removal runs before "&& left", so every group is tried even after one fails; the result
    // is false if any removal failed.
    for (const auto& group : groups) {
        // "not been added": a try whose reply was lost took it out already.
        left = ExecuteCommandGeneral2(
                   ("remove lun_group lun lun_group_id=" + group + " lun_id_list=" + id).c_str(),
                   "has not been added") &&
               left;
    }
    return left;
}

// The object at id must carry name and, when sourceId is given, that source LUN; only then is the
// restore sent and polled to completion.
bool CHuaweiManager::RestoreSnap(const char* id, const char* name, const char* sourceId) {
    static const char tag[] = "CHuaweiManager::RestoreSnap";
    if (!m_bInitialized) {
        m_strLastError = std::string(tag) + kUninitialized;
        return false;
    }
    if (!id) {
        m_strLastError = std::string(tag) + "[ERROR] Invalid parameter";
        return false;
    }
    std::string expected = name ? name : "";
    ObjectAtId state = ObjectAtId::Gone;
    if (!ReadJobObject(true, id, expected.c_str(), sourceId, state)) {
        return false;
    }
    if (state == ObjectAtId::Foreign) {
        MLog("RestoreSnap", TAVSO::LOG_ERROR, "[ERROR] %s", m_strLastError.c_str());
        return false;
    }
    if (state == ObjectAtId::Gone) {
        // id "101" and name "bk" give "Restore Error. Lun 101Not found [bk]".
        m_strLastError = std::string("Restore Error. Lun ") + id + "Not found [" + expected + "]";
        return false;
    }
    // Cleared so the += at the end appends only to errors from this restore.
    m_strLastError.clear();
    // jobSpeed 3 gives "change snapshot restore snapshot_id=101 restore_speed=High".
    std::string command = std::string("change snapshot restore snapshot_id=") + id +
                          " restore_speed=" + RestoreSpeedName(m_Params.jobSpeed);
    if (!ExecuteCommandGeneral(command.c_str())) {
        MLog("RestoreSnap", TAVSO::LOG_ERROR, "[ERROR] RestoreSnap failed [%s] ", m_strLastError.c_str());
        return false;
    }
    if (WaitAndCheckRestoreJob(id)) {
        MLog("RestoreSnap", TAVSO::LOG_INFO, "RestoreSnap Succeeded [%s] ", id);
        return true;
    }
    m_strLastError += std::string("[ERROR] Lun-Restore Failed ") + id;
    MLog("RestoreSnap", TAVSO::LOG_ERROR, "[%s] ", m_strLastError.c_str());
    return false;
}

// maxPolls is jobTimeoutSecs / 15, rounded down: 100 seconds gives 6 polls. Under 15 seconds gives
// 0, so the call times out before the first query, with empty status and progress.
bool CHuaweiManager::WaitAndCheckRestoreJob(const char* id) {
    const unsigned long long maxPolls = m_Params.jobTimeoutSecs / 15;
    unsigned long long polls = 0;
    long lastProgress = 0;
    std::string name, status, progress;
    for (;;) {
        if (polls >= maxPolls) {
            m_strLastError =
                "Job-Timeout " + name + " [status - " + status + "] [progress - " + progress + "%]";
            MLog("WaitAndCheckRestoreJob", TAVSO::LOG_ERROR, "[ERROR] [%s] ", m_strLastError.c_str());
            return false;
        }
        if (!GetJobInfo(id, name, status, progress)) {
            return false;
        }
        // Status "Activated", progress "100", or "--" all count as finished.
        if (status == "Activated" || progress == "100" || progress == "--") {
            MLog("Restore Job Completed", TAVSO::LOG_ERROR, "Job-status -%s  [status - %s] [progress - %s]",
                 name.c_str(), status.c_str(), progress.c_str());
            return true;
        }
        // Non-numeric progress converts to 0, so it never counts as a rise; only rising progress
        // is logged.
        long current = strtol(progress.c_str(), nullptr, 10);
        if (current > lastProgress) {
            MLog("Restore Job Status", TAVSO::LOG_INFO, "Job-status -%s  [status - %s] [progress - %s]",
                 name.c_str(), status.c_str(), progress.c_str());
            lastProgress = current;
        }
        UboSleepMs(kRestorePollMs);
        ++polls;
    }
}

// A null id still sends the command, with an empty ID.
bool CHuaweiManager::GetJobInfo(const char* id, std::string& name, std::string& status,
                                std::string& progress) {
    return ReadProps("CHuaweiManager::GetJobInfo",
                     std::string("show snapshot general snapshot_id=") + (id ? id : ""),
                     {{"Name", &name, "Unable to find Lun-Copy"},
                      {"Running Status", &status, "Unable to find Running Status"},
                      {"Restore Progress(%)", &progress, "Unable to find Restore Progress(%)"}});
}

// Properties are checked in list order; the first one missing sets its text and stops the read,
// while those before it are already written.
bool CHuaweiManager::ReadProps(const char* tag, const std::string& command,
                               std::initializer_list<WantedProp> wanted) {
    std::string reply;
    if (!RunCommand(Str(command), reply)) {
        return false;
    }
    std::vector<_ObjectProp> props;
    HuaeiParser::ParseObjectProps(reply.c_str(), props);
    for (const WantedProp& w : wanted) {
        if (!HuaeiParser::GetObjProp(props, w.name, *w.value)) {
            m_strLastError = w.missing;
            MLog(tag, TAVSO::LOG_ERROR, "[ERROR] [%s] [%s] [%s]", m_strLastError.c_str(), command.c_str(),
                 reply.c_str());
            return false;
        }
    }
    return true;
}

// gone is true for both a vanished object and a foreign one; on an unanswered read it stays false.
bool CHuaweiManager::GetLunStatus(bool isSnapshot, const char* id, const char* expectedName, bool& gone) {
    ObjectAtId state = ObjectAtId::Gone;
    gone = false;
    if (!ReadJobObject(isSnapshot, id, expectedName, nullptr, state)) {
        return false;
    }
    gone = state != ObjectAtId::Own;
    return true;
}

bool CHuaweiManager::ReadJobObject(bool isSnapshot, const char* id, const char* expectedName,
                                   const char* expectedSource, ObjectAtId& state) {
    // Reset on every call, so the flag describes only the latest read.
    m_lastObjectForeign = false;
    std::string command =
        std::string(isSnapshot ? "show snapshot general snapshot_id=" : "show lun general lun_id=") +
        (id ? id : "");
    std::string reply;
    if (!RunCommand(Str(command), reply)) {
        return false;
    }
    // The not-found sentences are checked before the general "Error:" test, so a missing object
    // counts as gone rather than unanswered.
    if (contains(reply, "does not exist") || contains(reply, "unavailable.")) {
        m_strLastError = reply;
        state = ObjectAtId::Gone;
        return true;
    }
    if (contains(reply, "Error:")) {
        // A refusal says nothing about the object: taken as gone, a delete would report a
        // snapshot deleted that is still on the array.
        m_strLastError = reply;
        return false;
    }
    std::vector<_ObjectProp> props;
    HuaeiParser::ParseObjectProps(reply.c_str(), props);
    FoundObject found;
    // A reply without a name is no object the job can call its own.
    found.found = true;
    // A missing property leaves the field empty; JudgeObjectAtId decides what that means.
    HuaeiParser::GetObjProp(props, "Name", found.name);
    HuaeiParser::GetObjProp(props, "Source LUN ID", found.source);
    const std::string name = expectedName ? expectedName : "";
    const std::string source = expectedSource ? expectedSource : "";
    state = JudgeObjectAtId(found, name, source);
    if (state == ObjectAtId::Foreign) {
        m_lastObjectForeign = true;
        // The text names the kind, the ID, what the job expected and what was found.
        m_strLastError = NotTheJobsText(isSnapshot ? "Snapshot" : "LUN", id ? id : "", name, source, found);
    }
    return true;
}

// Properties are read in a fixed order and the first missing one is named in the last error; the
// capacity is passed on as the array's text.
bool CHuaweiManager::GetLunInfo(const char* id, std::string& name, std::string& poolId, std::string& capacity,
                                std::string& splitCloneIds, bool& thin, std::string& owner,
                                std::string& runningStatus, bool& exists) {
    static const char tag[] = "CHuaweiManager::GetLunInfo";
    if (!m_bInitialized) {
        m_strLastError = std::string(tag) + kUninitialized;
        return false;
    }
    if (!id) {
        m_strLastError = std::string(tag) + "[ERROR] Invalid Parameter";
        return false;
    }
    // Set before anything else, so every failure other than the "unavailable." reply leaves exists
    // true.
    exists = true;
    std::string command = std::string("show lun general lun_id=") + id;
    std::string reply;
    if (!RunCommand(Str(command), reply)) {
        return false;
    }
    // Only a reply holding both "Error:" and "unavailable." marks the LUN as absent.
    if (contains(reply, "Error:") && contains(reply, "unavailable.")) {
        m_strLastError = reply;
        MLog(tag, TAVSO::LOG_ERROR, " [%s] %s", command.c_str(), m_strLastError.c_str());
        exists = false;
        return false;
    }
    std::vector<_ObjectProp> props;
    HuaeiParser::ParseObjectProps(reply.c_str(), props);
    std::string type;
    const char* missing = nullptr;
    if (!HuaeiParser::GetObjProp(props, "Name", name)) {
        missing = "Unable to find name";
    } else if (!HuaeiParser::GetObjProp(props, "Pool ID", poolId)) {
        missing = "Unable to find Storage Pool";
    } else if (!HuaeiParser::GetObjProp(props, "Capacity(Sectors)", capacity)) {
        missing = "Unable to find Capacity";
    } else if (!HuaeiParser::GetObjProp(props, "Split Clone ID(s)", splitCloneIds)) {
        missing = "Unable to find Split Clone ID(s) ID";
    } else if (!HuaeiParser::GetObjProp(props, "Type", type)) {
        missing = "Unable to find Type";
    } else if (!HuaeiParser::GetObjProp(props, "Owner Controller", owner)) {
        missing = "Unable to find OwnerCtrl";
    } else if (!HuaeiParser::GetObjProp(props, "Running Status", runningStatus)) {
        missing = "Unable to find Status";
    }
    if (missing) {
        m_strLastError = missing;
        MLog(tag, TAVSO::LOG_ERROR, "[ERROR] [%s] [%s]", command.c_str(), reply.c_str());
        return false;
    }
    // "--" means the LUN has no split clones, so the list is returned empty.
    if (splitCloneIds == "--") {
        splitCloneIds.clear();
    }
    thin = type == "Thin";
    return true;
}

// Confirms the session talks to the array with this serial, then reads the LUN's name; a missing
// LUN fails with the array's reply as the error.
bool CHuaweiManager::VerifyArrayAndLun(const char* serial, unsigned int lunId, std::string& lunName) {
    static const char tag[] = "CHuaweiManager::VerifyArrayAndLun";
    m_strLastError.clear();
    if (!serial) {
        m_strLastError = std::string(tag) + "[ERROR] Invalid Params";
        return false;
    }
    if (!m_bInitialized) {
        m_strLastError = std::string(tag) + kUninitialized;
        return false;
    }
    if (!CheckArraySerial(tag, serial)) {
        return false;
    }
    std::string reply;
    if (!RunCommand(Str(UboFormat("show lun general lun_id=%u", lunId)), reply)) {
        return false;
    }
    // A LUN that does not exist fails verification, with the reply kept as the error.
    if (contains(reply, "does not exist") || contains(reply, "unavailable.")) {
        m_strLastError = reply;
        return false;
    }
    std::vector<_ObjectProp> props;
    HuaeiParser::ParseObjectProps(reply.c_str(), props);
    if (!HuaeiParser::GetObjProp(props, "Name", lunName)) {
        m_strLastError = "Unable to find src Lun Name ";
        MLog(tag, TAVSO::LOG_ERROR, "[ERROR] [%s] [%s] [%s]", m_strLastError.c_str(), serial, reply.c_str());
        return false;
    }
    MLog(tag, TAVSO::LOG_DETAIL, "[result] [Src lun name - %s]", lunName.c_str());
    return true;
}
