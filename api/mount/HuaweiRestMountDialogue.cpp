// The mount-side dialogue over REST for the snapshot engine's LUN snapshots and snapshot copies.
#include <cstdlib>

#include "api/mount/HuaweiMountDialogue.h"
#include "api/mount/HuaweiRestSnapCopy.h"
#include "common/HuaweiLog.h"
#include "common/HuaweiOperationCodes.h"
#include "rest/HuaweiRestManager.h"
#include "rest/HuaweiRestSnapLife.h"
#include "rest/HuaweiRestSnapMapping.h"
#include "rest/HuaweiRestSnapWithdrawal.h"
#include "rest/TavManageHuawei.h"

namespace {

// Base-10 parse; text with no leading digits yields 0, so "42" gives 42 and "" gives 0.
unsigned idValue(const std::string& id) {
    return static_cast<unsigned>(std::strtoul(id.c_str(), nullptr, 10));
}

// A session that cannot be opened: the line and what the volume is told differ between unmap and
// the presenting steps. Always false.
bool refuseOpening(const _HuaweiCliParams& parameters, MountStep step, const char* tag, void* lineContext,
                   int& code, std::string& text) {
    // Unmap answers with the connect code and a fixed line; map, local map and find-copy log the
    // array's host name and answer with the map code.
    if (step == MountStep::Unmap) {
        Log(tag, lineContext, TAVSO::LOG_ERROR, "HUAWEI-RESULT [ERROR] Failed to connect Array [%s]", "");
        code = ErrorCode::kConnect;
        text = "HUAWEI-RESULT [ERROR] Failed to connect Array";
        return false;
    }
    Log(tag, lineContext, TAVSO::LOG_ERROR, "Failed to connect to array [%s].", parameters.hostName.c_str());
    code = ErrorCode::kMap;
    text = "Failed to connect to array";
    return false;
}

class RestSnapshotMountDialogue final : public MountDialogue {
  public:
    RestSnapshotMountDialogue(const _HuaweiCliParams& parameters, uint64_t jobId)
        : m_parameters(parameters), m_jobId(jobId), m_client(jobId) {}
    ~RestSnapshotMountDialogue() override { close(); }
    RestSnapshotMountDialogue(const RestSnapshotMountDialogue&) = delete;
    RestSnapshotMountDialogue& operator=(const RestSnapshotMountDialogue&) = delete;

    bool open(MountStep step, const char* tag, void* lineContext, int& code, std::string& text) override {
        // m_open records the outcome, so close ends only a session this dialogue created.
        m_open = m_client.createSession(m_parameters.userName, m_parameters.password, m_parameters.hostName);
        // On failure refuseOpening fills `code` and `text` and makes the call false.
        return m_open || refuseOpening(m_parameters, step, tag, lineContext, code, text);
    }
    void close() override {
        if (m_open) {
            m_client.closeSession();
            m_open = false;
        }
    }

    std::string present(_MapParams& request) override {
        // Only the job's own snapshot is presented: arrays reuse IDs.
        const std::string id = std::to_string(request.lunId);
        // Three ways out before mapping: an unanswered lookup returns its error, an ID no longer
        // on the array gives a not-found line, and an ID held by something other than the job's
        // snapshot gives that refusal.
        const SnapshotLookup lookup = lookUpJobSnapshot(m_client, id, request.lunName);
        if (!lookup.answered) {
            return lookup.error;
        }
        if (lookup.state == ObjectAtId::Gone) {
            return "Lun " + id + " Not found [" + request.lunName + "]";
        }
        if (lookup.state == ObjectAtId::Foreign) {
            return notTheJobsSnapshot(lookup, id, request.lunName);
        }
        return textOf(mapLUNSnapsUsingRESTAPI(m_client, m_jobId, request));
    }
    // `isSnapshot` is not used here; any LUN group or view left behind is gathered into m_left for
    // takeLeftObjects.
    std::string withdraw(bool, const std::string& lunId, const std::string& lunName,
                         const std::string& hostName, const std::string& mappingView) override {
        return textOf(
            unmapLUNSnapsUsingRESTAPI(m_client, m_jobId, lunId, lunName, hostName, mappingView, &m_left));
    }
    LeftObjects takeLeftObjects() override { return m_left.take(); }
    const char* localWithdrawFailed() const override {
        return "HUAWEI-RESULT [ERROR] Local Unmap snap failed [%s] [%s] [Snap-id %u]";
    }

