// LUNs, storage pools and LUN snapshots.
#include <algorithm>

#include "sim/cli/CliCommands.h"

namespace tavso::sim {

namespace {

std::string joinIds(const std::vector<uint32_t>& ids) {
    std::string out;
    for (uint32_t id : ids) {
        out += (out.empty() ? "" : ",") + std::to_string(id);
    }
    // IDs are comma-joined without blanks, so {3, 7} gives "3,7". An empty list prints "--", like
    // an empty table cell.
    return out.empty() ? "--" : out;
}

CommandOutput showLun(CommandContext& c) {
    // With lun_id, one LUN is printed as a property list. Without it, all LUNs form a table that a
    // row filter can narrow.
    if (hasParam(c, "lun_id")) {
        auto lun = c.model.observeLun(idParam(c, "lun_id"));
        if (!lun) {
            // A well-formed ID that names no LUN gives the model's LUN not-found error, not an
            // invalid-parameter reply.
            return resultReply(notFound(ObjKind::Lun));
        }
        // Capacity appears both formatted and in raw sectors, so 20971520 sectors shows as
        // "10.000GB" and "20971520".
        return propertiesReply({{"ID", std::to_string(lun->id)},
                                {"Name", lun->name},
                                {"Pool ID", std::to_string(lun->poolId)},
                                {"Capacity", formatCapacity(lun->capacity)},
                                {"Capacity(Sectors)", std::to_string(lun->capacity)},
                                {"Type", lun->thin ? "Thin" : "Thick"},
                                {"Owner Controller", lun->owner},
                                {"Running Status", lun->running},
                                {"Health Status", lun->health},
                                {"WWN", lun->wwn},
                                {"Split Clone ID(s)", joinIds(c.model.cloneIdsOf(lun->id))}});
    }
    Table t{{"ID", "Name", "Pool ID", "Capacity", "Health Status", "Running Status", "Type"}, {}};
    for (const auto& l : c.model.observeLuns()) {
        t.rows.push_back({std::to_string(l.id), l.name, std::to_string(l.poolId), formatCapacity(l.capacity),
                          l.health, l.running, l.thin ? "Thin" : "Thick"});
    }
    return tableReply(std::move(t));
}

CommandOutput createLun(CommandContext& c) {
    LunSpec spec;
    // Parameters are read in this order and the first bad one throws, so a reply names only that
    // one.
    spec.name = textParam(c, "name");
    spec.poolId = idParam(c, "pool_id");
    auto cap = parseCapacity(textParam(c, "capacity"));
    // A capacity that fails parseCapacity, such as "0GB" or "10XB", is reported as an invalid
    // capacity.
    if (!cap) {
        throw ParamError{"capacity"};
    }
    spec.capacity = *cap;
    // choiceParam returns the listed spelling, so "0a" is stored as "0A", and a lun_type of "THIN"
    // compares equal to "thin".
    spec.owner = choiceParam(c, "owner_controller", {"0A", "0B"});
    spec.thin = choiceParam(c, "lun_type", {"thin", "thick"}) == "thin";
    // initial_capacity is optional, but when present it must parse like capacity or the reply
    // names it.
    if (hasParam(c, "initial_capacity") && !parseCapacity(textParam(c, "initial_capacity"))) {
        throw ParamError{"initial_capacity"};
    }
    // The model's Result alone decides between the success line and its error text.
    return resultReply(c.model.createLun(spec));
}

CommandOutput showPools(CommandContext& c) {
    Table t{{"ID", "Name", "Health Status", "Running Status", "Total Capacity", "Free Capacity"}, {}};
    // One row per pool, with total and free capacity formatted from sectors.
    for (const auto& p : c.model.pools()) {
        t.rows.push_back({std::to_string(p.id), p.name, p.health, p.running, formatCapacity(p.totalCapacity),
                          formatCapacity(p.freeCapacity)});
    }
    return tableReply(std::move(t));
}

CommandOutput createSnapshots(CommandContext& c) {
    auto ids = idListParam(c, "lun_id_list");
    const std::string& name = textParam(c, "name");
    CommandOutput out;
    // Each LUN gets its own line instead of one overall reply, so partial success stays visible.
    // For example: "Create snapshot of LUN 5 failed. Reason: " followed by the model's text.
    for (const auto& item : c.model.createSnapshots(ids, name)) {
        out.lines.push_back("Create snapshot of LUN " + item.objectId +
                            (item.result.ok() ? " successfully." : " failed. Reason: " + item.result.text));
    }
    return out;
}

std::string progressText(int p) {
    // A negative progress prints as "--"; any other value prints as its number.
    return p < 0 ? "--" : std::to_string(p);
}

CommandOutput showSnapshots(CommandContext& c) {
    // Same split as showLun: one snapshot as properties when snapshot_id is given, otherwise a
    // table of all of them.
    if (hasParam(c, "snapshot_id")) {
        auto s = c.model.observeSnapshot(idParam(c, "snapshot_id"));
        if (!s) {
            return resultReply(notFound(ObjKind::Snapshot));
        }
        return propertiesReply({{"ID", std::to_string(s->id)},
                                {"Name", s->name},
                                {"Source LUN ID", std::to_string(s->sourceLunId)},
                                {"Running Status", s->running},
                                {"Restore Progress(%)", progressText(s->restoreProgress)},
                                {"Health Status", s->health},
                                {"WWN", s->wwn}});
    }
    Table t{{"ID", "Name", "Source LUN ID", "Running Status", "Health Status"}, {}};
    for (const auto& s : c.model.observeSnapshots()) {
        t.rows.push_back({std::to_string(s.id), s.name, std::to_string(s.sourceLunId), s.running, s.health});
    }
    return tableReply(std::move(t));
}

// The LUN groups holding a LUN or snapshot.
CommandOutput groupsOf(CommandContext& c, uint32_t id, bool exists, ObjKind kind) {
    // The caller checks existence, so the not-found error can name the right object kind.
    if (!exists) {
        return resultReply(notFound(kind));
    }
    auto groups = c.model.lunGroupsOf(id);
    Table t{{"ID", "Name"}, {}};
    // Group names are read inside a model.with call, for the IDs lunGroupsOf returned.
    c.model.with([&](const ArrayState& s) {
        for (uint32_t g : groups) {
            t.rows.push_back({std::to_string(g), s.lunGroups.at(g).name});
        }
    });
    return tableReply(std::move(t));
}

}  // namespace

void addLunCommands(std::vector<CommandDef>& out) {
    // lun_id is optional, and whether it is present decides which form showLun prints.
    out.push_back({"show lun general", {}, {"lun_id"}, Confirm::None, showLun});
    out.push_back({"create lun",
                   {"name", "pool_id", "capacity", "owner_controller", "lun_type"},
                   {"initial_capacity"},
                   Confirm::None,
                   createLun});
    out.push_back({"change lun", {"lun_id", "name"}, {}, Confirm::None, [](CommandContext& c) {
                       return resultReply(c.model.renameLun(idParam(c, "lun_id"), textParam(c, "name")));
                   }});
    // Deletion passes the whole parsed list to the model in one call and is registered with a
    // Warning confirmation.
    out.push_back({"delete lun", {"lun_id_list"}, {}, Confirm::Warning, [](CommandContext& c) {
                       return resultReply(c.model.deleteLuns(idListParam(c, "lun_id_list")));
                   }});
    out.push_back({"show storage_pool general", {}, {}, Confirm::None, showPools});
    out.push_back({"show lun lun_group", {"lun_id"}, {}, Confirm::None, [](CommandContext& c) {
                       uint32_t id = idParam(c, "lun_id");
                       // Existence is tested against the state before groups are listed, so an
                       // unknown LUN gives a not-found reply rather than an empty table.
                       bool exists = c.model.with([&](const ArrayState& s) { return s.luns.count(id) != 0; });
                       return groupsOf(c, id, exists, ObjKind::Lun);
                   }});

    out.push_back({"create snapshot general", {"lun_id_list", "name"}, {}, Confirm::None, createSnapshots});
    out.push_back(
        {"change snapshot activate", {"snapshot_id_list"}, {}, Confirm::Warning, [](CommandContext& c) {
             // Activation takes an ID list, while deactivation below takes a single ID.
             return resultReply(c.model.activateSnapshots(idListParam(c, "snapshot_id_list")));
         }});
    out.push_back(
        {"change snapshot deactivate", {"snapshot_id"}, {}, Confirm::Warning, [](CommandContext& c) {
             return resultReply(c.model.deactivateSnapshot(idParam(c, "snapshot_id")));
         }});
    out.push_back({"delete snapshot", {"snapshot_id_list"}, {}, Confirm::Warning, [](CommandContext& c) {
                       return resultReply(c.model.deleteSnapshots(idListParam(c, "snapshot_id_list")));
                   }});
    out.push_back(
        {"create snapshot duplicate", {"snapshot_id", "name"}, {}, Confirm::None, [](CommandContext& c) {
             return resultReply(c.model.duplicateSnapshot(idParam(c, "snapshot_id"), textParam(c, "name")));
         }});
    out.push_back(
        {"change snapshot restore",
         {"snapshot_id", "restore_speed"},
         {},
         Confirm::Warning,
         [](CommandContext& c) {
             // The speed is matched case-insensitively and passed on in its listed form, so "high"
             // reaches the model as "High".
             std::string speed = choiceParam(c, "restore_speed", {"Low", "Middle", "High", "Highest"});
             return resultReply(c.model.restoreSnapshot(idParam(c, "snapshot_id"), speed));
         }});
    out.push_back({"show snapshot general", {}, {"snapshot_id"}, Confirm::None, showSnapshots});
    out.push_back({"show snapshot lun_group", {"snapshot_id"}, {}, Confirm::None, [](CommandContext& c) {
                       uint32_t id = idParam(c, "snapshot_id");
                       bool exists =
                           c.model.with([&](const ArrayState& s) { return s.snapshots.count(id) != 0; });
                       return groupsOf(c, id, exists, ObjKind::Snapshot);
                   }});
}

}  // namespace tavso::sim
