/*
 * Carries out the array side of the clone steps for a CloneArrayDialogue driver. Each request
 * becomes REST calls on the manager's m_rest, and each log line is written under the manager's
 * method tags. Every failing answer passed through keep is stored in the caller-owned status
 * reference, so after a step fails that status holds the array's code and text. fail stores the
 * manager's own failure for a finding instead. A dialogue holds references to the manager and to
 * that status, so both must outlive it.
 */
#include "rest/HuaweiRestCloneDialogue.h"

#include <list>
#include <vector>

#include "rest/HuaweiRestCleanUp.h"

using HuaweiApi::ResultStatus;

namespace {

// The tags name the manager method a log line belongs to; they reach MLog and Fail only as text.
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
const char* const kNoVStore = TavManageHuawei::kNoVStore;
// Looked up with kTags.of(step) where one method serves several steps, so each log line carries
// the tag of the step that called it.
const CloneStepTags kTags{kCreateTag, kCompleteTag, kDeleteTag, kMarkTag};
// The array's answers that a LUN is not there (the LUN's own code and the generic one).
const uint64_t kLunDoesNotExist = 1077936859;
const uint64_t kObjectDoesNotExist = 1077948996;
// The array's answer that a clone secondary is synchronised already.
const uint64_t kPairNormal = 1077950224;

// Either code means the LUN is absent, so readLun answers Gone rather than Failed.
bool lunIsGone(const ResultStatus& s) {
    return s.GetCode() == kLunDoesNotExist || s.GetCode() == kObjectDoesNotExist;
}

// Only the synchronizing and normal statuses are told apart. Every other status, unknown included,
// becomes Other.
CloneSyncState syncStateOf(const HuaweiApi::CloneSecondaryLunRunningStatus& status) {
    using namespace HuaweiApiValue;
    return status == CLONE_SEC_LUN_RUNNING_STATUS_SYNC   ? CloneSyncState::Synchronizing
           : status == CLONE_SEC_LUN_RUNNING_STATUS_NORM ? CloneSyncState::Normal
                                                         : CloneSyncState::Other;
}

}  // namespace

// The requests of each clone step on the manager's session; the caller's status keeps why a call
// failed (the array's answer, or the manager's own text with code 1).
class CHuaweiRestCloneDialogue final : public CloneArrayDialogue {
  public:
    // Both arguments are kept as references, not copies; failure is the caller's status and is
    // written as calls fail.
    CHuaweiRestCloneDialogue(CHuaweiRestManager& manager, HuaweiApi::ResultStatus& failure)
        : m(manager), m_failure(failure) {}

    // The LUN is reset first, so a failed read leaves only its id set. thin and online come from
    // comparing the array's string codes with the value constants, so an unrecognised allocation
    // type reads as not thin.
    LunRead readLun(const std::string& id, CloneLun& lun) override {
        lun = CloneLun();
        lun.id = id;
        _HuaweiLUNInfo info;
        const ResultStatus s = m.m_rest.getLUNInfo(info, id, kNoVStore);
        // keep has already stored the array's answer, so on Gone or Failed the caller's status
        // tells why.
        if (!keep(s)) {
            return lunIsGone(s) ? LunRead::Gone : LunRead::Failed;
        }
        lun.name = info.name;
        lun.poolId = info.storagePoolId;
        lun.capacity = info.capacity;
        lun.owner = info.owningController;
        lun.pairIds = info.cloneIds;
        lun.thin = info.allocType == HuaweiApiValue::ALLOC_TYPE_THIN;
        lun.online = info.runningStatus == HuaweiApiValue::RUNNING_STATUS_ONLINE;
        return LunRead::Found;
    }

