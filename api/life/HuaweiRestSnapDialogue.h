// The dialogues over the array's REST interface for LUN snapshots (delete, revert, check).
#pragma once

#include <memory>

#include "api/life/HuaweiSnapDialogues.h"

std::unique_ptr<DeleteDialogue> MakeRestSnapshotDelete(const SnapTarget& target);
std::unique_ptr<RevertDialogue> MakeRestSnapshotRevert(const SnapTarget& target);
std::unique_ptr<CheckDialogue> MakeRestSnapshotCheck(const SnapTarget& target);
