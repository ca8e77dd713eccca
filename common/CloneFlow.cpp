/*
 * Runs the clone flow against an array through a CloneArrayDialogue. Create reads the source, then
 * either reuses the oldest retired secondary of the source's pair or makes a new LUN and waits for
 * it to come online, joins the LUN to the pair, waits for synchronisation and splits. Complete
 * synchronises and splits again. Remove deletes a clone outright or retires it under a "TAV_DEL_"
 * name, pruning the pair's oldest retired clone once the retain count is reached. Every array call
 * and message goes through m_array, and the free functions above CloneFlow hold the decisions on
 * names, poll plans, provisioning, reuse, retiring and pruning. A failed create or complete ends
 * in Discard, which hands the dialogue a Remove to retry.
 */
#include "common/CloneFlow.h"

#include <cstdlib>

#include "platform/UboUtils.h"

namespace {

// Marks a retired clone; FindRetiredClones matches names against it.
const char kRetiredPrefix[] = "TAV_DEL_";

void pause(int ms) {
    // A negative pause becomes zero, because casting it to uint64_t would give a huge wait.
    UboSleepMs(static_cast<uint64_t>(ms > 0 ? ms : 0));
}

}  // namespace

// For example, source LUN 42 gives "TAV_Clone_42": each source LUN has one pair name.
std::string ClonePairName(unsigned int sourceLunId) {
    return "TAV_Clone_" + std::to_string(sourceLunId);
}

std::string RetiredCloneName(const std::string& name) {
    return kRetiredPrefix + name;
}

ClonePolls CreateSyncPolls(unsigned int jobTimeoutSecs) {
    // One poll every 15 s over the job time-out. For example, 600 s gives 40 polls of 15000 ms.
    // Below 15 s there are no polls at all, and WaitForCloneSync then reports Failed.
    return {static_cast<int>(jobTimeoutSecs / 15), 15000};
}

bool CloneLunIsThin(int provisioning, bool sourceThin) {
    // Provisioning 0 follows the source, 1 means thin, and any other value means thick.
    return provisioning == 0 ? sourceThin : provisioning == 1;
}

// Only an incremental clone whose source is already in a pair may reuse a retired LUN.
bool MayReuseRetiredClone(bool fullClone, const std::string& pairId) {
    return !fullClone && !pairId.empty();
}

bool DeleteCloneOutright(bool inPair, bool fullClone, bool force) {
    // Deleted when not in a pair, when it is a full clone, or when forced; otherwise it is
    // retired.
    return !inPair || fullClone || force;
}

RetiredClones FindRetiredClones(const std::vector<CloneSecondaryName>& secondaries) {
    RetiredClones retired;
    for (const CloneSecondaryName& s : secondaries) {
        // sizeof minus one leaves out the terminating nul, so the first eight characters are
        // compared with the prefix.
        if (s.name.compare(0, sizeof kRetiredPrefix - 1, kRetiredPrefix) != 0) {
            continue;
        }
        ++retired.count;
        // Plain string order picks the oldest; on equal names the first one listed is kept.
        if (retired.oldestName.empty() || s.name < retired.oldestName) {
            retired.oldestId = s.lunId;
            retired.oldestName = s.name;
        }
    }
    return retired;
}

bool PruneOldestRetired(const RetiredClones& retired, unsigned int retainCount) {
    // For example, with a retain count of 3 and 3 retired clones, the oldest is pruned before a
    // fourth joins. A retain count of 0 prunes whenever one is found.
    return retired.found() && retired.count >= retainCount;
}

