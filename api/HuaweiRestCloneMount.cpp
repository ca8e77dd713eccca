/*
 * Each function builds a CHuaweiRestManager of its own from the array parameters, sends one
 * presentation or withdrawal, and turns its ResultStatus into text. The text is empty unless the
 * status is an error.
 */
#include "api/HuaweiRestCloneMount.h"

#include "common/HuaweiLog.h"
#include "rest/HuaweiRestManager.h"

namespace {

// An error status gives its AsString text; any other status gives an empty string, which callers
// read as success.
std::string errorText(const HuaweiApi::ResultStatus& s) {
    return s.IsError() ? s.AsString() : std::string();
}

}  // namespace

std::string PresentCloneOverRest(TAVSO::TAVOSUtil* osUtil, const _HuaweiCliParams& parameters,
                                 TAVSO::SnapInfo* logContext, const _MapParams& request) {
    CHuaweiRestManager manager(osUtil, &g_HuaweiCS, parameters, Log, logContext);
    return errorText(manager.MapDevice(request));
}

std::string WithdrawCloneOverRest(TAVSO::TAVOSUtil* osUtil, const _HuaweiCliParams& parameters,
                                  TAVSO::SnapInfo* logContext, const std::string& lunId,
                                  const std::string& lunName, const std::string& hostName) {
    CHuaweiRestManager manager(osUtil, &g_HuaweiCS, parameters, Log, logContext);
    return errorText(manager.UnmapDevice(lunId, lunName, hostName));
}
