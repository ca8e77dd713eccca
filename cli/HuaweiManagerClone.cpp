// Clones over the CLI: a target LUN becomes a secondary of the source's clone pair, is
// synchronised and split; the backup later completes it and deletes (or, for incremental clones,
// retires) it. The decisions shared with the REST clone manager are in common/CloneSteps.
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/HuaeiParser.h"
#include "cli/HuaweiManager.h"
#include "common/CloneSteps.h"
#include "platform/UboUtils.h"

namespace {

const char kCreateCloneTag[] = "CHuaweiManager::CreateClone";
const char kUninitialized[] = "[ERROR] Uninitialized object";

bool contains(const std::string& text, const char* what) {
    return text.find(what) != std::string::npos;
}

// A thin LUN's first allocation on older firmware: the percentage of the capacity's number, at
// least 1, in the capacity's unit ("10GB" at 20 % is "2GB").
std::string thinInitialCapacity(const std::string& capacity, int percent) {
    const uint32_t number = static_cast<uint32_t>(std::strtoul(capacity.c_str(), nullptr, 10));
    uint32_t initial = number * static_cast<uint32_t>(percent) / 100;
    if (initial == 0) {
        initial = 1;
    }
    const std::string unit = capacity.size() >= 2 ? capacity.substr(capacity.size() - 2) : capacity;
    return std::to_string(initial) + unit;
}

std::string pairCommand(const char* verb, const std::string& pairId, const std::string& lunId) {
    return std::string(verb) + " clone_id=" + pairId + " lun_id=" + lunId;
}

}  // namespace

struct CHuaweiManager::CloneLun {
    std::string id;
    std::string name;
    std::string poolId;
    std::string capacity;  // as LUN creation takes it: "10GB"
    std::string pairIds;   // empty when in no pair
    std::string owner;
    std::string running;
    bool thin = false;
    bool exists = true;

    bool inPair() const { return !pairIds.empty(); }
    bool inSeveralPairs() const { return pairIds.find(',') != std::string::npos; }
    std::string pairId() const { return pairIds.substr(0, pairIds.find(',')); }
};

struct CHuaweiManager::CloneTarget {
    std::string id;  // empty until known
    bool reused = false;
};

bool CHuaweiManager::ReadCloneLun(const std::string& id, CloneLun& lun) {
    lun = CloneLun();
    lun.id = id;
    return GetLunInfo(id.c_str(), lun.name, lun.poolId, lun.capacity, lun.pairIds, lun.thin, lun.owner,
                      lun.running, lun.exists);
}

void CHuaweiManager::FailCloneCommand(const char* tag, const char* marker) {
    m_strLastError = std::string(marker) + " " + m_strLastError;
    MLog(tag, TAVSO::LOG_ERROR, "%s", m_strLastError.c_str());
}

bool CHuaweiManager::CreateClone(const _HM_CloneParams& request, unsigned int& targetId) {
    targetId = 0;
    if (!m_bInitialized) {
        m_strLastError = std::string(kCreateCloneTag) + kUninitialized;
        return false;
    }
    CloneLun source;
    CloneTarget target;
    if (!ReadCloneLun(std::to_string(request.sourceLunId), source)) {
        return FailCreateClone(request, target);
    }
    if (source.inSeveralPairs()) {
        m_strLastError = "[ERROR] Lun has multiple clone and can not be used";
        MLog(kCreateCloneTag, TAVSO::LOG_INFO, "%s", m_strLastError.c_str());
        return false;
    }
    if (!ChooseCloneTarget(source, target)) {
        return false;
    }
    if (!target.reused && !CreateCloneLun(request, source, target)) {
        return FailCreateClone(request, target);
    }
    targetId = static_cast<unsigned int>(std::strtoul(target.id.c_str(), nullptr, 10));
    std::string pairId = source.pairId();
    const ClonePolls polls = CreateSyncPolls(m_Params.jobTimeoutSecs);
    if (!JoinClonePair(request, target, pairId)) {
        return FailCreateClone(request, target);
    }
    if (!Clone_WaitAndSplit(pairId, target.id, polls.polls, polls.pauseMs)) {
        FailCloneCommand(kCreateCloneTag, "[ERROR] Syncing clone failed");
        return FailCreateClone(request, target);
    }
    MLog(kCreateCloneTag, TAVSO::LOG_INFO, "Clone with target LUN %u [succeeded]", targetId);
    return true;
}

