// The dialogues for file-system snapshots over the array's CLI and REST interface: delete (with
// the CIFS share mapping made for the snapshot) and check.
#pragma once

#include <memory>

#include "api/life/HuaweiSnapDialogues.h"

std::unique_ptr<DeleteDialogue> MakeCliFsSnapshotDelete(const SnapTarget& target);
std::unique_ptr<DeleteDialogue> MakeRestFsSnapshotDelete(const SnapTarget& target);
std::unique_ptr<CheckDialogue> MakeCliFsSnapshotCheck(const SnapTarget& target);
std::unique_ptr<CheckDialogue> MakeRestFsSnapshotCheck(const SnapTarget& target);
