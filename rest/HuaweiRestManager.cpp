// Clones over REST. The decisions shared with the CLI clone manager (names, waits, which LUN to
// reuse, retain or delete) are in common/CloneSteps; this file holds the REST dialogue.
#include "rest/HuaweiRestManager.h"

#include <cstdarg>
#include <cstdlib>
#include <vector>

#include "common/CloneSteps.h"
#include "platform/UboUtils.h"
#include "rest/HuaweiRestCleanUp.h"

using HuaweiApi::ResultStatus;

namespace {

const char kInitTag[] = "virtual HuaweiApiStatus CHuaweiRestManager::Init()";
const char kCreateTag[] =
    "virtual HuaweiApiStatus CHuaweiRestManager::CreateClone(unsigned int&, const unsigned int&, const "
    "string&)";
const char kCompleteTag[] =
    "virtual HuaweiApiStatus CHuaweiRestManager::CompleteClone(const unsigned int&, const string&)";
const char kDeleteTag[] =
    "virtual HuaweiApiStatus CHuaweiRestManager::DeleteClone(const string&, const string&, const bool&)";
const char kWaitTag[] =
    "HuaweiApiStatus CHuaweiRestManager::WaitForSyncJobCompletion(const string&, const string&, const int&, "
    "const int&)";
const char kOnlineTag[] =
    "HuaweiApiStatus CHuaweiRestManager::VerifyLunOnlineCheck(bool&, const string&, const int&, const int&)";
const char kMarkTag[] =
    "HuaweiApiStatus CHuaweiRestManager::MarkForDeletion(const string&, const string&, const string&)";

// Single LUNs are read and deleted outside any vStore scope.
const char kNoVStore[] = "-12345";
// The array's answers that a LUN is not there (the LUN's own code and the generic one).
const uint64_t kLunDoesNotExist = 1077936859;
const uint64_t kObjectDoesNotExist = 1077948996;

bool lunIsGone(const ResultStatus& s) {
    return s.GetCode() == kLunDoesNotExist || s.GetCode() == kObjectDoesNotExist;
}

std::string firstClone(const _HuaweiLUNInfo& lun) {
    return lun.cloneIds.empty() ? std::string() : lun.cloneIds.front();
}

}  // namespace

struct CHuaweiRestManager::CloneTarget {
    std::string lunId;  // empty until known
    bool reused = false;
};

CHuaweiRestManager::CHuaweiRestManager(TAVSO::TAVOSUtil* osUtil, TavCriticalSection*,
                                       const _HuaweiCliParams& parameters, HuaweiLogFunc log,
                                       void* logContext)
    : m_rest(osUtil ? osUtil->getJobId() : 0),
      m_params(parameters),
      m_log(log),
      m_logContext(logContext),
      m_jobId(osUtil ? osUtil->getJobId() : 0) {}

CHuaweiRestManager::~CHuaweiRestManager() {
    Uninitialize();
}

void CHuaweiRestManager::MLog(const char* tag, TAVSO::LogLevel level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    LogViaV(m_log, m_logContext, tag, level, format, args);
    va_end(args);
}

ResultStatus CHuaweiRestManager::Fail(const char* tag, const std::string& text) {
    MLog(tag, TAVSO::LOG_ERROR, "%s", text.c_str());
    return ResultStatus(1, text);
}

ResultStatus CHuaweiRestManager::Init() {
    if (m_sessionOpen) {
        return {};
    }
    if (!m_rest.createSession(m_params.userName, m_params.password, m_params.hostName)) {
        return Fail(kInitTag, "Failed to create session with host [" + m_params.hostName + "]");
    }
    m_sessionOpen = true;
    return {};
}

void CHuaweiRestManager::Uninitialize() {
    if (m_sessionOpen.exchange(false)) {
        m_rest.closeSession();
    }
}

