// The snapshot worker of one array group: one request for all of the group's LUNs, over the
// array's CLI or its REST interface, then the outcome and the completed metadata per volume.
// Only the array dialogue differs between the two transports; the steps around it are shared.
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "api/exports/ExportGuard.h"
#include "api/job/HuaweiSnapDevices.h"
#include "cli/HuaweiManager.h"
#include "common/HuaweiCleanUpTries.h"
#include "common/HuaweiLog.h"
#include "common/HuaweiOperationCodes.h"
#include "common/SnapBatch.h"
#include "platform/UboUtils.h"
#include "rest/TavManageHuawei.h"

namespace {

const char kLunSnap[] = "LUN-Snap";
const size_t kMetadataSize = 4096;
// A LUN snapshot's running status over REST when it is activated.
const char kActivated[] = "43";

// The group's request: one entry per distinct LUN (two volumes on one LUN share one snapshot),
// and for each volume the index of its entry.
struct GroupRequest {
    std::vector<SnapshotInfo*> volumes;
    std::vector<_HM_SnapParams> entries;
    std::vector<size_t> entryOf;
    // Why entries without a status text failed (a connection or a rolled-back activation).
    std::string fallbackError;

    TAVSO::SnapInfo* first() const { return volumes.front()->volume; }
    const _HM_SnapParams& entryOfVolume(size_t k) const { return entries[entryOf[k]]; }
};

GroupRequest buildRequest(std::list<SnapshotInfo>& snaps) {
    GroupRequest request;
    for (SnapshotInfo& info : snaps) {
        DumpSnapInfo(info.volume, info);
        request.volumes.push_back(&info);
        size_t index = 0;
        while (index < request.entries.size() && request.entries[index].sourceId != info.meta.sourceId) {
            ++index;
        }
        if (index == request.entries.size()) {
            _HM_SnapParams entry;
            entry.sourceId = info.meta.sourceId;
            entry.snapName = info.snapName;
            request.entries.push_back(entry);
        }
        request.entryOf.push_back(index);
    }
    return request;
}

void failAll(GroupRequest& request, const std::string& text) {
    for (SnapshotInfo* info : request.volumes) {
        info->volume->setStatus(VolumeStatus::kSnapFailed);
        setError(info->volume, ErrorCode::kSnap, text.c_str());
    }
}

bool entryFailed(const _HM_SnapParams& entry) {
    return (entry.snapId == 0 && entry.snapIdText.empty()) || entry.status != kSnapIdSuccess;
}

// The array dialogue of one group's request.
class SnapDialogue {
  public:
    virtual ~SnapDialogue() = default;
    // Snapshots the request's entries; false (every volume failed) when the array was not reached.
    virtual bool snap(GroupRequest& request) = 0;
    // Leaves in the log what helps explain a failed entry.
    virtual void explainFailure() {}
};

// One CLI command for the whole batch; the manager names, activates and rolls back.
class CliSnapDialogue final : public SnapDialogue {
  public:
    explicit CliSnapDialogue(const _HuaweiCliParams& parameters) : m_parameters(parameters) {}

    bool snap(GroupRequest& request) override {
        if (!m_manager.Init(&g_HuaweiCS, m_parameters, Log, request.first())) {
            Log(OperationTag::kSnapWorker, request.first(), TAVSO::LOG_ERROR,
                "HUAWEI-RESULT [%s operation][ERROR] Failed to connect Array [%s]", kLunSnap,
                m_manager.GetLastErrorString());
            failAll(request, m_manager.GetLastErrorString());
            return false;
        }
        if (!m_manager.CreateSnap(request.volumes.front()->snapName.c_str(), request.entries)) {
            request.fallbackError = m_manager.GetLastErrorString();
        }
        return true;
    }
    void explainFailure() override { m_manager.DumpLastCLIActivity(); }

  private:
    const _HuaweiCliParams& m_parameters;
    CHuaweiManager m_manager;  // its session ends with the dialogue
};

// One REST call per snapshot, named as the CLI names a batch, then one activation for them all.
class RestSnapDialogue final : public SnapDialogue {
  public:
    explicit RestSnapDialogue(const _HuaweiCliParams& parameters) : m_parameters(parameters), m_rest(0) {}

    bool snap(GroupRequest& request) override {
        if (!m_rest.createSession(m_parameters.userName, m_parameters.password, m_parameters.hostName)) {
            Log(OperationTag::kSnapWorker, request.first(), TAVSO::LOG_ERROR,
                "Failed to connect to array [%s].", m_parameters.hostName.c_str());
            failAll(request, "[ERROR] Failed to connect to array");
            return false;
        }
        m_vstore = m_rest.getvStoreId();
        createSnapshots(request);
        activateOrRollBack(request);
        m_rest.closeSession();
        return true;
    }