bool CHuaweiManager::ChooseCloneTarget(const CloneLun& source, CloneTarget& target) {
    if (!MayReuseRetiredClone(m_Params.fullClone, source.pairIds)) {
        return true;
    }
    std::string keptId;
    bool createNew = true;
    if (!Clone_CheckUseExistingSecondaryLun(source.pairId(), keptId, createNew)) {
        MLog(kCreateCloneTag, TAVSO::LOG_INFO, "[ERROR] %s", m_strLastError.c_str());
        return false;
    }
    if (!createNew) {
        target.id = keptId;
        target.reused = true;
        MLog(kCreateCloneTag, TAVSO::LOG_INFO, "[Using existing LUN-ID - %s]", keptId.c_str());
    }
    return true;
}

bool CHuaweiManager::CreateCloneLun(const _HM_CloneParams& request, const CloneLun& source,
                                    CloneTarget& target) {
    std::string poolId = source.poolId;
    if (m_Params.useDevicesOnlyFromGroup && !Clone_GetPoolID(m_Params.storagePool, poolId)) {
        MLog(kCreateCloneTag, TAVSO::LOG_INFO, " %s", m_strLastError.c_str());
        return false;
    }
    std::string newId;
    if (!CLone_CreateLun(request.cloneName, poolId, CloneLunIsThin(m_Params.provisioning, source.thin),
                         m_Params.thinAllocationPercent, source.capacity, source.owner, newId)) {
        MLog(kCreateCloneTag, TAVSO::LOG_INFO, "[ERROR] %s", m_strLastError.c_str());
        if (!IsConnected()) {
            // The array may have made the LUN before the session dropped; its ID was never heard.
            MLog(kCreateCloneTag, TAVSO::LOG_ERROR, "[ERROR] Clone LUN (%s) may be left on the array: %s",
                 request.cloneName.c_str(), m_strLastError.c_str());
        }
        return false;
    }
    if (!Clone_VerifyOnlineStatus(newId, kNewLunOnlinePolls.polls, kNewLunOnlinePolls.pauseMs)) {
        // Nothing would ever name this LUN again: it goes rather than stay unused on the array.
        m_strLastError = "[ERROR] New Lun did not come online - " + newId;
        DiscardFailedClone(newId, request.cloneName);
        MLog(kCreateCloneTag, TAVSO::LOG_INFO, "[ERROR] New Lun did not come online - %s", newId.c_str());
        return false;
    }
    target.id = newId;
    MLog(kCreateCloneTag, TAVSO::LOG_INFO, "[Created new LUN - %s] [Created New LUN-ID - %s]",
         request.cloneName.c_str(), newId.c_str());
    return true;
}

