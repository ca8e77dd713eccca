// LUNs and their snapshots, which share one ID space.
#include <algorithm>
#include <cstdio>

#include "sim/model/ArrayModel.h"
#include "sim/model/ArrayModelRules.h"

namespace tavso::sim {

namespace {

// onlineShowsLeft counts the observations left before the LUN comes online. With lunOnlineShows 2,
// the first observation leaves it Initializing at 1 and the second sets Online at 0. At zero
// nothing changes, so LUNs made by addLun keep their defaults.
void advanceLun(Lun& lun) {
    if (lun.onlineShowsLeft > 0 && --lun.onlineShowsLeft == 0) {
        lun.running = "Online";
    }
}

// One observation of a restore. With restoreShows 4 and no stall, calls 1 to 4 set progress to
// percentOf(n, 4), and the fourth also marks the source as rolled back. The fifth call returns the
// snapshot to Activated, so a restore takes shows + 1 observations.
void advanceSnapshot(ArrayState& state, LunSnapshot& s) {
    if (s.running != "Rolling back") {
        return;
    }
    const int shows = std::max(1, state.faults.restoreShows);
    const int stall = state.faults.restoreStallShows;
    // A stall above zero freezes the count at the smaller of the stall and shows - 1, so a stalled
    // restore never reaches its last show. With shows 1 that limit is 0, and the restore never
    // moves.
    if (stall > 0 && s.restoreShows >= std::min(stall, shows - 1)) {
        return;
    }
    ++s.restoreShows;
    // One show past the last one ends the restore; -1 in restoreProgress means no restore is
    // running.
    if (s.restoreShows > shows) {
        s.running = "Activated";
        s.restoreProgress = -1;
        return;
    }
    s.restoreProgress = rules::percentOf(s.restoreShows, shows);
    // At 100% the source holds the snapshot's content, while the status still says rolling back.
    auto source = state.luns.find(s.sourceLunId);
    // When the source LUN is no longer present, only the snapshot changes.
    if (s.restoreShows == shows && source != state.luns.end()) {
        source->second.rolledBackTo = s.id;
    }
}

// LUNs and snapshots share one name space as well.
bool lunNameTaken(const ArrayState& s, const std::string& name) {
    return rules::nameTaken(s.luns, name) || rules::nameTaken(s.snapshots, name);
}

// The next ID is the one LUNs and snapshots share; the WWN ends in it.
Lun newLun(ArrayState& s, const LunSpec& spec) {
    // Fields not copied here, such as running and onlineShowsLeft, keep their struct defaults;
    // callers set them.
    Lun l;
    l.id = s.nextLunId++;
    l.name = spec.name;
    l.poolId = spec.poolId;
    l.capacity = spec.capacity;
    l.thin = spec.thin;
    l.owner = spec.owner;
    l.vstoreId = spec.vstoreId;
    l.wwn = makeWwn(s.system.serial, l.id);
    return l;
}

// Takes its ID from the LUN counter. This is what lets deleteLuns and addToLunGroup tell a
// snapshot from a LUN by ID alone. The running state keeps its struct default.
LunSnapshot newSnapshot(ArrayState& s, const std::string& name, uint32_t sourceLunId,
                        const std::string& vstoreId) {
    LunSnapshot snap;
    snap.id = s.nextLunId++;
    snap.name = name;
    snap.sourceLunId = sourceLunId;
    snap.vstoreId = vstoreId;
    snap.wwn = makeWwn(s.system.serial, snap.id);
    return snap;
}

}  // namespace

// Inserts without checks: no pool, name or capacity test. Unlike createLun, it does not apply the
// lunOnlineShows fault.
uint32_t ArrayModel::addLun(const LunSpec& spec) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Lun l = newLun(m_state, spec);
    m_state.luns[l.id] = l;
    return l.id;
}

// Takes no lock itself, because the LunSpec overload does and std::mutex is not recursive. Fields
// not given keep LunSpec's defaults.
uint32_t ArrayModel::addLun(const std::string& name, uint64_t capacitySectors, uint32_t poolId) {
    LunSpec spec;
    spec.name = name;
    spec.capacity = capacitySectors;
    spec.poolId = poolId;
    return addLun(spec);
}