ResultStatus CHuaweiRestManager::CreateClone(unsigned int& cloneLunId, const unsigned int& sourceLunId,
                                             const std::string& name) {
    ResultStatus s = Init();
    if (s.IsError()) {
        return s;
    }
    const std::string sourceId = std::to_string(sourceLunId);
    _HuaweiLUNInfo source;
    if (m_rest.getLUNInfo(source, sourceId, kNoVStore).IsError()) {
        return Fail(kCreateTag, "Failed to get lun info for lun id [" + sourceId + "]");
    }
    if (source.cloneIds.size() > 1) {
        return Fail(kCreateTag, "Lun [" + sourceId + "] has multiple clone and can not be used");
    }
    std::string cloneId = firstClone(source);
    CloneTarget target;
    s = ChooseTarget(cloneId, target);
    if (!s.IsError() && !target.reused) {
        s = CreateTargetLun(source, name, target);
    }
    if (s.IsError()) {
        return s;
    }
    cloneLunId = static_cast<unsigned int>(std::strtoul(target.lunId.c_str(), nullptr, 10));
    s = JoinClone(sourceLunId, name, target, cloneId);
    if (s.IsError()) {
        return s;
    }
    const ClonePolls polls = CreateSyncPolls(m_params.jobTimeoutSecs);
    s = WaitForSyncJobCompletion(cloneId, target.lunId, polls.polls, polls.pauseMs);
    if (s.IsError()) {
        MLog(kCreateTag, TAVSO::LOG_ERROR, "Sync job failed");
        return s;
    }
    s = m_rest.splitCloneSecondaryLun(target.lunId, cloneId);
    if (s.IsError()) {
        MLog(kCreateTag, TAVSO::LOG_ERROR, "[ERROR] Clone split failed %s", s.GetErrorString().c_str());
    }
    return s;
}

ResultStatus CHuaweiRestManager::ChooseTarget(const std::string& cloneId, CloneTarget& target) {
    if (!MayReuseRetiredClone(m_params.fullClone, cloneId)) {
        return {};
    }
    std::list<_HuaweiCloneSecondaryLUN> secondaries;
    ResultStatus s = m_rest.getCloneSecondaryLuns(secondaries, cloneId);
    if (s.IsError()) {
        MLog(kCreateTag, TAVSO::LOG_ERROR,
             "Failed to get clone secondary lun info for clone id [%s] Error[%s]", cloneId.c_str(),
             s.AsString().c_str());
        return s;
    }
    _HuaweiCloneSecondaryLUN oldest;
    unsigned int count = 0;
    if (!GetOlderDeletedLUN(oldest, count, secondaries).IsError()) {
        target.lunId = oldest.lunId;
        target.reused = true;
        MLog(kCreateTag, TAVSO::LOG_INFO, "[Using existing LUN-ID - %s]", target.lunId.c_str());
    }
    return {};
}

ResultStatus CHuaweiRestManager::CreateTargetLun(const _HuaweiLUNInfo& source, const std::string& name,
                                                 CloneTarget& target) {
    _HuaweiLUNInfo lun;
    lun.storagePoolId = source.storagePoolId;
    if (m_params.useDevicesOnlyFromGroup) {
        _HuaweiStoragePoolInfo pool;
        ResultStatus s = m_rest.getStoragePoolInfoForName(pool, m_params.storagePool);
        if (s.IsError()) {
            MLog(kCreateTag, TAVSO::LOG_ERROR, " %s",
                 ("Failed to get stg pool info for pool name [" + m_params.storagePool + "]" + "Error[" +
                  s.GetErrorString() + "]")
                     .c_str());
            return s;
        }
        lun.storagePoolId = pool.id;
    }
    const bool thin =
        CloneLunIsThin(m_params.provisioning, source.allocType == HuaweiApiValue::ALLOC_TYPE_THIN);
    lun.name = name;
    lun.owningController = source.owningController;
    lun.allocType = thin ? HuaweiApiValue::ALLOC_TYPE_THIN : HuaweiApiValue::ALLOC_TYPE_THICK;
    lun.capacity = source.capacity;
    std::string newId;
    ResultStatus s = m_rest.createLUN(newId, lun);
    if (s.IsError()) {
        MLog(kCreateTag, TAVSO::LOG_ERROR, "Failed to create lun with name [%s]", name.c_str());
        return s;
    }
    bool online = false;
    s = VerifyLunOnlineCheck(online, newId, kNewLunOnlinePolls.polls, kNewLunOnlinePolls.pauseMs);
    if (s.IsError() || !online) {
        // Nothing would ever name this LUN again: it goes rather than stay unused on the array.
        const ResultStatus deleted = DeleteTargetLun(newId, "");
        if (deleted.IsError()) {
            MLog(kCreateTag, TAVSO::LOG_ERROR, "[ERROR] Clone LUN [%s] (%s) is left on the array: %s",
                 newId.c_str(), name.c_str(), deleted.GetErrorString().c_str());
        }
    }
    if (s.IsError()) {
        MLog(kCreateTag, TAVSO::LOG_ERROR, "Not able to very whether lun is online [%s]", name.c_str());
        return s;
    }
    if (!online) {
        MLog(kCreateTag, TAVSO::LOG_ERROR, "[ERROR] New Lun did not come online - %s", newId.c_str());
        return ResultStatus(1, "New Lun did not come online - " + newId);
    }
    target.lunId = newId;
    MLog(kCreateTag, TAVSO::LOG_INFO, "[Created new LUN - %s] [Created New LUN-ID - %s]", name.c_str(),
         newId.c_str());
    return {};
}

