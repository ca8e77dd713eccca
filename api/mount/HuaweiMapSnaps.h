// The map operation's state for one call, shared by its two halves: presenting the LUNs
// (HuaweiMapSnaps.cpp) and finding their devices on the mount host (HuaweiMapRescan.cpp).
#pragma once

#include <list>
#include <string>
#include <vector>

#include "api/mount/HuaweiMountVolume.h"
#include "common/HuaweiMapParams.h"
#include "common/HuaweiMetaData.h"
#include "platform/TavsoHost.h"

// Each volume is presented on the array its metadata names (`arrays`), the first volume's included.
struct MapCall : MountCall {
    using MountCall::MountCall;

    std::string hostIdentifier;
    std::string hostName;  // the host's name on the array
    std::string sourceDevice;
    bool isVMware = false;
    _MapHostHBA initiator;  // as chosen, before FC normalisation
    _MetaDataParams firstMeta;

    std::vector<unsigned> copyLunIds;  // per volume: its snapshot copy's LUN id, 0 when none
    std::vector<bool> deviceFound;
    std::list<std::string> before;  // the host's devices before anything was presented
    unsigned toFind = 0;
    unsigned found = 0;
};

// Rescans the host until every presented LUN's device is found or the retry time is over, and
// records each found device on its volume.
void FindMappedDevices(MapCall& call);
