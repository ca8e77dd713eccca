/*
 * Deletes and checks file-system snapshots on an array, over either its CLI or its REST interface.
 * The CLI delete goes through a CHuaweiManagerFS session, and the REST delete through a
 * TavManageHuawei session that is closed only if login succeeded. For a CIFS snapshot, both
 * deletes remove the share made for it before removing the snapshot itself. Neither has anything
 * to withdraw, so a second attempt is simply another remove(). A single check class serves both
 * transports and hands the question to CTAVSnapHuaweiFS::reconcileSnaps, with the transport taken
 * from the target.
 */
#include "api/life/HuaweiNasSnapDialogue.h"

#include "common/HuaweiLog.h"
#include "nas/NasCliManager.h"
#include "nas/NasSnapEngine.h"
#include "rest/TavManageHuawei.h"

namespace {

// A file-system snapshot is not presented as a LUN: there is nothing to withdraw before a second
// attempt, and the result lines name it by its ID.
const DeleteWording kCliDeleteWording = {
    "HUAWEI-RESULT [Snapshot delete ] [Failure] [%u] retrying...",
    "HUAWEI-RESULT [Snapshot delete ] [Failure] [%u] [%s]",
    "HUAWEI-RESULT [Snapshot delete ] [Success] [%u]",
};

// These name no ID and carry no error text.
const DeleteWording kRestDeleteWording = {
    "HUAWEI-RESULT [Snapshot delete ] [Failure]. retrying...",
    "HUAWEI-RESULT [Snapshot delete ] [Failure].",
    "HUAWEI-RESULT [Snapshot delete ] [Success]",
};

// The texts RestFsDelete::failure() reports after a failed login or a failed deletion.
const char kRestConnectFailure[] = "Failed to connect to array.";
const char kRestDeleteFailure[] = "Failed to delete the file system snapshot";

// Only CIFS snapshots have a share to remove before the snapshot goes.
bool isCifs(const SnapTarget& target) {
    return target.meta.fsSnapType == HUAWEI_FS_CIFS;
}

// The source file-system ID as decimal text, used to find the snapshot's CIFS share.
std::string fsIdOf(const SnapTarget& target) {
    return std::to_string(target.meta.sourceId);
}

class CliFsDelete final : public DeleteDialogue {
  public:
    explicit CliFsDelete(const SnapTarget& target) : m_target(target) {}
    // Runs whether or not open() succeeded.
    ~CliFsDelete() override { m_manager.Uninitialize(); }
    CliFsDelete(const CliFsDelete&) = delete;
    CliFsDelete& operator=(const CliFsDelete&) = delete;

    bool open() override {
        // The log context here is the volume itself.
        if (m_manager.Init(&g_HuaweiCS, m_target.parameters, Log, m_target.volume)) {
            return true;
        }
        Log(m_target.tag, m_target.volume, TAVSO::LOG_ERROR,
            "HUAWEI-RESULT[FS] [ERROR] Failed to connect Array [%s]", m_manager.GetLastErrorString());
        return false;
    }
    std::string failure() const override { return m_manager.GetLastErrorString(); }
    void dumpActivity() override { m_manager.DumpLastCLIActivity(); }

    // A share that cannot be removed is only logged; the snapshot deletion still goes ahead.
    // Success rests on DeleteSnap alone, and its not-found flag is not consulted.
    bool remove() override {
        const std::string& id = m_target.meta.snapIdText;
        // A share a withdrawal left behind would outlive the snapshot it presented.
        if (isCifs(m_target) && !m_manager.DeleteCIFSShare(fsIdOf(m_target), id)) {
            Log(m_target.tag, m_target.volume, TAVSO::LOG_ERROR,
                "[ERROR] Unable to delete the share of [%s] [%s]", id.c_str(),
                m_manager.GetLastErrorString());
        }
        bool notFound = false;
        return m_manager.DeleteSnap(id.c_str(), notFound);
    }
    // Nothing is mapped, so nothing is unmapped and no objects are left.
    LeftObjects withdraw() override { return {}; }
    const DeleteWording& deleteWording() const override { return kCliDeleteWording; }

  private:
    const SnapTarget m_target;
    CHuaweiManagerFS m_manager;
};

class RestFsDelete final : public DeleteDialogue {
  public:
    explicit RestFsDelete(const SnapTarget& target)
        : m_target(target), m_jobId(target.osUtil ? target.osUtil->getJobId() : 0), m_client(m_jobId) {}
    // A session is closed only if createSession succeeded.
    ~RestFsDelete() override {
        if (m_open) {
            m_client.closeSession();
        }
    }
    RestFsDelete(const RestFsDelete&) = delete;
    RestFsDelete& operator=(const RestFsDelete&) = delete;

