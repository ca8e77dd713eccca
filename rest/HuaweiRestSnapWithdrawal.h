// Withdrawing a LUN snapshot, or an ordinary LUN (a clone LUN), from a host over REST. Both work on
// a client whose session the caller opened, in the session's vStore, and log to the module debug
// log under their own names with the job id.
#pragma once

#include <cstdint>
#include <string>

#include "common/HuaweiLeftObjects.h"
#include "platform/UboError.h"
#include "rest/TavManageHuawei.h"

// Undoes the mapping; whatever is missing on the array counts as withdrawn already. Fails on
// missing input, and when the array leaves unanswered whether the view still presents the
// snapshot. The host, its initiators and its host group stay. The LUN group named after the
// snapshot is shared by the views of every host it is presented to: this host's view lets go of
// it, and it is emptied and deleted only once no other view holds it. A LUN group or view built for
// the snapshot that cannot be removed goes on `left` (when given).
CUboError unmapLUNSnapsUsingRESTAPI(TavManageHuawei& client, const uint64_t& jobId, const std::string& lunId,
                                    const std::string& lunName, const std::string& hostName,
                                    const std::string& mappingView, LeftObjects* left = nullptr);

// The same withdrawal for an ordinary LUN (a clone LUN) the caller has checked is the one named,
// logged under `tag`.
CUboError withdrawLunUsingRESTAPI(TavManageHuawei& client, const uint64_t& jobId, const char* tag,
                                  const std::string& lunId, const std::string& lunName,
                                  const std::string& hostName, const std::string& mappingView,
                                  LeftObjects* left);
