// The routes from an array's transport and engine to its mount-side dialogue.
#include "api/HuaweiMountDialogue.h"

#include "api/HuaweiMountVolume.h"

// Chooses by transport, then engine. Without REST it returns the CLI dialogue on sessionContext.
// Over REST, the snapshot engine gets a REST dialogue for jobId. Any other engine gets null with
// refusal filled in, the only case that writes refusal.
std::unique_ptr<MountDialogue> MountDialogueFor(const _HuaweiCliParams& parameters, bool rest, short engineId,
                                                TAVSO::SnapInfo* sessionContext, uint64_t jobId,
                                                std::string& refusal) {
    if (!rest) {
        return MakeCliMountDialogue(parameters, sessionContext);
    }
    if (engineId == HUAWEI_SNAPSHOT_ENGINE_ID) {
        return MakeRestSnapshotMountDialogue(parameters, jobId);
    }
    refusal = NotInThisBuild("Presenting and withdrawing clone LUNs over the array's REST interface");
    return nullptr;
}
