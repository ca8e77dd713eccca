// Clone pairs: a primary LUN and its secondaries, synchronised and split.
#include <algorithm>

#include "sim/model/ArrayModel.h"
#include "sim/model/ArrayModelRules.h"

namespace tavso::sim {

namespace {

// Each call is one observation of a synchronising secondary; secondaries in any other state are
// left as they are. With cloneSyncShows 3, the first two calls set progress to percentOf(1, 3) and
// then percentOf(2, 3). The third call ends the sync: Normal at 100, or, when cloneSyncFault is
// set, Fault with progress held at percentOf(2, 3). A setting of zero or below is clamped to 1, so
// the first call finishes the sync.
void advanceSecondary(CloneSecondary& c, const ModelFaults& f) {
    if (c.running != "Synchronizing") {
        return;
    }
    ++c.syncShows;
    int n = std::max(1, f.cloneSyncShows);
    if (c.syncShows >= n) {
        c.running = f.cloneSyncFault ? "Fault" : "Normal";
        c.progress = f.cloneSyncFault ? rules::percentOf(c.syncShows - 1, n) : 100;
    } else {
        c.progress = rules::percentOf(c.syncShows, n);
    }
}

// Linear search by LUN ID. The returned pointer points into secondaries and is only good until
// that vector is next resized.
CloneSecondary* findSecondary(ClonePair& c, uint32_t lunId) {
    for (auto& sec : c.secondaries) {
        if (sec.lunId == lunId) {
            return &sec;
        }
    }
    return nullptr;
}

// A clone's secondary, or the array's answer for whichever of the two is not there.
struct SecondaryLookup {
    // Null when the clone ID is unknown; in that case missing holds the clone not-found result.
    ClonePair* clone = nullptr;
    // Null whenever missing is set; otherwise it points at the secondary inside clone.
    CloneSecondary* secondary = nullptr;
    Result missing;
};

// An unknown clone is reported before the LUN is looked at. A LUN that exists but is not a
// secondary of this clone still reports a LUN not-found.
SecondaryLookup lookUpSecondary(ArrayState& s, uint32_t cloneId, uint32_t lunId) {
    SecondaryLookup out;
    auto c = s.clones.find(cloneId);
    if (c == s.clones.end()) {
        out.missing = notFound(ObjKind::Clone);
        return out;
    }
    out.clone = &c->second;
    out.secondary = findSecondary(c->second, lunId);
    if (!out.secondary) {
        out.missing = notFound(ObjKind::Lun);
    }
    return out;
}

}  // namespace

// Returns the IDs of the clones that rules::cloneHolds accepts for this LUN. It reads under the
// lock and does not advance any sync.
std::vector<uint32_t> ArrayModel::cloneIdsOf(uint32_t lunId) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<uint32_t> out;
    for (const auto& [id, c] : m_state.clones) {
        if (rules::cloneHolds(c, lunId)) {
            out.push_back(id);
        }
    }
    return out;
}

Result ArrayModel::createClone(const std::string& name, uint32_t primaryLunId) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto& s = m_state;
    auto lun = s.luns.find(primaryLunId);
    if (lun == s.luns.end()) {
        return notFound(ObjKind::Lun);
    }
    if (rules::nameTaken(s.clones, name)) {
        return rules::nameExists();
    }
    // A primary that already serves as a secondary in any clone is refused. The scan goes through
    // every clone and only keeps whether any of them had a hit.
    bool secondary = false;
    for (auto& [id, c] : s.clones) {
        secondary = secondary || findSecondary(c, primaryLunId) != nullptr;
    }
    if (secondary || lun->second.running != "Online") {
        return Result::fail(Code::Conflict, ObjKind::Lun,
                            "The operation is prohibited under the current conflict status of the LUN.");
    }
    ClonePair c;
    // The new pair starts with no secondaries. Its ID comes from nextCloneId and is returned as
    // decimal text.
    c.id = s.nextCloneId++;
    c.name = name;
    c.primaryLunId = primaryLunId;
    s.clones[c.id] = c;
    return Result::success(std::to_string(c.id));
}

