// A fresh snapshot copy of a LUN snapshot over REST, to present in the snapshot's place.
#pragma once

#include <cstdint>
#include <string>

#include "platform/TavsoHost.h"
#include "platform/UboError.h"
#include "rest/TavManageHuawei.h"

// Makes the copy named after the volume and `snapshotId`; an older copy of that name is withdrawn
// from its LUN group and view and deleted first. On success `copyId` holds the copy's LUN id.
CUboError createLUNSnapshotCopy(TavManageHuawei& client, TAVSO::SnapInfo* volume, const uint64_t& jobId,
                                unsigned snapshotId, std::string& copyId);