bool CHuaweiManager::JoinClonePair(const _HM_CloneParams& request, const CloneTarget& target,
                                   std::string& pairId) {
    if (pairId.empty()) {
        const std::string pairName = ClonePairName(request.sourceLunId);
        MLog(kCreateCloneTag, TAVSO::LOG_INFO, "[Creating Clone %s]", pairName.c_str());
        if (!Clone_CreateNewCopy(pairName, std::to_string(request.sourceLunId), pairId)) {
            MLog(kCreateCloneTag, TAVSO::LOG_INFO, "[ERROR] %s", m_strLastError.c_str());
            return false;
        }
    }
    if (!target.reused) {
        const std::string add = pairCommand("add clone secondary_lun", pairId, target.id) +
                                " synchronization_rate=" + RestoreSpeedName(m_Params.jobSpeed) +
                                " initial_synchronization=yes";
        if (!ExecuteCommandGeneral(add.c_str())) {
            FailCloneCommand(kCreateCloneTag, "[ERROR] Add-secondary lun failed");
            return false;
        }
        return true;
    }
    // The retired target catches up with the source and takes the clone's name.
    if (!ExecuteCommandGeneral(pairCommand("change clone synchronize", pairId, target.id).c_str())) {
        FailCloneCommand(kCreateCloneTag, "[ERROR] Start Sync failed");
        return false;
    }
    if (!ExecuteCommandGeneral(("change lun lun_id=" + target.id + " name=" + request.cloneName).c_str())) {
        FailCloneCommand(kCreateCloneTag, "[ERROR] Rename Clone failed");
        return false;
    }
    return true;
}

bool CHuaweiManager::FailCreateClone(const _HM_CloneParams& request, const CloneTarget& target) {
    if (target.id.empty()) {
        return false;
    }
    // A reused target whose renaming did not happen still carries its retired name: DeleteClone
    // leaves it alone.
    DumpLastCLIActivity();
    DiscardFailedClone(target.id, request.cloneName);
    return false;
}

void CHuaweiManager::DiscardFailedClone(const std::string& id, const std::string& name) {
    const std::string why = m_strLastError;
    const bool deleted = CleanUpRetrying([&] { return DeleteClone(id.c_str(), name.c_str(), true); });
    if (!deleted) {
        MLog(kCreateCloneTag, TAVSO::LOG_ERROR, "[ERROR] Clone LUN [%s] (%s) is left on the array: %s",
             id.c_str(), name.c_str(), m_strLastError.c_str());
    }
    m_strLastError = why;
}

bool CHuaweiManager::Clone_CheckUseExistingSecondaryLun(const std::string& pairId, std::string& keptId,
                                                        bool& createNew) {
    std::string reply;
    if (!RunCommand(("show clone secondary_lun clone_id=" + pairId).c_str(), reply)) {
        return false;
    }
    unsigned int count = 0;
    HuaeiParser::GetOlderDeletedLUN(reply.c_str(), keptId, count);
    createNew = keptId.empty();
    MLog("CHuaweiManager::CheckUseExistingSecondaryLun", TAVSO::LOG_DETAIL,
         "[Create new - %s] [Existing LUN-ID - %s]", createNew ? "Yes" : "No", keptId.c_str());
    return true;
}

bool CHuaweiManager::CLone_CreateLun(const std::string& name, const std::string& poolId, bool thin,
                                     int percent, const std::string& capacity, const std::string& owner,
                                     std::string& newId) {
    static const char tag[] = "CHuaweiManager::CreateLun";
    std::string command = "create lun name=" + name + " pool_id=" + poolId + " capacity=" + capacity +
                          " owner_controller=" + owner + " lun_type=" + (thin ? "thin" : "thick");
    if (thin && !m_bNewFirmware) {
        command += " initial_capacity=" + thinInitialCapacity(capacity, percent == 0 ? 20 : percent);
    }
    // A refused creation (a name already taken, say) must not go on to the look-up by name: that
    // would take somebody else's LUN as the clone's target and overwrite it.
    if (!ExecuteCommandGeneral(command.c_str())) {
        return false;
    }
    const std::string byName = "show lun general|filterRow column=Name predict=equal_to value=" + name;
    if (!GetValueByCommand(byName.c_str(), 1, name.c_str(), 0, newId, true)) {
        m_strLastError = "Created Lun Not Found";
        MLog(tag, TAVSO::LOG_ERROR, "[ERROR] Lun Not found in array %s", name.c_str());
        return false;
    }
    MLog(tag, TAVSO::LOG_INFO, "Lun [%s][%s] has been created successfully", name.c_str(), newId.c_str());
    return true;
}

