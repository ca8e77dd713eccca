// Presenting a LUN snapshot (or a snapshot copy) to a host over REST. It works on a client whose
// session the caller opened, in the session's vStore, and logs to the module debug log under its
// own name with the job id. Withdrawing it: rest/HuaweiRestSnapWithdrawal.h.
#pragma once

#include <cstdint>

#include "common/HuaweiMapParams.h"
#include "platform/UboError.h"
#include "rest/TavManageHuawei.h"

// Finds or makes the host of the request's initiator, its host group, the snapshot's LUN group and
// the mapping view joining both; with a configured view the snapshot joins that view's first LUN
// group instead. Without a configured view `request.hostName` becomes the host's name on the array.
// Nothing made before a failing step is removed: a later mapping finds and reuses it.
CUboError mapLUNSnapsUsingRESTAPI(TavManageHuawei& client, const uint64_t& jobId, _MapParams& request);