    // Some findings become the operation's failure, through fail or by setting a code-1 status
    // directly. The others are only logged and leave the stored failure as it was. LunGone and
    // LunRenamed are among the logged-only findings; their messages say the LUN is taken as
    // deleted or as not found.
    void report(CloneFinding finding, const CloneCall& call, const CloneLun& lun) override {
        switch (finding) {
            case CloneFinding::SourceUnreadable:
                fail(kCreateTag, "Failed to get lun info for lun id [" + call.sourceId + "]");
                break;
            case CloneFinding::SourceInSeveralPairs:
                fail(kCreateTag, "Lun [" + call.sourceId + "] has multiple clone and can not be used");
                break;
            case CloneFinding::NewLunUnreadable:
                m.MLog(kOnlineTag, TAVSO::LOG_ERROR, "Failed to get lun info id [%s]. Error[%s]",
                       call.lunId.c_str(), m_failure.GetErrorString().c_str());
                // Keeps the text of the failed read but replaces the array's code with 1.
                m_failure = ResultStatus(1, m_failure.GetErrorString());
                break;
            case CloneFinding::NewLunUnknown:
                m.MLog(kCreateTag, TAVSO::LOG_ERROR, "Not able to very whether lun is online [%s]",
                       call.name.c_str());
                break;
            case CloneFinding::NewLunOffline:
                m.MLog(kCreateTag, TAVSO::LOG_ERROR, "[ERROR] New Lun did not come online - %s",
                       call.lunId.c_str());
                m_failure = ResultStatus(1, "New Lun did not come online - " + call.lunId);
                break;
            case CloneFinding::TargetNotFound:
                fail(kCompleteTag, "Clone Seconday lun not found [" + call.lunId + "]");
                break;
            case CloneFinding::TargetRenamed:
                fail(kCompleteTag,
                     "Clone Secondary lun Name mismatched [" + lun.name + "] [" + call.name + "]");
                break;
            case CloneFinding::LunGone:
                m.MLog(kDeleteTag, TAVSO::LOG_ERROR,
                       "Target clone Lun not found [%s]. Considering as already deleted", call.lunId.c_str());
                break;
            case CloneFinding::LunUnreadable:
                m.MLog(kDeleteTag, TAVSO::LOG_ERROR, "Failed to get lun info for lun id [%s]: %s",
                       call.lunId.c_str(), m_failure.GetErrorString().c_str());
                break;
            case CloneFinding::LunRenamed:
                m.MLog(kDeleteTag, TAVSO::LOG_ERROR, "Lun Name mismatch [%s], [%s]. Considering as not found",
                       lun.name.c_str(), call.name.c_str());
                break;
            case CloneFinding::LunInSeveralPairs:
                fail(kDeleteTag, "Lun [" + call.name + "] has multiple clone and can not be deleted");
                break;
        }
    }

    // The result is reset first, so a failed read returns false with nothing retired. Only the
    // create step logs that read failure here.
    bool findRetired(CloneStep step, const CloneCall&, const std::string& pairId,
                     RetiredClones& retired) override {
        retired = RetiredClones();
        std::list<_HuaweiCloneSecondaryLUN> secondaries;
        const ResultStatus s = m.m_rest.getCloneSecondaryLuns(secondaries, pairId);
        if (!keep(s)) {
            if (step == CloneStep::Create) {
                m.MLog(kCreateTag, TAVSO::LOG_ERROR,
                       "Failed to get clone secondary lun info for clone id [%s] Error[%s]", pairId.c_str(),
                       s.AsString().c_str());
            }
            return false;
        }
        std::vector<CloneSecondaryName> names;
        for (const _HuaweiCloneSecondaryLUN& secondary : secondaries) {
            names.push_back({secondary.lunId, secondary.name});
        }
        // FindRetiredClones chooses from the id and name of every secondary in the pair.
        retired = FindRetiredClones(names);
        return true;
    }

    bool findPool(const std::string& name, std::string& poolId) override {
        _HuaweiStoragePoolInfo pool;
        const ResultStatus s = m.m_rest.getStoragePoolInfoForName(pool, name);
        if (!keep(s)) {
            // The message is built first and passed through "%s", so a percent sign in the pool
            // name or error text is not read as a format directive.
            m.MLog(kCreateTag, TAVSO::LOG_ERROR, " %s",
                   ("Failed to get stg pool info for pool name [" + name + "]" + "Error[" +
                    s.GetErrorString() + "]")
                       .c_str());
            return false;
        }
        poolId = pool.id;
        return true;
    }