    bool open() override {
        const _HuaweiCliParams& p = m_target.parameters;
        // The login uses the user name, password and host from the array parameters.
        m_open = m_client.createSession(p.userName, p.password, p.hostName);
        if (!m_open) {
            Log(m_target.tag, m_target.volume, TAVSO::LOG_ERROR,
                "HUAWEI-RESULT[FS] [ERROR] Failed to connect to array.");
            m_failure = kRestConnectFailure;
        }
        return m_open;
    }
    std::string failure() const override { return m_failure; }

    bool remove() override {
        const std::string& id = m_target.meta.snapIdText;
        // The vStore is read once and used for both the share and the snapshot.
        const std::string vstore = m_client.getvStoreId();
        if (isCifs(m_target)) {
            removeShare(vstore);
        }
        if (m_client.deleteFileSystemSnapshot(id, vstore)) {
            return true;
        }
        // Gone before is gone: the host would otherwise keep a snapshot it can never delete.
        _HuaweiSnapshotInfo info;
        // A failed deletion counts as success only when the follow-up lookup also fails and flags
        // the snapshot as not found.
        if (!m_client.getFileSystemSnapshotInfo(id, info, vstore) && info.notFound) {
            return true;
        }
        m_failure = kRestDeleteFailure;
        return false;
    }
    LeftObjects withdraw() override { return {}; }
    const DeleteWording& deleteWording() const override { return kRestDeleteWording; }

  private:
    // The share name is built from the job ID, file-system ID and snapshot ID. The share is
    // deleted only if the lookup by UNC finds one with a non-empty ID, so a missing share is
    // passed over silently; a failed deletion is logged.
    void removeShare(const std::string& vstore) {
        const std::string name =
            CTAVSnapHuaweiFS::getCIFSShareName(m_jobId, fsIdOf(m_target), m_target.meta.snapIdText);
        _HuaweiShareInfo share;
        if (m_client.getShareInfoByName(share, "unc", name, vstore) && !share.id.empty() &&
            !m_client.deleteCIFSShare(name, vstore)) {
            Log(m_target.tag, m_target.volume, TAVSO::LOG_ERROR, "[ERROR] Unable to delete the share [%s]",
                name.c_str());
        }
    }

    const SnapTarget m_target;
    // Must stay declared before m_client, which is constructed from it.
    const uint64_t m_jobId;
    TavManageHuawei m_client;
    bool m_open = false;
    std::string m_failure;
};

// The engine's own question, over the transport of the target.
class FsCheck final : public CheckDialogue {
  public:
    explicit FsCheck(const SnapTarget& target) : m_target(target) {}

    // No session is kept; each check() passes the array parameters to reconcileSnaps.
    bool open() override { return true; }
    // The array's own words, or the connection's.
    std::string failure() const override {
        return m_failure.empty() ? "Unable to check the file-system snapshot" : m_failure;
    }

    // reconcileSnaps returns true when it got no answer, and fills m_failure through the pointer.
    // When unanswered, exists stays false and gone reads true, but check() then returns false.
    bool check(bool& gone) override {
        bool exists = false;
        const bool unanswered =
            CTAVSnapHuaweiFS::reconcileSnaps(m_target.volume, m_target.meta, m_target.parameters, &g_HuaweiCS,
                                             exists, m_target.transport == ArrayTransport::Rest, &m_failure);
        gone = !exists;
        return !unanswered;
    }
    const char* goneWording() const override {
        return "NFS [source - %s] [Target %s - %u] has been deleted externally";
    }

  private:
    const SnapTarget m_target;
    std::string m_failure;
};

}  // namespace

std::unique_ptr<DeleteDialogue> MakeCliFsSnapshotDelete(const SnapTarget& target) {
    return std::make_unique<CliFsDelete>(target);
}

std::unique_ptr<DeleteDialogue> MakeRestFsSnapshotDelete(const SnapTarget& target) {
    return std::make_unique<RestFsDelete>(target);
}

// Both transports build the same class, because check() reads target.transport itself.
std::unique_ptr<CheckDialogue> MakeCliFsSnapshotCheck(const SnapTarget& target) {
    return std::make_unique<FsCheck>(target);
}

std::unique_ptr<CheckDialogue> MakeRestFsSnapshotCheck(const SnapTarget& target) {
    return std::make_unique<FsCheck>(target);
}
