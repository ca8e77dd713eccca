// The clone engine's dialogue with an array over its CLI: the commands each clone step sends on
// the manager's session, and how the CLI clone manager logs them and words their failures in its
// last error.
#pragma once

#include <memory>

#include "cli/HuaweiManager.h"
#include "common/CloneArrayDialogue.h"

std::unique_ptr<CloneArrayDialogue> MakeCliCloneDialogue(CHuaweiManager& manager);