ResultStatus CHuaweiRestManager::JoinClone(const unsigned int& sourceLunId, const std::string& name,
                                           const CloneTarget& target, std::string& cloneId) {
    ResultStatus s;
    if (cloneId.empty()) {
        _HuaweiCloneInfo clone;
        clone.name = ClonePairName(sourceLunId);
        clone.primaryLunId = std::to_string(sourceLunId);
        MLog(kCreateTag, TAVSO::LOG_INFO, "[Creating Clone %s]", clone.name.c_str());
        s = m_rest.createClone(clone);
        if (s.IsError()) {
            MLog(kCreateTag, TAVSO::LOG_ERROR, "Failed to create clone with name [%s]", clone.name.c_str());
            return s;
        }
        cloneId = clone.id;
    }
    if (!target.reused) {
        s = m_rest.addCloneSecondaryLun(
            target.lunId, cloneId, HuaweiApi::CopySpeedValue(static_cast<int>(m_params.jobSpeed)),
            HuaweiApiValue::RESUME_POLICY_AUTOMATIC, HuaweiApiValue::FIRST_SYNC_YES);
        if (s.IsError()) {
            MLog(kCreateTag, TAVSO::LOG_ERROR, "Failed to add clone secondary lun [%s]",
                 target.lunId.c_str());
        }
        return s;
    }
    // The retired LUN catches up with the source and takes the clone's name.
    s = m_rest.syncCloneSecondaryLun(target.lunId, cloneId);
    if (s.IsError()) {
        MLog(kCreateTag, TAVSO::LOG_ERROR, "[ERROR] Start Sync failed %s", s.GetErrorString().c_str());
        return s;
    }
    s = m_rest.modifyLun(target.lunId, name);
    if (s.IsError()) {
        MLog(kCreateTag, TAVSO::LOG_ERROR, "[ERROR] Rename Clone failed %s", s.GetErrorString().c_str());
    }
    return s;
}

