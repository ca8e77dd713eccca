/*
 * Handles a job's LUN snapshot over REST: it confirms that the snapshot at an ID is the job's by
 * name and source, then deletes it, starts a rollback from it, or polls a rollback until it ends.
 * lookUpJobSnapshot feeds both the delete and the revert, which read its answered and state fields
 * to tell an unanswered query, a snapshot already gone, and a foreign one apart from the job's
 * own.
 */
#include "rest/HuaweiRestSnapLife.h"

#include <cstdlib>

#include "platform/UboUtils.h"

using HuaweiApi::ResultStatus;

namespace {

const char kActivated[] = "43";
const char kRollingBack[] = "44";
const char kJobLine[] = "Job-status -%s  [status - %s] [progress - %s]";
const char kRollbackDone[] = "100";
// Rollback speeds run from 1 to 4; anything outside that range gives the default, so 0 or 7 become
// 2 while 3 stays 3.
const unsigned kDefaultSpeed = 2;
const unsigned kHighestSpeed = 4;

CUboError fail(const std::string& text) {
    return CUboError(1, text);
}

}  // namespace

SnapshotLookup lookUpJobSnapshot(TavManageHuawei& client, const std::string& snapshotId,
                                 const std::string& name, const std::string& sourceLunId) {
    SnapshotLookup lookup;
    bool notFound = false;
    const ResultStatus s =
        client.getLUNSnapshotInfo(lookup.snapshot, snapshotId, notFound, client.getvStoreId());
    // A not-found answer counts as answered with found false; only other errors leave answered
    // false and carry the error text.
    if (s.IsError() && !notFound) {
        lookup.error = s.AsString();
        return lookup;
    }
    lookup.answered = true;
    FoundObject found;
    found.found = !notFound;
    found.name = lookup.snapshot.name;
    found.source = lookup.snapshot.parentId;
    lookup.state = JudgeObjectAtId(found, name, sourceLunId);
    return lookup;
}

std::string notTheJobsSnapshot(const SnapshotLookup& lookup, const std::string& snapshotId,
                               const std::string& name, const std::string& sourceLunId) {
    FoundObject found;
    found.found = true;
    found.name = lookup.snapshot.name;
    found.source = lookup.snapshot.parentId;
    return NotTheJobsText("Snapshot", snapshotId, name, sourceLunId, found);
}

CUboError deleteLUNSnapsUsingRESTAPI(TavManageHuawei& client, const uint64_t&, const std::string& lunId,
                                     const std::string& lunName, bool* foreign) {
    const SnapshotLookup lookup = lookUpJobSnapshot(client, lunId, lunName);
    // The caller learns whether the ID belonged to another snapshot, and only when the array
    // actually answered.
    if (foreign) {
        *foreign = lookup.answered && lookup.state == ObjectAtId::Foreign;
    }
    if (!lookup.answered) {
        return fail(lookup.error);
    }
    // A snapshot already gone counts as deleted, so repeating the delete succeeds.
    if (lookup.state == ObjectAtId::Gone) {
        return {};
    }
    if (lookup.state == ObjectAtId::Foreign) {
        return fail(notTheJobsSnapshot(lookup, lunId, lunName));
    }
    const std::string vstore = client.getvStoreId();
    bool gone = false;
    // Deactivation comes first; when it reports the snapshot gone, no delete is sent and the
    // result is success.
    ResultStatus s = client.deActivateLUNSnapshot(lunId, gone, vstore);
    if (!s.IsError() && !gone) {
        s = client.deleteLUNSnapshot(lunId, vstore);
    }
    return s.IsError() ? fail(s.AsString()) : CUboError();
}

CUboError revertLUNSnapsUsingRESTAPI(TavManageHuawei& client, const uint64_t&, const std::string& lunId,
                                     const std::string& lunName, const std::string& sourceLunId,
                                     unsigned& speed) {
    const SnapshotLookup lookup = lookUpJobSnapshot(client, lunId, lunName, sourceLunId);
    // Foreign is checked first so that it gets its own message; a failed lookup and a missing
    // snapshot share the next one.
    if (lookup.answered && lookup.state == ObjectAtId::Foreign) {
        return fail(notTheJobsSnapshot(lookup, lunId, lunName, sourceLunId));
    }
    if (!lookup.answered || lookup.state == ObjectAtId::Gone) {
        return fail(UboFormat("Unable to get the information for LUN with ID [%s] Name [%s]", lunId.c_str(),
                              lunName.c_str()));
    }
    // speed is also an output, so the caller sees the value actually used.
    if (speed == 0 || speed > kHighestSpeed) {
        speed = kDefaultSpeed;
    }
    if (client.revertLUNSnapshot(lunId, std::to_string(speed), client.getvStoreId()).IsError()) {
        return fail(
            UboFormat("Unable to do the revert operation using the LUN snapshot with ID [%s] Name [%s]",
                      lunId.c_str(), lunName.c_str()));
    }
    return {};
}

CUboError waitForLUNSnapshotRollback(TavManageHuawei& client, const uint64_t& jobId, const std::string& lunId,
                                     unsigned long long maxPolls, uint64_t pauseMs, HuaweiLogFunc log,
                                     void* logContext) {
    const std::string vstore = client.getvStoreId();
    _HuaweiLUNSnapshotInfo snapshot;
    std::string status, rate;
    long lastRate = 0;
    // With maxPolls 0 the loop never runs, and the timeout reports empty status and progress.
    for (unsigned long long polls = 0; polls < maxPolls; ++polls) {
        bool notFound = false;
        const ResultStatus s = client.getLUNSnapshotInfo(snapshot, lunId, notFound, vstore);
        // Any query error, including the snapshot no longer being found, ends the wait with that
        // error.
        if (s.IsError()) {
            g_HuaweiLog.PrintJob(jobId, "waitForLUNSnapshotRollback", -1, "[ERROR] [%s]",
                                 s.AsString().c_str());
            return fail(s.AsString());
        }
        const bool rolling = snapshot.runningStatus == kRollingBack;
        status = rolling                                ? "Rolling back"
                 : snapshot.runningStatus == kActivated ? "Activated"
                                                        : snapshot.runningStatus;
        rate = snapshot.rollbackRate.empty() ? "--" : snapshot.rollbackRate;
        // The wait ends when the snapshot is no longer rolling back or reports "100". The final
        // line is logged at error level.
        if (!rolling || rate == kRollbackDone) {
            log("Restore Job Completed", logContext, TAVSO::LOG_ERROR, kJobLine, snapshot.name.c_str(),
                status.c_str(), rate.c_str());
            return {};
        }
        // Progress is logged only when it rises: rates 10, 10, 25 log twice. "--" reads as 0 and
        // is never logged.
        const long current = std::strtol(rate.c_str(), nullptr, 10);
        if (current > lastRate) {
            log("Restore Job Status", logContext, TAVSO::LOG_INFO, kJobLine, snapshot.name.c_str(),
                status.c_str(), rate.c_str());
            lastRate = current;
        }
        // The pause comes only after a poll that found the rollback still running.
        UboSleepMs(pauseMs);
    }
    // The timeout reports the last status and progress that were polled.
    return fail(UboFormat("Job-Timeout %s [status - %s] [progress - %s%%]", snapshot.name.c_str(),
                          status.c_str(), rate.c_str()));
}
