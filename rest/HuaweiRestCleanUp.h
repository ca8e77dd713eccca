// The clean-up steps of a REST withdrawal (taking a LUN out of its group, deleting the group and
// the view built for it): a step the array refused or left unanswered is tried again, and what
// still cannot be removed is named for the operation to log.
#pragma once

#include <functional>
#include <string>

#include "common/HuaweiLeftObjects.h"
#include "rest/HuaweiApiStatus.h"

// The array's answers that what a clean-up step removes is not there (any more).
bool RestPartIsGone(const HuaweiApi::ResultStatus& s);

// Runs the removal; while it fails (a refusal, a lost reply, a busy answer, an expired session)
// it is tried again after a pause on the platform clock, up to the clean-up's tries. An answer
// that the object is gone counts as done (a try whose reply was lost may have removed it). The
// last failing answer, or success.
HuaweiApi::ResultStatus RestRemoveRetrying(const std::function<HuaweiApi::ResultStatus()>& remove);

// The same, with a failure put on `left` (when given) as the object of that kind, name and ID.
bool RestCleanUp(const std::function<HuaweiApi::ResultStatus()>& remove, LeftObjects* left, const char* kind,
                 const std::string& name, const std::string& id);
