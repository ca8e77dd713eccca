/*
 * Finds the objects a host sees by walking the model's associations outward: initiators to the
 * hosts that own them, hosts to host groups, host groups to mapping views, views to LUN groups,
 * and LUN groups to their LUNs and snapshots. Each step collects IDs in ordered sets, so LUN
 * groups are visited in ascending ID order.
 */
#include "sim/model/Presentation.h"

#include <cctype>
#include <set>

namespace tavso::sim {

namespace {

// FC port names arrive with or without colons and in either case.
std::string normalPort(const std::string& id) {
    std::string out;
    for (char c : id) {
        if (c != ':') {
            // Strips colons and lower-cases, so AA:BB and aabb compare equal.
            out += static_cast<char>(tolower(static_cast<unsigned char>(c)));
        }
    }
    return out;
}

}  // namespace

std::vector<PresentedObject> presentedObjects(const ArrayState& state,
                                              const std::vector<std::string>& initiators) {
    std::set<std::string> wanted;
    for (const auto& i : initiators) {
        wanted.insert(normalPort(i));
    }
    std::set<uint32_t> hosts;
    for (const auto& i : state.initiators) {
        // Initiators not bound to a host are ignored.
        if (i.hostId && wanted.count(normalPort(i.id)) != 0) {
            hosts.insert(*i.hostId);
        }
    }
    std::set<uint32_t> groups;
    for (const auto& [id, g] : state.hostGroups) {
        for (uint32_t h : g.hosts) {
            if (hosts.count(h) != 0) {
                groups.insert(id);
            }
        }
    }
    std::set<uint32_t> lunGroups;
    for (const auto& [id, v] : state.mappingViews) {
        bool reaches = false;
        for (uint32_t g : v.hostGroups) {
            reaches = reaches || groups.count(g) != 0;
        }
        if (reaches) {
            lunGroups.insert(v.lunGroups.begin(), v.lunGroups.end());
        }
    }
    std::set<uint32_t> seen;
    std::vector<PresentedObject> out;
    for (uint32_t lg : lunGroups) {
        auto it = state.lunGroups.find(lg);
        // IDs left behind after groups, LUNs or snapshots were removed are skipped.
        if (it == state.lunGroups.end()) {
            continue;
        }
        for (uint32_t id : it->second.luns) {
            auto lun = state.luns.find(id);
            // seen stops an object reachable through several groups from appearing twice; within a
            // group, LUNs come before snapshots.
            if (lun != state.luns.end() && seen.insert(id).second) {
                out.push_back({id, lun->second.wwn, false});
            }
        }
        for (uint32_t id : it->second.snapshots) {
            auto snap = state.snapshots.find(id);
            if (snap != state.snapshots.end() && seen.insert(id).second) {
                out.push_back({id, snap->second.wwn, true});
            }
        }
    }
    return out;
}

}  // namespace tavso::sim
