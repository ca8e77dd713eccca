// The guard every exported entry point runs its body in. An exception that crossed into the host
// would end the host's process, so it stops here: it is logged under the operation's tag, the
// volumes the call has not yet given an outcome get the operation's failure status and code, and
// the call returns 1. A new operation plugs in with a row of the table in ExportGuard.cpp.
#pragma once

#include <exception>
#include <mutex>
#include <set>
#include <utility>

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

// The volumes an operation has given their outcome. An operation whose steps set statuses that look
// final before a volume is done (map asks is-mapped first, which leaves 9 or 11 on every volume)
// keeps one, so that an exception still reports the failure on the volumes it had not finished.
class SettledVolumes {
  public:
    // A volume holding `doneStatus` is settled whoever set it (the NAS engine keeps no list).
    explicit SettledVolumes(int doneStatus) : m_doneStatus(doneStatus) {}
    void settle(TAVSO::SnapInfo* volume);
    bool settled(TAVSO::SnapInfo* volume) const;

  private:
    const int m_doneStatus;
    mutable std::mutex m_lock;
    std::set<TAVSO::SnapInfo*> m_volumes;
};

// Logs the exception that stopped the operation and reports it on the volumes still open: those
// not in `settled` when given, else those whose status is not one the operation gives.
void reportExportFailure(ExportOperation operation, TAVSO::SnapInfo* const* volumes, short count,
                         const char* what, const SettledVolumes* settled = nullptr) noexcept;

// body() (an int result) with every exception turned into a reported failure and the result 1.
template <typename Body>
int guardExport(ExportOperation operation, TAVSO::SnapInfo* const* volumes, short count,
                const SettledVolumes* settled, Body&& body) noexcept {
    try {
        return body();
    } catch (const std::exception& e) {
        reportExportFailure(operation, volumes, count, e.what(), settled);
    } catch (...) {
        reportExportFailure(operation, volumes, count, "unknown exception", settled);
    }
    return 1;
}

template <typename Body>
int guardExport(ExportOperation operation, TAVSO::SnapInfo* const* volumes, short count,
                Body&& body) noexcept {
    return guardExport(operation, volumes, count, nullptr, std::forward<Body>(body));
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
