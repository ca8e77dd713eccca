/*
 * Carries out each clone step's array work over the CLI for the clone engine. Every override sends
 * its commands through the manager's session, using run, RunCommand, GetValueByCommand or
 * ReadProps, and on failure words the manager's m_strLastError and logs under the step's tag. That
 * last error is the state the steps share: failCommand prefixes a step marker to it,
 * failCompletion replaces it, failSyncStep picks between the two by step, and discarding saves and
 * restores it around the clean-up. Instances come from MakeCliCloneDialogue and hold the manager
 * by reference.
 */
#include "cli/HuaweiCliCloneDialogue.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "cli/HuaeiParser.h"

namespace {

const char kCreateTag[] = "CHuaweiManager::CreateClone";
const char kCompleteTag[] = "CompleteClone";
const char kDeleteTag[] = "CHuaweiManager::DeleteClone";
const char kWaitTag[] = "WaitAndCheckCloneJob";
const CloneStepTags kTags{kCreateTag, kCompleteTag, kDeleteTag, kDeleteTag};

bool contains(const std::string& text, const char* what) {
    return text.find(what) != std::string::npos;
}

// "Split Clone ID(s)": the pairs' IDs joined by commas, empty for none.
std::vector<std::string> idList(const std::string& ids) {
    std::vector<std::string> out;
    if (ids.empty()) {
        return out;
    }
    size_t start = 0;
    // Each search starts just past the previous comma; the text after the last comma is pushed
    // once the loop ends.
    for (size_t comma = ids.find(','); comma != std::string::npos; comma = ids.find(',', start)) {
        out.push_back(ids.substr(start, comma - start));
        start = comma + 1;
    }
    out.push_back(ids.substr(start));
    return out;
}

// A capacity in 512-byte sectors as LUN creation takes it: the exact size, whatever the unit the
// array shows it in.
std::string sectors(uint64_t count) {
    // For example, 2097152 gives "2097152sectors".
    return std::to_string(count) + "sectors";
}

// A thin LUN's first allocation on older firmware: the percentage of its capacity, at least a sector.
std::string thinInitialCapacity(uint64_t capacity, int percent) {
    // Multiplying before dividing keeps precision: capacity 2097152 at 20 percent gives 41943040 /
    // 100 = 419430 sectors, while capacity 3 at 20 percent gives 0, which becomes 1 sector.
    const uint64_t initial = capacity * static_cast<uint64_t>(percent) / 100;
    return sectors(initial == 0 ? 1 : initial);
}

// For example, ("remove clone secondary_lun", "3", "12") gives "remove clone secondary_lun
// clone_id=3 lun_id=12".
std::string pairCommand(const char* verb, const std::string& pairId, const std::string& lunId) {
    return std::string(verb) + " clone_id=" + pairId + " lun_id=" + lunId;
}

}  // namespace

// The commands of each clone step on the manager's session; its last error words what failed.
class CHuaweiCliCloneDialogue final : public CloneArrayDialogue {
  public:
    explicit CHuaweiCliCloneDialogue(CHuaweiManager& manager) : m(manager) {}

    LunRead readLun(const std::string& id, CloneLun& lun) override {
        // Reset so that no field from an earlier read survives a failed one.
        lun = CloneLun();
        lun.id = id;
        std::string pairIds;
        std::string running;
        bool exists = true;
        if (!m.GetLunInfo(id.c_str(), lun.name, lun.poolId, lun.capacity, pairIds, lun.thin, lun.owner,
                          running, exists)) {
            // exists starts true, so a failure that leaves it alone is reported as Failed; only a
            // cleared flag reports Gone.
            return exists ? LunRead::Failed : LunRead::Gone;
        }
        lun.pairIds = idList(pairIds);
        // Only the exact running status "Online" counts as online.
        lun.online = running == "Online";
        return LunRead::Found;
    }

