// The map operation's state for one call, shared by its two halves: presenting the LUNs
// (HuaweiMapSnaps.cpp) and finding their devices on the mount host (HuaweiMapRescan.cpp).
#pragma once

#include <list>
#include <optional>
#include <string>
#include <vector>

#include "api/exports/ExportGuard.h"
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

    // Per volume: its snapshot copy's LUN id, none when no copy was made (0 is an ID like others).
    std::vector<std::optional<unsigned>> copyLunIds;
    std::vector<bool> deviceFound;
    std::list<std::string> before;  // the host's devices before anything was presented
    unsigned toFind = 0;
    unsigned found = 0;
    SettledVolumes* settled = nullptr;  // the volumes whose outcome is given
    void settle(TAVSO::SnapInfo* volume) {
        if (settled) {
            settled->settle(volume);
        }
    }
};

// Rescans the host until every presented LUN's device is found or the retry time is over, and
// records each found device on its volume.
void FindMappedDevices(MapCall& call);
