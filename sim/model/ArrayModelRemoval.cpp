// Objects that vanish behind a client's back: removed with every association they had, as an
// administrator (or another program) would remove them between two steps of the client.
#include "sim/model/ArrayModel.h"

namespace tavso::sim {

namespace {

// Returns the ID of the first object, in the container's iteration order, whose name matches; none
// when no object has that name.
template <class M>
std::optional<uint32_t> idNamed(const M& objects, const std::string& name) {
    for (const auto& [id, o] : objects) {
        if (o.name == name) {
            return id;
        }
    }
    return std::nullopt;
}

}  // namespace

bool ArrayModel::dropObject(const std::string& kind, const std::string& name) {
    std::lock_guard<std::mutex> lock(m_mutex);
    ArrayState& s = m_state;
    // A LUN group is removed from every mapping view before it is erased; false when no group has
    // the name.
    if (kind == "lungroup") {
        const std::optional<uint32_t> id = idNamed(s.lunGroups, name);
        for (auto& [vid, v] : s.mappingViews) {
            v.lunGroups.erase(id.value_or(0));
        }
        return id && s.lunGroups.erase(*id) > 0;
    }
    if (kind == "hostgroup") {
        const std::optional<uint32_t> id = idNamed(s.hostGroups, name);
        for (auto& [vid, v] : s.mappingViews) {
            v.hostGroups.erase(id.value_or(0));
        }
        return id && s.hostGroups.erase(*id) > 0;
    }
    // A host is taken out of every host group, and each initiator bound to it is unbound, before
    // the host itself is erased.
    if (kind == "host") {
        const std::optional<uint32_t> id = idNamed(s.hosts, name);
        for (auto& [gid, g] : s.hostGroups) {
            g.hosts.erase(id.value_or(0));
        }
        for (Initiator& i : s.initiators) {
            if (id && i.hostId == id) {
                i.hostId.reset();
            }
        }
        return id && s.hosts.erase(*id) > 0;
    }
    // A mapping view holds its associations itself, so erasing it removes them; any other kind
    // returns false.
    if (kind == "mappingview") {
        const std::optional<uint32_t> id = idNamed(s.mappingViews, name);
        return id && s.mappingViews.erase(*id) > 0;
    }
    return false;
}

}  // namespace tavso::sim
