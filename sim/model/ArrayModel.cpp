// The array as a whole: its lock, system, users, vStores and storage pools, and the sentences and
// WWNs every object family uses.
#include "sim/model/ArrayModel.h"

#include <cstdio>

namespace tavso::sim {

// LUNs get their own sentence. Snapshot and FsSnapshot share "snapshot", and ObjKind::None falls
// through to "The specified object does not exist."
Result notFound(ObjKind kind) {
    const char* what = "object";
    switch (kind) {
        case ObjKind::Lun:
            return Result::fail(Code::NotFound, kind, "The specified LUN is unavailable.");
        case ObjKind::Snapshot:
        case ObjKind::FsSnapshot:
            what = "snapshot";
            break;
        case ObjKind::LunGroup:
            what = "LUN group";
            break;
        case ObjKind::Host:
            what = "host";
            break;
        case ObjKind::HostGroup:
            what = "host group";
            break;
        case ObjKind::MappingView:
            what = "mapping view";
            break;
        case ObjKind::Clone:
            what = "clone";
            break;
        case ObjKind::FileSystem:
            what = "file system";
            break;
        case ObjKind::Share:
            what = "share";
            break;
        case ObjKind::SharePermission:
            what = "share permission";
            break;
        case ObjKind::StoragePool:
            what = "storage pool";
            break;
        case ObjKind::Initiator:
            what = "initiator";
            break;
        case ObjKind::VStore:
            what = "vStore";
            break;
        case ObjKind::None:
            break;
    }
    return Result::fail(Code::NotFound, kind, std::string("The specified ") + what + " does not exist.");
}

// Hashing only the serial means every object of one array shares the same 24-digit prefix. WWNs
// differ only in their last 8 digits, the ID.
std::string makeWwn(const std::string& serial, uint32_t id) {
    uint64_t h = 1469598103934665603ull;  // FNV-1a
    for (unsigned char c : serial) {
        h = (h ^ c) * 1099511628211ull;
    }
    char buf[40];
    // h >> 4 leaves 60 bits, exactly 15 hex digits. The low 24 bits are padded to 8 digits, so
    // they always begin "00". ID 10 ends in "0000000A". The 40-byte buffer holds the 32 digits and
    // the terminator.
    std::snprintf(buf, sizeof buf, "6%015llX%08X%08X", static_cast<unsigned long long>(h >> 4),
                  static_cast<unsigned>(h & 0xffffffu), id);
    // 1 + 15 + 8 + 8 = 32 digits
    return buf;
}

// Returns the whole state as one consistent snapshot taken under the lock.
ArrayState ArrayModel::copy() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_state;
}

// Names are unique: a user whose name already exists replaces that entry at its position instead
// of being appended.
void ArrayModel::addUser(User u) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& existing : m_state.users) {
        if (existing.name == u.name) {
            existing = std::move(u);
            return;
        }
    }
    m_state.users.push_back(std::move(u));
}

// Pool IDs start at 0, since nextPoolId begins there, unlike the other families. The capacities
// are stored as given, in sectors, with no check that free is at most total.
uint32_t ArrayModel::addPool(const std::string& name, uint64_t totalSectors, uint64_t freeSectors) {
    std::lock_guard<std::mutex> lock(m_mutex);
    StoragePool p;
    p.id = m_state.nextPoolId++;
    p.name = name;
    p.totalCapacity = totalSectors;
    p.freeCapacity = freeSectors;
    m_state.pools[p.id] = p;
    return p.id;
}

uint32_t ArrayModel::addVStore(const std::string& name) {
    std::lock_guard<std::mutex> lock(m_mutex);
    VStore v;
    v.id = m_state.nextVStoreId++;
    v.name = name;
    m_state.vstores[v.id] = v;
    return v.id;
}

// Replaces every fault field at once, including the maps and sets, so anything staged before is
// discarded.
void ArrayModel::setFaults(const ModelFaults& f) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_state.faults = f;
}

// The first user whose name matches exactly, case included, is returned as a copy.
std::optional<User> ArrayModel::findUser(const std::string& name) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& u : m_state.users) {
        if (u.name == name) {
            return u;
        }
    }
    return std::nullopt;
}

// findUser takes the lock itself, so this must not hold it; std::mutex is not recursive. An
// unknown name returns false.
bool ArrayModel::authenticate(const std::string& name, const std::string& password) const {
    auto u = findUser(name);
    return u && u->password == password;
}

SystemInfo ArrayModel::system() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_state.system;
}

// The pools come out in ascending ID order because they are kept in a std::map.
std::vector<StoragePool> ArrayModel::pools() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<StoragePool> out;
    for (const auto& [id, p] : m_state.pools) {
        out.push_back(p);
    }
    return out;
}

}  // namespace tavso::sim
