#include "common/CloneSteps.h"

#include "platform/UboUtils.h"

namespace {
const char kRetiredPrefix[] = "TAV_DEL_";
}  // namespace

std::string ClonePairName(unsigned int sourceLunId) {
    return "TAV_Clone_" + std::to_string(sourceLunId);
}

std::string RetiredCloneName(const std::string& name) {
    return kRetiredPrefix + name;
}

ClonePolls CreateSyncPolls(unsigned int jobTimeoutSecs) {
    return {static_cast<int>(jobTimeoutSecs / 15), 15000};
}

bool CloneLunIsThin(int provisioning, bool sourceThin) {
    return provisioning == 0 ? sourceThin : provisioning == 1;
}

bool MayReuseRetiredClone(bool fullClone, const std::string& pairId) {
    return !fullClone && !pairId.empty();
}

bool DeleteCloneOutright(bool inPair, bool fullClone, bool force) {
    return !inPair || fullClone || force;
}

RetiredClones FindRetiredClones(const std::vector<CloneSecondaryName>& secondaries) {
    RetiredClones retired;
    for (const CloneSecondaryName& s : secondaries) {
        if (s.name.compare(0, sizeof kRetiredPrefix - 1, kRetiredPrefix) != 0) {
            continue;
        }
        ++retired.count;
        if (retired.oldestName.empty() || s.name < retired.oldestName) {
            retired.oldestId = s.lunId;
            retired.oldestName = s.name;
        }
    }
    return retired;
}

bool PruneOldestRetired(const RetiredClones& retired, unsigned int retainCount) {
    return retired.found() && retired.count >= retainCount;
}

CloneSyncOutcome WaitForCloneSync(const ClonePolls& plan, const std::function<bool(CloneSyncSample&)>& poll,
                                  const std::function<void(const CloneSyncSample&)>& synchronizing,
                                  CloneSyncSample& last) {
    last = CloneSyncSample();
    for (int i = 0; i < plan.polls; ++i) {
        last = CloneSyncSample();
        if (!poll(last)) {
            return CloneSyncOutcome::PollFailed;
        }
        if (last.state != CloneSyncState::Synchronizing) {
            break;
        }
        synchronizing(last);
        UboSleepMs(static_cast<uint64_t>(plan.pauseMs > 0 ? plan.pauseMs : 0));
    }
    switch (last.state) {
        case CloneSyncState::Synchronizing:
            return CloneSyncOutcome::TimedOut;
        case CloneSyncState::Normal:
            return CloneSyncOutcome::Normal;
        default:
            return CloneSyncOutcome::Failed;
    }
}
