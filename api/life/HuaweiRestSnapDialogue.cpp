#include "api/life/HuaweiRestSnapDialogue.h"

#include "common/HuaweiLog.h"
#include "rest/HuaweiRestSnapLife.h"
#include "rest/HuaweiRestSnapWithdrawal.h"
#include "rest/TavManageHuawei.h"

namespace {

const DeleteWording kDeleteWording = {
    "HUAWEI-RESULT [ERROR] DeleteSnap failed for %u retrying after unmap if any...",
    "HUAWEI-RESULT [ERROR] DeleteSnap failed for %u",
    "HUAWEI-RESULT [SUCCESS] DeleteSnap succeeded for %u",
};

const RevertWording kRevertWording = {
    "HUAWEI-RESULT [ERROR] Restore has failed [source - %s] [Target %s - %u] %s ",
    "HUAWEI-RESULT [SUCCESS] Restore has been completed successfully [source - %s] [Target %s - %u] ",
};

const char kConnectFailure[] = "Failed to connect to array";
const char kConnectFailedLine[] = "HUAWEI-RESULT [ERROR] Failed to connect to array [%s]";
// The roll-back is polled at the pace the CLI path keeps, within the array's job time-out.
const uint64_t kRollbackPollMs = 15000;
const unsigned kRollbackPollSecs = 15;

uint64_t jobIdOf(const SnapTarget& target) {
    return target.osUtil ? target.osUtil->getJobId() : 0;
}

// One REST session to the target's array, in the vStore of its user; closed with the dialogue.
class RestSnapDialogue final : public DeleteDialogue, public RevertDialogue, public CheckDialogue {
  public:
    // `connectFailed`: the line for a failed login, over the array id.
    RestSnapDialogue(const SnapTarget& target, const char* connectFailed)
        : m_target(target),
          m_connectFailed(connectFailed),
          m_id(target.lunIdText()),
          m_name(target.meta.targetName),
          m_source(std::to_string(target.meta.sourceId)),
          m_jobId(jobIdOf(target)),
          m_client(m_jobId) {}
    ~RestSnapDialogue() override {
        if (m_open) {
            m_client.closeSession();
        }
    }
    RestSnapDialogue(const RestSnapDialogue&) = delete;
    RestSnapDialogue& operator=(const RestSnapDialogue&) = delete;

    bool open() override {
        const _HuaweiCliParams& p = m_target.parameters;
        m_open = m_client.createSession(p.userName, p.password, p.hostName);
        if (!m_open) {
            m_failure = kConnectFailure;
            Log(m_target.tag, m_target.volume, TAVSO::LOG_ERROR, m_connectFailed,
                m_target.meta.arrayId.c_str());
        }
        return m_open;
    }
    std::string failure() const override { return m_failure; }

    bool remove() override {
        return succeeded(deleteLUNSnapsUsingRESTAPI(m_client, m_jobId, m_id, m_name, &m_foreign));
    }
    bool retryable() const override { return !m_foreign; }
    LeftObjects withdraw() override {
        // The management address as the host: only a configured mapping view is found by it.
        LeftObjects left;
        unmapLUNSnapsUsingRESTAPI(m_client, m_jobId, m_id, m_name, m_target.parameters.hostName,
                                  m_target.parameters.mappingView, &left);
        return left;
    }
    const DeleteWording& deleteWording() const override { return kDeleteWording; }

    bool restore() override {
        unsigned speed = 0;  // the array parameters carry no roll-back speed
        if (!succeeded(revertLUNSnapsUsingRESTAPI(m_client, m_jobId, m_id, m_name, m_source, speed))) {
            return false;
        }
        // Called done only once the source holds the snapshot's content, as over the CLI.
        return succeeded(waitForLUNSnapshotRollback(m_client, m_jobId, m_id,
                                                    m_target.parameters.jobTimeoutSecs / kRollbackPollSecs,
                                                    kRollbackPollMs, Log, m_target.logContext));
    }
    const RevertWording& revertWording() const override { return kRevertWording; }

    bool check(bool& gone) override {
        const SnapshotLookup lookup = lookUpJobSnapshot(m_client, m_id, m_name);
        // Another snapshot at the ID means the job's went: arrays reuse IDs.
        gone = lookup.answered && lookup.state != ObjectAtId::Own;
        // A look-up the array left unanswered says nothing about the snapshot.
        m_failure = lookup.error;
        return lookup.answered;
    }
    const char* goneWording() const override {
        return "[source - %s] [Target %s - %u] has been deleted externally";
    }

  private:
    bool succeeded(const CUboError& e) {
        m_failure = e.IsError() ? e.GetErrorString() : std::string();
        return !e.IsError();
    }

    const SnapTarget m_target;
    const char* m_connectFailed;
    const std::string m_id;
    const std::string m_name;
    const std::string m_source;
    const uint64_t m_jobId;
    TavManageHuawei m_client;
    bool m_open = false;
    bool m_foreign = false;
    std::string m_failure;
};

}  // namespace

std::unique_ptr<DeleteDialogue> MakeRestSnapshotDelete(const SnapTarget& target) {
    return std::make_unique<RestSnapDialogue>(target, kConnectFailedLine);
}

std::unique_ptr<RevertDialogue> MakeRestSnapshotRevert(const SnapTarget& target) {
    // Revert's line names no array.
    return std::make_unique<RestSnapDialogue>(target, "HUAWEI-RESULT [ERROR] Failed to connect to array");
}

std::unique_ptr<CheckDialogue> MakeRestSnapshotCheck(const SnapTarget& target) {
    return std::make_unique<RestSnapDialogue>(target, kConnectFailedLine);
}
