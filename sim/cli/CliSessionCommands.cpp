// Session settings and the system summary.
#include <ctime>

#include "sim/cli/CliCommands.h"

namespace tavso::sim {

namespace {

// Formats the host's current time in whole seconds. It is read on every call, so "Time" in the
// system summary is the moment of the show rather than a stored value.
std::string wallTime() {
    return formatArrayTime(static_cast<int64_t>(std::time(nullptr)));
}

// Lists the users under the model lock, in the order they are stored. addUser replaces a user of
// the same name in place, so a re-seeded user keeps its row.
CommandOutput showUser(CommandContext& c) {
    Table t{{"Name", "Level", "Description"}, {}};
    c.model.with([&](const ArrayState& s) {
        for (const auto& u : s.users) {
            t.rows.push_back({u.name, u.level, u.description});
        }
    });
    return tableReply(std::move(t));
}

// Widens to 64 bits before multiplying, so a large minute count cannot overflow 32 bits. For
// example, 30 becomes 1,800,000 ms.
int64_t minutesParam(const CommandContext& c, const std::string& key) {
    uint32_t n = idParam(c, key);
    return static_cast<int64_t>(n) * 60000;
}

bool yesNo(const CommandContext& c, const std::string& key) {
    return choiceParam(c, key, {"yes", "no"}) == "yes";
}

// A bare "change cli" with no parameters is rejected, and the error names more_enabled.
CommandOutput changeCli(CommandContext& c) {
    if (c.params.empty()) {
        throw ParamError{"more_enabled"};
    }
    // Edits a copy and assigns it at the end, so the session's settings change only after every
    // given parameter has been read.
    CliSessionSettings next = c.session;
    if (hasParam(c, "timeout")) {
        next.idleTimeoutMs = minutesParam(c, "timeout");
    }
    if (hasParam(c, "more_enabled")) {
        next.moreEnabled = yesNo(c, "more_enabled");
    }
    if (hasParam(c, "silent_enabled")) {
        next.silent = yesNo(c, "silent_enabled");
    }
    c.session = next;
    return success();
}

}  // namespace

Properties systemProperties(const SystemInfo& s) {
    return {{"System Name", s.name},
            {"Health Status", s.health},
            {"Running Status", s.running},
            {"Total Capacity", formatCapacity(s.totalCapacity)},
            {"SN", s.serial},
            {"Location", s.location},
            {"Product Model", s.productModel},
            {"Product Version", s.productVersion},
            {"Time", wallTime()}};
}

void addSessionCommands(std::vector<CommandDef>& out) {
    out.push_back({"show user", {}, {}, Confirm::None, showUser});
    // Sets the same idle time-out as "change cli timeout", but here the parameter is required.
    out.push_back(
        {"change safe_strategy", {"session_expired_time"}, {}, Confirm::None, [](CommandContext& c) {
             c.session.idleTimeoutMs = minutesParam(c, "session_expired_time");
             return success();
         }});
    out.push_back(
        {"change cli", {}, {"timeout", "more_enabled", "silent_enabled"}, Confirm::None, changeCli});
    out.push_back({"show system general", {}, {}, Confirm::None, [](CommandContext& c) {
                       return propertiesReply(systemProperties(c.model.system()));
                   }});
}

}  // namespace tavso::sim
