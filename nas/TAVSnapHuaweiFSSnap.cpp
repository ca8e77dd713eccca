// File-system snapshots of one array's volumes, over the CLI or REST.
#include "common/HuaweiLog.h"
#include "nas/HuaweiManagerFS.h"
#include "nas/TAVSnapHuaweiFS.h"
#include "rest/TavManageHuawei.h"

namespace {

// Every log line written from this file carries this tag.
const char kTag[] = "Huawei-snapDeviceThread2";
const char kSnapFailed[] = "Snap Failed";
// The exact snapDiffState text a snapshot must report to count as usable for changed-file
// comparison; any other text, empty included, counts as unusable.
const char kSnapDiffUsable[] = "8";

// A failed Init sets connectError and returns false. A failed CreateSnap only dumps the CLI
// activity and still returns true, leaving each entry's status to tell the outcome.
bool snapOverCli(const _HuaweiCliParams& parameters, TavCriticalSection* cs, TAVSO::SnapInfo* logVolume,
                 const std::string& name, std::vector<_HM_SnapParams>& entries, FsSnapOutcome& outcome) {
    CHuaweiManagerFS manager;
    if (!manager.Init(cs, parameters, Log, logVolume)) {
        outcome.connectError = manager.GetLastErrorString();
        Log(kTag, logVolume, TAVSO::LOG_ERROR,
            "HUAWEI-RESULT [%s operation][ERROR] Failed to connect Array [%s]", "NFS-Snap",
            outcome.connectError.c_str());
        return false;
    }
    if (!manager.CreateSnap(name.c_str(), entries)) {
        manager.DumpLastCLIActivity();
    }
    manager.Uninitialize();
    // The CLI tells nothing of changed-file comparison: it is taken as unusable.
    for (const auto& entry : entries) {
        // Entries that share one snapshot ID write the same key.
        outcome.snapDiffOn[entry.snapIdText] = false;
    }
    return true;
}

// A failed lookup and any state other than kSnapDiffUsable both give false, each with its own log
// line.
bool snapDiffUsable(TavManageHuawei& rest, TAVSO::SnapInfo* logVolume, const std::string& snapshotId) {
    _HuaweiSnapshotInfo info;
    if (!rest.getFileSystemSnapshotInfo(snapshotId, info, rest.getvStoreId())) {
        Log(kTag, logVolume, TAVSO::LOG_ERROR, "Unable to get snapshot information for snapshot [%s]",
            snapshotId.c_str());
        return false;
    }
    if (info.snapDiffState != kSnapDiffUsable) {
        Log(kTag, logVolume, TAVSO::LOG_ERROR, "Snapdiff not enabled on snapshot [%s]", snapshotId.c_str());
        return false;
    }
    return true;
}

// One create is made per distinct file system. The first entry with an empty status triggers it,
// and the inner loop stamps every later entry with the same sourceId, so the outer check skips
// them. Example: sourceIds 3, 5, 3 give two creates, and entry 2 takes entry 0's result.
void snapOverRest(const _HuaweiCliParams& parameters, TAVSO::SnapInfo* logVolume, uint64_t jobId,
                  const std::string& name, std::vector<_HM_SnapParams>& entries, FsSnapOutcome& outcome) {
    TavManageHuawei rest(jobId);
    if (!rest.createSession(parameters.userName, parameters.password, parameters.hostName)) {
        Log(kTag, logVolume, TAVSO::LOG_ERROR, "Failed to connect to array [%s].",
            parameters.hostName.c_str());
        // This returns with the entries' statuses and the outcome as they were.
        return;
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        if (!entries[i].status.empty()) {
            continue;  // its file system has been snapped with an earlier entry
        }
        // Whatever this holds after the create is what snapDiffUsable looks up and what each entry
        // keeps as its ID.
        std::string snapshot = name;
        const bool made =
            rest.createFileSystemSnapshot(entries[i].sourceId, snapshot, true, rest.getvStoreId());
        if (!made) {
            Log(kTag, logVolume, TAVSO::LOG_ERROR, "Unable to create snapshot on FS [%d].",
                static_cast<int>(entries[i].sourceId));
        } else {
            // Only snapshots that were made get a snapDiffOn key.
            outcome.snapDiffOn[snapshot] = snapDiffUsable(rest, logVolume, snapshot);
        }
        // Starting at i stamps the triggering entry along with the later ones.
        for (size_t j = i; j < entries.size(); ++j) {
            if (entries[j].sourceId == entries[i].sourceId) {
                entries[j].status = made ? kSnapIdSuccess : kSnapFailed;
                entries[j].snapName = made ? name : std::string();
                entries[j].snapIdText = made ? snapshot : std::string();
            }
        }
    }
    rest.closeSession();
}

}  // namespace

// useRest picks the path: the REST path returns true even when no session could be opened.
bool CTAVSnapHuaweiFS::createSnapshots(const _HuaweiCliParams& parameters, TavCriticalSection* cs,
                                       TAVSO::SnapInfo* logVolume, uint64_t jobId, const std::string& name,
                                       std::vector<_HM_SnapParams>& entries, FsSnapOutcome& outcome) {
    if (!parameters.useRest) {
        return snapOverCli(parameters, cs, logVolume, name, entries, outcome);
    }
    snapOverRest(parameters, logVolume, jobId, name, entries, outcome);
    return true;
}