    void report(CloneFinding finding, const CloneCall& call, const CloneLun& lun) override {
        // A reference, so the assignments below set the manager's own last error.
        std::string& error = m.m_strLastError;
        switch (finding) {
            case CloneFinding::SourceInSeveralPairs:
                error = "[ERROR] Lun has multiple clone and can not be used";
                m.MLog(kCreateTag, TAVSO::LOG_INFO, "%s", error.c_str());
                break;
            case CloneFinding::NewLunUnreadable:
                error = "[ERROR] Lun not found " + call.lunId;
                m.MLog("CHuaweiManager::Clone_VerifyOnlineStatus", TAVSO::LOG_ERROR, "[%s] ", error.c_str());
                break;
            // An unknown state and an offline one get the same wording.
            case CloneFinding::NewLunUnknown:
            case CloneFinding::NewLunOffline:
                error = "[ERROR] New Lun did not come online - " + call.lunId;
                m.MLog(kCreateTag, TAVSO::LOG_INFO, "[ERROR] New Lun did not come online - %s",
                       call.lunId.c_str());
                break;
            case CloneFinding::TargetNotFound:
                failCompletion("[ERROR] Clone not found " + call.lunId);
                break;
            case CloneFinding::TargetRenamed:
                failCompletion("[ERROR] Clone Name mismatched " + call.sourceId + "[" + lun.name + "] [" +
                               call.name + "]");
                break;
            case CloneFinding::LunInSeveralPairs:
                error = "[ERROR] Lun has multiple clone and can not be deleted";
                m.MLog(kDeleteTag, TAVSO::LOG_INFO, "%s", error.c_str());
                break;
            default:
                // The look-up said it (or has nothing to say): the source or a deleted LUN not read, a
                // deleted LUN gone or renamed.
                break;
        }
    }

    bool findRetired(CloneStep step, const CloneCall& call, const std::string& pairId,
                     RetiredClones& retired) override {
        // Reset so that neither count nor oldestId carries over from a previous call.
        retired = RetiredClones();
        std::string reply;
        // Only the Create step logs a failed look-up here.
        if (!m.RunCommand(("show clone secondary_lun clone_id=" + pairId).c_str(), reply)) {
            if (step == CloneStep::Create) {
                m.MLog(kCreateTag, TAVSO::LOG_INFO, "[ERROR] %s", m.m_strLastError.c_str());
            }
            return false;
        }
        // An empty oldestId means there is no retired LUN to reuse, which the Create log shows as
        // "Create new - Yes".
        HuaeiParser::GetOlderDeletedLUN(reply.c_str(), retired.oldestId, retired.count);
        if (step == CloneStep::Create) {
            m.MLog("CHuaweiManager::CheckUseExistingSecondaryLun", TAVSO::LOG_DETAIL,
                   "[Create new - %s] [Existing LUN-ID - %s]", retired.oldestId.empty() ? "Yes" : "No",
                   retired.oldestId.c_str());
        } else {
            m.MLog("Mark clone for delete: ", TAVSO::LOG_INFO, "[Existing retained clone count - %u] [%s-%s]",
                   retired.count, retired.count < m.m_Params.cloneRetainCount ? "Retaining" : "Deleteing",
                   call.lunId.c_str());
        }
        return true;
    }

    bool findPool(const std::string& name, std::string& poolId) override {
        // Matches the pool name in column 1 of the pool table and takes the ID from column 0.
        if (m.GetValueByCommand("show storage_pool general", 1, name.c_str(), 0, poolId, false)) {
            return true;
        }
        m.m_strLastError = "[ERROR]Storage-pool  Not found for Name " + name;
        m.MLog("CHuaweiManager::GetPoolID", TAVSO::LOG_ERROR, "[ERROR]Storage-pool  Not found for Name %s",
               name.c_str());
        m.MLog(kCreateTag, TAVSO::LOG_INFO, " %s", m.m_strLastError.c_str());
        return false;
    }

