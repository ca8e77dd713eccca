/*
 * Shared results and checks for the model's rules: the generic name-exists failure, a capped
 * progress percentage, and whether a LUN is held by any clone or an object sits in any LUN group,
 * each found by scanning every clone or group.
 */
#include "sim/model/ArrayModelRules.h"

#include <algorithm>

namespace tavso::sim::rules {

Result nameExists() {
    return Result::fail(Code::NameExists, ObjKind::None, "The object name already exists.");
}

int percentOf(int k, int n) {
    // A non-positive n counts as done; e.g. k=1, n=3 gives 33, and k=5, n=4 gives 100 rather than
    // 125.
    return n <= 0 ? 100 : std::min(100, k * 100 / n);
}

bool cloneHolds(const ClonePair& c, uint32_t lunId) {
    return c.primaryLunId == lunId ||
           std::any_of(c.secondaries.begin(), c.secondaries.end(),
                       [&](const CloneSecondary& sec) { return sec.lunId == lunId; });
}

bool lunBusyInClone(const ArrayState& s, uint32_t lunId) {
    return std::any_of(s.clones.begin(), s.clones.end(),
                       [&](const auto& entry) { return cloneHolds(entry.second, lunId); });
}

bool lunGroupHolds(const LunGroup& g, uint32_t objectId) {
    return g.luns.count(objectId) || g.snapshots.count(objectId);
}

bool inAnyLunGroup(const ArrayState& s, uint32_t objectId) {
    return std::any_of(s.lunGroups.begin(), s.lunGroups.end(),
                       [&](const auto& entry) { return lunGroupHolds(entry.second, objectId); });
}

}  // namespace tavso::sim::rules