    // The new LUN takes the source's capacity and owning controller; the pool and the thin choice
    // come from the caller.
    bool createLun(const CloneCall& call, const std::string& poolId, bool thin, const CloneLun& source,
                   std::string& newId) override {
        _HuaweiLUNInfo lun;
        lun.storagePoolId = poolId;
        lun.name = call.name;
        lun.owningController = source.owner;
        lun.allocType = thin ? HuaweiApiValue::ALLOC_TYPE_THIN : HuaweiApiValue::ALLOC_TYPE_THICK;
        lun.capacity = source.capacity;
        if (!keep(m.m_rest.createLUN(newId, lun))) {
            m.MLog(kCreateTag, TAVSO::LOG_ERROR, "Failed to create lun with name [%s]", call.name.c_str());
            return false;
        }
        return true;
    }

    bool createPair(const std::string& pairName, const std::string& sourceId, std::string& pairId) override {
        _HuaweiCloneInfo clone;
        clone.name = pairName;
        clone.primaryLunId = sourceId;
        if (!keep(m.m_rest.createClone(clone))) {
            m.MLog(kCreateTag, TAVSO::LOG_ERROR, "Failed to create clone with name [%s]", pairName.c_str());
            return false;
        }
        // The pair id is read from clone.id after createClone has answered.
        pairId = clone.id;
        return true;
    }

    bool addSecondary(const CloneCall& call, const std::string& pairId) override {
        // The job speed parameter is converted to int for the copy speed. Automatic resume and a
        // first sync are requested every time.
        if (!keep(m.m_rest.addCloneSecondaryLun(
                call.lunId, pairId, HuaweiApi::CopySpeedValue(static_cast<int>(m.m_params.jobSpeed)),
                HuaweiApiValue::RESUME_POLICY_AUTOMATIC, HuaweiApiValue::FIRST_SYNC_YES))) {
            m.MLog(kCreateTag, TAVSO::LOG_ERROR, "Failed to add clone secondary lun [%s]",
                   call.lunId.c_str());
            return false;
        }
        return true;
    }

    bool startSync(CloneStep step, const CloneCall& call, const std::string& pairId) override {
        const ResultStatus s = m.m_rest.syncCloneSecondaryLun(call.lunId, pairId);
        // Synchronised already (a clone retired after its split was refused): as good as started.
        if (s.GetCode() == kPairNormal || keep(s)) {
            return true;
        }
        if (step == CloneStep::Complete) {
            m.MLog(kCompleteTag, TAVSO::LOG_ERROR, "Clone Secondary lun sync has been failed %s",
                   call.lunId.c_str());
        } else {
            // m_failure holds the sync answer that keep has just stored.
            m.MLog(kTags.of(step), TAVSO::LOG_ERROR, "[ERROR] Start Sync failed %s",
                   m_failure.GetErrorString().c_str());
        }
        return false;
    }

    // On the retire step both outcomes are logged under the mark tag; other steps log only a
    // failure, under their own tag.
    bool rename(CloneStep step, const CloneCall& call, const std::string& newName) override {
        const bool renamed = keep(m.m_rest.modifyLun(call.lunId, newName));
        if (step != CloneStep::Retire) {
            if (!renamed) {
                m.MLog(kTags.of(step), TAVSO::LOG_ERROR, "[ERROR] Rename Clone failed %s",
                       m_failure.GetErrorString().c_str());
            }
        } else if (renamed) {
            m.MLog(kMarkTag, TAVSO::LOG_INFO, "Rename older copy succeeded. %s", call.name.c_str());
        } else {
            m.MLog(kMarkTag, TAVSO::LOG_ERROR, "Rename older copy failed. %s", call.name.c_str());
        }
        return renamed;
    }