CloneSyncOutcome WaitForCloneSync(const ClonePolls& plan, const std::function<bool(CloneSyncSample&)>& poll,
                                  const std::function<void(const CloneSyncSample&)>& synchronizing,
                                  CloneSyncSample& last) {
    // With zero polls this default sample, state Other, gives Failed.
    last = CloneSyncSample();
    for (int i = 0; i < plan.polls; ++i) {
        // Each poll starts from a fresh sample, so fields from the previous poll do not carry
        // over.
        last = CloneSyncSample();
        if (!poll(last)) {
            return CloneSyncOutcome::PollFailed;
        }
        // Any state other than Synchronizing ends the wait early; still synchronising after the
        // last poll gives TimedOut.
        if (last.state != CloneSyncState::Synchronizing) {
            break;
        }
        synchronizing(last);
        pause(plan.pauseMs);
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

bool CloneFlow::Create(const _HM_CloneParams& request, CloneTarget& target) {
    if (MakeClone(request, target)) {
        return true;
    }
    // A non-empty ID means a LUN was created or a retired one was chosen; before that, this create
    // holds nothing on the array.
    if (!target.id.empty()) {
        m_array.explainFailure();
        // A reused target whose renaming did not happen still carries its retired name: the
        // discard leaves it alone.
        Discard(CloneStep::Create, {std::to_string(request.sourceLunId), target.id, request.cloneName});
    }
    return false;
}

bool CloneFlow::MakeClone(const _HM_CloneParams& request, CloneTarget& target) {
    // Reset so that a target left from an earlier call cannot lead Create to discard a LUN.
    target = CloneTarget();
    CloneCall call{std::to_string(request.sourceLunId), "", request.cloneName};
    CloneLun source;
    // Gone and Failed are both reported as unreadable.
    if (m_array.readLun(call.sourceId, source) != LunRead::Found) {
        m_array.report(CloneFinding::SourceUnreadable, call, source);
        return false;
    }
    // In several pairs, pairId() would just take the first pair.
    if (source.inSeveralPairs()) {
        m_array.report(CloneFinding::SourceInSeveralPairs, call, source);
        return false;
    }
    if (!ChooseTarget(call, source, target)) {
        return false;
    }
    if (!target.reused && !CreateTargetLun(call, source, target)) {
        return false;
    }
    call.lunId = target.id;
    // An empty pair ID makes JoinPair create the pair and fill in the ID.
    std::string pairId = source.pairId();
    bool faulted = false;
    return JoinPair(request, call, target, pairId) &&
           SyncAndSplit(CloneStep::Create, call, pairId, CreateSyncPolls(m_params.jobTimeoutSecs), faulted);
}

bool CloneFlow::ChooseTarget(const CloneCall& call, const CloneLun& source, CloneTarget& target) {
    // Returning true with an empty target means a new LUN is to be created.
    if (!MayReuseRetiredClone(m_params.fullClone, source.pairId())) {
        return true;
    }
    RetiredClones retired;
    if (!m_array.findRetired(CloneStep::Create, call, source.pairId(), retired)) {
        return false;
    }
    // When no retired secondary was found, the target stays empty and a new LUN is made.
    if (!retired.oldestId.empty()) {
        target.id = retired.oldestId;
        target.reused = true;
        m_array.log(CloneStep::Create, TAVSO::LOG_INFO, "[Using existing LUN-ID - " + target.id + "]");
    }
    return true;
}

bool CloneFlow::CreateTargetLun(const CloneCall& call, const CloneLun& source, CloneTarget& target) {
    std::string poolId = source.poolId;
    // The source's pool is used unless the settings restrict devices to a group, in which case the
    // pool named storagePool is used.
    if (m_params.useDevicesOnlyFromGroup && !m_array.findPool(m_params.storagePool, poolId)) {
        return false;
    }
    // Works on a copy because ComesOnline needs the new LUN's ID, which createLun writes into it.
    CloneCall made = call;
    if (!m_array.createLun(call, poolId, CloneLunIsThin(m_params.provisioning, source.thin), source,
                           made.lunId) ||
        !ComesOnline(made)) {
        return false;
    }
    target.id = made.lunId;
    m_array.log(CloneStep::Create, TAVSO::LOG_INFO,
                "[Created new LUN - " + call.name + "] [Created New LUN-ID - " + made.lunId + "]");
    return true;
}

bool CloneFlow::ComesOnline(const CloneCall& call) {
    // Stays NewLunOffline unless a read fails.
    CloneFinding offline = CloneFinding::NewLunOffline;
    for (int poll = 0; poll < kNewLunOnlinePolls.polls; ++poll) {
        CloneLun lun;
        // A failed read ends the polling at once, and the finding becomes NewLunUnknown.
        if (m_array.readLun(call.lunId, lun) != LunRead::Found) {
            m_array.report(CloneFinding::NewLunUnreadable, call, lun);
            offline = CloneFinding::NewLunUnknown;
            break;
        }
        if (lun.online) {
            return true;
        }
        pause(kNewLunOnlinePolls.pauseMs);
    }
    // Discarded here because target.id is not yet set, so Create's own discard would not reach
    // this LUN.
    Discard(CloneStep::Create, call);
    m_array.report(offline, call, CloneLun());
    return false;
}

bool CloneFlow::JoinPair(const _HM_CloneParams& request, const CloneCall& call, const CloneTarget& target,
                         std::string& pairId) {
    // A source without a pair gets one named after it, and createPair fills in its ID.
    if (pairId.empty()) {
        const std::string pairName = ClonePairName(request.sourceLunId);
        m_array.log(CloneStep::Create, TAVSO::LOG_INFO, "[Creating Clone " + pairName + "]");
        if (!m_array.createPair(pairName, call.sourceId, pairId)) {
            return false;
        }
    }
    // A new LUN joins with an initial synchronisation; a reused one is already a secondary of the
    // pair.
    if (!target.reused) {
        return m_array.addSecondary(call, pairId);
    }
    // The retired target catches up with the source and takes the clone's name.
    return m_array.startSync(CloneStep::Create, call, pairId) &&
           m_array.rename(CloneStep::Create, call, call.name);
}

bool CloneFlow::SyncAndSplit(CloneStep step, const CloneCall& call, const std::string& pairId,
                             const ClonePolls& polls, bool& faulted) {
    CloneSyncSample last;
    const CloneSyncOutcome outcome = WaitForCloneSync(
        polls, [&](CloneSyncSample& sample) { return m_array.pollSync(call, pairId, sample); },
        [&](const CloneSyncSample& sample) { m_array.synchronizing(sample, polls.pauseMs); }, last);
    // Only an array state other than Synchronizing or Normal counts as a fault; a failed poll or a
    // time-out does not.
    faulted = outcome == CloneSyncOutcome::Failed;
    if (outcome != CloneSyncOutcome::Normal) {
        m_array.syncFailed(step, call, outcome, last);
        return false;
    }
    return m_array.split(step, call, pairId);
}

bool CloneFlow::Complete(const CloneCompletion& request) {
    const CloneCall call{request.sourceId, request.lunId, request.name};
    bool faulted = false;
    if (CompleteSteps(request, call, faulted)) {
        return true;
    }
    // A clone that did not complete backs nothing up: it goes rather than hold capacity. An
    // incremental one still good (or still synchronising) is kept for the next job of its source,
    // which then copies only the changes instead of the whole source.
    const bool useless = request.fullClone || faulted;
    Discard(CloneStep::Complete, call, useless ? CloneRemoval::Delete : CloneRemoval::Retire);
    return false;
}

bool CloneFlow::CompleteSteps(const CloneCompletion& request, const CloneCall& call, bool& faulted) {
    CloneLun lun;
    // A LUN that is gone, unreadable, or in no pair is reported as TargetNotFound.
    if (m_array.readLun(call.lunId, lun) != LunRead::Found || !lun.inPair()) {
        m_array.report(CloneFinding::TargetNotFound, call, lun);
        return false;
    }
    // An ID carrying another name is taken as another LUN and left alone.
    if (lun.name != call.name) {
        m_array.report(CloneFinding::TargetRenamed, call, lun);
        return false;
    }
    const std::string pairId = lun.pairId();
    // A full clone leaves the pair after the split; an incremental one stays for the next job's
    // synchronisation.
    return m_array.startSync(CloneStep::Complete, call, pairId) &&
           SyncAndSplit(CloneStep::Complete, call, pairId, kCompleteSyncPolls, faulted) &&
           (!request.fullClone || m_array.leavePair(CloneStep::Complete, call, pairId));
}

bool CloneFlow::Delete(const std::string& lunId, const std::string& name, bool force) {
    // Force deletes outright; otherwise the fullClone setting decides.
    return Remove({"", lunId, name}, force ? CloneRemoval::Delete : CloneRemoval::AsSettings);
}

bool CloneFlow::Remove(const CloneCall& call, CloneRemoval removal) {
    CloneLun lun;
    switch (m_array.readLun(call.lunId, lun)) {
        case LunRead::Gone:
            m_array.report(CloneFinding::LunGone, call, lun);
            return true;
        case LunRead::Failed:
            // Only the array's word that the LUN is not there counts as deleted.
            m_array.report(CloneFinding::LunUnreadable, call, lun);
            return false;
        case LunRead::Found:
            break;
    }
    if (lun.name != call.name) {
        // The ID now names another LUN (or the clone was retired or reused).
        m_array.report(CloneFinding::LunRenamed, call, lun);
        return true;
    }
    if (lun.inSeveralPairs()) {
        m_array.report(CloneFinding::LunInSeveralPairs, call, lun);
        return false;
    }
    // For example, an incremental clone in a pair that is not forced is retired; a full clone, or
    // a forced delete, is deleted outright.
    const bool retire =
        removal == CloneRemoval::Retire ||
        !DeleteCloneOutright(lun.inPair(), m_params.fullClone, removal == CloneRemoval::Delete);
    // A LUN in no pair cannot be retired, so it is deleted even when retiring was asked for.
    if (retire && lun.inPair()) {
        return Retire(call, lun.pairId());
    }
    return DeleteOutright(call, lun.pairId());
}

bool CloneFlow::Retire(const CloneCall& call, const std::string& pairId) {
    // A retired LUN is resynchronised for a later job: no host may still see it then. One that
    // cannot leave its LUN groups keeps its name, and the delete fails for a repeat to complete.
    if (!m_array.leaveLunGroups(CloneStep::Retire, call)) {
        return false;
    }
    // Without the count of the LUNs the pair keeps, retiring one more could pass the retain count.
    RetiredClones retired;
    if (!m_array.findRetired(CloneStep::Retire, call, pairId, retired)) {
        return false;
    }
    // For example, with a retain count of 2 and 2 retired clones, the oldest goes, and this clone
    // brings the count back to 2.
    if (PruneOldestRetired(retired, m_params.cloneRetainCount)) {
        PruneOldest(pairId, retired);
    }
    // Under its own name the clone is neither retired nor ever reused: the delete has failed.
    return m_array.rename(CloneStep::Retire, call, RetiredCloneName(call.name));
}

void CloneFlow::PruneOldest(const std::string& pairId, const RetiredClones& retired) {
    // Pruning returns nothing: a failed prune does not fail the retire.
    const CloneCall oldest{"", retired.oldestId, retired.oldestName};
    // A LUN that could not leave the pair is not deleted.
    if (!m_array.leavePair(CloneStep::Prune, oldest, pairId)) {
        return;
    }
    // The results are not checked; the delete is tried even if leaving the LUN groups failed.
    m_array.leaveLunGroups(CloneStep::Prune, oldest);
    m_array.deleteLun(CloneStep::Prune, oldest);
}

bool CloneFlow::DeleteOutright(const CloneCall& call, const std::string& pairId) {
    // A LUN that could not leave its pair is not deleted.
    if (!pairId.empty() && !m_array.leavePair(CloneStep::Delete, call, pairId)) {
        return false;
    }
    // The result is ignored; the delete follows regardless.
    m_array.leaveLunGroups(CloneStep::Delete, call);
    if (!m_array.deleteLun(CloneStep::Delete, call)) {
        return false;
    }
    // Tried only after the secondary is gone; the dialogue's result is not checked, so a pair that
    // still holds retired clones stays.
    if (!pairId.empty()) {
        m_array.deletePair(call, pairId);
    }
    return true;
}

bool CloneFlow::Discard(CloneStep step, const CloneCall& call, CloneRemoval removal) {
    // Each try runs Remove in full and reads the LUN again, so a LUN deleted by an earlier try
    // reads Gone and counts as done.
    return m_array.discarding(step, call, [&] { return Remove(call, removal); });
}
