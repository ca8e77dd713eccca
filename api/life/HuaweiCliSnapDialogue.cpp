/*
 * One class serves the delete, revert and check dialogues for LUN snapshots and clone LUNs over a
 * single CLI session held in a CHuaweiManager, and the four factories each build a new instance
 * behind one of the three interfaces. The caller opens it first, since open() initializes the
 * manager that every later call uses. failure() and dumpActivity() then report whatever the
 * manager last recorded. The session is uninitialized when the dialogue is destroyed.
 */
#include "api/life/HuaweiCliSnapDialogue.h"

#include "cli/HuaweiManager.h"
#include "common/HuaweiLog.h"

namespace {

// In order: the retry, failure and success lines. Each takes the ID, and the failure line also
// takes the manager's error text.
const DeleteWording kDeleteWording = {
    "HUAWEI-RESULT [ERROR] DeleteSnap failed for %u retrying after unmap if any...",
    "HUAWEI-RESULT [ERROR] DeleteSnap failed for %u [%s]",
    "HUAWEI-RESULT [SUCCESS] DeleteSnap succeeded for %u",
};

// The failure line ends with the error text after the source, target name and ID.
const RevertWording kRevertWording = {
    "HUAWEI-RESULT [ERROR] restore has been failed [source - %s] [Target %s - %u] %s ",
    "HUAWEI-RESULT [SUCCESS] restore has been completed successfully [source - %s] [Target %s - %u] ",
};

// One CLI session to the target's array; closed with the dialogue.
class CliSnapDialogue final : public DeleteDialogue, public RevertDialogue, public CheckDialogue {
  public:
    // m_id is the target LUN ID as text, and m_name the target name from the job's metadata.
    explicit CliSnapDialogue(const SnapTarget& target)
        : m_target(target), m_id(target.lunIdText()), m_name(target.meta.targetName) {}
    // Runs whether or not open() succeeded.
    ~CliSnapDialogue() override { m_manager.Uninitialize(); }
    CliSnapDialogue(const CliSnapDialogue&) = delete;
    CliSnapDialogue& operator=(const CliSnapDialogue&) = delete;

    bool open() override {
        // The manager gets the log callback and context so that it writes its own lines.
        if (m_manager.Init(&g_HuaweiCS, m_target.parameters, Log, m_target.logContext)) {
            return true;
        }
        Log(m_target.tag, m_target.volume, TAVSO::LOG_ERROR,
            "HUAWEI-RESULT [ERROR] Failed to connect Array [%s]", m_manager.GetLastErrorString());
        return false;
    }
    // Reads the manager's last error, so it reflects whichever call ran last.
    std::string failure() const override { return m_manager.GetLastErrorString(); }
    void dumpActivity() override { m_manager.DumpLastCLIActivity(); }

    // Clone LUNs and snapshots need different manager calls. The clone call passes false, and the
    // snapshot call's out-flag is not consulted.
    bool remove() override {
        if (m_target.kind == SnapKind::CloneLun) {
            // Full clones go; incremental ones are retired for the next job to reuse.
            return m_manager.DeleteClone(m_id.c_str(), m_name.c_str(), false);
        }
        bool alreadyGone = false;
        return m_manager.DeleteSnap(m_id.c_str(), m_name.c_str(), alreadyGone);
    }
    // No second attempt is made when the manager marks the last object it met as foreign.
    bool retryable() const override { return !m_manager.LastObjectForeign(); }
    // The objects the unmapping left behind go to the caller, which logs them.
    LeftObjects withdraw() override {
        // The management address as the host: only a configured mapping view is found by it.
        m_manager.UnMapLun(isSnapshot(), m_id.c_str(), m_name.c_str(), m_target.parameters.hostName.c_str());
        return m_manager.TakeLeftObjects();
    }
    const DeleteWording& deleteWording() const override { return kDeleteWording; }

    bool restore() override {
        const std::string source = std::to_string(m_target.meta.sourceId);
        return m_manager.RestoreSnap(m_id.c_str(), m_name.c_str(), source.c_str());
    }
    const RevertWording& revertWording() const override { return kRevertWording; }

    // The snapshot or clone lookup follows the metadata's engine. gone is set by the manager, and
    // the result only says whether the status was read.
    bool check(bool& gone) override {
        return m_manager.GetLunStatus(isSnapshot(), m_id.c_str(), m_name.c_str(), gone);
    }
    const char* goneWording() const override {
        return "[source - %s] [Target %s - %u] has been deleted externally";
    }

  private:
    // What the snapshot job made, as its metadata records it: a snapshot, or else a clone LUN.
    bool isSnapshot() const { return m_target.meta.engineId == HUAWEI_SNAPSHOT_ENGINE_ID; }

    // A copy, so the dialogue does not depend on the caller's target staying alive.
    const SnapTarget m_target;
    const std::string m_id;
    const std::string m_name;
    CHuaweiManager m_manager;
};

}  // namespace

// Snapshot and clone deletes share the class because remove() branches on target.kind.
std::unique_ptr<DeleteDialogue> MakeCliSnapshotDelete(const SnapTarget& target) {
    return std::make_unique<CliSnapDialogue>(target);
}

std::unique_ptr<DeleteDialogue> MakeCliCloneDelete(const SnapTarget& target) {
    return std::make_unique<CliSnapDialogue>(target);
}

std::unique_ptr<RevertDialogue> MakeCliSnapshotRevert(const SnapTarget& target) {
    return std::make_unique<CliSnapDialogue>(target);
}

std::unique_ptr<CheckDialogue> MakeCliLunCheck(const SnapTarget& target) {
    return std::make_unique<CliSnapDialogue>(target);
}
