// The routes from an array's transport and engine to its mount-side dialogue.
#include "api/mount/HuaweiMountDialogue.h"

std::unique_ptr<MountDialogue> MountDialogueFor(const _HuaweiCliParams& parameters, bool rest, short engineId,
                                                TAVSO::SnapInfo* sessionContext, TAVSO::TAVOSUtil* osUtil) {
    if (!rest) {
        return MakeCliMountDialogue(parameters, sessionContext);
    }
    if (engineId == HUAWEI_SNAPSHOT_ENGINE_ID) {
        return MakeRestSnapshotMountDialogue(parameters, osUtil ? osUtil->getJobId() : 0);
    }
    return MakeRestCloneMountDialogue(parameters, osUtil, sessionContext);
}