Result ArrayModel::createLun(const LunSpec& spec) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto& s = m_state;
    // Checks run in this order: pool, then name against both LUNs and snapshots, then a nonzero
    // capacity. The first failure is returned.
    if (!s.pools.count(spec.poolId)) {
        return notFound(ObjKind::StoragePool);
    }
    if (lunNameTaken(s, spec.name)) {
        return rules::nameExists();
    }
    if (spec.capacity == 0) {
        return Result::fail(Code::InvalidParam, ObjKind::Lun, "capacity");
    }
    Lun l = newLun(s, spec);
    // A negative fault setting is clamped to 0, which makes the LUN Online at once.
    l.onlineShowsLeft = std::max(0, s.faults.lunOnlineShows);
    l.running = l.onlineShowsLeft > 0 ? "Initializing" : "Online";
    s.luns[l.id] = l;
    return Result::success(std::to_string(l.id));
}

Result ArrayModel::renameLun(uint32_t id, const std::string& name) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_state.luns.find(id);
    if (it == m_state.luns.end()) {
        return notFound(ObjKind::Lun);
    }
    // Keeping the LUN's own name skips the uniqueness test; any other name must be free among both
    // LUNs and snapshots.
    if (it->second.name != name && lunNameTaken(m_state, name)) {
        return rules::nameExists();
    }
    it->second.name = name;
    return Result::success();
}

Result ArrayModel::deleteLuns(const std::vector<uint32_t>& ids) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto& s = m_state;
    // All or nothing: check every LUN before removing any.
    for (uint32_t id : ids) {
        if (!s.luns.count(id)) {
            return notFound(ObjKind::Lun);
        }
        // A LUN that is in any LUN group, busy in a clone or the source of any snapshot blocks the
        // whole batch. The first bad ID decides the error.
        if (rules::inAnyLunGroup(s, id) || rules::lunBusyInClone(s, id)) {
            return Result::fail(Code::InUse, ObjKind::Lun, "The LUN is in use.");
        }
        for (const auto& [sid, snap] : s.snapshots) {
            if (snap.sourceLunId == id) {
                return Result::fail(Code::InUse, ObjKind::Lun, "The LUN is in use.");
            }
        }
    }
    // Reached only when every ID passed. A repeated ID is erased once, and an empty list succeeds.
    for (uint32_t id : ids) {
        s.luns.erase(id);
    }
    return Result::success();
}

std::optional<Lun> ArrayModel::observeLun(uint32_t id) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_state.luns.find(id);
    if (it == m_state.luns.end()) {
        return std::nullopt;
    }
    // Each observation advances the LUN's initialisation by one step before the copy is taken.
    advanceLun(it->second);
    return it->second;
}

std::vector<Lun> ArrayModel::observeLuns() {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<Lun> out;
    for (auto& [id, l] : m_state.luns) {
        // Every LUN advances once per call, so each call of this or observeLun counts as one
        // observation.
        advanceLun(l);
        out.push_back(l);
    }
    return out;
}

// ---- LUN snapshots

std::vector<BatchItem> ArrayModel::createSnapshots(const std::vector<uint32_t>& lunIds,
                                                   const std::string& name) {
    // Results are per LUN, not all-or-nothing: snapshots made for earlier items stay even when
    // later ones fail. With several LUNs each name gets its zero-padded position, so the name snap
    // for three LUNs gives snap0000, snap0001 and snap0002. A single LUN keeps the name as given.
    std::lock_guard<std::mutex> lock(m_mutex);
    auto& s = m_state;
    std::vector<BatchItem> out;
    for (size_t i = 0; i < lunIds.size(); ++i) {
        BatchItem item;
        item.objectId = std::to_string(lunIds[i]);
        std::string snapName = name;
        if (lunIds.size() > 1) {
            char pos[32];
            std::snprintf(pos, sizeof pos, "%04zu", i);
            snapName += pos;
        }
        // A staged failure for this LUN ID is checked before the existence check and uses the
        // fault's text as the message.
        auto fail = s.faults.snapshotFailures.find(lunIds[i]);
        if (fail != s.faults.snapshotFailures.end()) {
            item.result = Result::fail(Code::Refused, ObjKind::Snapshot, fail->second);
        } else if (!s.luns.count(lunIds[i])) {
            item.result = notFound(ObjKind::Lun);
        } else if (lunNameTaken(s, snapName)) {
            item.result = rules::nameExists();
        } else {
            // The snapshot takes the source LUN's vstore.
            LunSnapshot snap = newSnapshot(s, snapName, lunIds[i], s.luns[lunIds[i]].vstoreId);
            s.snapshots[snap.id] = snap;
            item.result = Result::success(std::to_string(snap.id));
        }
        out.push_back(std::move(item));
    }
    return out;
}