bool CHuaweiManager::Clone_GetPoolID(const std::string& name, std::string& poolId) {
    if (GetValueByCommand("show storage_pool general", 1, name.c_str(), 0, poolId, false)) {
        return true;
    }
    m_strLastError = "[ERROR]Storage-pool  Not found for Name " + name;
    MLog("CHuaweiManager::GetPoolID", TAVSO::LOG_ERROR, "[ERROR]Storage-pool  Not found for Name %s",
         name.c_str());
    return false;
}

bool CHuaweiManager::Clone_CreateNewCopy(const std::string& pairName, const std::string& sourceId,
                                         std::string& pairId) {
    std::string reply;
    if (!RunCommand(("create clone name=" + pairName + " lun_id=" + sourceId).c_str(), reply)) {
        return false;
    }
    if (!contains(reply, "Command executed successfully.") &&
        !contains(reply, "prohibited under the current conflict status of the LUN")) {
        m_strLastError = "[ERROR]" + reply;
        MLog("CHuaweiManager::CreateNewCloneCopy", TAVSO::LOG_ERROR, "%s", m_strLastError.c_str());
        return false;
    }
    return GetValueByCommand("show clone general", 1, pairName.c_str(), 0, pairId, true);
}

bool CHuaweiManager::Clone_VerifyOnlineStatus(const std::string& lunId, int attempts, int pauseMs) {
    if (!m_bInitialized) {
        m_strLastError = std::string("CHuaweiManager::Clone_VerifyOnlineStatus") + kUninitialized;
        return false;
    }
    for (int attempt = 0; attempt < attempts; ++attempt) {
        CloneLun lun;
        if (!ReadCloneLun(lunId, lun)) {
            m_strLastError = "[ERROR] Lun not found " + lunId;
            MLog("CHuaweiManager::Clone_VerifyOnlineStatus", TAVSO::LOG_ERROR, "[%s] ",
                 m_strLastError.c_str());
            return false;
        }
        if (lun.running == "Online") {
            return true;
        }
        UboSleepMs(static_cast<uint64_t>(pauseMs > 0 ? pauseMs : 0));
    }
    return false;
}

bool CHuaweiManager::Clone_GetJobInfo(const std::string& pairId, const std::string& lunId,
                                      std::string& status, std::string& progress) {
    return ReadProps("CHuaweiManager::GetCloneJobInfo",
                     pairCommand("show clone secondary_lun", pairId, lunId),
                     {{"Running Status", &status, "Unable to find Running Status"},
                      {"Process", &progress, "Unable to find Process Percent"}});
}

bool CHuaweiManager::Clone_WaitAndSplit(const std::string& pairId, const std::string& lunId, int maxPolls,
                                        int pauseMs) {
    auto poll = [&](CloneSyncSample& s) {
        if (!Clone_GetJobInfo(pairId, lunId, s.status, s.progress)) {
            return false;
        }
        s.state = s.status == "Synchronizing" ? CloneSyncState::Synchronizing
                  : s.status == "Normal"      ? CloneSyncState::Normal
                                              : CloneSyncState::Other;
        return true;
    };
    auto synchronizing = [&](const CloneSyncSample& s) {
        MLog("", TAVSO::LOG_INFO, "Clone Job status - Synchronizing [%s Percent]", s.progress.c_str());
    };
    CloneSyncSample last;
    switch (WaitForCloneSync({maxPolls, pauseMs}, poll, synchronizing, last)) {
        case CloneSyncOutcome::PollFailed:
            return false;
        case CloneSyncOutcome::TimedOut:
            m_strLastError = "Job-Timeout  [status - " + last.status + "] ";
            MLog("WaitAndCheckCloneJob", TAVSO::LOG_ERROR, "[ERROR] [%s] ", m_strLastError.c_str());
            return false;
        case CloneSyncOutcome::Failed:
            m_strLastError = "Clone Failed [status - " + last.status + "] ";
            MLog("WaitAndCheckCloneJob", TAVSO::LOG_ERROR, "[ERROR] [%s] ", m_strLastError.c_str());
            return false;
        case CloneSyncOutcome::Normal:
            break;
    }
    if (!ExecuteCommandGeneral(("change clone split clone_id=" + pairId + " lun_id_list=" + lunId).c_str())) {
        m_strLastError = "[ERROR] Clone split failed " + m_strLastError;
        MLog("Clone", TAVSO::LOG_ERROR, "[%s] ", m_strLastError.c_str());
        return false;
    }
    return true;
}

