// The clone engine's dialogue with an array over REST: the requests each clone step makes on the
// manager's session, how the REST clone manager logs them, and the failure it returns. One per
// call: the workers of an array share its manager, each call keeps its own failure.
#pragma once

#include <memory>

#include "common/CloneArrayDialogue.h"
#include "rest/HuaweiRestManager.h"

// `failure` is where the dialogue leaves why a call failed.
std::unique_ptr<CloneArrayDialogue> MakeRestCloneDialogue(CHuaweiRestManager& manager,
                                                          HuaweiApi::ResultStatus& failure);