    bool createLun(const CloneCall& call, const std::string& poolId, bool thin, const CloneLun& source,
                   std::string& newId) override {
        static const char tag[] = "CHuaweiManager::CreateLun";
        const std::string& name = call.name;
        // The source capacity is read as a decimal sector count and passed on in sectors, so the
        // new LUN has exactly the source's size.
        const uint64_t capacity = std::strtoull(source.capacity.c_str(), nullptr, 10);
        std::string command = "create lun name=" + name + " pool_id=" + poolId +
                              " capacity=" + sectors(capacity) + " owner_controller=" + source.owner +
                              " lun_type=" + (thin ? "thin" : "thick");
        // The initial allocation is added only for thin LUNs on older firmware; a configured
        // percent of 0 falls back to 20.
        if (thin && !m.m_bNewFirmware) {
            const int percent = m.m_Params.thinAllocationPercent;
            command += " initial_capacity=" + thinInitialCapacity(capacity, percent == 0 ? 20 : percent);
        }
        // A refused creation (a name already taken, say) must not go on to the look-up by name: that
        // would take somebody else's LUN as the clone's target and overwrite it.
        bool created = run(command);
        if (created) {
            const std::string byName =
                "show lun general|filterRow column=Name predict=equal_to value=" + name;
            // Finds the row whose Name column equals the new name and takes its ID from column 0.
            created = m.GetValueByCommand(byName.c_str(), 1, name.c_str(), 0, newId, true);
            if (!created) {
                m.m_strLastError = "Created Lun Not Found";
                m.MLog(tag, TAVSO::LOG_ERROR, "[ERROR] Lun Not found in array %s", name.c_str());
            }
        }
        if (!created) {
            m.MLog(kCreateTag, TAVSO::LOG_INFO, "[ERROR] %s", m.m_strLastError.c_str());
            if (!m.IsConnected()) {
                // The array may have made the LUN before the session dropped; its ID was never heard.
                m.MLog(kCreateTag, TAVSO::LOG_ERROR, "[ERROR] Clone LUN (%s) may be left on the array: %s",
                       name.c_str(), m.m_strLastError.c_str());
            }
            return false;
        }
        m.MLog(tag, TAVSO::LOG_INFO, "Lun [%s][%s] has been created successfully", name.c_str(),
               newId.c_str());
        return true;
    }

    bool createPair(const std::string& pairName, const std::string& sourceId, std::string& pairId) override {
        std::string reply;
        bool created = m.RunCommand(("create clone name=" + pairName + " lun_id=" + sourceId).c_str(), reply);
        // A reply that has neither the success sentence nor the conflict-status sentence counts as
        // a refusal, and its text becomes the last error.
        if (created && !contains(reply, "Command executed successfully.") &&
            !contains(reply, "prohibited under the current conflict status of the LUN")) {
            m.m_strLastError = "[ERROR]" + reply;
            m.MLog("CHuaweiManager::CreateNewCloneCopy", TAVSO::LOG_ERROR, "%s", m.m_strLastError.c_str());
            created = false;
        }
        // The pair ID is looked up by the pair's name in the clone table; failing that, the step
        // fails with whatever last error is set.
        if (!created || !m.GetValueByCommand("show clone general", 1, pairName.c_str(), 0, pairId, true)) {
            m.MLog(kCreateTag, TAVSO::LOG_INFO, "[ERROR] %s", m.m_strLastError.c_str());
            return false;
        }
        return true;
    }

    bool addSecondary(const CloneCall& call, const std::string& pairId) override {
        // For example, pair 3 and LUN 12 give "add clone secondary_lun clone_id=3 lun_id=12
        // synchronization_rate=" followed by the name RestoreSpeedName gives for jobSpeed, then "
        // initial_synchronization=yes".
        const std::string add =
            pairCommand("add clone secondary_lun", pairId, call.lunId) +
            " synchronization_rate=" + CHuaweiManager::RestoreSpeedName(m.m_Params.jobSpeed) +
            " initial_synchronization=yes";
        if (run(add)) {
            return true;
        }
        failCommand(CloneStep::Create, "[ERROR] Add-secondary lun failed");
        return false;
    }

    bool startSync(CloneStep step, const CloneCall& call, const std::string& pairId) override {
        if (run(pairCommand("change clone synchronize", pairId, call.lunId))) {
            return true;
        }
        // At completion the error is replaced by a message naming the source; other steps prefix
        // their marker to the command's error.
        if (step == CloneStep::Complete) {
            failCompletion("[ERROR] Clone sync has been failed " + call.sourceId);
        } else {
            failCommand(step, "[ERROR] Start Sync failed");
        }
        return false;
    }

    bool rename(CloneStep step, const CloneCall& call, const std::string& newName) override {
        static const char tag[] = "Rename older copy";
        const bool renamed = run("change lun lun_id=" + call.lunId + " name=" + newName);
        // Outside Retire, a failed rename gets the step marker; in Retire, the outcome is only
        // logged.
        if (step != CloneStep::Retire) {
            if (!renamed) {
                failCommand(step, "[ERROR] Rename Clone failed");
            }
            return renamed;
        }
        if (!renamed) {
            m.MLog(tag, TAVSO::LOG_ERROR, "[ %s ] [Failed][%s] ", newName.c_str(), m.m_strLastError.c_str());
            return false;
        }
        m.MLog(tag, TAVSO::LOG_INFO, "[ %s ] [succeeded] ", newName.c_str());
        // Cleared after a successful retiring rename, so error text from an earlier command is not
        // reported afterwards.
        m.m_strLastError.clear();
        return true;
    }

