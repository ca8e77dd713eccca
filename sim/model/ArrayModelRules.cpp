#include "sim/model/ArrayModelRules.h"

#include <algorithm>

namespace tavso::sim::rules {

Result nameExists() {
    return Result::fail(Code::NameExists, ObjKind::None, "The object name already exists.");
}

int percentOf(int k, int n) {
    return n <= 0 ? 100 : std::min(100, k * 100 / n);
}

bool lunBusyInClone(const ArrayState& s, uint32_t lunId) {
    for (const auto& [id, c] : s.clones) {
        if (c.primaryLunId == lunId) {
            return true;
        }
        for (const auto& sec : c.secondaries) {
            if (sec.lunId == lunId) {
                return true;
            }
        }
    }
    return false;
}

bool inAnyLunGroup(const ArrayState& s, uint32_t objectId) {
    for (const auto& [id, g] : s.lunGroups) {
        if (g.luns.count(objectId) || g.snapshots.count(objectId)) {
            return true;
        }
    }
    return false;
}

}  // namespace tavso::sim::rules