bool CHuaweiManager::CompleteClone(unsigned int sourceId, unsigned int targetId,
                                   const std::string& expectedName, bool fullClone) {
    static const char tag[] = "CompleteClone";
    if (!m_bInitialized) {
        m_strLastError = std::string("CHuaweiManager::CompleteClone") + kUninitialized;
        return false;
    }
    const std::string source = std::to_string(sourceId);
    const std::string target = std::to_string(targetId);
    CloneLun lun;
    if (!ReadCloneLun(target, lun) || !lun.inPair()) {
        m_strLastError = "[ERROR] Clone not found " + target;
    } else if (lun.name != expectedName) {
        m_strLastError =
            "[ERROR] Clone Name mismatched " + source + "[" + lun.name + "] [" + expectedName + "]";
    } else if (!ExecuteCommandGeneral(
                   pairCommand("change clone synchronize", lun.pairId(), target).c_str())) {
        m_strLastError = "[ERROR] Clone sync has been failed " + source;
    } else if (!Clone_WaitAndSplit(lun.pairId(), target, kCompleteSyncPolls.polls,
                                   kCompleteSyncPolls.pauseMs)) {
        m_strLastError += "[ERROR] Clone Failed " + source;
    } else {
        return !fullClone || LeaveClonePair(lun, source);
    }
    MLog(tag, TAVSO::LOG_ERROR, "[%s] ", m_strLastError.c_str());
    return false;
}

bool CHuaweiManager::LeaveClonePair(const CloneLun& lun, const std::string& sourceId) {
    static const char tag[] = "Finialize CLone";
    if (!ExecuteCommandGeneral(pairCommand("remove clone secondary_lun", lun.pairId(), lun.id).c_str())) {
        m_strLastError = "[ERROR] Split LUN is failed " + sourceId;
        MLog(tag, TAVSO::LOG_ERROR, "[%s] ", m_strLastError.c_str());
        return false;
    }
    MLog(tag, TAVSO::LOG_INFO, "[Pair splitted successfully - %s] ", sourceId.c_str());
    return true;
}

bool CHuaweiManager::DeleteClone(const char* lunId, const char* expectedName, bool force) {
    static const char tag[] = "CHuaweiManager::DeleteClone";
    if (!m_bInitialized) {
        m_strLastError = std::string(tag) + kUninitialized;
        return false;
    }
    if (!lunId) {
        m_strLastError = std::string(tag) + "[ERROR] Invalid Parameter";
        return false;
    }
    CloneLun lun;
    if (!ReadCloneLun(lunId, lun)) {
        // Only an answer that the LUN is not there counts as deleted; a failed look-up proves nothing.
        return !lun.exists;
    }
    if (lun.name != (expectedName ? expectedName : "")) {
        return true;  // the ID now names another LUN (or the clone was retired or reused)
    }
    if (lun.inSeveralPairs()) {
        m_strLastError = "[ERROR] Lun has multiple clone and can not be deleted";
        MLog(tag, TAVSO::LOG_INFO, "%s", m_strLastError.c_str());
        return false;
    }
    if (!DeleteCloneOutright(lun.inPair(), m_Params.fullClone, force)) {
        // A retired LUN is resynchronised for a later job: no host may still see it then. One that
        // cannot leave its LUN groups keeps its name, and the delete fails for a repeat to complete.
        if (!RemoveFromGroup(lun.id.c_str(), false)) {
            MLog(tag, TAVSO::LOG_ERROR, "[ERROR] The clone LUN %s could not leave its LUN groups [%s]",
                 lun.id.c_str(), m_strLastError.c_str());
            return false;
        }
        return Clone_MarkForDelete(lun.pairId(), lun.id, lun.name);
    }
    return DeleteCloneLun(lun);
}

