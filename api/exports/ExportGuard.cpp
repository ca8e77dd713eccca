#include "api/exports/ExportGuard.h"

#include <cstdio>

#include "common/HuaweiLog.h"

namespace {

const int kKeepStatus = -1;
const int kNone = -1;

// What an operation's failure means for its volumes.
struct FailureRow {
    ExportOperation operation;
    const char* tag;
    int code;          // 0: the failure is only logged
    int failedStatus;  // kKeepStatus: the status is left as it is
    // The statuses this operation gives: a volume holding one has had its outcome (kNone pads).
    int settled[4];
};

const FailureRow kRows[] = {
    {ExportOperation::IsSupported, "Huawei-tavso_isSupported", 0, kKeepStatus, {kNone, kNone, kNone, kNone}},
    {ExportOperation::Prepare, "Huawei-tavso_prepareDevices", 62008, 2, {1, 2, kNone, kNone}},
    {ExportOperation::Unprepare, "Huawei-tavso_unprepareDevices", 0, kKeepStatus, {3, kNone, kNone, kNone}},
    // 7 and 8 are the clone engine's outcomes.
    {ExportOperation::Snap, "Huawei-tavso_snapDevices", 60001, 6, {5, 6, 7, 8}},
    {ExportOperation::IsMapped, "Huawei-tavso_isMapped", 0, kKeepStatus, {kNone, kNone, kNone, kNone}},
    {ExportOperation::Map, "Huawei-tavso_mapSnaps", 62009, 11, {9, 11, 12, kNone}},
    {ExportOperation::Unmap, "Huawei-tavso_unmapSnaps", 62010, 15, {14, 15, kNone, kNone}},
    {ExportOperation::Delete, "Huawei-tavso_deleteSnaps", 60004, 21, {20, 21, kNone, kNone}},
    {ExportOperation::Revert, "Huawei-tavso_revertSnaps", 60005, 23, {22, 23, kNone, kNone}},
    // A checked snapshot that still exists keeps its status, so an open volume cannot be told from
    // a checked one: the failure is reported without a status that would call it unchecked.
    {ExportOperation::Reconcile, "Huawei-tavso_reconcileSnaps", 60298, kKeepStatus, {6, 24, kNone, kNone}},
    {ExportOperation::Identify, "Huawei-tavso_identifyDevices", 0, kKeepStatus, {kNone, kNone, kNone, kNone}},
    {ExportOperation::CloneCreation, "cloneDeviceThread", 60001, 2, {kNone, kNone, kNone, kNone}},
    {ExportOperation::CloneCompletion, "cloneCompleteDeviceThread", 60001, 8, {7, 8, kNone, kNone}},
};

const FailureRow& rowOf(ExportOperation operation) {
    for (const FailureRow& row : kRows) {
        if (row.operation == operation) {
            return row;
        }
    }
    return kRows[0];
}

bool settled(const FailureRow& row, int status) {
    for (int s : row.settled) {
        if (s != kNone && s == status) {
            return true;
        }
    }
    return false;
}

TAVSO::SnapInfo* firstVolume(TAVSO::SnapInfo* const* volumes, short count) {
    for (short i = 0; volumes && i < count; ++i) {
        if (volumes[i]) {
            return volumes[i];
        }
    }
    return nullptr;
}

void logFailure(const FailureRow& row, TAVSO::SnapInfo* first, const char* text) noexcept {
    try {
        Log(row.tag, first, TAVSO::LOG_ERROR, "%s: %s", row.tag, text);
        return;
    } catch (...) {
        // The host that threw may throw again: the module log still hears of it.
    }
    try {
        Log(row.tag, nullptr, TAVSO::LOG_ERROR, "%s: %s", row.tag, text);
    } catch (...) {
    }
}

void failVolume(const FailureRow& row, TAVSO::SnapInfo* volume, const char* text) noexcept {
    try {
        if (settled(row, volume->getStatus())) {
            return;
        }
        if (row.failedStatus != kKeepStatus) {
            volume->setStatus(row.failedStatus);
        }
        setError(volume, row.code, text);
    } catch (...) {
        // Nothing more can be told to a volume whose host calls throw.
    }
}

}  // namespace

const char* exportTag(ExportOperation operation) {
    return rowOf(operation).tag;
}

void reportExportFailure(ExportOperation operation, TAVSO::SnapInfo* const* volumes, short count,
                         const char* what) noexcept {
    const FailureRow& row = rowOf(operation);
    char text[512];
    std::snprintf(text, sizeof text, "[ERROR] Stopped by an unexpected error: %s", what ? what : "");
    logFailure(row, firstVolume(volumes, count), text);
    if (row.code == 0) {
        return;
    }
    for (short i = 0; volumes && i < count; ++i) {
        if (volumes[i]) {
            failVolume(row, volumes[i], text);
        }
    }
}