    bool makeSnapCopy(TAVSO::SnapInfo* volume, unsigned snapId, const std::string&, unsigned& copyId,
                      std::string& error) override {
        std::string id;
        // `name` is not used; the new copy's ID comes back as text in `id`.
        error = textOf(createLUNSnapshotCopy(m_client, volume, m_jobId, snapId, id));
        // copyId is set even on failure, from whatever `id` holds; empty text gives 0, and 0 is
        // also a valid LUN ID, so callers must go by the return value.
        copyId = idValue(id);
        return error.empty();
    }
    bool findSnapCopy(const std::string& name, unsigned& copyId) override {
        _HuaweiLUNSnapshotInfo copy;
        bool notFound = false;
        // Reset first, so every false answer leaves 0.
        copyId = 0;
        // Searched in the session's vStore; a query error, no match, or a match with an empty ID
        // all count as not found.
        if (m_client.getLUNSnapshotInfoByName(copy, name, notFound, m_client.getvStoreId()).IsError() ||
            notFound || copy.id.empty()) {
            return false;
        }
        copyId = idValue(copy.id);
        return true;
    }
    bool deleteSnapCopy(const std::string& copyId, const std::string& name, std::string& error) override {
        // Success is an empty error text, as with every REST result here through textOf.
        error = textOf(deleteLUNSnapsUsingRESTAPI(m_client, m_jobId, copyId, name));
        return error.empty();
    }
    std::string copyNotFound(const std::string& name, unsigned) const override {
        // `copyId` is not part of this line.
        return "HUAWEI-RESULT  Unmapping snapshotcopy with name not found[Snap-name " + name + "]";
    }

  private:
    // Maps a REST outcome to the operations' convention: the error string on failure, empty on
    // success.
    static std::string textOf(const CUboError& e) { return e.IsError() ? e.GetErrorString() : std::string(); }

    const _HuaweiCliParams m_parameters;
    const uint64_t m_jobId;
    // Built from the job id, so the session it opens carries the job.
    TavManageHuawei m_client;
    bool m_open = false;
    LeftObjects m_left;
};

// A clone LUN is an ordinary LUN: the array's clone manager presents and withdraws it. It has no
// snapshot copies.
class RestCloneMountDialogue final : public MountDialogue {
  public:
    RestCloneMountDialogue(const _HuaweiCliParams& parameters, TAVSO::TAVOSUtil* osUtil,
                           TAVSO::SnapInfo* sessionContext)
        : m_parameters(parameters), m_manager(osUtil, &g_HuaweiCS, m_parameters, Log, sessionContext) {}
    ~RestCloneMountDialogue() override { close(); }
    RestCloneMountDialogue(const RestCloneMountDialogue&) = delete;
    RestCloneMountDialogue& operator=(const RestCloneMountDialogue&) = delete;

    bool open(MountStep step, const char* tag, void* lineContext, int& code, std::string& text) override {
        // A successful Init opens the session; otherwise the same refusal as the snapshot
        // dialogue.
        return !m_manager.Init().IsError() || refuseOpening(m_parameters, step, tag, lineContext, code, text);
    }
    // Uninitialize runs on every close, including the one from the destructor, whether or not Init
    // succeeded.
    void close() override { m_manager.Uninitialize(); }

    std::string present(_MapParams& request) override { return textOf(m_manager.MapDevice(request)); }
    // `isSnapshot` is not used; the clone manager gathers its own leftovers for takeLeftObjects.
    std::string withdraw(bool, const std::string& lunId, const std::string& lunName,
                         const std::string& hostName, const std::string& mappingView) override {
        return textOf(m_manager.UnmapDevice(lunId, lunName, hostName, mappingView));
    }
    LeftObjects takeLeftObjects() override { return m_manager.TakeLeftObjects(); }
    const char* localWithdrawFailed() const override {
        return "HUAWEI-RESULT [ERROR] Local Unmap clone failed [%s] [%s] [Clone-id %u]";
    }

    bool makeSnapCopy(TAVSO::SnapInfo*, unsigned, const std::string&, unsigned& copyId,
                      std::string& error) override {
        // Every copy call fails with copyId 0 and the kNoCopies text, so callers always see that a
        // clone has no copy to make, find or delete.
        copyId = 0;
        error = kNoCopies;
        return false;
    }
    bool findSnapCopy(const std::string&, unsigned& copyId) override {
        copyId = 0;
        return false;
    }
    bool deleteSnapCopy(const std::string&, const std::string&, std::string& error) override {
        error = kNoCopies;
        return false;
    }
    std::string copyNotFound(const std::string& name, unsigned) const override {
        return std::string(kNoCopies) + " [" + name + "]";
    }

  private:
    // Shared by the failures and the not-found line, so all the copy paths give one wording.
    static constexpr const char* kNoCopies = "A clone LUN has no snapshot copies";
    static std::string textOf(const HuaweiApi::ResultStatus& s) {
        return s.IsError() ? s.AsString() : std::string();
    }

    const _HuaweiCliParams m_parameters;
    CHuaweiRestManager m_manager;
};

}  // namespace

// Builds a clone dialogue whose manager is constructed at once with `osUtil` and `sessionContext`.
std::unique_ptr<MountDialogue> MakeRestCloneMountDialogue(const _HuaweiCliParams& parameters,
                                                          TAVSO::TAVOSUtil* osUtil,
                                                          TAVSO::SnapInfo* sessionContext) {
    return std::make_unique<RestCloneMountDialogue>(parameters, osUtil, sessionContext);
}

// The job id reaches both the client and every mapping, withdrawal and copy call.
std::unique_ptr<MountDialogue> MakeRestSnapshotMountDialogue(const _HuaweiCliParams& parameters,
                                                             uint64_t jobId) {
    return std::make_unique<RestSnapshotMountDialogue>(parameters, jobId);
}
