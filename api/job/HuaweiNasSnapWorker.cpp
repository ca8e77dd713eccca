// The file-system snapshot worker of one array group: one snapshot per file system, then the
// outcome, the completed metadata and the snapshot UUID text per volume.
#include <string>
#include <vector>

#include "api/exports/ExportGuard.h"
#include "api/job/HuaweiSnapDevices.h"
#include "common/HuaweiLog.h"
#include "common/HuaweiOperationCodes.h"
#include "nas/NasSnapEngine.h"
#include "nas/NasSource.h"

namespace {

// Size of the buffer the completed metadata text is built in.
const size_t kMetadataSize = 4096;
// The host's volume flag for a snapshot that cannot be compared for changed files.
const uint64_t kNoSnapDiffFlag = 0x8000000000ULL;

// The kind label used in the result log lines.
const char* kindOf(const SnapshotInfo& info) {
    return info.meta.fsSnapType == HUAWEI_FS_LUN ? "LUN-Snap" : "FS-Snap";
}

// The array's status text for the entry becomes both the logged reason and the volume's error.
void failVolume(SnapshotInfo& info, const _HM_SnapParams& entry) {
    Log(OperationTag::kFsSnapWorker, info.volume, TAVSO::LOG_ERROR,
        "HUAWEI-RESULT [ERROR][%s] Create snap failed [%s] for[src lun - %u(%s)] [ Dest Lun - %u [%s](%s)]",
        kindOf(info), entry.status.c_str(), info.meta.sourceId, info.meta.sourceName.c_str(), entry.snapId,
        entry.snapIdText.c_str(), entry.snapName.c_str());
    info.volume->setStatus(VolumeStatus::kSnapFailed);
    setError(info.volume, ErrorCode::kSnap, entry.status.c_str());
}

// True only when the text could be built and the host did not answer 1.
bool storeMetadata(SnapshotInfo& info) {
    char text[kMetadataSize];
    if (!ConstructMetaData(text, sizeof text, &info.meta)) {
        return false;
    }
    Log(OperationTag::kFsSnapWorker, info.volume, TAVSO::LOG_DETAIL, "setting metadata [%s]", text);
    return info.volume->setMetadata(TAVSO::METADATA_SNAP, text) != 1;
}

// The status is set to snapped only after the metadata, now carrying the snapshot's id, name and
// id text, is stored. Every volume gets the group's one snap name, taken from the first volume.
void completeVolume(SnapshotInfo& info, const _HM_SnapParams& entry, const std::string& firstSnapName,
                    bool useRest, const FsSnapOutcome& outcome) {
    TAVSO::SnapInfo* volume = info.volume;
    volume->setSourceLunId(static_cast<int>(info.meta.sourceId));
    Log(OperationTag::kFsSnapWorker, volume, TAVSO::LOG_INFO,
        "HUAWEI-RESULT [SUCCESS] Create snap succeeded for [%s] [src lun - %u(%s)] [ Dest Lun - %u[%s](%s)]",
        kindOf(info), info.meta.sourceId, info.meta.sourceName.c_str(), entry.snapId,
        entry.snapIdText.c_str(), entry.snapName.c_str());
    info.meta.snapId = entry.snapId;
    info.meta.targetName = entry.snapName;
    info.meta.snapIdText = entry.snapIdText;
    if (!storeMetadata(info)) {
        // Without its metadata no later step can find this snapshot: the volume has not been snapped.
        Log(OperationTag::kFsSnapWorker, volume, TAVSO::LOG_ERROR,
            "[ERROR] Unable to store the metadata of snapshot [%s]", entry.snapIdText.c_str());
        volume->setStatus(VolumeStatus::kSnapFailed);
        setError(volume, ErrorCode::kSnap, "Unable to store the snapshot metadata");
        return;
    }
    volume->setStatus(VolumeStatus::kSnapped);
    volume->setSnapName(firstSnapName.c_str());
    // snapDiffOn is keyed by the snapshot id text. An id missing from it counts as off, so over
    // REST that volume gets kNoSnapDiffFlag; over the CLI the flag is never added.
    auto diff = outcome.snapDiffOn.find(entry.snapIdText);
    const bool snapDiff = diff != outcome.snapDiffOn.end() && diff->second;
    if (useRest && !snapDiff) {
        volume->addVolumeFlag(kNoSnapDiffFlag);
    }
    const std::string uuid = NasSnappedUuid(info.meta.arrayId, info.meta.sourceId, info.meta.snapIdText,
                                            info.meta.sharePath, snapDiff);
    Log(OperationTag::kFsSnapWorker, volume, TAVSO::LOG_ERROR, "Setting Metadata[SM_MDT_SNAP_UUID][%s]",
        uuid.c_str());
    volume->setMetadata(TAVSO::METADATA_SM_MDT_SNAP_UUID, uuid.c_str());
}

// Only file systems are snapped here: a LUN's id taken for a file system's would snapshot another
// object. Such a volume fails; false when none is left.
bool keepFileSystems(std::list<SnapshotInfo>& snaps) {
    // erase returns the next element, so the iterator only advances past volumes that are kept.
    for (auto it = snaps.begin(); it != snaps.end();) {
        if (it->meta.fsSnapType == HUAWEI_FS_NFS || it->meta.fsSnapType == HUAWEI_FS_CIFS ||
            it->meta.fsSnapType == HUAWEI_FS_NDMP) {
            ++it;
            continue;
        }
        const std::string text =
            "[ERROR] Not a file-system volume: no file-system snapshot is made of LUN [" +
            std::to_string(it->meta.sourceId) + "]";
        Log(OperationTag::kFsSnapWorker, it->volume, TAVSO::LOG_ERROR, "HUAWEI-RESULT [LUN-Snap]%s",
            text.c_str());
        it->volume->setStatus(VolumeStatus::kSnapFailed);
        setError(it->volume, ErrorCode::kSnap, text.c_str());
        it = snaps.erase(it);
    }
    return !snaps.empty();
}

// One createSnapshots call covers the whole group, using the first volume's snap name and host.
// Each entry is pushed with only its source id set, and the engine fills in its status and
// snapshot ids. If the call itself fails, every remaining volume fails with the connection error.
void snapFileSystems(std::list<SnapshotInfo>& snaps, _HuaweiCliParams& parameters, uint64_t jobId) {
    if (!keepFileSystems(snaps)) {
        return;
    }
    SnapshotInfo& first = snaps.front();
    DumpCliParams(first.volume, parameters);
    std::vector<_HM_SnapParams> entries;
    for (SnapshotInfo& info : snaps) {
        DumpSnapInfo(info.volume, info);
        _HM_SnapParams entry;
        entry.sourceId = info.meta.sourceId;
        entries.push_back(entry);
    }
    FsSnapOutcome outcome;
    if (!CTAVSnapHuaweiFS::createSnapshots(parameters, &g_HuaweiCS, first.volume, jobId, first.snapName,
                                           entries, outcome)) {
        for (SnapshotInfo& info : snaps) {
            info.volume->setStatus(VolumeStatus::kSnapFailed);
            setError(info.volume, ErrorCode::kSnap, outcome.connectError.c_str());
        }
        return;
    }
    // k walks the entries in the order they were pushed, pairing each with the volume it was built
    // from.
    size_t k = 0;
    for (SnapshotInfo& info : snaps) {
        const _HM_SnapParams& entry = entries[k++];
        if (entry.status == kSnapIdSuccess) {
            completeVolume(info, entry, first.snapName, parameters.useRest, outcome);
        } else {
            failVolume(info, entry);
        }
    }
}

}  // namespace

// Always returns 0: outcomes reach the host only through volume statuses. Missing arguments or an
// empty group do nothing. The volumes are listed before the work so that, on an exception, the
// Snap row gives snap-failed and the snap error code to each one not yet holding a snapped,
// snap-failed or clone status.
int snapDeviceThread2(void* argument) {
    auto* args = static_cast<SnapThreadArgs*>(argument);
    if (!args || !args->snaps || !args->parameters || args->snaps->empty()) {
        return 0;
    }
    const std::vector<TAVSO::SnapInfo*> volumes = volumesOf(*args->snaps);
    // The guard's result is dropped; a volume's failure is already on the volume.
    guardExport(ExportOperation::Snap, volumes.data(), static_cast<short>(volumes.size()), [&] {
        snapFileSystems(*args->snaps, *args->parameters, args->jobId);
        return 0;
    });
    return 0;
}
