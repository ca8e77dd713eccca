// The clone engine's dialogue with an array over one transport (its CLI or its REST interface):
// how a LUN is read, created or renamed, a clone pair listed, created, joined or left, a
// synchronisation started and polled, a split started, a LUN deleted; and how the transport words
// what it did and what failed (its log lines and the failure it leaves for its caller). Which step
// comes when, and on which LUN, is the clone flow's (common/CloneFlow.h).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/TavsoHost.h"

// The part of the flow an array call serves; a transport words its lines and failures after it.
enum class CloneStep {
    Create,    // a clone LUN made (or a retired one reused), synchronised and split
    Complete,  // the clone synchronised and split once more; a full clone leaves its pair
    Delete,    // the clone LUN deleted
    Retire,    // an incremental clone kept in its pair under its retirement name
    Prune,     // the oldest retired clone of a pair deleted
};

// The log tags a transport gives the steps.
struct CloneStepTags {
    const char* create;
    const char* complete;
    const char* remove;
    const char* retire;  // also of a prune

    const char* of(CloneStep step) const {
        switch (step) {
            case CloneStep::Create:
                return create;
            case CloneStep::Complete:
                return complete;
            case CloneStep::Delete:
                return remove;
            default:
                return retire;
        }
    }
};

// The clone a call is about, as the texts name it.
struct CloneCall {
    std::string sourceId;  // empty where the caller does not give it
    std::string lunId;     // the clone LUN, empty until known
    std::string name;      // the name the clone LUN carries (or is to carry)
};

// A LUN as the clone flow reads it.
struct CloneLun {
    std::string id;
    std::string name;
    std::string poolId;
    std::string capacity;  // in 512-byte sectors
    std::string owner;     // the owning controller
    std::vector<std::string> pairIds;
    bool thin = false;
    bool online = false;

    bool inPair() const { return !pairIds.empty(); }
    bool inSeveralPairs() const { return pairIds.size() > 1; }
    std::string pairId() const { return pairIds.empty() ? std::string() : pairIds.front(); }
};

// What a read of a LUN found: the LUN, the array's word that it is not there, or no answer.
enum class LunRead { Found, Gone, Failed };

// What the flow found on the array that the transport words (a refusal, a LUN that is not what
// was asked for, a new LUN that did not come online).
enum class CloneFinding {
    SourceUnreadable,      // create: the source LUN could not be read
    SourceInSeveralPairs,  // create: refused, its clone pair is ambiguous
    NewLunUnreadable,      // create: a poll of the new LUN failed
    NewLunUnknown,         // create: the new LUN, whose state could not be read, was taken away
    NewLunOffline,         // create: the new LUN never came online and was taken away
    TargetNotFound,        // complete: the clone LUN is gone, unreadable or in no pair
    TargetRenamed,         // complete: the clone LUN's ID carries another name
    LunGone,               // delete: not there (any more); counts as deleted
    LunUnreadable,         // delete: the read failed
    LunRenamed,            // delete: its ID carries another name; counts as deleted
    LunInSeveralPairs,     // delete: refused, its clone pair is ambiguous
};

// The retired secondaries of a pair (named "TAV_DEL_..."): how many, and the oldest (the one
// whose name sorts first).
struct RetiredClones {
    unsigned int count = 0;
    std::string oldestId;
    std::string oldestName;
    bool found() const { return !oldestId.empty() || !oldestName.empty(); }
};
// One secondary LUN of a clone pair, as the array lists it.
struct CloneSecondaryName {
    std::string lunId;
    std::string name;
};
RetiredClones FindRetiredClones(const std::vector<CloneSecondaryName>& secondaries);

// What one poll of a secondary LUN found.
enum class CloneSyncState { Synchronizing, Normal, Other };
struct CloneSyncSample {
    CloneSyncState state = CloneSyncState::Other;
    std::string status;    // the array's running status, as the transport names it
    std::string progress;  // percent
};
enum class CloneSyncOutcome { PollFailed, TimedOut, Normal, Failed };

class CloneArrayDialogue {
  public:
    virtual ~CloneArrayDialogue() = default;

    virtual LunRead readLun(const std::string& id, CloneLun& lun) = 0;
    virtual void report(CloneFinding finding, const CloneCall& call, const CloneLun& lun) = 0;
    // The retired secondaries of the pair, listed for a step (Create: one to reuse; Retire: how many
    // the pair keeps before `call`'s LUN joins them).
    virtual bool findRetired(CloneStep step, const CloneCall& call, const std::string& pairId,
                             RetiredClones& retired) = 0;
    virtual bool findPool(const std::string& name, std::string& poolId) = 0;
    // A LUN of the source's size and owner, named after the call.
    virtual bool createLun(const CloneCall& call, const std::string& poolId, bool thin,
                           const CloneLun& source, std::string& newId) = 0;
    virtual bool createPair(const std::string& pairName, const std::string& sourceId,
                            std::string& pairId) = 0;
    // Joins the call's LUN to the pair as a secondary, with an initial synchronisation.
    virtual bool addSecondary(const CloneCall& call, const std::string& pairId) = 0;
    virtual bool startSync(CloneStep step, const CloneCall& call, const std::string& pairId) = 0;
    virtual bool rename(CloneStep step, const CloneCall& call, const std::string& newName) = 0;
    virtual bool pollSync(const CloneCall& call, const std::string& pairId, CloneSyncSample& sample) = 0;
    virtual void synchronizing(const CloneSyncSample& sample, int pauseMs) = 0;
    virtual void syncFailed(CloneStep step, const CloneCall& call, CloneSyncOutcome outcome,
                            const CloneSyncSample& last) = 0;
    virtual bool split(CloneStep step, const CloneCall& call, const std::string& pairId) = 0;
    virtual bool leavePair(CloneStep step, const CloneCall& call, const std::string& pairId) = 0;
    virtual bool leaveLunGroups(CloneStep step, const CloneCall& call) = 0;
    virtual bool deleteLun(CloneStep step, const CloneCall& call) = 0;
    // Deletes the pair, which the array refuses while it holds other secondaries.
    virtual void deletePair(const CloneCall& call, const std::string& pairId) = 0;
    // Runs `remove` (a forced delete of the call's LUN) until it succeeds or the transport's
    // clean-up tries are spent, names on the step's log what stays on the array, and leaves the
    // failure that called for the clean-up as the one reported.
    virtual bool discarding(CloneStep step, const CloneCall& call, const std::function<bool()>& remove) = 0;
    // Leaves in the log what helps explain a failed creation, before its clone LUN is taken away.
    virtual void explainFailure() {}
    // A line of the flow's own, under the step's tag.
    virtual void log(CloneStep step, TAVSO::LogLevel level, const std::string& text) = 0;
};
