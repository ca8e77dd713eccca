// Presenting a LUN snapshot (or a snapshot copy) to a host over REST, and withdrawing it. Both work
// on a client whose session the caller opened, in the session's vStore, and log to the module debug
// log under their own names with the job id.
#pragma once

#include <cstdint>
#include <string>

#include "common/HuaweiMapParams.h"
#include "platform/UboError.h"
#include "rest/TavManageHuawei.h"

// Finds or makes the host of the request's initiator, its host group, the snapshot's LUN group and
// the mapping view joining both; with a configured view the snapshot joins that view's first LUN
// group instead. Without a configured view `request.hostName` becomes the host's name on the array.
// Nothing made before a failing step is removed: a later mapping finds and reuses it.
CUboError mapLUNSnapsUsingRESTAPI(TavManageHuawei& client, const uint64_t& jobId, _MapParams& request);

// Undoes the mapping; whatever is missing on the array counts as withdrawn already. Fails only on
// missing input. The host, its initiators and its host group stay.
CUboError unmapLUNSnapsUsingRESTAPI(TavManageHuawei& client, const uint64_t& jobId, const std::string& lunId,
                                    const std::string& lunName, const std::string& hostName,
                                    const std::string& mappingView);
