// The delete operation: removes each volume's snapshot (or clone LUN, or file-system snapshot) from
// its array. A deletion that fails is tried once more after the object has been withdrawn.
#include <cstdlib>
#include <string>

#include "api/array/HuaweiArrayParams.h"
#include "api/exports/ExportGuard.h"
#include "api/exports/TAVSOHuaweiAPI.h"
#include "api/life/HuaweiSnapDialogues.h"
#include "api/mount/HuaweiMountVolume.h"
#include "common/HuaweiLog.h"
#include "common/HuaweiMetaData.h"
#include "common/HuaweiOperationCodes.h"
#include "platform/UboUtils.h"

namespace {

struct DeleteCall : MountCall {
    using MountCall::MountCall;
    unsigned deleted = 0;
};

void countDeleted(DeleteCall& call, TAVSO::SnapInfo* volume) {
    ++call.deleted;
    volume->setStatus(VolumeStatus::kDeleted);
}

void failVolume(TAVSO::SnapInfo* volume, const std::string& error) {
    volume->setStatus(VolumeStatus::kDeleteFailed);
    setError(volume, ErrorCode::kDelete, error.c_str());
}

enum class Recorded { Snapshot, Nothing, Unreadable };

// What the volume's metadata says the job made. A volume without metadata (or without an array in
// it) has nothing on an array; one whose metadata cannot be parsed has, but no one can say where.
Recorded readRecord(TAVSO::SnapInfo* volume, _MetaDataParams& meta) {
    if (GetMetaDataParams(volume, &meta)) {
        return meta.arrayId.empty() ? Recorded::Nothing : Recorded::Snapshot;
    }
    std::string text;
    return ReadSnapMetadataText(volume, text) && !text.empty() ? Recorded::Unreadable : Recorded::Nothing;
}

// The ID of the object to delete: the target LUN, or for a file-system snapshot its identifier.
unsigned targetIdOf(const _MetaDataParams& meta) {
    if (meta.fsSnapType == HUAWEI_FS_LUN) {
        return meta.snapId;
    }
    return static_cast<unsigned>(std::strtoul(meta.snapIdText.c_str(), nullptr, 10));
}

// Whether the job made an object to delete. A file-system snapshot is known by its text: that of
// file system 0 ("0@name") reads as number 0.
bool madeTarget(const _MetaDataParams& meta) {
    return meta.fsSnapType == HUAWEI_FS_LUN ? meta.snapId != 0 : !meta.snapIdText.empty();
}

// File-system snapshots of the NAS types go over REST when the array is driven so; every other
// file-system type keeps to the CLI.
ArrayTransport transportOf(const _MetaDataParams& meta, bool rest) {
    const bool restCapable = meta.fsSnapType == HUAWEI_FS_LUN || IsFileSystemSnapType(meta.fsSnapType);
    return rest && restCapable ? ArrayTransport::Rest : ArrayTransport::Cli;
}

// The deletion, once more after a withdrawal if it fails.
void deleteTarget(DeleteCall& call, const SnapTarget& target, unsigned id) {
    TAVSO::SnapInfo* volume = target.volume;
    std::string refusal;
    std::unique_ptr<DeleteDialogue> dialogue = DeleteDialogueFor(target, refusal);
    if (!OpenDialogue(dialogue.get(), refusal, target, VolumeStatus::kDeleteFailed, ErrorCode::kDelete)) {
        return;
    }
    const DeleteWording& words = dialogue->deleteWording();
    bool deleted = dialogue->remove();
    if (!deleted && dialogue->retryable()) {
        Log(OperationTag::kDelete, volume, TAVSO::LOG_INFO, words.retrying, id);
        dialogue->dumpActivity();
        dialogue->withdraw().log(OperationTag::kDelete, volume);
        deleted = dialogue->remove();
    }
    if (!deleted) {
        const std::string error = dialogue->failure();
        Log(OperationTag::kDelete, volume, TAVSO::LOG_ERROR, words.failed, id, error.c_str());
        dialogue->dumpActivity();
        failVolume(volume, error);
        return;
    }
    Log(OperationTag::kDelete, volume, TAVSO::LOG_INFO, words.succeeded, id);
    countDeleted(call, volume);
}

void deleteVolume(DeleteCall& call, TAVSO::SnapInfo* volume) {
    volume->setStatus(VolumeStatus::kReset);
    SnapTarget target(OperationTag::kDelete, volume, volume);
    target.osUtil = call.osUtil;
    _MetaDataParams& meta = target.meta;
    switch (readRecord(volume, meta)) {
        case Recorded::Nothing:
            Log(OperationTag::kDelete, volume, TAVSO::LOG_ERROR,
                "%s: Found Empty Array-ID, nothing to do. returning success..", OperationTag::kDelete);
            countDeleted(call, volume);
            return;
        case Recorded::Unreadable:
            // Calling it deleted would have the host forget a snapshot that is still on its array.
            Log(OperationTag::kDelete, volume, TAVSO::LOG_ERROR,
                "%s: [ERROR] Unreadable metadata, nothing deleted", OperationTag::kDelete);
            failVolume(volume, "[ERROR] The snapshot's metadata cannot be read; nothing was deleted");
            return;
        case Recorded::Snapshot:
            break;
    }
    DumpMeta(call.first, meta);
    if (!initAndGetArrayParams(volume, meta.arrayId, target.parameters, target.arrayEngine, false)) {
        Log(OperationTag::kDelete, volume, TAVSO::LOG_ERROR, "%s: Failed to get Huawei Array Prameters [%s]",
            OperationTag::kDelete, meta.arrayId.c_str());
        volume->setStatus(VolumeStatus::kDeleteFailed);
        return;
    }
    const bool rest = call.arrays.usesRest(volume, meta.arrayId, target.parameters);
    const unsigned id = targetIdOf(meta);
    if (!madeTarget(meta)) {
        Log(OperationTag::kDelete, volume, TAVSO::LOG_DETAIL, " Request to get delete LUN-ID [%u]", id);
        countDeleted(call, volume);
        return;
    }
    target.kind =
        meta.fsSnapType != HUAWEI_FS_LUN ? SnapKind::FileSystemSnapshot : LunKindOf(target.arrayEngine);
    target.transport = transportOf(meta, rest);
    deleteTarget(call, target, id);
}

int deleteSnaps(TAVSO::SnapInfo** volumes, short count, TAVSO::TAVOSUtil* osUtil) {
    DeleteCall call(volumes, count, osUtil);
    const int opened =
        OpenMountCall(call, OperationTag::kDelete, UboFormat("[Device Count = %d]", static_cast<int>(count)),
                      UboFormat("|-------------------- Starting to Delete Snaps(%u) --------------------|",
                                static_cast<unsigned>(count)));
    if (opened != -1) {
        return opened;
    }
    for (short i = 0; i < count; ++i) {
        deleteVolume(call, volumes[i]);
    }
    Log("", call.first, TAVSO::LOG_INFO,
        "|-------------------- Completed Delete Snaps (success %u/%u) --------------------|", call.deleted,
        static_cast<unsigned>(count));
    return call.deleted == static_cast<unsigned>(count) ? 0 : call.deleted == 0 ? 1 : 2;
}

}  // namespace

TAVSO_EXPORT int tavso_deleteSnaps(TAVSO::SnapInfo** volumes, short count, TAVSO::TAVOSUtil* osUtil) {
    return guardExport(ExportOperation::Delete, volumes, count,
                       [&] { return deleteSnaps(volumes, count, osUtil); });
}
