// The mount host's block devices as the host framework lists them: the list (with its one-shot
// cache between the calls of a job), which of them are array LUNs, which are new after a rescan,
// and the rescan itself.
#pragma once

#include <cstdint>
#include <list>
#include <string>

#include "platform/TavsoHost.h"

// Modes of getDeviceList.
enum DeviceListMode : int {
    DEVICE_LIST_FRESH_AND_CACHE = 1,  // read a fresh list and keep its text in the cache
    DEVICE_LIST_FROM_CACHE = 2,       // take the cached text once (clearing it), else a fresh list
    DEVICE_LIST_FRESH = 3,            // any other mode: fresh, cache neither read nor written
    DEVICE_LIST_FRESH_UNCACHED = 4,
};

// A host device identified as an array LUN.
struct DeviceCheckParams {
    int32_t lunId = 0;
    std::string arrayId;
    std::string devicePath;
};

// The devices the host sees (vendor filter "HUA"); true when the list is not empty. The cache is
// the volume's transient metadata 102.
bool getDeviceList(TAVSO::SnapInfo* volume, std::list<std::string>& devices, TAVSO::TAVOSUtil* osUtil,
                   std::string host, int mode);
void PrintDeviceList(TAVSO::SnapInfo* volume, std::list<std::string>& devices);

// Appends to `result`, in the order of `after`, every entry of `after` that `before` lacks.
void GetDiffDevices(std::list<std::string>& before, std::list<std::string>& after,
                    std::list<std::string>& result);

// Identifies every device; those that cannot be identified are logged and skipped. Always true.
bool GetDeviceIdsFromDeviceList(std::list<std::string>& devices, std::list<DeviceCheckParams>& result,
                                TAVSO::SnapInfo* logVolume, TAVSO::TAVOSUtil* osUtil);

// Asks the host to rescan its buses through these initiators and drop these devices.
void refreshSystemBus(TAVSO::TAVOSUtil* osUtil, std::list<std::string> initiators,
                      std::list<std::string> devicesToRemove, std::string host);
