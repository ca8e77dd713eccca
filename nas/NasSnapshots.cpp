// File-system snapshots of one array's volumes, over the CLI or REST (createSnapshots).
#include <cstdlib>

#include "common/HuaweiLog.h"
#include "common/HuaweiOperationCodes.h"
#include "nas/NasCliManager.h"
#include "nas/NasSnapEngine.h"
#include "platform/TavClock.h"
#include "rest/TavManageHuawei.h"

namespace {

const char kSnapFailed[] = "Snap Failed";
const char kSnapDiffUsable[] = "8";
// The array counts whole seconds, and the spans this host and the array measure of one stretch of
// time differ by the time the questions take.
const int64_t kClockSlackMs = 5000;

// Whether a snapshot the array made `ageSeconds` ago was made since the job's prepare, which this
// host's clock dates: spans measured on two clocks compare where their readings would not. False
// when the prepare time is unknown (or from before this host's clock restarted).
bool madeSincePrepare(TAVSO::SnapInfo* volume, int64_t ageSeconds) {
    std::string text;
    if (!GetTransientMetadata(volume, kTransientPrepareTime, text) || text.empty()) {
        return false;
    }
    const uint64_t prepared = std::strtoull(text.c_str(), nullptr, 10);
    const uint64_t now = tavso::clock().nowMs();
    return now >= prepared && ageSeconds * 1000 <= static_cast<int64_t>(now - prepared) + kClockSlackMs;
}

// A snapshot of the job's name that a create without an answer did not make (the name was taken)
// is someone else's: not taken, and said why.
bool adoptable(TAVSO::SnapInfo* logVolume, const std::string& id, bool ageRead, int64_t ageSeconds,
               const std::string& why) {
    if (!ageRead) {
        Log(OperationTag::kFsSnapWorker, logVolume, TAVSO::LOG_ERROR,
            "[ERROR] File-system snapshot [%s] may be left on the array: its age cannot be read: %s",
            id.c_str(), why.c_str());
        return false;
    }
    if (!madeSincePrepare(logVolume, ageSeconds)) {
        Log(OperationTag::kFsSnapWorker, logVolume, TAVSO::LOG_ERROR,
            "[ERROR] File-system snapshot [%s] is older than the job's prepare: not the job's, not taken",
            id.c_str());
        return false;
    }
    return true;
}

// A create cut off before its answer, or whose snapshot IDs could not be read, may have made the
// snapshots. The array names a file-system snapshot "<file system>@<name>": each is looked up, on a
// new session when the array dropped this one, and taken when it is there (after a create without
// an answer, only when it was made since the job's prepare); one that cannot be looked up is named
// as possibly left.
void takeSnapshotsMade(CHuaweiManagerFS& manager, TAVSO::SnapInfo* logVolume, const std::string& name,
                       std::vector<_HM_SnapParams>& entries) {
    for (auto& entry : entries) {
        if (entry.status == kSnapIdSuccess || entry.status == kSnapCreationFailure) {
            continue;
        }
        const std::string id = std::to_string(entry.sourceId) + "@" + name;
        bool exists = false;
        if (!manager.VerifySnapshot(id, exists) &&
            !(manager.ReopenSession() && manager.VerifySnapshot(id, exists))) {
            Log(OperationTag::kFsSnapWorker, logVolume, TAVSO::LOG_ERROR,
                "[ERROR] File-system snapshot [%s] may be left on the array: %s", id.c_str(),
                manager.GetLastErrorString());
            continue;
        }
        // An entry whose create was confirmed (its ID unread) holds this job's snapshot.
        if (exists && entry.status.empty()) {
            int64_t age = 0;
            const bool ageRead = manager.SnapshotAge(id, age);
            if (!adoptable(logVolume, id, ageRead, age, manager.GetLastErrorString())) {
                continue;
            }
        }
        if (exists) {
            Log(OperationTag::kFsSnapWorker, logVolume, TAVSO::LOG_INFO,
                "File-system snapshot [%s] of an unanswered create found", id.c_str());
            entry.status = kSnapIdSuccess;
            entry.snapIdText = id;
            entry.snapName = name;
        }
    }
}

bool snapOverCli(const _HuaweiCliParams& parameters, TavCriticalSection* cs, TAVSO::SnapInfo* logVolume,
                 const std::string& name, std::vector<_HM_SnapParams>& entries, FsSnapOutcome& outcome) {
    CHuaweiManagerFS manager;
    if (!manager.Init(cs, parameters, Log, logVolume)) {
        outcome.connectError = manager.GetLastErrorString();
        Log(OperationTag::kFsSnapWorker, logVolume, TAVSO::LOG_ERROR,
            "HUAWEI-RESULT [%s operation][ERROR] Failed to connect Array [%s]", "NFS-Snap",
            outcome.connectError.c_str());
        return false;
    }
    if (!manager.CreateSnap(name.c_str(), entries)) {
        manager.DumpLastCLIActivity();
    }
    const std::string error = manager.GetLastErrorString();
    takeSnapshotsMade(manager, logVolume, name, entries);
    // A request that failed as a whole tells each volume why.
    for (auto& entry : entries) {
        if (entry.status.empty()) {
            entry.status = error.empty() ? kSnapFailed : error;
        }
    }
    manager.Uninitialize();
    // The CLI tells nothing of changed-file comparison: it is taken as unusable.
    for (const auto& entry : entries) {
        outcome.snapDiffOn[entry.snapIdText] = false;
    }
    return true;
}

bool snapDiffUsable(TavManageHuawei& rest, TAVSO::SnapInfo* logVolume, const std::string& snapshotId) {
    _HuaweiSnapshotInfo info;
    if (!rest.getFileSystemSnapshotInfo(snapshotId, info, rest.getvStoreId())) {
        Log(OperationTag::kFsSnapWorker, logVolume, TAVSO::LOG_ERROR,
            "Unable to get snapshot information for snapshot [%s]", snapshotId.c_str());
        return false;
    }
    if (info.snapDiffState != kSnapDiffUsable) {
        Log(OperationTag::kFsSnapWorker, logVolume, TAVSO::LOG_ERROR, "Snapdiff not enabled on snapshot [%s]",
            snapshotId.c_str());
        return false;
    }
    return true;
}

// Whether the snapshot found after a create without an answer was made since the job's prepare.
bool adoptedOverRest(TavManageHuawei& rest, TAVSO::SnapInfo* logVolume, const std::string& id,
                     const _HuaweiSnapshotInfo& info) {
    uint64_t now = 0;
    const bool ageRead = !rest.getArrayTime(now).IsError() && !info.timestamp.empty();
    const int64_t age = static_cast<int64_t>(now) - std::strtoll(info.timestamp.c_str(), nullptr, 10);
    return adoptable(logVolume, id, ageRead, age, "the array did not tell its time");
}

// A create whose reply was lost may have made the snapshot: the array names a file-system snapshot
// "<file system>@<name>", so it is looked up and, when there, is the one this create made.
bool madeAfterAll(TavManageHuawei& rest, TAVSO::SnapInfo* logVolume, uint64_t fsId, const std::string& name,
                  std::string& snapshot) {
    const std::string id = std::to_string(fsId) + "@" + name;
    _HuaweiSnapshotInfo info;
    if (rest.getFileSystemSnapshotInfo(id, info, rest.getvStoreId()) &&
        adoptedOverRest(rest, logVolume, id, info)) {
        Log(OperationTag::kFsSnapWorker, logVolume, TAVSO::LOG_INFO,
            "File-system snapshot [%s] of a create whose reply was lost found", id.c_str());
        snapshot = id;
        return true;
    }
    if (!info.notFound && info.id.empty()) {
        Log(OperationTag::kFsSnapWorker, logVolume, TAVSO::LOG_ERROR,
            "[ERROR] File-system snapshot [%s] may be left on the array: the reply to its create was lost",
            id.c_str());
    }
    return false;
}

bool snapOverRest(const _HuaweiCliParams& parameters, TAVSO::SnapInfo* logVolume, uint64_t jobId,
                  const std::string& name, std::vector<_HM_SnapParams>& entries, FsSnapOutcome& outcome) {
    TavManageHuawei rest(jobId);
    if (!rest.createSession(parameters.userName, parameters.password, parameters.hostName)) {
        Log(OperationTag::kFsSnapWorker, logVolume, TAVSO::LOG_ERROR, "Failed to connect to array [%s].",
            parameters.hostName.c_str());
        // The volumes are told why, as over the CLI.
        outcome.connectError = "Failed to connect to array.";
        return false;
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        if (!entries[i].status.empty()) {
            continue;  // its file system has been snapped with an earlier entry
        }
        std::string snapshot = name;
        bool lost = false;
        const bool made =
            rest.createFileSystemSnapshot(entries[i].sourceId, snapshot, true, rest.getvStoreId(), &lost) ||
            (lost && madeAfterAll(rest, logVolume, entries[i].sourceId, name, snapshot));
        if (!made) {
            Log(OperationTag::kFsSnapWorker, logVolume, TAVSO::LOG_ERROR,
                "Unable to create snapshot on FS [%d].", static_cast<int>(entries[i].sourceId));
        } else {
            outcome.snapDiffOn[snapshot] = snapDiffUsable(rest, logVolume, snapshot);
        }
        for (size_t j = i; j < entries.size(); ++j) {
            if (entries[j].sourceId == entries[i].sourceId) {
                entries[j].status = made ? kSnapIdSuccess : kSnapFailed;
                entries[j].snapName = made ? name : std::string();
                entries[j].snapIdText = made ? snapshot : std::string();
            }
        }
    }
    rest.closeSession();
    return true;
}

}  // namespace

bool CTAVSnapHuaweiFS::createSnapshots(const _HuaweiCliParams& parameters, TavCriticalSection* cs,
                                       TAVSO::SnapInfo* logVolume, uint64_t jobId, const std::string& name,
                                       std::vector<_HM_SnapParams>& entries, FsSnapOutcome& outcome) {
    if (!parameters.useRest) {
        return snapOverCli(parameters, cs, logVolume, name, entries, outcome);
    }
    return snapOverRest(parameters, logVolume, jobId, name, entries, outcome);
}
