// The snap operation: reads every volume's metadata, groups the volumes per array and runs one
// snapshot worker per array, in parallel; on the clone engine one worker per volume completes the
// clone that prepare made.
#include "api/job/HuaweiSnapDevices.h"

#include <list>
#include <memory>
#include <string>

#include "api/clone/HuaweiCloneJobs.h"
#include "api/exports/BatchResult.h"
#include "api/exports/ExportGuard.h"
#include "api/exports/TAVSOHuaweiAPI.h"
#include "common/HuaweiLog.h"
#include "common/HuaweiOperationCodes.h"
#include "platform/TavThread.h"

namespace {

const size_t kMetadataSize = 4096;

// One array's volumes and parameters; the worker's argument points into it.
struct SnapGroup {
    _HuaweiCliParams parameters;
    std::list<SnapshotInfo> snaps;
    SnapThreadArgs args;
    std::unique_ptr<TavThread> thread;
};

bool isFileSystem(unsigned fsSnapType) {
    return fsSnapType == HUAWEI_FS_NFS || fsSnapType == HUAWEI_FS_CIFS || fsSnapType == HUAWEI_FS_NDMP;
}

// Metadata text `id` of the volume; false when the host has none to give.
bool readMetadata(TAVSO::SnapInfo* volume, int id, std::string& text) {
    std::string buffer(kMetadataSize, '\0');
    short length = static_cast<short>(kMetadataSize);
    if (volume->getMetadata(id, &buffer[0], &length) == 1) {
        return false;
    }
    text = buffer.substr(0, buffer.find('\0'));
    return true;
}

void failGroup(SnapGroup& group, const std::string& text) {
    for (SnapshotInfo& s : group.snaps) {
        s.volume->setStatus(VolumeStatus::kSnapFailed);
        setError(s.volume, ErrorCode::kSnap, text.c_str());
    }
}

// The volume's SnapshotInfo and parameters, or false with status 6 set.
bool loadVolume(TAVSO::SnapInfo* first, TAVSO::SnapInfo* volume, SnapshotInfo& info,
                _HuaweiCliParams& parameters, short& engineId) {
    std::string text, uuid;
    const bool haveText = readMetadata(volume, TAVSO::METADATA_SNAP, text);
    const bool haveUuid = readMetadata(volume, TAVSO::METADATA_SM_MDT_SNAP_UUID, uuid);
    if (!haveText) {
        Log(OperationTag::kSnap, first, TAVSO::LOG_ERROR, "Failed to get metadata [id : %d]",
            TAVSO::METADATA_SNAP);
        volume->setStatus(VolumeStatus::kSnapFailed);
        return false;
    }
    info.volume = volume;
    bool parsed = GetMetaDataParams(volume, text.c_str(), &info.meta);
    // Only file-system volumes carry the second text; a LUN volume without one is complete.
    if (parsed && !haveUuid && isFileSystem(info.meta.fsSnapType)) {
        Log(OperationTag::kSnap, first, TAVSO::LOG_ERROR, "Failed to get metadata [id : %d]",
            TAVSO::METADATA_SM_MDT_SNAP_UUID);
        volume->setStatus(VolumeStatus::kSnapFailed);
        return false;
    }
    // Every file-system volume keeps the path prepare recorded: the snap's text is written from it.
    if (parsed && isFileSystem(info.meta.fsSnapType)) {
        parsed = GetSMMDTSnapUUIDParams(volume, uuid, info.meta);
    }
    if (!parsed) {
        DumpMeta(first, info.meta);
        Log(OperationTag::kSnap, first, TAVSO::LOG_ERROR, "%s: Failed to parse unique  identifier [%s]",
            OperationTag::kSnap, text.c_str());
        volume->setStatus(VolumeStatus::kSnapFailed);
        return false;
    }
    if (!initAndGetArrayParams(volume, info.meta.arrayId, parameters, engineId, false)) {
        DumpMeta(first, info.meta);
        Log(OperationTag::kSnap, first, TAVSO::LOG_ERROR, "%s: Failed to get array-info [%s]",
            OperationTag::kSnap, info.meta.arrayId.c_str());
        volume->setStatus(VolumeStatus::kSnapFailed);
        return false;
    }
    std::string transport;
    const bool haveTransport = GetTransientMetadata(volume, TAVSO::TRANSIENT_TRANSPORT, transport);
    // REST unless prepare chose the CLI.
    parameters.useRest = !haveTransport || transport.empty() || transport == "HUAWEI_CONNECT_REST";
    if (parameters.useRest) {
        Log(OperationTag::kSnap, first, TAVSO::LOG_DETAIL, "Huawei Connect Type [%s]", transport.c_str());
    }
    info.snapName = parameters.snapName;
    return true;
}

// A group without volumes is said and skipped (groups are numbered from 1).
bool hasVolumes(const SnapGroup& group, unsigned number, TAVSO::SnapInfo* first) {
    if (group.snaps.empty()) {
        Log(OperationTag::kSnap, first, TAVSO::LOG_ERROR, "[ERROR] found 0 devices in the snap list-%u",
            number);
        return false;
    }
    return true;
}

void startWorkers(std::list<SnapGroup>& groups, bool fileSystemCall, TAVSO::SnapInfo* first, uint64_t jobId) {
    Log(OperationTag::kSnap, first, TAVSO::LOG_DETAIL, "Starting %u Snapp-threads",
        static_cast<unsigned>(groups.size()));
    unsigned number = 0;
    for (SnapGroup& group : groups) {
        if (!hasVolumes(group, ++number, first)) {
            continue;
        }
        group.args.snaps = &group.snaps;
        group.args.parameters = &group.parameters;
        group.args.jobId = jobId;
        group.thread = std::make_unique<TavThread>();
        Log(OperationTag::kSnap, first, TAVSO::LOG_DETAIL, "[%u] Snapping threadsdevice count[%u]", number,
            static_cast<unsigned>(group.snaps.size()));
        if (group.thread->createThread(fileSystemCall ? snapDeviceThread2 : snapDeviceThread, &group.args) <
            0) {
            group.thread.reset();
            Log(OperationTag::kSnap, first, TAVSO::LOG_ERROR, "%s:[ERROR] Unable to create thread",
                OperationTag::kSnap);
            // The group's volumes would otherwise stay "prepared" with no word of why.
            failGroup(group, "[ERROR] Unable to start the snapshot worker");
        }
    }
}

// On the clone engine prepare made the clones: one worker per volume completes its clone.
void startCloneCompletions(std::list<SnapGroup>& groups, CloneCompletions& clones, TAVSO::SnapInfo* first) {
    size_t volumes = 0;
    for (const SnapGroup& group : groups) {
        volumes += group.snaps.size();
    }
    Log(OperationTag::kSnap, first, TAVSO::LOG_DETAIL, "Starting %u Clone-Finalize-threads",
        static_cast<unsigned>(volumes));
    unsigned number = 0;
    for (SnapGroup& group : groups) {
        if (hasVolumes(group, ++number, first)) {
            clones.start(group.parameters, group.snaps, first);
        }
    }
}

// The call's volumes grouped per array, and what the first loaded volume fixed for the call.
struct SnapCall {
    std::list<SnapGroup> groups;
    bool decided = false;
    bool fileSystemCall = false;
    bool snapshotEngine = true;
};

// The group of the volume's array, opened with the volume's parameters when it is the first.
SnapGroup& groupOf(std::list<SnapGroup>& groups, const std::string& arrayId,
                   const _HuaweiCliParams& parameters) {
    for (SnapGroup& g : groups) {
        if (g.parameters.arrayId == arrayId) {
            return g;
        }
    }
    groups.emplace_back();
    groups.back().parameters = parameters;
    return groups.back();
}

// Loads every volume and sorts the loaded ones into one group per array.
void groupVolumes(SnapCall& call, TAVSO::SnapInfo** volumes, short count) {
    TAVSO::SnapInfo* first = volumes[0];
    for (short i = 0; i < count; ++i) {
        TAVSO::SnapInfo* volume = volumes[i];
        if (!volume) {
            continue;
        }
        SnapshotInfo info;
        _HuaweiCliParams parameters;
        short engineId = 0;
        const bool loaded = loadVolume(first, volume, info, parameters, engineId);
        // The call's first volume alone says whether this is a file-system call, even when it
        // fails later on; the first volume that loads fixes the engine.
        if (i == 0) {
            call.fileSystemCall = isFileSystem(info.meta.fsSnapType);
        }
        if (!loaded) {
            continue;
        }
        if (!call.decided) {
            call.decided = true;
            call.snapshotEngine = engineId == HUAWEI_SNAPSHOT_ENGINE_ID;
        }
        volume->setSnapFlag(1);
        groupOf(call.groups, info.meta.arrayId, parameters).snaps.push_back(std::move(info));
    }
}

void runWorkers(SnapCall& call, TAVSO::SnapInfo* first, TAVSO::TAVOSUtil* osUtil) {
    CloneCompletions clones(osUtil);
    // File systems have no clone engine: their snapshots are taken whatever engine the array is
    // configured for (a clone completion would take the file system's id for a LUN's).
    if (call.snapshotEngine || call.fileSystemCall) {
        startWorkers(call.groups, call.fileSystemCall, first, osUtil ? osUtil->getJobId() : 0);
    } else {
        startCloneCompletions(call.groups, clones, first);
    }
    // Every worker was started before any is joined; join in start order.
    for (SnapGroup& group : call.groups) {
        if (group.thread) {
            group.thread->joinThread();
        }
    }
    clones.joinAll();
    call.groups.clear();
}

int snapDevices(TAVSO::SnapInfo** volumes, short count, TAVSO::TAVOSUtil* osUtil) {
    if (count <= 0 || !volumes || !volumes[0]) {
        Log(OperationTag::kSnap, nullptr, TAVSO::LOG_ERROR, "found 0 devices");
        return 1;
    }
    TAVSO::SnapInfo* first = volumes[0];
    Log("", first, TAVSO::LOG_INFO,
        "|-------------------- Starting to Snapshot/Clone(%d) --------------------|",
        static_cast<int>(count));
    SnapCall call;
    groupVolumes(call, volumes, count);
    runWorkers(call, first, osUtil);
    const unsigned done =
        countWithStatus(volumes, count, {VolumeStatus::kSnapped, VolumeStatus::kCloneCompleted});
    Log("", first, TAVSO::LOG_INFO,
        "|-------------------- Completed snapshot/clone.[ success - %u/%u] --------------------|", done,
        static_cast<unsigned>(count));
    return batchResult(done, count);
}

}  // namespace

TAVSO_EXPORT int tavso_snapDevices(TAVSO::SnapInfo** volumes, short count, TAVSO::TAVOSUtil* osUtil) {
    return guardExport(ExportOperation::Snap, volumes, count,
                       [&] { return snapDevices(volumes, count, osUtil); });
}

void DumpSnapInfo(TAVSO::SnapInfo* volume, SnapshotInfo& info) {
    DumpMeta(volume, info.meta);
}
