// The clone engine's flow, written once for the CLI and the REST clone managers: a clone LUN made
// (or a retired one reused) as a secondary of its source's clone pair, synchronised and split;
// completed by a last synchronisation and split; deleted, or retired in its pair for the next
// clone of the same source to reuse. Each manager brings its array dialogue (CloneArrayDialogue.h).
#pragma once

#include <functional>
#include <string>

#include "common/CloneArrayDialogue.h"
#include "common/HuaweiCliParams.h"
#include "common/HuaweiCloneParams.h"

// The clone pair of a source LUN: "TAV_Clone_" + its ID.
std::string ClonePairName(unsigned int sourceLunId);
// The name a retired (kept for reuse) clone LUN carries: "TAV_DEL_" + its name.
std::string RetiredCloneName(const std::string& name);

// How often, and how far apart, a wait polls the array.
struct ClonePolls {
    int polls = 0;
    int pauseMs = 0;
};
// The synchronisation of a clone being made: every 15 s for the whole job time-out.
ClonePolls CreateSyncPolls(unsigned int jobTimeoutSecs);
// The synchronisation again when the backup completes the clone.
inline constexpr ClonePolls kCompleteSyncPolls{20, 500};
// A new clone LUN coming online.
inline constexpr ClonePolls kNewLunOnlinePolls{60, 2};

// Provisioning 0 makes the clone LUN like its source, 1 thin, anything else thick.
bool CloneLunIsThin(int provisioning, bool sourceThin);
// An incremental clone may reuse a retired LUN of the source's pair; a full clone, or a source
// without a pair, always gets a new LUN.
bool MayReuseRetiredClone(bool fullClone, const std::string& pairId);
// A clone LUN outside a pair, a full clone and a forced delete are deleted; an incremental clone
// in its pair is retired instead.
bool DeleteCloneOutright(bool inPair, bool fullClone, bool force);
// Once a pair keeps retainCount retired LUNs, the oldest goes before another is retired.
bool PruneOldestRetired(const RetiredClones& retired, unsigned int retainCount);

// Polls until the secondary stops synchronising or the polls run out, pausing after every poll
// that found it synchronising (after telling `synchronizing`). `last` is what the last poll found
// (status empty when none ran). A poll that fails ends the wait at once.
CloneSyncOutcome WaitForCloneSync(const ClonePolls& plan, const std::function<bool(CloneSyncSample&)>& poll,
                                  const std::function<void(const CloneSyncSample&)>& synchronizing,
                                  CloneSyncSample& last);

// What becomes of a clone LUN that goes.
enum class CloneRemoval {
    AsSettings,  // retired in its pair when the settings keep incremental clones, else deleted
    Delete,      // deleted
    Retire,      // retired in its pair (one still good after a failed completion), else deleted
};

// The clone LUN a creation settled on.
struct CloneTarget {
    std::string id;  // empty until known
    bool reused = false;
};

// A completion: the clone LUN, its source and the name it must carry.
struct CloneCompletion {
    std::string sourceId;  // empty where the caller does not know it
    std::string lunId;
    std::string name;
    bool fullClone = false;
};

class CloneFlow {
  public:
    // The parameters decide the clone type (for deletes), speed, pool, provisioning, retention and
    // the creation's time-out.
    CloneFlow(CloneArrayDialogue& array, const _HuaweiCliParams& params) : m_array(array), m_params(params) {}

    // True when the target is synchronised and split; `target` names it from the moment it is
    // known, also when a later step fails. A failure takes away a target that already carries the
    // clone name.
    bool Create(const _HM_CloneParams& request, CloneTarget& target);
    // Synchronises the clone LUN once more and splits it; a full clone also leaves the pair. A
    // clone that fails goes, with the clean-up's tries: deleted when it is of no more use (a full
    // clone, a faulted synchronisation), else retired for the next clone of its source to reuse.
    bool Complete(const CloneCompletion& request);
    // Deletes the clone LUN (full clones, forced, or outside a pair) or retires it; true also when it
    // is gone or its ID now carries another name.
    bool Delete(const std::string& lunId, const std::string& name, bool force);
    // Takes away, with the transport's clean-up tries, a clone LUN that failed the step.
    bool Discard(CloneStep step, const CloneCall& call, CloneRemoval removal = CloneRemoval::Delete);

  private:
    bool MakeClone(const _HM_CloneParams& request, CloneTarget& target);
    bool ChooseTarget(const CloneCall& call, const CloneLun& source, CloneTarget& target);
    bool CreateTargetLun(const CloneCall& call, const CloneLun& source, CloneTarget& target);
    // A new LUN that does not come online is taken away: nothing would ever name it again.
    bool ComesOnline(const CloneCall& call);
    bool JoinPair(const _HM_CloneParams& request, const CloneCall& call, const CloneTarget& target,
                  std::string& pairId);
    // `faulted`: the synchronisation ended in a fault (the clone is of no more use).
    bool SyncAndSplit(CloneStep step, const CloneCall& call, const std::string& pairId,
                      const ClonePolls& polls, bool& faulted);
    bool CompleteSteps(const CloneCompletion& request, const CloneCall& call, bool& faulted);
    bool Remove(const CloneCall& call, CloneRemoval removal);
    bool Retire(const CloneCall& call, const std::string& pairId);
    void PruneOldest(const std::string& pairId, const RetiredClones& retired);
    bool DeleteOutright(const CloneCall& call, const std::string& pairId);

    CloneArrayDialogue& m_array;
    const _HuaweiCliParams& m_params;
};