    // Only the secondary whose LUN id matches the call is sampled. status is the raw
    // running-status code and progress its text: syncProgress 42 gives "42".
    bool pollSync(const CloneCall& call, const std::string& pairId, CloneSyncSample& sample) override {
        std::list<_HuaweiCloneSecondaryLUN> secondaries;
        const ResultStatus s = m.m_rest.getCloneSecondaryLuns(secondaries, pairId);
        if (!keep(s)) {
            m.MLog(kWaitTag, TAVSO::LOG_ERROR,
                   "Failed to get Clone secondary luns info for clone id [%s]. Error[%s]", pairId.c_str(),
                   s.GetErrorString().c_str());
            return false;
        }
        for (const _HuaweiCloneSecondaryLUN& secondary : secondaries) {
            if (secondary.lunId == call.lunId) {
                sample.status = secondary.runningStatus.getValue();
                sample.progress = std::to_string(secondary.syncProgress);
                sample.state = syncStateOf(secondary.runningStatus);
                // Kept for synchronizing(), whose log line shows the last polled progress.
                m_progress = secondary.syncProgress;
                return true;
            }
        }
        // A pair that answers without the call's LUN counts as a failed poll.
        fail(kWaitTag, "Failed to get Clone secondary luns info for sec lun id [" + call.lunId + "]");
        return false;
    }

    void synchronizing(const CloneSyncSample&, int pauseMs) override {
        m.MLog(kWaitTag, TAVSO::LOG_INFO, "Clone Job status - Synchronizing [%u Percent]. Wait for %d ms",
               static_cast<unsigned>(m_progress), pauseMs);
    }

    // Only TimedOut and Failed set the failure; any other outcome keeps the status already stored.
    // The closing "Sync job failed" line is logged in every case.
    void syncFailed(CloneStep step, const CloneCall&, CloneSyncOutcome outcome,
                    const CloneSyncSample& last) override {
        if (outcome == CloneSyncOutcome::TimedOut) {
            m_failure = ResultStatus(1, "Job-Timeout  [status - " + last.status + "]");
            m.MLog(kWaitTag, TAVSO::LOG_ERROR, "[ERROR] [%s] ", m_failure.GetErrorString().c_str());
        } else if (outcome == CloneSyncOutcome::Failed) {
            m_failure = ResultStatus(1, "Clone Failed [status - " + last.status + "]");
            m.MLog(kWaitTag, TAVSO::LOG_ERROR, "[ERROR] [%s] ", m_failure.AsString().c_str());
        }
        m.MLog(kTags.of(step), TAVSO::LOG_ERROR, "Sync job failed");
    }

    bool split(CloneStep step, const CloneCall& call, const std::string& pairId) override {
        if (keep(m.m_rest.splitCloneSecondaryLun(call.lunId, pairId))) {
            return true;
        }
        m.MLog(kTags.of(step), TAVSO::LOG_ERROR, "[ERROR] Clone split failed %s",
               m_failure.GetErrorString().c_str());
        return false;
    }

    // On the prune step both outcomes are logged under the mark tag. Otherwise a failure is logged
    // under the step's tag, and a success under the complete tag for Complete or the delete tag
    // for any other step.
    bool leavePair(CloneStep step, const CloneCall& call, const std::string& pairId) override {
        const bool left = keep(m.m_rest.removeCloneSecondaryLun(call.lunId, pairId));
        if (step == CloneStep::Prune) {
            m.MLog(kMarkTag, left ? TAVSO::LOG_INFO : TAVSO::LOG_ERROR,
                   left ? "Remove Clone older copy succeeded" : "Remove Clone older copy failed");
        } else if (!left) {
            m.MLog(kTags.of(step), TAVSO::LOG_ERROR, "[ERROR] Clone split remove failed %s",
                   m_failure.GetErrorString().c_str());
        } else if (step == CloneStep::Complete) {
            m.MLog(kCompleteTag, TAVSO::LOG_INFO, "Finalizing clone. Pair splitted successfully - %s ",
                   call.lunId.c_str());
        } else {
            m.MLog(kDeleteTag, TAVSO::LOG_INFO, "Clone split remove success - %s ", call.lunId.c_str());
        }
        return left;
    }