ResultStatus CHuaweiRestManager::CompleteClone(const unsigned int& lunId, const std::string& name) {
    ResultStatus s = Init();
    if (s.IsError()) {
        return s;
    }
    const std::string id = std::to_string(lunId);
    _HuaweiLUNInfo lun;
    if (m_rest.getLUNInfo(lun, id, kNoVStore).IsError() || lun.cloneIds.empty()) {
        return Fail(kCompleteTag, "Clone Seconday lun not found [" + id + "]");
    }
    if (lun.name != name) {
        return Fail(kCompleteTag, "Clone Secondary lun Name mismatched [" + lun.name + "] [" + name + "]");
    }
    const std::string cloneId = firstClone(lun);
    s = m_rest.syncCloneSecondaryLun(id, cloneId);
    if (s.IsError()) {
        MLog(kCompleteTag, TAVSO::LOG_ERROR, "Clone Secondary lun sync has been failed %s", id.c_str());
        return s;
    }
    s = WaitForSyncJobCompletion(cloneId, id, kCompleteSyncPolls.polls, kCompleteSyncPolls.pauseMs);
    if (s.IsError()) {
        MLog(kCompleteTag, TAVSO::LOG_ERROR, "Sync job failed");
        return s;
    }
    s = m_rest.splitCloneSecondaryLun(id, cloneId);
    if (s.IsError()) {
        MLog(kCompleteTag, TAVSO::LOG_ERROR, "[ERROR] Clone split failed %s", s.GetErrorString().c_str());
        return s;
    }
    if (!m_params.fullClone) {
        return {};
    }
    s = LeaveClone(kCompleteTag, id, cloneId);
    if (s.IsError()) {
        return s;
    }
    MLog(kCompleteTag, TAVSO::LOG_INFO, "Finalizing clone. Pair splitted successfully - %s ", id.c_str());
    return {};
}

ResultStatus CHuaweiRestManager::DeleteClone(const std::string& lunId, const std::string& name,
                                             const bool& force) {
    ResultStatus s = Init();
    if (s.IsError()) {
        return s;
    }
    m_debugLog.PrintJob(m_jobId, "DeleteClone", -1,
                        "Request to Delete clone with target lun id [%s], target lun name [%s]",
                        lunId.c_str(), name.c_str());
    if (lunId.empty() || name.empty()) {
        return ResultStatus(1, "Invalid input paramters. Missing Lun id or Lun name");
    }
    _HuaweiLUNInfo lun;
    s = m_rest.getLUNInfo(lun, lunId, kNoVStore);
    if (s.IsError() && lunIsGone(s)) {
        MLog(kDeleteTag, TAVSO::LOG_ERROR, "Target clone Lun not found [%s]. Considering as already deleted",
             lunId.c_str());
        return {};
    }
    if (s.IsError()) {
        // Only the array's word that the LUN is not there counts as deleted; a failed call proves nothing.
        MLog(kDeleteTag, TAVSO::LOG_ERROR, "Failed to get lun info for lun id [%s]: %s", lunId.c_str(),
             s.GetErrorString().c_str());
        return s;
    }
    if (lun.name != name) {
        MLog(kDeleteTag, TAVSO::LOG_ERROR, "Lun Name mismatch [%s], [%s]. Considering as not found",
             lun.name.c_str(), name.c_str());
        return {};
    }
    if (lun.cloneIds.size() > 1) {
        return Fail(kDeleteTag, "Lun [" + name + "] has multiple clone and can not be deleted");
    }
    const std::string cloneId = firstClone(lun);
    if (!DeleteCloneOutright(!cloneId.empty(), m_params.fullClone, force)) {
        // A retired LUN is resynchronised for a later job: no host may still see it then. One that
        // cannot leave its LUN groups keeps its name, and the delete fails for a repeat to complete.
        s = RemoveFromLunGroup(lunId);
        if (s.IsError()) {
            MLog(kDeleteTag, TAVSO::LOG_ERROR, "[ERROR] The clone LUN %s could not leave its LUN groups: %s",
                 lunId.c_str(), s.GetErrorString().c_str());
            return s;
        }
        return MarkForDeletion(cloneId, lunId, name);
    }
    if (!cloneId.empty()) {
        s = LeaveClone(kDeleteTag, lunId, cloneId);
        if (s.IsError()) {
            return s;
        }
        MLog(kDeleteTag, TAVSO::LOG_INFO, "Clone split remove success - %s ", lunId.c_str());
    }
    return DeleteTargetLun(lunId, cloneId);
}

ResultStatus CHuaweiRestManager::LeaveClone(const char* tag, const std::string& lunId,
                                            const std::string& cloneId) {
    ResultStatus s = m_rest.removeCloneSecondaryLun(lunId, cloneId);
    if (s.IsError()) {
        MLog(tag, TAVSO::LOG_ERROR, "[ERROR] Clone split remove failed %s", s.GetErrorString().c_str());
    }
    return s;
}

