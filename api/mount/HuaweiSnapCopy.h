// Snapshot copies: a job may present a fresh copy of each snapshot instead of the snapshot itself.
#pragma once

#include <string>

#include "api/mount/HuaweiMountVolume.h"
#include "common/HuaweiMetaData.h"
#include "platform/TavsoHost.h"

// "TAVCL" + snapshot id + "_" + the host's numeric id, e.g. TAVCL233_5.
void GetSnapshotCopyName(TAVSO::SnapInfo* volume, unsigned int snapId, std::string& name);
// Whether the job presents snapshots through a snapshot copy.
bool iSnapCopyFlagset(TAVSO::SnapInfo* volume);
// The LUN id of the volume's snapshot copy on its array, which the host sees in the snapshot's
// place; false (logged under `tag`, a failed connection reported on the volume) when the copy is
// not found.
bool FindSnapCopyLunId(MountCall& call, TAVSO::SnapInfo* volume, const _MetaDataParams& meta, const char* tag,
                       unsigned& lunId);
