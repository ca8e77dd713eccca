// Checks that more than one of the model's object families makes. Internal to sim/model; each
// expects the caller to hold the model's lock.
#pragma once

#include <cstdint>
#include <string>

#include "sim/model/ArrayModel.h"

namespace tavso::sim::rules {

template <class M>
bool nameTaken(const M& objects, const std::string& name) {
    for (const auto& [id, o] : objects) {
        if (o.name == name) {
            return true;
        }
    }
    return false;
}

Result nameExists();

// Progress of a k-th show out of n, in whole percent.
int percentOf(int k, int n);

// A LUN that is the clone's primary or one of its secondaries.
bool cloneHolds(const ClonePair& c, uint32_t lunId);
bool lunBusyInClone(const ArrayState& s, uint32_t lunId);

// A LUN or snapshot among the group's members.
bool lunGroupHolds(const LunGroup& g, uint32_t objectId);
bool inAnyLunGroup(const ArrayState& s, uint32_t objectId);

}  // namespace tavso::sim::rules