ResultStatus CHuaweiRestManager::DeleteTargetLun(const std::string& lunId, const std::string& cloneId) {
    RemoveFromLunGroup(lunId);
    ResultStatus s = m_rest.deleteLun(lunId, kNoVStore);
    if (s.IsError()) {
        MLog(kDeleteTag, TAVSO::LOG_ERROR, "[ERROR] Delete secondary lun failed: Error [%s]",
             s.GetErrorString().c_str());
        return s;
    }
    if (!cloneId.empty()) {
        // The clone goes with its last secondary; one that still holds others refuses, as it should.
        m_rest.deleteClone(cloneId);
        MLog(kDeleteTag, TAVSO::LOG_DETAIL, "Lun - %s deleted successfully", lunId.c_str());
    }
    return {};
}

ResultStatus CHuaweiRestManager::MarkForDeletion(const std::string& cloneId, const std::string& lunId,
                                                 const std::string& lunName) {
    std::list<_HuaweiCloneSecondaryLUN> secondaries;
    m_rest.getCloneSecondaryLuns(secondaries, cloneId);
    _HuaweiCloneSecondaryLUN oldest;
    unsigned int count = 0;
    GetOlderDeletedLUN(oldest, count, secondaries);
    if (PruneOldestRetired(RetiredClones{count, oldest.lunId, oldest.name}, m_params.cloneRetainCount)) {
        PruneRetired(cloneId, oldest);
    }
    const ResultStatus renamed = m_rest.modifyLun(lunId, RetiredCloneName(lunName));
    if (renamed.IsError()) {
        // Under its own name the clone is neither retired nor ever reused: the delete has failed.
        MLog(kMarkTag, TAVSO::LOG_ERROR, "Rename older copy failed. %s", lunName.c_str());
        return renamed;
    }
    MLog(kMarkTag, TAVSO::LOG_INFO, "Rename older copy succeeded. %s", lunName.c_str());
    return {};
}

void CHuaweiRestManager::PruneRetired(const std::string& cloneId, const _HuaweiCloneSecondaryLUN& oldest) {
    if (m_rest.removeCloneSecondaryLun(oldest.lunId, cloneId).IsError()) {
        MLog(kMarkTag, TAVSO::LOG_ERROR, "Remove Clone older copy failed");
        return;
    }
    MLog(kMarkTag, TAVSO::LOG_INFO, "Remove Clone older copy succeeded");
    RemoveFromLunGroup(oldest.lunId);
    if (m_rest.deleteLun(oldest.lunId, kNoVStore).IsError()) {
        MLog(kMarkTag, TAVSO::LOG_ERROR, "Delete Clone failed. %s", oldest.name.c_str());
    } else {
        MLog(kMarkTag, TAVSO::LOG_INFO, "Delete Clone succeeded. %s", oldest.name.c_str());
    }
}

ResultStatus CHuaweiRestManager::RemoveFromLunGroup(const std::string& lunId) {
    const std::string vstore = m_rest.getvStoreId();
    std::vector<_HuaweiLunGroupInfo> groups;
    ResultStatus s =
        RestRemoveRetrying([&] { return m_rest.getLunGroupsAssociatedToLun(groups, lunId, vstore); });
    for (const _HuaweiLunGroupInfo& g : groups) {
        const ResultStatus removed =
            RestRemoveRetrying([&] { return m_rest.removeLunFromLunGroup(g.id, lunId, vstore); });
        s = s.IsError() ? s : removed;
    }
    return s;
}

ResultStatus CHuaweiRestManager::GetOlderDeletedLUN(_HuaweiCloneSecondaryLUN& oldest, unsigned int& count,
                                                    std::list<_HuaweiCloneSecondaryLUN> secondaries) {
    oldest = _HuaweiCloneSecondaryLUN();
    std::vector<CloneSecondaryName> names;
    for (const _HuaweiCloneSecondaryLUN& s : secondaries) {
        names.push_back({s.lunId, s.name});
    }
    const RetiredClones retired = FindRetiredClones(names);
    count = retired.count;
    for (const _HuaweiCloneSecondaryLUN& s : secondaries) {
        if (retired.found() && s.lunId == retired.oldestId && s.name == retired.oldestName) {
            oldest = s;
            return {};
        }
    }
    return ResultStatus(1, "No deleted  older lun found");
}

