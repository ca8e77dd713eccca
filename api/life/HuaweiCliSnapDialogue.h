// The dialogues over the array's CLI for LUN snapshots (delete, revert, check) and for clone LUNs
// (delete, check).
#pragma once

#include <memory>

#include "api/life/HuaweiSnapDialogues.h"

std::unique_ptr<DeleteDialogue> MakeCliSnapshotDelete(const SnapTarget& target);
std::unique_ptr<DeleteDialogue> MakeCliCloneDelete(const SnapTarget& target);
std::unique_ptr<RevertDialogue> MakeCliSnapshotRevert(const SnapTarget& target);
std::unique_ptr<CheckDialogue> MakeCliLunCheck(const SnapTarget& target);