Result ArrayModel::addCloneSecondary(uint32_t cloneId, uint32_t lunId, const std::string& speed,
                                     bool initialSync, const std::string& resumePolicy) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto& s = m_state;
    auto c = s.clones.find(cloneId);
    if (c == s.clones.end()) {
        return notFound(ObjKind::Clone);
    }
    auto lun = s.luns.find(lunId);
    if (lun == s.luns.end()) {
        return notFound(ObjKind::Lun);
    }
    // The primary's capacity is the smallest size the new secondary may have.
    const Lun& primary = s.luns[c->second.primaryLunId];
    // A LUN already in this clone gets AlreadyMember. This is checked before the busy tests, so
    // that case is never reported as Conflict.
    if (findSecondary(c->second, lunId)) {
        // Already where the caller wants it; the CLI words it as any other conflict.
        return Result::fail(Code::AlreadyMember, ObjKind::Lun,
                            "The operation is prohibited under the current conflict status of the LUN.");
    }
    // A secondary smaller than its primary could not hold the copy: the array refuses it.
    if (rules::lunBusyInClone(s, lunId) || rules::inAnyLunGroup(s, lunId) ||
        lun->second.running != "Online" || lun->second.capacity < primary.capacity) {
        return Result::fail(Code::Conflict, ObjKind::Lun,
                            "The operation is prohibited under the current conflict status of the LUN.");
    }
    CloneSecondary sec;
    sec.lunId = lunId;
    sec.speed = speed;
    sec.resumePolicy = resumePolicy;
    // With initialSync the secondary starts synchronising and observeClone moves it on; otherwise
    // it stays Split until synchronizeClone is called.
    sec.running = initialSync ? "Synchronizing" : "Split";
    c->second.secondaries.push_back(sec);
    return Result::success();
}

Result ArrayModel::synchronizeClone(uint32_t cloneId, uint32_t lunId) {
    std::lock_guard<std::mutex> lock(m_mutex);
    SecondaryLookup found = lookUpSecondary(m_state, cloneId, lunId);
    if (!found.secondary) {
        return found.missing;
    }
    CloneSecondary* sec = found.secondary;
    // Any state but Normal, including one already synchronising or in Fault, restarts the count
    // from zero, so the next observeClone counts as show 1.
    if (sec->running == "Normal") {
        return Result::fail(Code::PairNormal, ObjKind::Clone, "The pair is in the normal state.");
    }
    sec->running = "Synchronizing";
    sec->progress = 0;
    sec->syncShows = 0;
    return Result::success();
}

Result ArrayModel::splitClone(uint32_t cloneId, uint32_t lunId) {
    std::lock_guard<std::mutex> lock(m_mutex);
    SecondaryLookup found = lookUpSecondary(m_state, cloneId, lunId);
    if (!found.secondary) {
        return found.missing;
    }
    // The staged refusal is checked only after the lookup, so missing objects still report
    // not-found. The split needs no particular state and leaves progress and syncShows as they
    // were.
    if (m_state.faults.refuseCloneSplit) {
        return Result::fail(Code::Refused, ObjKind::Clone, "The clone split failed.");
    }
    found.secondary->running = "Split";
    return Result::success();
}

Result ArrayModel::removeCloneSecondary(uint32_t cloneId, uint32_t lunId) {
    std::lock_guard<std::mutex> lock(m_mutex);
    SecondaryLookup found = lookUpSecondary(m_state, cloneId, lunId);
    if (!found.secondary) {
        return found.missing;
    }
    auto& secs = found.clone->secondaries;
    // The index is the pointer's offset in the vector. The pointer is still valid because nothing
    // has touched the vector since the lookup under this lock.
    secs.erase(secs.begin() + (found.secondary - secs.data()));
    return Result::success();
}

Result ArrayModel::deleteClone(uint32_t cloneId) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto c = m_state.clones.find(cloneId);
    if (c == m_state.clones.end()) {
        return notFound(ObjKind::Clone);
    }
    // Every secondary must be removed before the pair can be deleted.
    if (!c->second.secondaries.empty()) {
        return Result::fail(Code::InUse, ObjKind::Clone, "The clone still has secondary LUNs.");
    }
    m_state.clones.erase(c);
    return Result::success();
}

std::optional<ClonePair> ArrayModel::observeClone(uint32_t cloneId) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto c = m_state.clones.find(cloneId);
    if (c == m_state.clones.end()) {
        return std::nullopt;
    }
    // Observing advances the sync: each call counts one show for every synchronising secondary of
    // this clone only, then returns a copy.
    for (auto& sec : c->second.secondaries) {
        advanceSecondary(sec, m_state.faults);
    }
    return c->second;
}

}  // namespace tavso::sim
