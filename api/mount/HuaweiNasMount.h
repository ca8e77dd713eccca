// The mount-side operations hand NAS volumes (NFS exports, CIFS shares, NDMP file systems) to the
// file-system engine: one call each from map, unmap and is-mapped.
#pragma once

#include <string>

#include "api/mount/HuaweiMountVolume.h"
#include "platform/TavsoHost.h"

// The engine's share mapping of the call's volumes, of file-system type `type`, each on the array
// its metadata names (its parameters and transport taken from `arrays`).
int MapNasSnaps(TAVSO::SnapInfo** volumes, short count, TAVSO::TAVOSUtil* osUtil, unsigned type,
                MountArrays& arrays);
// The engine's withdrawal, each volume on the array its metadata names.
int UnmapNasSnaps(TAVSO::SnapInfo** volumes, short count, TAVSO::TAVOSUtil* osUtil, unsigned type,
                  MountArrays& arrays);
// -1 when the first volume is no NAS volume; else the engine's answer, which leaves every status as
// mapping left it: a share is no LUN the host's device list could show.
int IsNasMapped(TAVSO::SnapInfo* first);