    bool pollSync(const CloneCall& call, const std::string& pairId, CloneSyncSample& sample) override {
        // Reads two properties from the pair's secondary-LUN view; each has its own message for
        // when it is absent.
        if (!m.ReadProps("CHuaweiManager::GetCloneJobInfo",
                         pairCommand("show clone secondary_lun", pairId, call.lunId),
                         {{"Running Status", &sample.status, "Unable to find Running Status"},
                          {"Process", &sample.progress, "Unable to find Process Percent"}})) {
            return false;
        }
        // Only the exact statuses "Synchronizing" and "Normal" get their own states; any other
        // text is Other.
        sample.state = sample.status == "Synchronizing" ? CloneSyncState::Synchronizing
                       : sample.status == "Normal"      ? CloneSyncState::Normal
                                                        : CloneSyncState::Other;
        return true;
    }

    void synchronizing(const CloneSyncSample& sample, int) override {
        m.MLog("", TAVSO::LOG_INFO, "Clone Job status - Synchronizing [%s Percent]", sample.progress.c_str());
    }

    void syncFailed(CloneStep step, const CloneCall& call, CloneSyncOutcome outcome,
                    const CloneSyncSample& last) override {
        // Only a timeout or a failure rewrites the error with the last status; other outcomes keep
        // the error already set. In both cases failSyncStep then words it for the step.
        if (outcome == CloneSyncOutcome::TimedOut || outcome == CloneSyncOutcome::Failed) {
            m.m_strLastError = (outcome == CloneSyncOutcome::TimedOut ? "Job-Timeout  [status - "
                                                                      : "Clone Failed [status - ") +
                               last.status + "] ";
            m.MLog(kWaitTag, TAVSO::LOG_ERROR, "[ERROR] [%s] ", m.m_strLastError.c_str());
        }
        failSyncStep(step, call);
    }

    bool split(CloneStep step, const CloneCall& call, const std::string& pairId) override {
        // lun_id_list carries just this one LUN ID.
        if (!run("change clone split clone_id=" + pairId + " lun_id_list=" + call.lunId)) {
            m.m_strLastError = "[ERROR] Clone split failed " + m.m_strLastError;
            m.MLog("Clone", TAVSO::LOG_ERROR, "[%s] ", m.m_strLastError.c_str());
            failSyncStep(step, call);
            return false;
        }
        if (step == CloneStep::Create) {
            // The ID is parsed as a decimal number only for the %u log line.
            m.MLog(kCreateTag, TAVSO::LOG_INFO, "Clone with target LUN %u [succeeded]",
                   static_cast<unsigned int>(std::strtoul(call.lunId.c_str(), nullptr, 10)));
        }
        return true;
    }

    bool leavePair(CloneStep step, const CloneCall& call, const std::string& pairId) override {
        const bool left = run(pairCommand("remove clone secondary_lun", pairId, call.lunId));
        // Completion and the default case word their own error on failure; Prune only logs,
        // leaving the command's error as it is.
        switch (step) {
            case CloneStep::Complete:
                if (!left) {
                    m.m_strLastError = "[ERROR] Split LUN is failed " + call.sourceId;
                    m.MLog("Finialize CLone", TAVSO::LOG_ERROR, "[%s] ", m.m_strLastError.c_str());
                } else {
                    m.MLog("Finialize CLone", TAVSO::LOG_INFO, "[Pair splitted successfully - %s] ",
                           call.sourceId.c_str());
                }
                break;
            case CloneStep::Prune:
                if (!left) {
                    m.MLog("remove Clone older copy failed", TAVSO::LOG_ERROR, "[%s] ",
                           m.m_strLastError.c_str());
                } else {
                    m.MLog("remove Clone older copy", TAVSO::LOG_DETAIL, "[ %s ] [succeeded] ",
                           call.lunId.c_str());
                }
                break;
            default:
                if (!left) {
                    m.m_strLastError = "[ERROR] Lun-Copy sync hasbeen failed " + call.lunId;
                    m.MLog("Delete CLone", TAVSO::LOG_ERROR, "[%s] ", m.m_strLastError.c_str());
                }
                break;
        }
        return left;
    }