bool CHuaweiManager::DeleteCloneLun(const CloneLun& lun) {
    if (lun.inPair() &&
        !ExecuteCommandGeneral(pairCommand("remove clone secondary_lun", lun.pairId(), lun.id).c_str())) {
        m_strLastError = "[ERROR] Lun-Copy sync hasbeen failed " + lun.id;
        MLog("Delete CLone", TAVSO::LOG_ERROR, "[%s] ", m_strLastError.c_str());
        return false;
    }
    RemoveFromGroup(lun.id.c_str(), false);
    if (!ExecuteCommandGeneral(("delete lun lun_id_list=" + lun.id).c_str())) {
        m_strLastError = "[ERROR] Delete-Clone failed " + m_strLastError + lun.id;
        MLog("Delete Clone ", TAVSO::LOG_ERROR, "[%s] ", m_strLastError.c_str());
        return false;
    }
    if (lun.inPair()) {
        // The pair goes with its last secondary; one that still holds others refuses, as it should.
        ExecuteCommandGeneral(("delete clone clone_id=" + lun.pairId()).c_str());
        MLog("Delete Clone ", TAVSO::LOG_DETAIL, "Lun - %s deleted successfully", lun.id.c_str());
    }
    return true;
}

bool CHuaweiManager::Clone_MarkForDelete(const std::string& pairId, const std::string& lunId,
                                         const std::string& name) {
    std::string reply;
    if (!RunCommand(("show clone secondary_lun clone_id=" + pairId).c_str(), reply)) {
        return false;
    }
    std::string oldestId;
    unsigned int count = 0;
    HuaeiParser::GetOlderDeletedLUN(reply.c_str(), oldestId, count);
    MLog("Mark clone for delete: ", TAVSO::LOG_INFO, "[Existing retained clone count - %u] [%s-%s]", count,
         count < m_Params.cloneRetainCount ? "Retaining" : "Deleteing", lunId.c_str());
    if (PruneOldestRetired(RetiredClones{count, oldestId, {}}, m_Params.cloneRetainCount)) {
        PruneRetiredClone(pairId, oldestId);
    }
    const std::string retiredName = RetiredCloneName(name);
    if (!ExecuteCommandGeneral(("change lun lun_id=" + lunId + " name=" + retiredName).c_str())) {
        // Under its own name the clone is neither retired nor ever reused: the delete has failed.
        MLog("Rename older copy", TAVSO::LOG_ERROR, "[ %s ] [Failed][%s] ", retiredName.c_str(),
             m_strLastError.c_str());
        return false;
    }
    MLog("Rename older copy", TAVSO::LOG_INFO, "[ %s ] [succeeded] ", retiredName.c_str());
    m_strLastError.clear();
    return true;
}

void CHuaweiManager::PruneRetiredClone(const std::string& pairId, const std::string& lunId) {
    if (!ExecuteCommandGeneral(pairCommand("remove clone secondary_lun", pairId, lunId).c_str())) {
        MLog("remove Clone older copy failed", TAVSO::LOG_ERROR, "[%s] ", m_strLastError.c_str());
        return;
    }
    MLog("remove Clone older copy", TAVSO::LOG_DETAIL, "[ %s ] [succeeded] ", lunId.c_str());
    RemoveFromGroup(lunId.c_str(), false);
    if (ExecuteCommandGeneral(("delete lun lun_id_list=" + lunId).c_str())) {
        MLog("Delete Clone older copy", TAVSO::LOG_DETAIL, "[ %s ] [succeeded] ", lunId.c_str());
    } else {
        MLog("Delete Clone failed 2", TAVSO::LOG_ERROR, "[%s] ", m_strLastError.c_str());
    }
}
