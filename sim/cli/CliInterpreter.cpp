/*
 * Turns a raw command line into its definition, parameters and optional row filter, then runs the
 * handler and turns its output into reply lines. parseCommand must run first. runCommand returns
 * the stored parse error when there is one and calls the handler only after a clean parse. A
 * ParamError thrown inside a handler becomes the same invalid-parameter reply that parsing
 * produces.
 */
#include "sim/cli/CliInterpreter.h"

#include <algorithm>

namespace tavso::sim {

namespace {

std::vector<std::string> invalidCommand() {
    return errorReply("Invalid command.", "Enter a correct command. Enter \"help\" to view the command list.")
        .lines;
}

std::vector<std::string> invalidParameter(const std::string& name) {
    return errorReply("Invalid parameter: " + name + ".", "Enter a correct parameter.").lines;
}

// The words of a command line; a quoted value keeps its blanks (and its quotes, which the
// parameter reader takes off).
std::vector<std::string> splitWords(const std::string& line) {
    std::vector<std::string> words;
    std::string rest = line;
    for (;;) {
        // Runs of blanks between words are skipped, while blanks inside quotes stay part of the
        // word.
        const size_t start = rest.find_first_not_of(' ');
        if (start == std::string::npos) {
            return words;
        }
        rest.erase(0, start);
        const size_t end = findUnquoted(rest, ' ');
        words.push_back(rest.substr(0, end));
        if (end == std::string::npos) {
            return words;
        }
        rest.erase(0, end);
    }
}

bool printable(const std::string& s) {
    // Only printable ASCII passes, so a tab or any byte above 0x7e makes the whole line an invalid
    // command.
    return std::all_of(s.begin(), s.end(), [](unsigned char c) { return c >= 0x20 && c < 0x7f; });
}

}  // namespace

ParsedCommand parseCommand(const std::string& line) {
    ParsedCommand out;
    // The filter is split off before the words, so a "|" inside a quoted value stays in its
    // parameter.
    if (line.size() > kMaxCommandLine || !printable(line)) {
        out.error = invalidCommand();
        return out;
    }
    SplitCommand split = splitRowFilter(line);
    const std::vector<std::string> tokens = splitWords(split.command);
    std::string words;
    size_t i = 0;
    // The command words are the tokens before the first one holding '='. "show lun general
    // lun_id=3" gives "show lun general", while a stray bare word joins the words and makes the
    // command unknown.
    for (; i < tokens.size() && tokens[i].find('=') == std::string::npos; ++i) {
        words += (words.empty() ? "" : " ") + tokens[i];
    }
    for (const auto& def : commandTable()) {
        // There is no break, so if two definitions had the same words the last one in the table
        // would be chosen.
        if (def.words == words) {
            out.def = &def;
        }
    }
    if (!out.def) {
        out.error = invalidCommand();
        return out;
    }
    // An unknown command is reported before a malformed filter.
    if (!split.error.empty()) {
        out.error = invalidParameter(split.error);
        return out;
    }
    out.filter = split.filter;
    for (; i < tokens.size(); ++i) {
        size_t eq = tokens[i].find('=');
        std::string key = eq == std::string::npos ? tokens[i] : tokens[i].substr(0, eq);
        const auto& d = *out.def;
        bool known = std::find(d.required.begin(), d.required.end(), key) != d.required.end() ||
                     std::find(d.optional.begin(), d.optional.end(), key) != d.optional.end();
        // A bare token after the parameters, a token starting with '=' or a key the definition
        // does not list is rejected under its own name.
        if (eq == std::string::npos || eq == 0 || !known) {
            out.error = invalidParameter(key);
            return out;
        }
        const std::optional<std::string> value = unquoted(tokens[i].substr(eq + 1));
        if (!value) {
            out.error = invalidParameter(key);
            return out;
        }
        // A repeated key keeps its last value.
        out.params[key] = *value;
    }
    for (const auto& key : out.def->required) {
        auto it = out.params.find(key);
        // A required key given as "key=" counts as missing.
        if (it == out.params.end() || it->second.empty()) {
            out.error = invalidParameter(key);
            return out;
        }
    }
    return out;
}

std::vector<std::string> runCommand(const ParsedCommand& cmd, ArrayModel& model,
                                    CliSessionSettings& session) {
    if (!cmd.def || !cmd.error.empty()) {
        return cmd.error;
    }
    CommandOutput out;
    try {
        CommandContext ctx{model, cmd.params, session};
        out = cmd.def->run(ctx);
    } catch (const ParamError& e) {
        return invalidParameter(e.name);
    }
    // A filter only narrows tables. Plain line output is returned as it is, and any filter is
    // ignored.
    if (!out.table) {
        return out.lines;
    }
    if (cmd.filter) {
        applyRowFilter(*out.table, *cmd.filter);
    }
    // An empty table, whether empty from the model or emptied by the filter, prints these two
    // lines instead of headers.
    if (out.table->rows.empty()) {
        return {"Command executed successfully.", "No matching records."};
    }
    return renderTable(*out.table);
}

}  // namespace tavso::sim
