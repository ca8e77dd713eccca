/*
 * Runs a clean-up removal with retries and recognises the array answers that mean the object is
 * already absent. RestRemoveRetrying repeats a failing removal after kCleanUpPauseMs, up to
 * kCleanUpAttempts calls in all, and turns a final "gone" answer into success. RestCleanUp adds
 * recording what remains on a LeftObjects list.
 */
#include "rest/HuaweiRestCleanUp.h"

#include <cstdint>

#include "common/HuaweiCleanUpTries.h"
#include "platform/UboUtils.h"

namespace {

// Any of these codes makes RestPartIsGone answer true.
const uint64_t kGone[] = {1077948996 /* object */, 1077936861 /* LUN group */, 1077951819 /* view */,
                          1073804552 /* host group not in view */, 1073804554 /* LUN group not in view */};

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
    // The first call counts as attempt 1, so remove runs at least once and at most
    // kCleanUpAttempts times. A "gone" answer ends the loop at once.
    for (int attempt = 1; s.IsError() && !RestPartIsGone(s) && attempt < kCleanUpAttempts; ++attempt) {
        UboSleepMs(kCleanUpPauseMs);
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
