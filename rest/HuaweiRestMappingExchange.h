// What presenting a LUN to a host over REST and withdrawing it share: the client, the session's
// vStore, and the module debug log under the operation's name with the job id.
#pragma once

#include <cstdint>
#include <string>

#include "platform/UboError.h"
#include "rest/HuaweiApiStatus.h"
#include "rest/TavManageHuawei.h"

struct RestMappingExchange {
    RestMappingExchange(TavManageHuawei& c, uint64_t job, const char* name);

    void log(int level, const char* format, ...) const __attribute__((format(printf, 3, 4)));

    TavManageHuawei& client;
    const std::string vstore;
    const uint64_t jobId;
    const char* tag;
};

// The operation's error for an array's answer (or a missing one): "Error[<code>:<text>]".
CUboError RestMappingError(const HuaweiApi::ResultStatus& s);