    bool leaveLunGroups(CloneStep step, const CloneCall& call) override {
        // Only the Retire step logs a failure here; other steps leave it to their caller.
        if (m.RemoveFromGroup(call.lunId.c_str(), false)) {
            return true;
        }
        if (step == CloneStep::Retire) {
            m.MLog(kDeleteTag, TAVSO::LOG_ERROR,
                   "[ERROR] The clone LUN %s could not leave its LUN groups [%s]", call.lunId.c_str(),
                   m.m_strLastError.c_str());
        }
        return false;
    }

    bool deleteLun(CloneStep step, const CloneCall& call) override {
        const bool deleted = run("delete lun lun_id_list=" + call.lunId);
        // Prune only logs the outcome; any other step prefixes its message to the command's error
        // and appends the LUN ID.
        if (step == CloneStep::Prune) {
            if (deleted) {
                m.MLog("Delete Clone older copy", TAVSO::LOG_DETAIL, "[ %s ] [succeeded] ",
                       call.lunId.c_str());
            } else {
                m.MLog("Delete Clone failed 2", TAVSO::LOG_ERROR, "[%s] ", m.m_strLastError.c_str());
            }
        } else if (!deleted) {
            m.m_strLastError = "[ERROR] Delete-Clone failed " + m.m_strLastError + call.lunId;
            m.MLog("Delete Clone ", TAVSO::LOG_ERROR, "[%s] ", m.m_strLastError.c_str());
        }
        return deleted;
    }

    void deletePair(const CloneCall& call, const std::string& pairId) override {
        run("delete clone clone_id=" + pairId);
        m.MLog("Delete Clone ", TAVSO::LOG_DETAIL, "Lun - %s deleted successfully", call.lunId.c_str());
    }

    bool discarding(CloneStep step, const CloneCall& call, const std::function<bool()>& remove) override {
        // The error that explains why the clone is being discarded is saved, because the clean-up
        // commands overwrite it. It is restored afterwards, so the caller sees the original cause,
        // while the log line carries the clean-up's own error.
        const std::string why = m.m_strLastError;
        const bool deleted = m.CleanUpRetrying(remove);
        if (!deleted) {
            m.MLog(kTags.of(step), TAVSO::LOG_ERROR, "[ERROR] Clone LUN [%s] (%s) is left on the array: %s",
                   call.lunId.c_str(), call.name.c_str(), m.m_strLastError.c_str());
        }
        m.m_strLastError = why;
        return deleted;
    }

    void explainFailure() override { m.DumpLastCLIActivity(); }

    void log(CloneStep step, TAVSO::LogLevel level, const std::string& text) override {
        m.MLog(kTags.of(step), level, "%s", text.c_str());
    }

  private:
    // Returns only whether the command succeeded; callers word failures from the manager's last
    // error afterwards.
    bool run(const std::string& command) { return m.ExecuteCommandGeneral(command.c_str()); }

    // For example, the marker "[ERROR] Start Sync failed" and the last error "X" give "[ERROR]
    // Start Sync failed X".
    void failCommand(CloneStep step, const char* marker) {
        m.m_strLastError = std::string(marker) + " " + m.m_strLastError;
        m.MLog(kTags.of(step), TAVSO::LOG_ERROR, "%s", m.m_strLastError.c_str());
    }

    void failCompletion(const std::string& error) {
        m.m_strLastError = error;
        m.MLog(kCompleteTag, TAVSO::LOG_ERROR, "[%s] ", m.m_strLastError.c_str());
    }

    // At completion the last error is kept and the source's failure is appended to it; other steps
    // get the marker as a prefix.
    void failSyncStep(CloneStep step, const CloneCall& call) {
        if (step == CloneStep::Complete) {
            failCompletion(m.m_strLastError + "[ERROR] Clone Failed " + call.sourceId);
        } else {
            failCommand(step, "[ERROR] Syncing clone failed");
        }
    }

    // Held by reference, so the manager must outlive the dialogue.
    CHuaweiManager& m;
};

std::unique_ptr<CloneArrayDialogue> MakeCliCloneDialogue(CHuaweiManager& manager) {
    return std::make_unique<CHuaweiCliCloneDialogue>(manager);
}