ResultStatus CHuaweiRestManager::VerifyLunOnlineCheck(bool& online, const std::string& lunId,
                                                      const int& polls, const int& pauseMs) {
    online = false;
    for (int poll = 0; poll < polls; ++poll) {
        _HuaweiLUNInfo lun;
        ResultStatus s = m_rest.getLUNInfo(lun, lunId, kNoVStore);
        if (s.IsError()) {
            MLog(kOnlineTag, TAVSO::LOG_ERROR, "Failed to get lun info id [%s]. Error[%s]", lunId.c_str(),
                 s.GetErrorString().c_str());
            return ResultStatus(1, s.GetErrorString());
        }
        if (lun.runningStatus == HuaweiApiValue::RUNNING_STATUS_ONLINE) {
            online = true;
            return {};
        }
        UboSleepMs(static_cast<uint64_t>(pauseMs > 0 ? pauseMs : 0));
    }
    return {};
}

ResultStatus CHuaweiRestManager::WaitForSyncJobCompletion(const std::string& cloneId,
                                                          const std::string& secLunId, const int& polls,
                                                          const int& pauseMs) {
    ResultStatus failure;
    int progress = 0;
    auto poll = [&](CloneSyncSample& sample) {
        std::list<_HuaweiCloneSecondaryLUN> secondaries;
        ResultStatus s = m_rest.getCloneSecondaryLuns(secondaries, cloneId);
        if (s.IsError()) {
            MLog(kWaitTag, TAVSO::LOG_ERROR,
                 "Failed to get Clone secondary luns info for clone id [%s]. Error[%s]", cloneId.c_str(),
                 s.GetErrorString().c_str());
            failure = s;
            return false;
        }
        for (const _HuaweiCloneSecondaryLUN& sec : secondaries) {
            if (sec.lunId != secLunId) {
                continue;
            }
            using namespace HuaweiApiValue;
            sample.status = sec.runningStatus.getValue();
            sample.progress = std::to_string(sec.syncProgress);
            sample.state = sec.runningStatus == CLONE_SEC_LUN_RUNNING_STATUS_SYNC
                               ? CloneSyncState::Synchronizing
                           : sec.runningStatus == CLONE_SEC_LUN_RUNNING_STATUS_NORM ? CloneSyncState::Normal
                                                                                    : CloneSyncState::Other;
            progress = sec.syncProgress;
            return true;
        }
        failure = Fail(kWaitTag, "Failed to get Clone secondary luns info for sec lun id [" + secLunId + "]");
        return false;
    };
    auto synchronizing = [&](const CloneSyncSample&) {
        MLog(kWaitTag, TAVSO::LOG_INFO, "Clone Job status - Synchronizing [%u Percent]. Wait for %d ms",
             static_cast<unsigned>(progress), pauseMs);
    };
    CloneSyncSample last;
    switch (WaitForCloneSync({polls, pauseMs}, poll, synchronizing, last)) {
        case CloneSyncOutcome::PollFailed:
            return failure;
        case CloneSyncOutcome::Normal:
            return {};
        case CloneSyncOutcome::TimedOut: {
            ResultStatus timedOut(1, "Job-Timeout  [status - " + last.status + "]");
            MLog(kWaitTag, TAVSO::LOG_ERROR, "[ERROR] [%s] ", timedOut.GetErrorString().c_str());
            return timedOut;
        }
        case CloneSyncOutcome::Failed:
            break;
    }
    ResultStatus failed(1, "Clone Failed [status - " + last.status + "]");
    MLog(kWaitTag, TAVSO::LOG_ERROR, "[ERROR] [%s] ", failed.AsString().c_str());
    return failed;
}
