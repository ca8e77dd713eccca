/*
 * Holds the context shared by presenting and withdrawing a LUN: the client, the vStore read once
 * at construction, and a logger writing formatted lines to the module log under the job and tag.
 * RestMappingError turns a REST status into a code-1 CUboError.
 */
#include "rest/HuaweiRestMappingExchange.h"

#include <cstdarg>

#include "common/HuaweiLog.h"
#include "platform/UboUtils.h"

RestMappingExchange::RestMappingExchange(TavManageHuawei& c, uint64_t job, const char* name)
    : client(c), vstore(c.getvStoreId()), jobId(job), tag(name) {}

void RestMappingExchange::log(int level, const char* format, ...) const {
    va_list args;
    va_start(args, format);
    const std::string text = UboFormatV(format, args);
    va_end(args);
    g_HuaweiLog.Write(jobId, tag, level, text);
}

CUboError RestMappingError(const HuaweiApi::ResultStatus& s) {
    return CUboError(1, UboFormat("Error[%s]", s.AsString().c_str()));
}
