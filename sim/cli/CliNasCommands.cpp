// File systems, their snapshots, NFS and CIFS shares and share permissions.
#include <sstream>

#include "sim/cli/CliCommands.h"

namespace tavso::sim {

namespace {

// Splits the parameter's text on commas, e.g. "a,b" gives {"a","b"}. An empty item such as the
// middle of "a,,b" or the start of ",a" throws ParamError naming the key. Because getline stops at
// end of stream, a trailing comma ("a,b,") adds no empty item, and an empty value gives an empty
// list.
std::vector<std::string> textListParam(const CommandContext& c, const std::string& key) {
    std::vector<std::string> out;
    std::stringstream in(textParam(c, key));
    for (std::string item; std::getline(in, item, ',');) {
        if (item.empty()) {
            throw ParamError{key};
        }
        out.push_back(item);
    }
    return out;
}

// Renders the NFS permission flags in the "show share_permission nfs" table.
std::string yesNo(bool b) {
    return b ? "Yes" : "No";
}

// Two forms. With snapshot_id it shows one snapshot's properties and ignores file_system_id.
// Without it, it lists the snapshots whose fsId equals file_system_id. The list form reports not
// found when the file system itself is absent, even if stray snapshots carry that id.
CommandOutput showFsSnapshots(CommandContext& c) {
    if (hasParam(c, "snapshot_id")) {
        const std::string& id = textParam(c, "snapshot_id");
        // The lambda returns a copy inside an optional, so the snapshot's fields are read after
        // with() has returned rather than through a reference into the state.
        auto snap = c.model.with([&](const ArrayState& s) -> std::optional<FsSnapshot> {
            auto it = s.fsSnapshots.find(id);
            return it == s.fsSnapshots.end() ? std::nullopt : std::optional<FsSnapshot>(it->second);
        });
        if (!snap) {
            return resultReply(notFound(ObjKind::FsSnapshot));
        }
        return propertiesReply({{"ID", snap->id},
                                {"Snapshot Name", snap->name},
                                {"File System ID", std::to_string(snap->fsId)},
                                {"Running Status", snap->running},
                                {"Timestamp", formatArrayTime(snap->created)}});
    }
    uint32_t fsId = idParam(c, "file_system_id");
    Table t{{"ID", "Snapshot Name", "File System ID", "Running Status"}, {}};
    // Rows are collected whether or not the file system exists; the bool returned through with()
    // then decides between the table and the not-found reply.
    bool found = c.model.with([&](const ArrayState& s) {
        for (const auto& [id, snap] : s.fsSnapshots) {
            if (snap.fsId == fsId) {
                t.rows.push_back({snap.id, snap.name, std::to_string(snap.fsId), snap.running});
            }
        }
        return s.fileSystems.count(fsId) != 0;
    });
    // An unknown file system is reported as a missing FileSystem, not as a missing snapshot.
    return found ? tableReply(std::move(t)) : resultReply(notFound(ObjKind::FileSystem));
}

// Each yes/no choice becomes a bool by comparing it with "yes". access_type is stored as the
// chosen text, either "read_only" or "read_write".
CommandOutput createNfsPermission(CommandContext& c) {
    NfsPermission p;
    p.accessName = textParam(c, "access_name");
    p.shareId = idParam(c, "share_id");
    p.accessType = choiceParam(c, "access_type", {"read_only", "read_write"});
    p.sync = choiceParam(c, "sync_enabled", {"yes", "no"}) == "yes";
    p.allSquash = choiceParam(c, "all_squash_enabled", {"yes", "no"}) == "yes";
    p.rootSquash = choiceParam(c, "root_squash_enabled", {"yes", "no"}) == "yes";
    return resultReply(c.model.createNfsPermission(p));
}

// The CLI reads "\\" in a value as one backslash: a Windows account DOM\user is typed DOM\\user.
std::string unescapedBackslashes(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') {
            ++i;
        }
    }
    return out;
}

CommandOutput createCifsPermission(CommandContext& c) {
    // Maps each permission_type key to the text stored on the permission. The keys must match the
    // choice list below; otherwise a chosen key would leave p.permission unset.
    static const std::vector<std::pair<std::string, std::string>> kinds = {{"all_control", "All Control"},
                                                                           {"read_write", "Read Write"},
                                                                           {"read_only", "Read Only"},
                                                                           {"no_access", "No Access"}};
    std::string type =
        choiceParam(c, "permission_type", {"all_control", "read_write", "read_only", "no_access"});
    CifsPermission p;
    p.accessName = unescapedBackslashes(textParam(c, "access_name"));
    p.shareId = idParam(c, "share_id");
    // choiceParam has already limited type to the four keys, so exactly one entry matches.
    for (const auto& [key, text] : kinds) {
        if (key == type) {
            p.permission = text;
        }
    }
    return resultReply(c.model.createCifsPermission(p));
}

}  // namespace

