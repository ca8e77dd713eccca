/*
 * Runs the clone workers of one call. CloneCreations groups prepare requests by array id, opens
 * each array's REST manager through CloneManagers, and runs the workers inline or on CloneThreads.
 * CloneCompletions does the same for snap, one array per start call. Workers get pointers into
 * std::list records and to the managers, so those must outlive the workers: threads are always
 * joined before managers are released and records cleared.
 */
#include "api/clone/HuaweiCloneJobs.h"

#include "api/exports/ExportGuard.h"
#include "common/HuaweiLog.h"
#include "common/HuaweiOperationCodes.h"

namespace {

const char kNoWorker[] = "[ERROR] Unable to start the clone worker";

}  // namespace

bool CloneManagers::open(const _HuaweiCliParams& parameters, TAVSO::SnapInfo* first,
                         CHuaweiRestManager*& manager) {
    // Null means a CLI array, whose workers each open their own CLI session.
    manager = nullptr;
    if (!parameters.useRest) {
        return true;
    }
    auto made = std::make_unique<CHuaweiRestManager>(m_osUtil, &g_HuaweiCS, parameters, Log, first);
    // A manager whose Init fails is destroyed here and never kept.
    if (made->Init().IsError()) {
        return false;
    }
    manager = made.get();
    m_managers.push_back(std::move(made));
    return true;
}

// The list is cleared afterwards, so the destructor's second call does nothing.
void CloneManagers::release() {
    for (auto& manager : m_managers) {
        manager->Uninitialize();
    }
    m_managers.clear();
}

bool CloneThreads::start(TavThread::Function worker, void* argument) {
    auto thread = std::make_unique<TavThread>();
    // A thread that fails to start is dropped, so joinAll only joins started threads.
    if (thread->createThread(worker, argument) < 0) {
        return false;
    }
    m_threads.push_back(std::move(thread));
    return true;
}

// Clearing makes the destructor's call after an explicit joinAll a no-op.
void CloneThreads::joinAll() {
    for (auto& thread : m_threads) {
        thread->joinThread();
    }
    m_threads.clear();
}

void CloneCreations::add(TAVSO::SnapInfo* volume, const _MetaDataParams& meta,
                         const _HuaweiCliParams& parameters) {
    ArrayClones* array = nullptr;
    for (ArrayClones& a : m_arrays) {
        // Groups by the volume's metadata array id; the group keeps the parameters of its first
        // volume, while each clone keeps its own.
        if (a.parameters.arrayId == meta.arrayId) {
            array = &a;
            break;
        }
    }
    if (!array) {
        // std::list keeps this address, and those of earlier clones, valid as more are added.
        m_arrays.push_back({parameters, {}});
        array = &m_arrays.back();
    }
    _CloneThreadParam clone;
    clone.snap.volume = volume;
    clone.snap.meta = meta;
    clone.snap.snapName = parameters.snapName;
    clone.parameters = parameters;
    array->clones.push_back(std::move(clone));
}

size_t CloneCreations::count() const {
    size_t n = 0;
    for (const ArrayClones& a : m_arrays) {
        n += a.clones.size();
    }
    return n;
}

// Every array is started before any join, so workers of different arrays overlap.
void CloneCreations::run(bool parallel, TAVSO::SnapInfo* first) {
    Log(exportTag(ExportOperation::Prepare), first, TAVSO::LOG_DETAIL, "Starting %u Snapp-threads",
        static_cast<unsigned>(count()));
    for (ArrayClones& array : m_arrays) {
        startArray(array, parallel, first);
    }
    m_threads.joinAll();
    m_managers.release();
}

void CloneCreations::startArray(ArrayClones& array, bool parallel, TAVSO::SnapInfo* first) {
    const char* tag = exportTag(ExportOperation::Prepare);
    CHuaweiRestManager* manager = nullptr;
    // front() is safe because add never creates an empty group.
    if (!m_managers.open(array.parameters, array.clones.front().snap.volume, manager)) {
        Log(tag, first, TAVSO::LOG_ERROR, "HUAWEI-RESULT[FS] [ERROR] Failed to Initialize HuaweiManager");
        // This array's volumes have no clone; the other arrays' go on.
        for (_CloneThreadParam& clone : array.clones) {
            failCloneVolume(clone.snap.volume, VolumeStatus::kPrepareFailed, ErrorCode::kConnect,
                            "Failed to connect to array");
        }
        return;
    }
    for (_CloneThreadParam& clone : array.clones) {
        clone.restManager = manager;
        if (!parallel) {
            // Run sequentially, the worker finishes in the calling thread before the next clone
            // starts.
            cloneDeviceThread(&clone);
        } else if (!m_threads.start(cloneDeviceThread, &clone)) {
            Log(tag, first, TAVSO::LOG_ERROR, "%s:[ERROR] Unable to create thread", tag);
            failCloneVolume(clone.snap.volume, VolumeStatus::kPrepareFailed, ErrorCode::kSnap, kNoWorker);
        }
    }
}

// snaps must not be empty, since front() gives the volume for opening the manager.
void CloneCompletions::start(const _HuaweiCliParams& parameters, std::list<SnapshotInfo>& snaps,
                             TAVSO::SnapInfo* first) {
    const char* tag = exportTag(ExportOperation::Snap);
    CHuaweiRestManager* manager = nullptr;
    if (!m_managers.open(parameters, snaps.front().volume, manager)) {
        Log(tag, first, TAVSO::LOG_ERROR, "HUAWEI-RESULT[FS] [ERROR] Failed to Initialize HuaweiManager");
        // Said on every volume of the array, rather than leaving them "prepared" without a word.
        for (SnapshotInfo& info : snaps) {
            failCloneVolume(info.volume, VolumeStatus::kCloneCompletionFailed, ErrorCode::kSnap,
                            "Failed to connect to array");
            logCloneLeft(tag, info.volume, info.meta.snapId, info.meta.targetName,
                         "the array cannot be reached");
        }
        return;
    }
    for (SnapshotInfo& info : snaps) {
        // m_params is a list so that &back() stays valid while later records are added.
        m_params.emplace_back(info.volume, info.meta, parameters, manager);
        if (!m_threads.start(cloneCompleteDeviceThread, &m_params.back())) {
            Log(tag, first, TAVSO::LOG_ERROR, "%s:[ERROR] Unable to create thread", tag);
            failCloneVolume(info.volume, VolumeStatus::kCloneCompletionFailed, ErrorCode::kSnap, kNoWorker);
            logCloneLeft(tag, info.volume, info.meta.snapId, info.meta.targetName, kNoWorker);
        }
    }
}

// Join first, because workers still use the managers and the records.
void CloneCompletions::joinAll() {
    m_threads.joinAll();
    m_managers.release();
    m_params.clear();
}
