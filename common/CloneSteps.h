// The steps of the clone engine that the CLI and REST clone managers share: the names the plug-in
// gives clone objects on the array, how long it waits for them, which kind of LUN a new clone is,
// which retired clone LUN is reused or pruned, and the wait for a synchronisation. Only the array
// dialogue (how a LUN is read, a secondary listed, a status polled) is each manager's own.
#pragma once

#include <functional>
#include <string>
#include <vector>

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

// One secondary LUN of a clone pair, as the array lists it.
struct CloneSecondaryName {
    std::string lunId;
    std::string name;
};
// The retired secondaries of a pair: how many, and the oldest (the one whose name sorts first).
struct RetiredClones {
    unsigned int count = 0;
    std::string oldestId;
    std::string oldestName;
    bool found() const { return !oldestId.empty() || !oldestName.empty(); }
};
RetiredClones FindRetiredClones(const std::vector<CloneSecondaryName>& secondaries);
// Once a pair keeps retainCount retired LUNs, the oldest goes before another is retired.
bool PruneOldestRetired(const RetiredClones& retired, unsigned int retainCount);

// What one poll of a secondary LUN found.
enum class CloneSyncState { Synchronizing, Normal, Other };
struct CloneSyncSample {
    CloneSyncState state = CloneSyncState::Other;
    std::string status;    // the array's running status, as it names it
    std::string progress;  // percent
};
enum class CloneSyncOutcome { PollFailed, TimedOut, Normal, Failed };
// Polls until the secondary stops synchronising or the polls run out, pausing after every poll
// that found it synchronising (after telling `synchronizing`). `last` is what the last poll found
// (status empty when none ran). A poll that fails ends the wait at once.
CloneSyncOutcome WaitForCloneSync(const ClonePolls& plan, const std::function<bool(CloneSyncSample&)>& poll,
                                  const std::function<void(const CloneSyncSample&)>& synchronizing,
                                  CloneSyncSample& last);
