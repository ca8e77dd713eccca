// The revert operation: rolls each volume's source LUN back to its snapshot, then has the host
// rescan its buses. File-system snapshots and clone LUNs cannot be rolled back.
#include <list>
#include <string>

#include "api/exports/ExportGuard.h"
#include "api/exports/TAVSOHuaweiAPI.h"
#include "api/life/HuaweiSnapDialogues.h"
#include "api/mount/HuaweiDeviceList.h"
#include "api/mount/HuaweiHostIdentity.h"
#include "api/mount/HuaweiInitiators.h"
#include "api/mount/HuaweiMountVolume.h"
#include "common/HuaweiLog.h"
#include "common/HuaweiMetaData.h"
#include "common/HuaweiOperationCodes.h"

namespace {

// Used both as the log line and as the error text set on the first volume when a clone LUN is met.
const char kCloneRefusal[] = "Revert of Clonned volume is not supported";

// Revert state on top of the mount call: prepareCall fills hostIdentifier and rescanInitiator, and
// revertSnaps reads them for the final rescan. `reverted` counts the volumes rolled back, and the
// rescan runs only when it is above zero.
struct RevertCall : MountCall {
    using MountCall::MountCall;
    std::string hostIdentifier;
    std::string rescanInitiator;
    unsigned reverted = 0;
};

// Once per call, before any roll-back: -1 to go on, or the call's result.
int prepareCall(RevertCall& call) {
    _MetaDataParams meta;
    // Only the first volume's metadata decides whether the call may go on. A failure marks just
    // that volume and returns 1 before any volume is touched.
    if (!GetMetaDataParams(call.first, &meta)) {
        Log(OperationTag::kRevert, call.first, TAVSO::LOG_ERROR, "%s: [ERROR] Failed to get Metadata* ",
            OperationTag::kRevert);
        call.first->setStatus(VolumeStatus::kRevertFailed);
        // A failed volume always says why: without a snapshot there is nothing to roll back to.
        setError(call.first, ErrorCode::kRevert, "Failed to get Metedata");
        return 1;
    }
    // File-system snapshot types end the whole call here, not one volume at a time, because the
    // check runs before the loop.
    if (IsFileSystemSnapType(meta.fsSnapType)) {
        Log(OperationTag::kRevert, call.first, TAVSO::LOG_ERROR,
            "ERROR - Snap Revert operation is not supported for NDMP DRV, UNC Paths and NFS Exports.");
        call.first->setStatus(VolumeStatus::kRevertFailed);
        setError(call.first, ErrorCode::kInitiator,
                 "Snap Revert operation is not supported for NDMP DRV, UNC Paths and NFS Exports.");
        return 1;
    }
    // The host identifier comes from the last volume. Its failure sets the error on that volume
    // but leaves every status as it was.
    TAVSO::SnapInfo* last = call.last();
    if (!getHostIdentifier(last, call.hostIdentifier)) {
        Log(OperationTag::kRevert, nullptr, TAVSO::LOG_ERROR, "Failed to get host identifier");
        setError(last, ErrorCode::kHostId, "Failed to get host identifier");
        return 1;
    }
    // This machine's own initiators carry the rescan.
    std::string noArray;
    // Filled by detectHBAPort and not read afterwards.
    std::string noHost;
    bool isIscsi = false;
    // A detection that succeeds but yields no initiator is a failure too, because the rescan at
    // the end goes through that one initiator.
    if (!detectHBAPort(call.first, noArray, call.osUtil, noHost, false, false, call.rescanInitiator,
                       isIscsi) ||
        call.rescanInitiator.empty()) {
        Log(OperationTag::kRevert, nullptr, TAVSO::LOG_ERROR, "Unable to detect initiator info.");
        setError(call.first, ErrorCode::kInitiator, "Unable to detect initiator info.");
        return 1;
    }
    // Asked once per array, the first volume's first: a job may span arrays driven either way.
    _HuaweiCliParams unfilled;
    // The answer and `unfilled` are dropped here. Each volume asks again in revertVolume for its
    // own array.
    call.arrays.usesRest(call.first, meta.arrayId, unfilled);
    return -1;
}

// OpenDialogue has already set the status and error when there is no dialogue or it does not open,
// so a false from it needs only a return. Only a successful restore() bumps `reverted`, which
// decides whether the bus is rescanned.
void restoreTarget(RevertCall& call, const SnapTarget& target) {
    TAVSO::SnapInfo* volume = target.volume;
    std::string refusal;
    std::unique_ptr<RevertDialogue> dialogue = RevertDialogueFor(target, refusal);
    if (!OpenDialogue(dialogue.get(), refusal, target, VolumeStatus::kRevertFailed, ErrorCode::kRevert)) {
        return;
    }
    const RevertWording& words = dialogue->revertWording();
    const _MetaDataParams& meta = target.meta;
    if (!dialogue->restore()) {
        // The failure text is copied before dumpActivity() runs.
        const std::string error = dialogue->failure();
        Log(OperationTag::kRevert, volume, TAVSO::LOG_INFO, words.failed, meta.sourceName.c_str(),
            meta.targetName.c_str(), meta.snapId, error.c_str());
        dialogue->dumpActivity();
        // The status says so too: the volume may still hold "reverted" from an earlier call.
        volume->setStatus(VolumeStatus::kRevertFailed);
        setError(volume, ErrorCode::kRestore, error.c_str());
        return;
    }
    ++call.reverted;
    Log(OperationTag::kRevert, volume, TAVSO::LOG_INFO, words.succeeded, meta.sourceName.c_str(),
        meta.targetName.c_str(), meta.snapId);
    volume->setStatus(VolumeStatus::kReverted);
}

// False when the call ends at this volume.
bool revertVolume(RevertCall& call, TAVSO::SnapInfo* volume) {
    SnapTarget target(OperationTag::kRevert, volume, call.first);
    target.osUtil = call.osUtil;
    if (!ReadSnapTarget(target, call.first, VolumeStatus::kRevertFailed)) {
        return true;
    }
    // Any engine other than the snapshot engine counts as a clone, and it ends the whole call with
    // the error on the first volume, not on this one.
    if (LunKindOf(target.arrayEngine) == SnapKind::CloneLun) {
        Log(OperationTag::kRevert, nullptr, TAVSO::LOG_ERROR, "%s", kCloneRefusal);
        setError(call.first, ErrorCode::kInitiator, kCloneRefusal);
        return false;
    }
    // Always LunSnapshot here, since clones were refused above. This matches the only kind in
    // kRevertRoutes.
    target.kind = SnapKind::LunSnapshot;
    // The transport is chosen per volume, because the volumes of one job may sit on arrays reached
    // different ways.
    target.transport = call.arrays.usesRest(volume, target.meta.arrayId, target.parameters)
                           ? ArrayTransport::Rest
                           : ArrayTransport::Cli;
    restoreTarget(call, target);
    return true;
}

// The steps run in order: count check, OpenMountCall (-1 means go on), prepareCall, then each
// volume, then the rescan. Volumes that fail one by one still give 0. For example, with three
// volumes where the second is a clone, the first is reverted, the result is 1, the third is never
// tried, and no rescan runs even though one volume was rolled back.
int revertSnaps(TAVSO::SnapInfo** volumes, short count, TAVSO::TAVOSUtil* osUtil) {
    if (count < 1) {
        Log(OperationTag::kRevert, nullptr, TAVSO::LOG_INFO, "Nothing to do with , 0 devices. Returning... ");
        return 0;
    }
    RevertCall call(volumes, count, osUtil);
    const int opened = OpenMountCall(call, OperationTag::kRevert, "", "");
    if (opened != -1) {
        return opened;
    }
    const int prepared = prepareCall(call);
    if (prepared != -1) {
        return prepared;
    }
    for (short i = 0; i < count; ++i) {
        if (!revertVolume(call, volumes[i])) {
            return 1;
        }
    }
    if (call.reverted > 0) {
        // One initiator, no devices to drop, and the host identifier from prepareCall.
        refreshSystemBus(osUtil, {call.rescanInitiator}, {}, call.hostIdentifier);
    }
    return 0;
}

}  // namespace

// The exported entry point: revertSnaps runs inside guardExport under ExportOperation::Revert. The
// lambda captures the arguments by reference.
TAVSO_EXPORT int tavso_revertSnaps(TAVSO::SnapInfo** volumes, short count, TAVSO::TAVOSUtil* osUtil) {
    return guardExport(ExportOperation::Revert, volumes, count,
                       [&] { return revertSnaps(volumes, count, osUtil); });
}
