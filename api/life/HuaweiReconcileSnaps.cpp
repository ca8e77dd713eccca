// The reconcile operation: checks that each volume's snapshot is still on its array and marks the
// volumes whose snapshot was deleted behind the job's back.
#include <string>

#include "api/exports/ExportGuard.h"
#include "api/exports/TAVSOHuaweiAPI.h"
#include "api/life/HuaweiSnapDialogues.h"
#include "api/mount/HuaweiMountVolume.h"
#include "common/HuaweiLog.h"
#include "common/HuaweiMetaData.h"
#include "common/HuaweiOperationCodes.h"

namespace {

// A volume whose snapshot could not be checked: the one status that says the check did not run.
const int kNotChecked = VolumeStatus::kSnapFailed;

struct ReconcileCall : MountCall {
    using MountCall::MountCall;
    unsigned checked = 0;
};

// File-system snapshots of the NAS types and LUN snapshots of a REST array are asked over REST;
// a clone LUN is always looked up over the CLI.
void route(SnapTarget& target, bool rest) {
    if (IsFileSystemSnapType(target.meta.fsSnapType)) {
        target.kind = SnapKind::FileSystemSnapshot;
        target.transport = rest ? ArrayTransport::Rest : ArrayTransport::Cli;
        return;
    }
    target.kind = LunKindOf(target.arrayEngine);
    target.transport =
        rest && target.kind == SnapKind::LunSnapshot ? ArrayTransport::Rest : ArrayTransport::Cli;
}

void checkTarget(ReconcileCall& call, const SnapTarget& target) {
    TAVSO::SnapInfo* volume = target.volume;
    std::string refusal;
    std::unique_ptr<CheckDialogue> dialogue = CheckDialogueFor(target, refusal);
    if (!OpenDialogue(dialogue.get(), refusal, target, kNotChecked, ErrorCode::kReconcile)) {
        return;
    }
    const _MetaDataParams& meta = target.meta;
    bool gone = false;
    if (!dialogue->check(gone)) {
        // Left as it was, the volume could not be told from one whose snapshot is there.
        const std::string error = dialogue->failure();
        Log(OperationTag::kReconcile, volume, TAVSO::LOG_ERROR,
            "HUAWEI-RESULT [ERROR] Unable to check [source - %s] [Target %s - %u] [%s]",
            meta.sourceName.c_str(), meta.targetName.c_str(), meta.snapId, error.c_str());
        volume->setStatus(kNotChecked);
        setError(volume, ErrorCode::kReconcile, error.c_str());
        return;
    }
    ++call.checked;
    if (gone) {
        Log(OperationTag::kReconcile, volume, TAVSO::LOG_INFO, dialogue->goneWording(),
            meta.sourceName.c_str(), meta.targetName.c_str(), meta.snapId);
        volume->setStatus(VolumeStatus::kGone);
    }
}

void checkVolume(ReconcileCall& call, TAVSO::SnapInfo* volume) {
    SnapTarget target(OperationTag::kReconcile, volume, call.first);
    target.osUtil = call.osUtil;
    if (!ReadSnapTarget(target, call.first, kNotChecked)) {
        return;
    }
    route(target, call.arrays.usesRest(volume, target.meta.arrayId, target.parameters));
    checkTarget(call, target);
}

int reconcileSnaps(TAVSO::SnapInfo** volumes, short count, TAVSO::TAVOSUtil* osUtil) {
    ReconcileCall call(volumes, count, osUtil);
    // Without volumes nothing was checked: 1, unlike the other operations.
    if (count <= 0 || OpenMountCall(call, OperationTag::kReconcile, "", "") != -1) {
        return 1;
    }
    for (short i = 0; i < count; ++i) {
        checkVolume(call, volumes[i]);
    }
    return call.checked == 0 ? 1 : call.checked < static_cast<unsigned>(count) ? 2 : 0;
}

}  // namespace

TAVSO_EXPORT int tavso_reconcileSnaps(TAVSO::SnapInfo** volumes, short count, TAVSO::TAVOSUtil* osUtil) {
    return guardExport(ExportOperation::Reconcile, volumes, count,
                       [&] { return reconcileSnaps(volumes, count, osUtil); });
}
