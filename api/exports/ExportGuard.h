// The guard every exported entry point runs its body in. An exception that crossed into the host
// would end the host's process, so it stops here: it is logged under the operation's tag, the
// volumes the call has not yet given an outcome get the operation's failure status and code, and
// the call returns 1. A new operation plugs in with a row of the table in ExportGuard.cpp.
#pragma once

#include <exception>

#include "platform/TavsoHost.h"

enum class ExportOperation {
    IsSupported,
    Prepare,
    Unprepare,
    Snap,
    IsMapped,
    Map,
    Unmap,
    Delete,
    Revert,
    Reconcile,
    Identify,
    // The clone workers that prepare and snap start: the volume's own outcome, whatever prepare
    // had set before the worker ran.
    CloneCreation,
    CloneCompletion,
};

// The operation's log tag, e.g. "Huawei-tavso_prepareDevices".
const char* exportTag(ExportOperation operation);

// Logs the exception that stopped the operation and reports it on the volumes still open.
void reportExportFailure(ExportOperation operation, TAVSO::SnapInfo* const* volumes, short count,
                         const char* what) noexcept;

// body() (an int result) with every exception turned into a reported failure and the result 1.
template <typename Body>
int guardExport(ExportOperation operation, TAVSO::SnapInfo* const* volumes, short count,
                Body&& body) noexcept {
    try {
        return body();
    } catch (const std::exception& e) {
        reportExportFailure(operation, volumes, count, e.what());
    } catch (...) {
        reportExportFailure(operation, volumes, count, "unknown exception");
    }
    return 1;
}

// body() for one volume, with every exception turned into a reported failure on it.
template <typename Body>
void guardVolume(ExportOperation operation, TAVSO::SnapInfo* volume, Body&& body) noexcept {
    TAVSO::SnapInfo* volumes[] = {volume};
    guardExport(operation, volumes, 1, [&] {
        body();
        return 0;
    });
}
