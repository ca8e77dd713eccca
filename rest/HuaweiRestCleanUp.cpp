#include "rest/HuaweiRestCleanUp.h"

#include <cstdint>

#include "platform/UboUtils.h"

namespace {

const uint64_t kSessionExpired = static_cast<uint64_t>(-401);
const uint64_t kGone[] = {1077948996 /* object */, 1077936861 /* LUN group */, 1077951819 /* view */,
                          1073804552 /* host group not in view */, 1073804554 /* LUN group not in view */};
const int kAttempts = 3;
const uint64_t kPauseMs = 1000;

bool transient(const HuaweiApi::ResultStatus& s) {
    return s.ReplyLost() || s.Busy() || s.GetCode() == kSessionExpired;
}

}  // namespace

bool RestPartIsGone(const HuaweiApi::ResultStatus& s) {
    for (uint64_t code : kGone) {
        if (s.GetCode() == code) {
            return true;
        }
    }
    return false;
}

HuaweiApi::ResultStatus RestRemoveRetrying(const std::function<HuaweiApi::ResultStatus()>& remove) {
    HuaweiApi::ResultStatus s = remove();
    for (int attempt = 1; s.IsError() && transient(s) && attempt < kAttempts; ++attempt) {
        UboSleepMs(kPauseMs);
        s = remove();
    }
    return RestPartIsGone(s) ? HuaweiApi::ResultStatus() : s;
}

bool RestCleanUp(const std::function<HuaweiApi::ResultStatus()>& remove, LeftObjects* left, const char* kind,
                 const std::string& name, const std::string& id) {
    const HuaweiApi::ResultStatus s = RestRemoveRetrying(remove);
    if (s.IsError() && left) {
        left->add(kind, name, id, s.AsString());
    }
    return !s.IsError();
}
