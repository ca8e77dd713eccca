// Which transport drives an array (its CLI or its REST interface), the host's access details of
// an array or vStore, and the REST look-ups that tell whether a LUN lives in a vStore.
#pragma once

#include <cstdint>
#include <string>

#include "api/array/HuaweiArrayParams.h"
#include "platform/TavsoHost.h"
#include "platform/UboError.h"

// The access details the host keeps for an array or vStore.
struct _ArrayInfo {
    std::string arrayName;  // set by the caller: the array id or a vStore's name
    std::string userName;
    std::string password;  // never logged
    std::string hostName;
    std::string flags;  // decimal; bit value 8: a vStore
    void clear() { *this = _ArrayInfo(); }
};

// Bit of "hostFlags" that marks a vStore, which has no CLI.
constexpr unsigned long HUAWEI_VSTORE_FLAG = 8;

// True: REST, false: the CLI. Every failure on the way selects REST. An empty `parameters` record
// is filled from the host's access details.
bool isRESTAPIEnabled(TAVSO::SnapInfo* volume, const std::string& arrayId, _HuaweiCliParams& parameters,
                      TAVSO::TAVOSUtil* osUtil);

// Whether an array of this firmware is driven over its CLI: the built-in list, then the firmware
// versions of the "sUseCLIForHuaweiFirmWareVersions" setting.
bool firmwareWantsCli(const std::string& version, uint64_t jobId);

CUboError getArrayInfoByName(const uint64_t& jobId, TAVSO::SnapInfo* volume, TAVSO::TAVOSUtil* osUtil,
                             _ArrayInfo& info);

// Logs the access-details text with the password masked; always succeeds.
CUboError printArrayInfo(const std::string& text);
// The text with the value of "hostPassword:" masked, for log lines.
std::string MaskArrayInfo(const std::string& text);

CUboError getVStoreInfoUsingLunID(const uint64_t& jobId, _ArrayInfo& info, unsigned lunId,
                                  std::string& vstoreId, std::string& vstoreName);

// The name under which the host keeps the access details for LUN lunId of arrayName: the vStore's
// name when the LUN lies in a vStore, arrayName otherwise.
CUboError getArrayNameUsingLunID(const uint64_t& jobId, TAVSO::SnapInfo* volume, TAVSO::TAVOSUtil* osUtil,
                                 const std::string& arrayName, unsigned lunId, std::string& name);

// The serial number of the array that vStore `name` lives on, which the host's devices of the
// vStore's LUNs report: asked over REST with the vStore's access details. Empty when the host
// keeps no details of that name, they are not a vStore's, or the array cannot be asked.
std::string vStoreArraySerial(const uint64_t& jobId, TAVSO::TAVOSUtil* osUtil, const std::string& name);
