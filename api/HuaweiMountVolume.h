// What the mount-side operations (map, unmap, is-mapped) share: a volume's snapshot metadata text,
// the snapshot copy made for it on the array, and the refusal of the paths this build lacks.
#pragma once

#include <string>

#include "cli/HuaweiManager.h"
#include "platform/TavsoHost.h"

// Metadata 1 of the volume (4096 bytes at most); false when the host has none to give.
bool ReadSnapMetadataText(TAVSO::SnapInfo* volume, std::string& text);
// File-system snapshot types 1 (NFS), 2 (CIFS) and 3 (NDMP file system).
bool IsFileSystemSnapType(unsigned fsSnapType);

// The snapshot copy of the volume's snapshot `snapId`: its name, and its ID over the CLI session;
// false when the array has no snapshot of that name (or could not be asked).
bool FindSnapCopyOverCli(CHuaweiManager& manager, TAVSO::SnapInfo* volume, unsigned snapId,
                         std::string& copyName, unsigned& copyId);

// "<what> is not available in this plug-in build": the text a volume gets for a path not built.
std::string NotInThisBuild(const std::string& what);
// Gives every volume of the call the status and the error (code and text).
void FailEveryVolume(TAVSO::SnapInfo** volumes, short count, int status, int code, const std::string& text);

// Whether the call hands over what every operation needs: a volume array without null entries and
// the OS utility. Logs (module debug log, with the operation's tag) when not.
bool VolumesPresent(TAVSO::SnapInfo** volumes, short count, TAVSO::TAVOSUtil* osUtil, const char* tag);
