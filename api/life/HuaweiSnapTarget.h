// A job's snapshot as the delete, revert and reconcile operations find it again: the volume, its
// metadata record, the parameters and engine of its array, and which way the array is reached.
#pragma once

#include <string>

#include "common/HuaweiCliParams.h"
#include "common/HuaweiMetaData.h"
#include "platform/TavsoHost.h"

// What the array holds for the volume.
enum class SnapKind {
    LunSnapshot,
    CloneLun,
    FileSystemSnapshot,
};

enum class ArrayTransport {
    Cli,
    Rest,
};

struct SnapTarget {
    SnapTarget(const char* operationTag, TAVSO::SnapInfo* worked, TAVSO::SnapInfo* sessionLog)
        : tag(operationTag), volume(worked), logContext(sessionLog) {}

    const char* tag = "";                   // the operation's log tag
    TAVSO::SnapInfo* volume = nullptr;      // the volume worked on
    TAVSO::SnapInfo* logContext = nullptr;  // what the array session logs through
    TAVSO::TAVOSUtil* osUtil = nullptr;     // the host's utilities (the job id)
    _MetaDataParams meta;
    _HuaweiCliParams parameters;
    short arrayEngine = 0;  // HUAWEI_SNAPSHOT_ENGINE_ID: the array keeps snapshots, else clones
    SnapKind kind = SnapKind::LunSnapshot;
    ArrayTransport transport = ArrayTransport::Cli;

    // The ID of the target LUN (snapshot or clone) as the CLI takes it, in decimal.
    std::string lunIdText() const { return std::to_string(meta.snapId); }
};

// The kind of a LUN volume by the engine of its array.
SnapKind LunKindOf(short arrayEngine);

// Reads metadata 1 of the volume and the parameters of its array, as revert and reconcile do. On
// false the failure is logged (with the target's tag) and the volume has `failedStatus`.
bool ReadSnapTarget(SnapTarget& target, TAVSO::SnapInfo* first, int failedStatus);
