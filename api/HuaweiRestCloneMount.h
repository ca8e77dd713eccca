// Presenting and withdrawing a clone LUN over the array's REST interface: the array's side of the
// map and unmap operations for volumes of a clone-engine array driven over REST. Each call has a
// clone manager (and session) of its own.
#pragma once

#include <string>

#include "common/HuaweiCliParams.h"
#include "common/HuaweiMapParams.h"
#include "platform/TavsoHost.h"

// Presents the request's clone LUN to its host; the error text, empty on success.
std::string PresentCloneOverRest(TAVSO::TAVOSUtil* osUtil, const _HuaweiCliParams& parameters,
                                 TAVSO::SnapInfo* logContext, const _MapParams& request);

// Withdraws the clone LUN from the host of that name; the error text, empty on success.
std::string WithdrawCloneOverRest(TAVSO::TAVOSUtil* osUtil, const _HuaweiCliParams& parameters,
                                  TAVSO::SnapInfo* logContext, const std::string& lunId,
                                  const std::string& lunName, const std::string& hostName);