// Registers the NAS commands. Each entry gives the command words, two parameter-name lists, the
// confirmation form and the handler.
void addNasCommands(std::vector<CommandDef>& out) {
    out.push_back({"show file_system general", {}, {}, Confirm::None, [](CommandContext& c) {
                       Table t{{"ID", "Name", "Pool ID", "Health Status", "Running Status"}, {}};
                       c.model.with([&](const ArrayState& s) {
                           for (const auto& [id, f] : s.fileSystems) {
                               t.rows.push_back({std::to_string(id), f.name, std::to_string(f.poolId),
                                                 f.health, f.running});
                           }
                       });
                       return tableReply(std::move(t));
                   }});
    // The reply has one line per item that createFsSnapshots returns, and no overall result. With
    // ids 1 and 2 where 2 fails, it prints a success line for 1 and a "failed. Reason: ..." line
    // for 2.
    out.push_back({"create fs_snapshot general",
                   {"name", "file_system_id_list"},
                   {},
                   Confirm::None,
                   [](CommandContext& c) {
                       std::vector<uint32_t> ids = idListParam(c, "file_system_id_list");
                       CommandOutput o;
                       for (const auto& item : c.model.createFsSnapshots(ids, textParam(c, "name"))) {
                           o.lines.push_back("Create snapshot of file system " + item.objectId +
                                             (item.result.ok() ? " successfully."
                                                               : " failed. Reason: " + item.result.text));
                       }
                       return o;
                   }});
    // Both parameters sit in the second list; showFsSnapshots picks the form from which of them is
    // present.
    out.push_back(
        {"show fs_snapshot general", {}, {"file_system_id", "snapshot_id"}, Confirm::None, showFsSnapshots});
    // Restoring asks the two-question warning. Success is replaced by a fixed sentence, while a
    // failure goes through resultReply as usual.
    out.push_back(
        {"change fs_snapshot restore", {"snapshot_id"}, {}, Confirm::Warning, [](CommandContext& c) {
             Result r = c.model.restoreFsSnapshot(textParam(c, "snapshot_id"));
             return r.ok() ? CommandOutput{{"The file system snapshot was restored successfully."}, {}}
                           : resultReply(r);
         }});
    // Snapshot ids are text, so the list goes through textListParam, unlike the numeric
    // idListParam used for file system ids.
    out.push_back(
        {"delete fs_snapshot general", {"snapshot_id_list"}, {}, Confirm::Warning, [](CommandContext& c) {
             return resultReply(c.model.deleteFsSnapshots(textListParam(c, "snapshot_id_list")));
         }});

    // Lists every NFS share with no filter.
    out.push_back(
        {"show share nfs", {}, {}, Confirm::None, [](CommandContext& c) {
             Table t{{"ID", "File System ID", "Local Path", "Description", "vStore ID", "Alias"}, {}};
             c.model.with([&](const ArrayState& s) {
                 for (const auto& [id, sh] : s.nfsShares) {
                     t.rows.push_back({std::to_string(id), std::to_string(sh.fsId), sh.localPath,
                                       sh.description, sh.vstoreId, sh.alias});
                 }
             });
             return tableReply(std::move(t));
         }});
    out.push_back({"create share nfs",
                   {"local_path", "file_system_id"},
                   {"alias", "description"},
                   Confirm::None,
                   [](CommandContext& c) {
                       // An absent alias or description is passed on as an empty string.
                       std::string alias = hasParam(c, "alias") ? textParam(c, "alias") : "";
                       std::string desc = hasParam(c, "description") ? textParam(c, "description") : "";
                       return resultReply(c.model.createNfsShare(idParam(c, "file_system_id"),
                                                                 textParam(c, "local_path"), alias, desc));
                   }});
    // Deleting an NFS share asks the warning questions; deleting a CIFS share below asks none.
    out.push_back({"delete share nfs", {"share_id"}, {}, Confirm::Warning, [](CommandContext& c) {
                       return resultReply(c.model.deleteNfsShare(idParam(c, "share_id")));
                   }});
    // Lists the permissions of one share. It answers not found when the share is absent, even if
    // permissions still name its id.
    out.push_back({"show share_permission nfs", {"share_id"}, {}, Confirm::None, [](CommandContext& c) {
                       uint32_t share = idParam(c, "share_id");
                       Table t{{"ID", "Access Name", "Access Type", "Sync Enabled", "All Squash Enabled",
                                "Root Squash Enabled"},
                               {}};
                       bool found = c.model.with([&](const ArrayState& s) {
                           for (const auto& [id, p] : s.nfsPermissions) {
                               if (p.shareId == share) {
                                   t.rows.push_back({std::to_string(id), p.accessName, p.accessType,
                                                     yesNo(p.sync), yesNo(p.allSquash), yesNo(p.rootSquash)});
                               }
                           }
                           return s.nfsShares.count(share) != 0;
                       });
                       return found ? tableReply(std::move(t)) : resultReply(notFound(ObjKind::Share));
                   }});
    // All six parameters are in the first list; createNfsPermission reads each of them.
    out.push_back({"create share_permission nfs",
                   {"access_name", "share_id", "access_type", "sync_enabled", "all_squash_enabled",
                    "root_squash_enabled"},
                   {},
                   Confirm::None,
                   createNfsPermission});
    out.push_back(
        {"delete share_permission nfs", {"share_permission_id"}, {}, Confirm::None, [](CommandContext& c) {
             return resultReply(c.model.deleteNfsPermission(idParam(c, "share_permission_id")));
         }});

    // file_system_id is an optional filter. An id that matches no share gives an empty table, not
    // a not-found reply as in "show fs_snapshot".
    out.push_back({"show share cifs", {}, {"file_system_id"}, Confirm::None, [](CommandContext& c) {
                       std::optional<uint32_t> fs;
                       if (hasParam(c, "file_system_id")) {
                           fs = idParam(c, "file_system_id");
                       }
                       Table t{{"ID", "Name", "File System ID", "Local Path"}, {}};
                       c.model.with([&](const ArrayState& s) {
                           for (const auto& [id, sh] : s.cifsShares) {
                               if (!fs || sh.fsId == *fs) {
                                   t.rows.push_back(
                                       {std::to_string(id), sh.name, std::to_string(sh.fsId), sh.localPath});
                               }
                           }
                       });
                       return tableReply(std::move(t));
                   }});
    out.push_back({"create share cifs",
                   {"name", "local_path", "file_system_id"},
                   {},
                   Confirm::None,
                   [](CommandContext& c) {
                       // The argument order here is name, local path, file system id, which
                       // differs from createNfsShare, where the file system id comes first.
                       return resultReply(c.model.createCifsShare(
                           textParam(c, "name"), textParam(c, "local_path"), idParam(c, "file_system_id")));
                   }});
    out.push_back({"delete share cifs", {"share_id"}, {}, Confirm::None, [](CommandContext& c) {
                       return resultReply(c.model.deleteCifsShare(idParam(c, "share_id")));
                   }});
    out.push_back({"show share_permission cifs", {"share_id"}, {}, Confirm::None, [](CommandContext& c) {
                       uint32_t share = idParam(c, "share_id");
                       Table t{{"ID", "Access Name", "Share ID", "Type", "Permission"}, {}};
                       bool found = c.model.with([&](const ArrayState& s) {
                           for (const auto& [id, p] : s.cifsPermissions) {
                               if (p.shareId == share) {
                                   // The Share ID column prints the requested id, which equals
                                   // p.shareId because of the filter above.
                                   t.rows.push_back({std::to_string(id), p.accessName, std::to_string(share),
                                                     p.type, p.permission});
                               }
                           }
                           return s.cifsShares.count(share) != 0;
                       });
                       return found ? tableReply(std::move(t)) : resultReply(notFound(ObjKind::Share));
                   }});
    // permission_type is turned into display text by createCifsPermission, and access_name has its
    // doubled backslashes collapsed there.
    out.push_back({"create share_permission cifs",
                   {"access_name", "share_id", "permission_type"},
                   {},
                   Confirm::None,
                   createCifsPermission});
    // Deleting a permission of either protocol asks for no confirmation.
    out.push_back(
        {"delete share_permission cifs", {"share_permission_id"}, {}, Confirm::None, [](CommandContext& c) {
             return resultReply(c.model.deleteCifsPermission(idParam(c, "share_permission_id")));
         }});
}

}  // namespace tavso::sim
