#include "common/HuaweiObjectNames.h"

namespace {
// A view name is the LUN id, "_", the host name and "VU": 31 characters at most.
const size_t kHostAndIdLimit = 28;
}  // namespace

std::string HuaweiHostObjectName(const std::string& lunId, const std::string& hostName) {
    const size_t keep = lunId.size() < kHostAndIdLimit ? kHostAndIdLimit - lunId.size() : 0;
    return hostName.substr(0, keep);
}

std::string HuaweiMappingViewName(const std::string& lunId, const std::string& hwHostName) {
    return lunId + "_" + hwHostName + "VU";
}
