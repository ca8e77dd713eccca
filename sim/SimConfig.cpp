/*
 * Builds simulated arrays from a JSON description and writes an array's state back out as JSON.
 * arraysFromJson first refuses unknown keys at the top level. It then checks every key of each
 * array entry with checkArrayKeys before arrayOf builds that array, so a misspelt setting stops
 * the entry before any of it exists. Type errors, missing required members and bad numbers all
 * throw inside the helpers, and arraysFromJson turns them into its error text. arrayOf sets the
 * options first, because the array is constructed from them. It then fills the model and applies
 * the model and CLI faults last.
 */
#include "sim/SimConfig.h"

#include <stdexcept>

#include "sim/JsonKeys.h"

namespace tavso::sim {

namespace {

using nlohmann::json;

// A member that is present but of another type, or is null, throws on get<T> rather than falling
// back.
template <class T>
T get(const json& j, const char* key, T fallback) {
    return j.contains(key) ? j.at(key).get<T>() : fallback;
}

// A member, or an empty array or object when it is absent.
const json& member(const json& j, const char* key, bool object = false) {
    static const json emptyArray = json::array();
    static const json emptyObject = json::object();
    if (j.contains(key)) {
        return j.at(key);
    }
    return object ? emptyObject : emptyArray;
}

// The thrown std::invalid_argument carries unknownKeyError's text and is caught by arraysFromJson.
void refuseUnknownKeys(const json& obj, const std::string& where, std::initializer_list<const char*> known) {
    const std::string error = unknownKeyError(obj, where, known);
    if (!error.empty()) {
        throw std::invalid_argument(error);
    }
}

// Every member of a list of objects checked alike.
void refuseUnknownKeysIn(const json& list, const std::string& where,
                         std::initializer_list<const char*> known) {
    for (size_t i = 0; list.is_array() && i < list.size(); ++i) {
        refuseUnknownKeys(list[i], where + "[" + std::to_string(i) + "]", known);
    }
}

// The whole description of one array, before anything of it is built.
void checkArrayKeys(const json& j, const std::string& where) {
    refuseUnknownKeys(j, where,
                      {"name", "cli_port", "rest_port", "require_cookie", "faults", "keyboard_interactive",
                       "kbdint_prompt", "session_limit", "idle_timeout_ms", "seed_defaults", "system",
                       "users", "vstores", "pools", "luns", "hosts", "file_systems"});
    refuseUnknownKeys(member(j, "system", true), where + ".system",
                      {"serial", "name", "product_model", "product_version", "health"});
    refuseUnknownKeysIn(member(j, "users"), where + ".users",
                        {"name", "password", "level", "description", "vstore_id"});
    refuseUnknownKeysIn(member(j, "vstores"), where + ".vstores", {"name"});
    refuseUnknownKeysIn(member(j, "pools"), where + ".pools", {"name", "total_gb", "free_gb"});
    refuseUnknownKeysIn(member(j, "luns"), where + ".luns",
                        {"name", "pool_id", "capacity_gb", "thin", "owner", "vstore_id"});
    refuseUnknownKeysIn(member(j, "hosts"), where + ".hosts", {"name", "os"});
    refuseUnknownKeysIn(member(j, "file_systems"), where + ".file_systems", {"name", "pool_id", "vstore_id"});
    const json& faults = member(j, "faults", true);
    refuseUnknownKeys(faults, where + ".faults", {"model", "cli", "rest"});
    refuseUnknownKeys(member(faults, "model", true), where + ".faults.model",
                      {"snapshot_failures", "fs_snapshot_failures", "vanishing_shares", "taken_permissions",
                       "refuse_activation", "restore_shows", "clone_sync_shows", "clone_sync_fault",
                       "clone_split_refused", "lun_online_shows", "initiator_taken_by"});
    const json& cli = member(faults, "cli", true);
    refuseUnknownKeys(cli, where + ".faults.cli",
                      {"exit_after_commands", "refuse_logins", "too_many_sessions", "rules"});
    refuseUnknownKeysIn(member(cli, "rules"), where + ".faults.cli.rules",
                        {"pattern", "times", "busy", "force_paging", "confirm", "delay_ms", "chunk_size",
                         "chunk_pause_ms", "drop_before_reply", "drop_after_reply", "canned", "refuse"});
    refuseUnknownKeysIn(member(faults, "rest"), where + ".faults.rest",
                        {"prefix", "code", "description", "times", "remove_first"});
}

// The match is case-sensitive, and any other text, such as "Warning", gives Confirm::None without
// an error.
Confirm confirmOf(const std::string& s) {
    if (s == "caution") {
        return Confirm::Caution;
    }
    return s == "warning" ? Confirm::Warning : Confirm::None;
}

// confirm, canned and refuse are assigned only when present, so CliFault's own defaults stand
// otherwise.
CliFault ruleOf(const json& r) {
    CliFault f;
    f.pattern = get<std::string>(r, "pattern", "");
    f.times = get<int>(r, "times", 0);
    f.busy = get<int>(r, "busy", 0);
    f.forcePaging = get<bool>(r, "force_paging", false);
    if (r.contains("confirm")) {
        f.confirm = confirmOf(r.at("confirm").get<std::string>());
    }
    f.delayMs = get<uint64_t>(r, "delay_ms", 0);
    f.chunkSize = get<size_t>(r, "chunk_size", 0);
    f.chunkPauseMs = get<uint64_t>(r, "chunk_pause_ms", 0);
    f.dropBeforeReply = get<bool>(r, "drop_before_reply", false);
    f.dropAfterReply = get<bool>(r, "drop_after_reply", false);
    if (r.contains("canned")) {
        f.canned = r.at("canned").get<std::string>();
    }
    if (r.contains("refuse")) {
        f.refuse = r.at("refuse").get<std::string>();
    }
    return f;
}

// times defaults to 1 here, where a CLI rule's times defaults to 0. Each remove_first entry must
// be a string, or get throws.
RestFault restFaultOf(const json& f) {
    RestFault r;
    r.prefix = get<std::string>(f, "prefix", "");
    r.code = get<int64_t>(f, "code", 0);
    r.description = get<std::string>(f, "description", "");
    r.times = get<int>(f, "times", 1);
    for (const auto& o : member(f, "remove_first")) {
        r.removeFirst.push_back(o.get<std::string>());
    }
    return r;
}

// Only the model and cli sections are applied here. REST faults travel in the REST options that
// arrayOf fills before the array is built. Each section present replaces that whole fault set, and
// settings left out take the defaults given below.
void applyFaults(const json& j, SimArray& a) {
    if (j.contains("model")) {
        const json& m = j.at("model");
        ModelFaults f;
        for (const auto& [lun, reason] : member(m, "snapshot_failures", true).items()) {
            // std::stoul throws std::invalid_argument for a key that is not a number, and that
            // error is reported by arraysFromJson. A key such as "12abc" is read as 12.
            f.snapshotFailures[static_cast<uint32_t>(std::stoul(lun))] = reason.get<std::string>();
        }
        for (const auto& [fs, reason] : member(m, "fs_snapshot_failures", true).items()) {
            f.fsSnapshotFailures[static_cast<uint32_t>(std::stoul(fs))] = reason.get<std::string>();
        }
        for (const auto& name : member(m, "vanishing_shares")) {
            f.vanishingShares.insert(name.get<std::string>());
        }
        for (const auto& name : member(m, "taken_permissions")) {
            f.takenPermissions.insert(name.get<std::string>());
        }
        f.refuseActivation = get<bool>(m, "refuse_activation", false);
        f.restoreShows = get<int>(m, "restore_shows", 1);
        f.cloneSyncShows = get<int>(m, "clone_sync_shows", 1);
        f.cloneSyncFault = get<bool>(m, "clone_sync_fault", false);
        f.refuseCloneSplit = get<bool>(m, "clone_split_refused", false);
        f.lunOnlineShows = get<int>(m, "lun_online_shows", 0);
        for (const auto& [initiator, host] : member(m, "initiator_taken_by", true).items()) {
            f.initiatorTakenBy[initiator] = host.get<std::string>();
        }
        a.setModelFaults(f);
    }
    if (j.contains("cli")) {
        const json& c = j.at("cli");
        FaultPlan p;
        p.exitAfterCommands = get<int>(c, "exit_after_commands", 0);
        p.refuseLogins = get<int>(c, "refuse_logins", 0);
        p.tooManySessions = get<bool>(c, "too_many_sessions", false);
        for (const auto& r : member(c, "rules")) {
            p.rules.push_back(ruleOf(r));
        }
        a.setFaultPlan(p);
    }
}

// Builds one array without starting it. A CLI option left out keeps the value CliOptions already
// holds.
std::unique_ptr<SimArray> arrayOf(const json& j) {
    SimArrayOptions o;
    o.name = get<std::string>(j, "name", "array");
    o.cli.port = get<uint16_t>(j, "cli_port", 0);
    o.rest.port = get<uint16_t>(j, "rest_port", 0);
    o.rest.requireCookie = get<bool>(j, "require_cookie", false);
    for (const auto& f : member(member(j, "faults", true), "rest")) {
        o.rest.faults.push_back(restFaultOf(f));
    }
    o.cli.keyboardInteractive = get<bool>(j, "keyboard_interactive", false);
    o.cli.kbdintPrompt = get<std::string>(j, "kbdint_prompt", o.cli.kbdintPrompt);
    o.cli.sessionLimit = get<int>(j, "session_limit", o.cli.sessionLimit);
    o.cli.idleTimeoutMs = get<uint64_t>(j, "idle_timeout_ms", o.cli.idleTimeoutMs);
    o.seedDefaults = get<bool>(j, "seed_defaults", true);
    // With seed_defaults true, the seeded admin user and pool 0 exist before the described users
    // and pools are added after them.
    auto a = std::make_unique<SimArray>(o);
    ArrayModel& m = a->model();
    if (j.contains("system")) {
        const json& s = j.at("system");
        // The system fields are edited in place through with, and each field left out keeps its
        // current value.
        m.with([&](ArrayState& st) {
            st.system.serial = get<std::string>(s, "serial", st.system.serial);
            st.system.name = get<std::string>(s, "name", st.system.name);
            st.system.productModel = get<std::string>(s, "product_model", st.system.productModel);
            st.system.productVersion = get<std::string>(s, "product_version", st.system.productVersion);
            st.system.health = get<std::string>(s, "health", st.system.health);
        });
    }
    // name and password are required, because at throws when either is absent.
    for (const auto& u : member(j, "users")) {
        m.addUser({u.at("name").get<std::string>(), u.at("password").get<std::string>(),
                   get<std::string>(u, "level", "Super_admin"), get<std::string>(u, "description", ""),
                   get<std::string>(u, "vstore_id", "")});
    }
    for (const auto& v : member(j, "vstores")) {
        m.addVStore(v.at("name").get<std::string>());
    }
    for (const auto& p : member(j, "pools")) {
        // Sizes are given in GB and stored in sectors. total_gb and free_gb default to 1024 each.
        m.addPool(p.at("name").get<std::string>(), get<uint64_t>(p, "total_gb", 1024) * kSectorsPerGb,
                  get<uint64_t>(p, "free_gb", 1024) * kSectorsPerGb);
    }
    // Pools are added before the LUNs and file systems that carry a pool_id. capacity_gb 10
    // becomes 10 * kSectorsPerGb sectors.
    for (const auto& l : member(j, "luns")) {
        LunSpec spec;
        spec.name = l.at("name").get<std::string>();
        spec.poolId = get<uint32_t>(l, "pool_id", 0);
        spec.capacity = get<uint64_t>(l, "capacity_gb", 1) * kSectorsPerGb;
        spec.thin = get<bool>(l, "thin", true);
        spec.owner = get<std::string>(l, "owner", "0A");
        spec.vstoreId = get<std::string>(l, "vstore_id", "");
        m.addLun(spec);
    }
    for (const auto& h : member(j, "hosts")) {
        m.createHost(h.at("name").get<std::string>(), get<std::string>(h, "os", "Linux"));
    }
    for (const auto& f : member(j, "file_systems")) {
        m.addFileSystem(f.at("name").get<std::string>(), get<uint32_t>(f, "pool_id", 0),
                        get<std::string>(f, "vstore_id", ""));
    }
    if (j.contains("faults")) {
        applyFaults(j.at("faults"), *a);
    }
    return a;
}

// A std::set iterates in ascending order, so the JSON array is sorted.
json idSet(const std::set<uint32_t>& s) {
    return json(std::vector<uint32_t>(s.begin(), s.end()));
}

}  // namespace

// Arrays built before a failing entry stay in out. A missing "arrays" member throws from at and is
// reported as the error.
bool arraysFromJson(const json& config, std::vector<std::unique_ptr<SimArray>>& out, std::string& error) {
    try {
        refuseUnknownKeys(config, "description", {"arrays", "control"});
        const json& arrays = config.at("arrays");
        for (size_t i = 0; i < arrays.size(); ++i) {
            checkArrayKeys(arrays[i], "arrays[" + std::to_string(i) + "]");
            out.push_back(arrayOf(arrays[i]));
        }
        return true;
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
}

// users is always an array, even when empty. Every other collection is created by its first
// push_back, so an empty collection leaves its key out. Passwords are not written.
json stateToJson(const ArrayState& s) {
    json j;
    j["system"] = {{"serial", s.system.serial},
                   {"name", s.system.name},
                   {"product_model", s.system.productModel},
                   {"product_version", s.system.productVersion},
                   {"health", s.system.health}};
    j["users"] = json::array();
    for (const auto& u : s.users) {
        j["users"].push_back({{"name", u.name}, {"level", u.level}, {"vstore_id", u.vstoreId}});
    }
    for (const auto& [id, p] : s.pools) {
        // Capacities are written as held in the state, in sectors rather than GB.
        j["pools"].push_back(
            {{"id", id}, {"name", p.name}, {"total", p.totalCapacity}, {"free", p.freeCapacity}});
    }
    for (const auto& [id, l] : s.luns) {
        j["luns"].push_back({{"id", id},
                             {"name", l.name},
                             {"pool_id", l.poolId},
                             {"capacity", l.capacity},
                             {"thin", l.thin},
                             {"owner", l.owner},
                             {"running", l.running},
                             {"wwn", l.wwn}});
    }
    for (const auto& [id, sn] : s.snapshots) {
        json e = {{"id", id},
                  {"name", sn.name},
                  {"source_lun_id", sn.sourceLunId},
                  {"running", sn.running},
                  {"wwn", sn.wwn}};
        // copied_from appears only for a snapshot that has one.
        if (sn.copiedFrom) {
            e["copied_from"] = *sn.copiedFrom;
        }
        j["snapshots"].push_back(e);
    }
    for (const auto& [id, g] : s.lunGroups) {
        j["lun_groups"].push_back(
            {{"id", id}, {"name", g.name}, {"luns", idSet(g.luns)}, {"snapshots", idSet(g.snapshots)}});
    }
    for (const auto& [id, h] : s.hosts) {
        j["hosts"].push_back({{"id", id}, {"name", h.name}, {"os", h.operatingSystem}});
    }
    for (const auto& i : s.initiators) {
        // host_id is JSON null for an initiator that belongs to no host.
        j["initiators"].push_back(
            {{"id", i.id}, {"iscsi", i.iscsi}, {"host_id", i.hostId ? json(*i.hostId) : json()}});
    }
    for (const auto& [id, g] : s.hostGroups) {
        j["host_groups"].push_back({{"id", id}, {"name", g.name}, {"hosts", idSet(g.hosts)}});
    }
    for (const auto& [id, v] : s.mappingViews) {
        j["mapping_views"].push_back({{"id", id},
                                      {"name", v.name},
                                      {"host_groups", idSet(v.hostGroups)},
                                      {"lun_groups", idSet(v.lunGroups)}});
    }
    for (const auto& [id, c] : s.clones) {
        json secs = json::array();
        for (const auto& sec : c.secondaries) {
            secs.push_back({{"lun_id", sec.lunId}, {"running", sec.running}, {"progress", sec.progress}});
        }
        j["clones"].push_back(
            {{"id", id}, {"name", c.name}, {"primary_lun_id", c.primaryLunId}, {"secondaries", secs}});
    }
    for (const auto& [id, f] : s.fileSystems) {
        j["file_systems"].push_back({{"id", id}, {"name", f.name}, {"pool_id", f.poolId}});
    }
    for (const auto& [id, f] : s.fsSnapshots) {
        j["fs_snapshots"].push_back({{"id", id}, {"name", f.name}, {"file_system_id", f.fsId}});
    }
    for (const auto& [id, sh] : s.nfsShares) {
        j["nfs_shares"].push_back(
            {{"id", id}, {"file_system_id", sh.fsId}, {"local_path", sh.localPath}, {"alias", sh.alias}});
    }
    for (const auto& [id, p] : s.nfsPermissions) {
        j["nfs_permissions"].push_back({{"id", id},
                                        {"share_id", p.shareId},
                                        {"access_name", p.accessName},
                                        {"access_type", p.accessType}});
    }
    for (const auto& [id, sh] : s.cifsShares) {
        j["cifs_shares"].push_back(
            {{"id", id}, {"name", sh.name}, {"file_system_id", sh.fsId}, {"local_path", sh.localPath}});
    }
    for (const auto& [id, p] : s.cifsPermissions) {
        j["cifs_permissions"].push_back({{"id", id},
                                         {"share_id", p.shareId},
                                         {"access_name", p.accessName},
                                         {"permission", p.permission}});
    }
    return j;
}

}  // namespace tavso::sim