Result ArrayModel::activateSnapshots(const std::vector<uint32_t>& ids) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto& s = m_state;
    // Passes run in this order: every ID exists, the refusal fault, none rolling back. Only then
    // are all activated, so a failed call changes nothing. Snapshots that are already activated
    // are accepted again.
    for (uint32_t id : ids) {
        if (!s.snapshots.count(id)) {
            return notFound(ObjKind::Snapshot);
        }
    }
    if (s.faults.refuseActivation) {
        return Result::fail(Code::Refused, ObjKind::Snapshot, "The snapshot activation failed.");
    }
    for (uint32_t id : ids) {
        if (s.snapshots[id].running == "Rolling back") {
            return Result::fail(Code::Conflict, ObjKind::Snapshot,
                                "The operation is prohibited under the current status of the snapshot.");
        }
    }
    for (uint32_t id : ids) {
        s.snapshots[id].running = "Activated";
    }
    return Result::success();
}

Result ArrayModel::deactivateSnapshot(uint32_t id) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_state.snapshots.find(id);
    if (it == m_state.snapshots.end()) {
        return notFound(ObjKind::Snapshot);
    }
    // Refused when not activated, while rolling back, or while the snapshot sits in any LUN group.
    // The LUN group test works by ID because snapshots share the LUN ID space.
    if (it->second.running == "Unactivated") {
        return Result::fail(Code::NotActivated, ObjKind::Snapshot, "The snapshot is not activated.");
    }
    if (it->second.running == "Rolling back") {
        return Result::fail(Code::Conflict, ObjKind::Snapshot,
                            "The operation is prohibited under the current status of the snapshot.");
    }
    if (rules::inAnyLunGroup(m_state, id)) {
        return Result::fail(Code::InUse, ObjKind::Snapshot, "The snapshot is in use.");
    }
    it->second.running = "Unactivated";
    return Result::success();
}

Result ArrayModel::deleteSnapshots(const std::vector<uint32_t>& ids) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto& s = m_state;
    // Every snapshot must be Unactivated and outside all LUN groups before any is erased; on the
    // first failure the call returns with nothing removed.
    for (uint32_t id : ids) {
        auto it = s.snapshots.find(id);
        if (it == s.snapshots.end()) {
            return notFound(ObjKind::Snapshot);
        }
        if (it->second.running != "Unactivated") {
            return Result::fail(Code::Conflict, ObjKind::Snapshot,
                                "The snapshot is activated. Deactivate it first.");
        }
        if (rules::inAnyLunGroup(s, id)) {
            return Result::fail(Code::InUse, ObjKind::Snapshot, "The snapshot is in use.");
        }
    }
    for (uint32_t id : ids) {
        s.snapshots.erase(id);
    }
    return Result::success();
}

Result ArrayModel::duplicateSnapshot(uint32_t id, const std::string& name) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto& s = m_state;
    auto it = s.snapshots.find(id);
    if (it == s.snapshots.end()) {
        return notFound(ObjKind::Snapshot);
    }
    // The source's state is not checked. The copy is Activated at once, keeps the source LUN and
    // vstore, and copiedFrom records which snapshot it came from.
    if (lunNameTaken(s, name)) {
        return rules::nameExists();
    }
    LunSnapshot snap = newSnapshot(s, name, it->second.sourceLunId, it->second.vstoreId);
    snap.running = "Activated";
    snap.copiedFrom = id;
    s.snapshots[snap.id] = snap;
    return Result::success(std::to_string(snap.id));
}

Result ArrayModel::restoreSnapshot(uint32_t id, const std::string& speed) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_state.snapshots.find(id);
    if (it == m_state.snapshots.end()) {
        return notFound(ObjKind::Snapshot);
    }
    // Only an Activated snapshot can start a restore. Zeroing restoreShows makes the next
    // observation count as show 1; speed is only stored.
    if (it->second.running != "Activated") {
        return Result::fail(Code::Conflict, ObjKind::Snapshot,
                            "The operation is prohibited under the current status of the snapshot.");
    }
    it->second.running = "Rolling back";
    it->second.restoreProgress = 0;
    it->second.restoreShows = 0;
    it->second.restoreSpeed = speed;
    return Result::success();
}

std::optional<LunSnapshot> ArrayModel::observeSnapshot(uint32_t id) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_state.snapshots.find(id);
    if (it == m_state.snapshots.end()) {
        return std::nullopt;
    }
    // A running restore advances by one show per observation.
    advanceSnapshot(m_state, it->second);
    return it->second;
}

std::vector<LunSnapshot> ArrayModel::observeSnapshots() {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<LunSnapshot> out;
    for (auto& [id, snap] : m_state.snapshots) {
        // Every snapshot advances once per call, so each call of this or observeSnapshot counts as
        // one show for a running restore.
        advanceSnapshot(m_state, snap);
        out.push_back(snap);
    }
    return out;
}

}  // namespace tavso::sim