  private:
    void createSnapshots(GroupRequest& request) {
        std::vector<std::string> names;
        for (size_t i = 0; i < request.entries.size(); ++i) {
            names.push_back(BatchSnapName(request.entries, i));
        }
        for (size_t i = 0; i < request.entries.size(); ++i) {
            _HM_SnapParams& entry = request.entries[i];
            _HuaweiLUNSnapshotInfo record;
            HuaweiApi::ResultStatus s =
                m_rest.createLUNSnapshot(record, std::to_string(entry.sourceId), names[i], m_vstore);
            if (s.ReplyLost()) {
                clearLostSnapshot(request, entry, names[i]);
            }
            if (s.IsError() || record.id.empty()) {
                entry.status = s.IsError() ? s.GetErrorString() : "The array answered no snapshot ID";
                entry.snapId = 0;
                entry.snapName.clear();
                continue;
            }
            entry.status = kSnapIdSuccess;
            entry.snapId = static_cast<unsigned>(std::strtoul(record.id.c_str(), nullptr, 10));
            entry.snapName = record.name;
        }
    }

    // A create whose reply was lost may have made the snapshot: one of that name that is not
    // activated is this batch's and goes again; one that cannot be looked up or deleted is named.
    void clearLostSnapshot(const GroupRequest& request, const _HM_SnapParams& entry,
                           const std::string& name) {
        _HuaweiLUNSnapshotInfo found;
        bool notFound = false;
        HuaweiApi::ResultStatus s = m_rest.getLUNSnapshotInfoByName(found, name, notFound, m_vstore);
        if (notFound || (!s.IsError() && found.runningStatus == kActivated)) {
            return;
        }
        if (!s.IsError()) {
            s = deleteOwnSnapshot(found.id);
        }
        if (s.IsError()) {
            Log(OperationTag::kSnapWorker, request.first(), TAVSO::LOG_ERROR,
                "[ERROR] Snapshot (%s) of LUN [%u] may be left on the array inactive: %s", name.c_str(),
                entry.sourceId, s.GetErrorString().c_str());
            return;
        }
        Log(OperationTag::kSnapWorker, request.first(), TAVSO::LOG_INFO,
            "Snapshot [%s] (%s) of a create whose reply was lost deleted", found.id.c_str(), name.c_str());
    }

    // A snapshot nobody owns costs capacity until somebody finds it: every failure gets the
    // clean-up's tries. "Not found" after a try whose reply was lost is the deletion done.
    HuaweiApi::ResultStatus deleteOwnSnapshot(const std::string& id) {
        HuaweiApi::ResultStatus d;
        for (int attempt = 0; attempt < kCleanUpAttempts; ++attempt) {
            if (attempt > 0) {
                UboSleepMs(kCleanUpPauseMs);
            }
            d = m_rest.deleteLUNSnapshot(id, m_vstore);
            if (attempt > 0 && d.SnapshotNotFound()) {
                return {};
            }
            if (!d.IsError() || d.SnapshotNotFound()) {
                return d;
            }
        }
        return d;
    }

    void activateOrRollBack(GroupRequest& request) {
        const std::vector<std::string> created = CreatedSnapIds(request.entries);
        if (created.empty()) {
            return;
        }
        HuaweiApi::ResultStatus a = m_rest.activateLUNSnapshot(created, m_vstore);
        if (!a.IsError()) {
            return;
        }
        Log(OperationTag::kSnapWorker, request.first(), TAVSO::LOG_ERROR,
            "[ERROR] Activation of the snapshots failed: %s", a.GetErrorString().c_str());
        rollBack(request, a.GetErrorString().empty() ? "Snapshot activation failed" : a.GetErrorString());
    }

    // The created snapshots go and report the activation's error; an entry whose creation had
    // failed keeps its own error, which says more about it.
    void rollBack(GroupRequest& request, const std::string& why) {
        auto deleteOverRest = [this](const _HM_SnapParams& entry, std::string& error) {
            HuaweiApi::ResultStatus d = deleteOwnSnapshot(std::to_string(entry.snapId));
            error = d.GetErrorString();
            return !d.IsError();
        };
        DeleteCreatedSnapshots(request.entries, deleteOverRest,
                               BatchLog{Log, request.first(), OperationTag::kSnapWorker});
        for (_HM_SnapParams& entry : request.entries) {
            if (IsSnapCreated(entry)) {
                entry.status = why;
                entry.snapId = 0;
                entry.snapName.clear();
            }
        }
    }

