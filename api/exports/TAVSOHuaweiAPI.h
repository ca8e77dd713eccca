// The thirteen exported entry points of the plug-in.
#pragma once

#include <list>
#include <map>
#include <string>

#include "platform/TavsoHost.h"

// C linkage keeps the names unmangled, and default visibility exports them from the shared library
// even when it is built with hidden visibility.
#define TAVSO_EXPORT extern "C" __attribute__((visibility("default")))

// Writes nothing unless all three pointers are non-null.
TAVSO_EXPORT void tavso_version(short* major, short* minor, short* build);
TAVSO_EXPORT int tavso_isSupported(const char* device, TAVSO::SNAP_TYPE type, TAVSO::TAVOSUtil* osUtil,
                                   char* buffer, short bufferLength);
// 0 when every volume ends prepared, 1 when none does, 2 otherwise; 1 on empty input or an
// exception. A file-system call returns the file-system engine's result instead.
TAVSO_EXPORT int tavso_prepareDevices(TAVSO::SnapInfo** volumes, short count, TAVSO::TAVOSUtil* osUtil);
TAVSO_EXPORT int tavso_unprepareDevices(TAVSO::SnapInfo** volumes, short count, TAVSO::TAVOSUtil* osUtil);
TAVSO_EXPORT int tavso_snapDevices(TAVSO::SnapInfo** volumes, short count, TAVSO::TAVOSUtil* osUtil);
TAVSO_EXPORT int tavso_isMapped(TAVSO::SnapInfo** volumes, short count, TAVSO::TAVOSUtil* osUtil);
TAVSO_EXPORT int tavso_mapSnaps(TAVSO::SnapInfo** volumes, short count, TAVSO::TAVOSUtil* osUtil);
TAVSO_EXPORT int tavso_unmapSnaps(TAVSO::SnapInfo** volumes, short count, TAVSO::TAVOSUtil* osUtil);
TAVSO_EXPORT int tavso_deleteSnaps(TAVSO::SnapInfo** volumes, short count, TAVSO::TAVOSUtil* osUtil);
TAVSO_EXPORT int tavso_revertSnaps(TAVSO::SnapInfo** volumes, short count, TAVSO::TAVOSUtil* osUtil);
TAVSO_EXPORT int tavso_reconcileSnaps(TAVSO::SnapInfo** volumes, short count, TAVSO::TAVOSUtil* osUtil);
TAVSO_EXPORT int tavso_identifyDevices(TAVSO::SnapInfo** volumes, short count,
                                       std::map<std::string, std::list<std::string>>* devicesByVendor,
                                       int operation, void* reserved, TAVSO::TAVOSUtil* osUtil);
// Both arguments are ignored and the result is always 0.
TAVSO_EXPORT int tavso_getArrayInfo(void* first, void* second);
