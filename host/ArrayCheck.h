// `tavso-host check <array>`: the plug-in's own connection steps against one configured array,
// one line per finding, before the array's first job.
#pragma once

#include <ostream>
#include <string>

#include "host/HostConfig.h"
#include "platform/TavsoHost.h"

namespace tavso::host {

// 0 when the plug-in can work with the array, 1 otherwise (an unknown array included).
int checkArray(const HostConfig& config, const std::string& arrayId, TAVSO::TAVOSUtil& osUtil,
               std::ostream& out);

}  // namespace tavso::host
