// The snap operation's workers: one worker per array snaps all of that array's volumes in one
// request.
#pragma once

#include <list>
#include <string>
#include <vector>

#include "api/array/HuaweiArrayParams.h"
#include "api/array/SnapshotInfo.h"
#include "common/HuaweiMetaData.h"
#include "platform/TavsoHost.h"

// One worker's argument, valid until the worker has been joined.
struct SnapThreadArgs {
    std::list<SnapshotInfo>* snaps = nullptr;
    _HuaweiCliParams* parameters = nullptr;
    uint64_t jobId = 0;  // the job the worker's REST sessions log for
};

// LUN snapshots of one array group (args: SnapThreadArgs*); returns 0.
int snapDeviceThread(void* args);
// File-system snapshots of one array group (args: SnapThreadArgs*); returns 0.
int snapDeviceThread2(void* args);

// The host volumes of a group, in order.
std::vector<TAVSO::SnapInfo*> volumesOf(const std::list<SnapshotInfo>& snaps);

void DumpSnapInfo(TAVSO::SnapInfo* volume, SnapshotInfo& info);
