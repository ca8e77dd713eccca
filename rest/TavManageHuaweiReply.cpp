// The reply envelope read into a Reply.
#include <cerrno>
#include <cstdlib>
#include <optional>

#include "rest/TavManageHuaweiCall.h"

namespace tavrest {

using namespace code;

Reply failedReply(int64_t code, std::string description) {
    Reply r;
    r.code = code;
    r.description = std::move(description);
    return r;
}

namespace {

// The error code of an envelope: an integer, or a text that is one and nothing else.
std::optional<int64_t> errorCode(const json& error) {
    const auto code = error.is_object() ? error.find("code") : error.end();
    if (code == error.end()) {
        return std::nullopt;
    }
    if (code->is_number_integer()) {
        return code->get<int64_t>();
    }
    if (!code->is_string() || code->get_ref<const std::string&>().empty()) {
        return std::nullopt;
    }
    const std::string& s = code->get_ref<const std::string&>();
    char* end = nullptr;
    errno = 0;
    long long value = std::strtoll(s.c_str(), &end, 10);
    if (errno != 0 || *end != '\0') {
        return std::nullopt;
    }
    return value;
}

}  // namespace

// Members are read without assumptions on their types: an odd reply must fail the call, not throw
// through the caller.
Reply readReply(long status, const std::string& received) {
    const json reply = json::parse(received, nullptr, false);
    const bool envelope = reply.is_object() && reply.contains("error");
    const std::optional<int64_t> code = envelope ? errorCode(reply["error"]) : std::nullopt;
    // Only a 200 can carry a success; an array's own error code stands whatever the status.
    if (status != 200 && (!code || *code == 0)) {
        return failedReply(status == 401 ? kSessionExpired : kTransportFailure,
                           kCallFailed + std::string("HTTP ") + std::to_string(status));
    }
    if (!code) {
        return failedReply(kTransportFailure,
                           kCallFailed + std::string("the array sent an unreadable reply"));
    }
    Reply r;
    r.code = *code;
    r.description = text(reply["error"], "description");
    if (r.code != 0 && r.description.empty()) {
        // The caller hands the text on to the host as the reason of a failure.
        r.description = "The array answered error " + std::to_string(r.code);
    }
    if (reply.contains("data")) {
        r.data = reply["data"];
    }
    return r;
}

}  // namespace tavrest