    const _HuaweiCliParams& m_parameters;
    TavManageHuawei m_rest;
    std::string m_vstore;
};

std::unique_ptr<SnapDialogue> dialogueFor(const _HuaweiCliParams& parameters) {
    if (parameters.useRest) {
        return std::make_unique<RestSnapDialogue>(parameters);
    }
    return std::make_unique<CliSnapDialogue>(parameters);
}

void failVolume(const GroupRequest& request, size_t k) {
    const SnapshotInfo& info = *request.volumes[k];
    const _HM_SnapParams& entry = request.entryOfVolume(k);
    const std::string& why = entry.status.empty() ? request.fallbackError : entry.status;
    Log(OperationTag::kSnapWorker, request.first(), TAVSO::LOG_ERROR,
        "HUAWEI-RESULT [ERROR][%s] Create snap failed [%s] for[src lun - %u(%s)] [ Dest Lun - %u "
        "[%s](%s)]",
        kLunSnap, why.c_str(), info.meta.sourceId, info.meta.sourceName.c_str(), entry.snapId,
        entry.snapIdText.c_str(), entry.snapName.c_str());
    info.volume->setStatus(VolumeStatus::kSnapFailed);
    setError(info.volume, ErrorCode::kSnap, why.empty() ? "Snapshot creation failed" : why.c_str());
}

// Writes the completed metadata; false (volume failed) when it cannot be kept.
bool storeMetadata(const GroupRequest& request, SnapshotInfo& info, const _HM_SnapParams& entry) {
    info.meta.snapId = entry.snapId;
    info.meta.targetName = entry.snapName;
    info.meta.snapIdText = entry.snapIdText;
    char text[kMetadataSize];
    const bool built = ConstructMetaData(text, sizeof text, &info.meta);
    if (built) {
        Log(OperationTag::kSnapWorker, request.first(), TAVSO::LOG_DETAIL, "setting metadata [%s]", text);
    }
    if (built && info.volume->setMetadata(TAVSO::METADATA_SNAP, text) != 1) {
        return true;
    }
    // Without its metadata no later step can find this snapshot: the volume has not been snapped.
    Log(OperationTag::kSnapWorker, request.first(), TAVSO::LOG_ERROR,
        "[ERROR] Unable to store the metadata of snapshot [%u] (%s); it is left on the array", entry.snapId,
        entry.snapName.c_str());
    info.volume->setStatus(VolumeStatus::kSnapFailed);
    setError(info.volume, ErrorCode::kSnap, "Unable to store the snapshot metadata");
    return false;
}

void completeVolume(GroupRequest& request, size_t k) {
    SnapshotInfo& info = *request.volumes[k];
    const _HM_SnapParams& entry = request.entryOfVolume(k);
    TAVSO::SnapInfo* volume = info.volume;
    volume->setSourceLunId(static_cast<int>(info.meta.sourceId));
    Log(OperationTag::kSnapWorker, request.first(), TAVSO::LOG_INFO,
        "HUAWEI-RESULT [SUCCESS] Create snap succeeded for[%s] [src lun - %u(%s)] [ Dest Lun - %u[%s](%s)]",
        kLunSnap, info.meta.sourceId, info.meta.sourceName.c_str(), entry.snapId, entry.snapIdText.c_str(),
        entry.snapName.c_str());
    if (!storeMetadata(request, info, entry)) {
        return;
    }
    volume->setStatus(VolumeStatus::kSnapped);
    // A second volume on the same LUN shares the first one's snapshot.
    for (size_t j = 0; j < k; ++j) {
        if (request.volumes[j]->meta.sourceId == info.meta.sourceId) {
            volume->setSnapName(request.volumes[j]->snapName.c_str());
            break;
        }
    }
}

// The group's lines go to its first volume; each volume gets its own status and error.
void snapGroup(std::list<SnapshotInfo>& snaps, _HuaweiCliParams& parameters) {
    DumpCliParams(snaps.front().volume, parameters);
    GroupRequest request = buildRequest(snaps);
    std::unique_ptr<SnapDialogue> dialogue = dialogueFor(parameters);
    if (!dialogue->snap(request)) {
        return;
    }
    for (size_t k = 0; k < request.volumes.size(); ++k) {
        if (entryFailed(request.entryOfVolume(k))) {
            dialogue->explainFailure();
            failVolume(request, k);
        } else {
            completeVolume(request, k);
        }
    }
}

}  // namespace

std::vector<TAVSO::SnapInfo*> volumesOf(const std::list<SnapshotInfo>& snaps) {
    std::vector<TAVSO::SnapInfo*> volumes;
    for (const SnapshotInfo& info : snaps) {
        volumes.push_back(info.volume);
    }
    return volumes;
}

int snapDeviceThread(void* argument) {
    auto* args = static_cast<SnapThreadArgs*>(argument);
    if (!args || !args->snaps || !args->parameters || args->snaps->empty()) {
        return 0;
    }
    // An exception here would end the host's process as surely as one crossing an export.
    const std::vector<TAVSO::SnapInfo*> volumes = volumesOf(*args->snaps);
    guardExport(ExportOperation::Snap, volumes.data(), static_cast<short>(volumes.size()), [&] {
        snapGroup(*args->snaps, *args->parameters);
        return 0;
    });
    return 0;
}