    // RemoveFromLunGroup is the manager's own call rather than m_rest; only the retire step logs
    // its failure.
    bool leaveLunGroups(CloneStep step, const CloneCall& call) override {
        if (keep(m.RemoveFromLunGroup(call.lunId))) {
            return true;
        }
        if (step == CloneStep::Retire) {
            m.MLog(kDeleteTag, TAVSO::LOG_ERROR,
                   "[ERROR] The clone LUN %s could not leave its LUN groups: %s", call.lunId.c_str(),
                   m_failure.GetErrorString().c_str());
        }
        return false;
    }

    bool deleteLun(CloneStep step, const CloneCall& call) override {
        // Deleted outside any vStore scope, in the same way single LUNs are read.
        const bool deleted = keep(m.m_rest.deleteLun(call.lunId, kNoVStore));
        if (step == CloneStep::Prune) {
            m.MLog(kMarkTag, deleted ? TAVSO::LOG_INFO : TAVSO::LOG_ERROR,
                   deleted ? "Delete Clone succeeded. %s" : "Delete Clone failed. %s", call.name.c_str());
        } else if (!deleted) {
            m.MLog(kDeleteTag, TAVSO::LOG_ERROR, "[ERROR] Delete secondary lun failed: Error [%s]",
                   m_failure.GetErrorString().c_str());
        }
        return deleted;
    }

    // The answer to the pair deletion is ignored, and the success line is logged regardless.
    void deletePair(const CloneCall& call, const std::string& pairId) override {
        m.m_rest.deleteClone(pairId);
        m.MLog(kDeleteTag, TAVSO::LOG_DETAIL, "Lun - %s deleted successfully", call.lunId.c_str());
    }

    // The failure that led to the discard is saved and restored afterwards, so retrying the
    // removal cannot overwrite why the step failed. Each try turns a false from remove into
    // whatever m_failure holds at that moment. That lets RestRemoveRetrying stop early on a "gone"
    // answer and count it as success.
    bool discarding(CloneStep step, const CloneCall& call, const std::function<bool()>& remove) override {
        const ResultStatus why = m_failure;
        const ResultStatus s = RestRemoveRetrying([&] { return remove() ? ResultStatus() : m_failure; });
        if (s.IsError()) {
            m.MLog(kTags.of(step), TAVSO::LOG_ERROR, "[ERROR] Clone LUN [%s] (%s) is left on the array: %s",
                   call.lunId.c_str(), call.name.c_str(), s.GetErrorString().c_str());
        }
        m_failure = why;
        return !s.IsError();
    }

    void log(CloneStep step, TAVSO::LogLevel level, const std::string& text) override {
        m.MLog(kTags.of(step), level, "%s", text.c_str());
    }

  private:
    // Stores failures only: a success leaves the earlier failure in place, so the status always
    // shows the latest failing answer.
    bool keep(const ResultStatus& s) {
        if (s.IsError()) {
            m_failure = s;
        }
        return !s.IsError();
    }

    // The status the manager's Fail returns replaces whatever failure was stored.
    void fail(const char* tag, const std::string& text) { m_failure = m.Fail(tag, text); }

    CHuaweiRestManager& m;
    HuaweiApi::ResultStatus& m_failure;
    int32_t m_progress = 0;  // of the last poll, as the array gave it
};

// The dialogue keeps references to both arguments, so they must outlive the returned object.
std::unique_ptr<CloneArrayDialogue> MakeRestCloneDialogue(CHuaweiRestManager& manager,
                                                          HuaweiApi::ResultStatus& failure) {
    return std::make_unique<CHuaweiRestCloneDialogue>(manager, failure);
}
