// The delete dialogue of a clone LUN over the array's REST interface.
#pragma once

#include <memory>

#include "api/life/HuaweiSnapDialogues.h"

std::unique_ptr<DeleteDialogue> MakeRestCloneDelete(const SnapTarget& target);
