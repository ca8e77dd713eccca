// The end of a LUN snapshot's life over REST: deletion and the roll-back of its source LUN. Each
// works on a client whose session the caller opened, in the session's vStore.
#pragma once

#include <cstdint>
#include <string>

#include "common/HuaweiLog.h"
#include "platform/UboError.h"
#include "rest/TavManageHuawei.h"

// Deactivates and deletes the snapshot; one that is gone already counts as deleted.
CUboError deleteLUNSnapsUsingRESTAPI(TavManageHuawei& client, const uint64_t& jobId,
                                     const std::string& lunId);

// Starts rolling the source LUN back to the snapshot `lunId`, once the snapshot is found under
// `lunName`. A speed outside 1 (low) to 4 (highest) becomes 2, in the caller's variable too.
CUboError revertLUNSnapsUsingRESTAPI(TavManageHuawei& client, const uint64_t& jobId, const std::string& lunId,
                                     const std::string& lunName, unsigned& speed);

// Polls the snapshot every `pauseMs` (on the platform clock) until its roll-back has finished, at most
// `maxPolls` times. Rising progress and the end are logged through `log` (`logContext`) in the lines
// the CLI path writes, so that a host follows either alike.
CUboError waitForLUNSnapshotRollback(TavManageHuawei& client, const uint64_t& jobId, const std::string& lunId,
                                     unsigned long long maxPolls, uint64_t pauseMs, HuaweiLogFunc log,
                                     void* logContext);
