#include "api/exports/ExportGuard.h"

#include <cstdio>

#include "common/HuaweiLog.h"
#include "common/HuaweiOperationCodes.h"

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

using namespace VolumeStatus;
namespace Code = ErrorCode;
namespace Tag = OperationTag;

// clang-format off
const FailureRow kRows[] = {
    {ExportOperation::IsSupported, Tag::kIsSupported, 0, kKeepStatus, {kNone, kNone, kNone, kNone}},
    {ExportOperation::Prepare, Tag::kPrepare, Code::kPrepare, kPrepareFailed, {kPrepared, kPrepareFailed, kNone, kNone}},
    {ExportOperation::Unprepare, Tag::kUnprepare, 0, kKeepStatus, {kUnprepared, kNone, kNone, kNone}},
    {ExportOperation::Snap, Tag::kSnap, Code::kSnap, kSnapFailed, {kSnapped, kSnapFailed, kCloneCompleted, kCloneCompletionFailed}},
    {ExportOperation::IsMapped, Tag::kIsMapped, 0, kKeepStatus, {kNone, kNone, kNone, kNone}},
    {ExportOperation::Map, Tag::kMap, Code::kMap, kNotMapped, {kPresented, kNotMapped, kMapped, kNone}},
    {ExportOperation::Unmap, Tag::kUnmap, Code::kUnmap, kUnmapFailed, {kUnmapped, kUnmapFailed, kNone, kNone}},
    {ExportOperation::Delete, Tag::kDelete, Code::kDelete, kDeleteFailed, {kDeleted, kDeleteFailed, kNone, kNone}},
    {ExportOperation::Revert, Tag::kRevert, Code::kRevert, kRevertFailed, {kReverted, kRevertFailed, kNone, kNone}},
    // A checked snapshot that still exists keeps its status, so an open volume cannot be told from
    // a checked one: the failure is reported without a status that would call it unchecked.
    {ExportOperation::Reconcile, Tag::kReconcile, Code::kReconcile, kKeepStatus, {kSnapFailed, kGone, kNone, kNone}},
    {ExportOperation::Identify, Tag::kIdentify, 0, kKeepStatus, {kNone, kNone, kNone, kNone}},
    {ExportOperation::CloneCreation, Tag::kCloneCreation, Code::kSnap, kPrepareFailed, {kNone, kNone, kNone, kNone}},
    {ExportOperation::CloneCompletion, Tag::kCloneCompletion, Code::kSnap, kCloneCompletionFailed, {kCloneCompleted, kCloneCompletionFailed, kNone, kNone}},
};
// clang-format on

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

void failVolume(const FailureRow& row, TAVSO::SnapInfo* volume, const char* text,
                const SettledVolumes* finished) noexcept {
    try {
        if (finished ? finished->settled(volume) : settled(row, volume->getStatus())) {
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

void SettledVolumes::settle(TAVSO::SnapInfo* volume) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_volumes.insert(volume);
}

bool SettledVolumes::settled(TAVSO::SnapInfo* volume) const {
    if (volume->getStatus() == m_doneStatus) {
        return true;
    }
    std::lock_guard<std::mutex> hold(m_lock);
    return m_volumes.count(volume) != 0;
}

void reportExportFailure(ExportOperation operation, TAVSO::SnapInfo* const* volumes, short count,
                         const char* what, const SettledVolumes* settled) noexcept {
    const FailureRow& row = rowOf(operation);
    char text[512];
    std::snprintf(text, sizeof text, "[ERROR] Stopped by an unexpected error: %s", what ? what : "");
    logFailure(row, firstVolume(volumes, count), text);
    if (row.code == 0) {
        return;
    }
    for (short i = 0; volumes && i < count; ++i) {
        if (volumes[i]) {
            failVolume(row, volumes[i], text, settled);
        }
    }
}
