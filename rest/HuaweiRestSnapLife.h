// The end of a LUN snapshot's life over REST: deletion and the roll-back of its source LUN. Each
// works on a client whose session the caller opened, in the session's vStore.
#pragma once

#include <cstdint>
#include <string>

#include "common/HuaweiLog.h"
#include "common/HuaweiOwnership.h"
#include "platform/UboError.h"
#include "rest/TavManageHuawei.h"

// What the array holds at the snapshot ID the job recorded: the job's snapshot only when it carries
// `name` (and, with `sourceLunId` given, belongs to that LUN). `error` is the array's answer when it
// left the question unanswered, else empty.
struct SnapshotLookup {
    bool answered = false;
    ObjectAtId state = ObjectAtId::Gone;
    _HuaweiLUNSnapshotInfo snapshot;
    std::string error;
};
SnapshotLookup lookUpJobSnapshot(TavManageHuawei& client, const std::string& snapshotId,
                                 const std::string& name, const std::string& sourceLunId = std::string());
// The text a volume gets when the snapshot at its ID is no longer the job's.
std::string notTheJobsSnapshot(const SnapshotLookup& lookup, const std::string& snapshotId,
                               const std::string& name, const std::string& sourceLunId = std::string());

// Deactivates and deletes the snapshot at `lunId` once it is found to be the job's `lunName`; one
// that is gone already counts as deleted. Another snapshot at that ID is left alone and fails the
// call (`foreign` tells so).
CUboError deleteLUNSnapsUsingRESTAPI(TavManageHuawei& client, const uint64_t& jobId, const std::string& lunId,
                                     const std::string& lunName, bool* foreign = nullptr);

// Starts rolling the source LUN back to the snapshot `lunId`, once the snapshot at that ID is found
// to be `lunName` of the LUN `sourceLunId`: a roll-back must never overwrite a LUN with a snapshot
// that is not the volume's. A speed outside 1 (low) to 4 (highest) becomes 2, in the caller's
// variable too.
CUboError revertLUNSnapsUsingRESTAPI(TavManageHuawei& client, const uint64_t& jobId, const std::string& lunId,
                                     const std::string& lunName, const std::string& sourceLunId,
                                     unsigned& speed);

// Polls the snapshot every `pauseMs` (on the platform clock) until its roll-back has finished, at most
// `maxPolls` times. Rising progress and the end are logged through `log` (`logContext`) in the lines
// the CLI path writes, so that a host follows either alike.
CUboError waitForLUNSnapshotRollback(TavManageHuawei& client, const uint64_t& jobId, const std::string& lunId,
                                     unsigned long long maxPolls, uint64_t pauseMs, HuaweiLogFunc log,
                                     void* logContext);
