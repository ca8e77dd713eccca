// Snapshot copies: a job may present a fresh copy of each snapshot instead of the snapshot itself.
#pragma once

#include <string>

#include "platform/TavsoHost.h"

// "TAVCL" + snapshot id + "_" + the host's numeric id, e.g. TAVCL233_5.
void GetSnapshotCopyName(TAVSO::SnapInfo* volume, unsigned int snapId, std::string& name);
// Whether the job presents snapshots through a snapshot copy.
bool iSnapCopyFlagset(TAVSO::SnapInfo* volume);
