/*
 * Reads typed values out of a command's parameter map and builds the reply shapes that handlers
 * return. It also assembles the single command table from the per-family registration functions.
 * Each reader throws ParamError with the key when the value is missing, empty or malformed. The
 * interpreter turns that into an invalid-parameter reply, so a handler can read its parameters in
 * sequence without checking each one itself.
 */
#include "sim/cli/CliCommands.h"

#include <algorithm>
#include <cctype>
#include <sstream>

namespace tavso::sim {

namespace {

bool parseDecimal(const std::string& s, uint32_t& out) {
    // Only 1 to 10 ASCII digits pass, so signs, blanks and hex are rejected and std::stoull cannot
    // overflow. Leading zeros are allowed, so "007" gives 7.
    if (s.empty() || s.size() > 10 ||
        !std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); })) {
        return false;
    }
    unsigned long long v = std::stoull(s);
    // Ten digits can still exceed 32 bits: "4294967296" is rejected here, while "4294967295" is
    // accepted.
    if (v > UINT32_MAX) {
        return false;
    }
    out = static_cast<uint32_t>(v);
    return true;
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

}  // namespace

const std::string& textParam(const CommandContext& c, const std::string& key) {
    auto it = c.params.find(key);
    // A key given as "key=" counts the same as an absent key.
    if (it == c.params.end() || it->second.empty()) {
        throw ParamError{key};
    }
    return it->second;
}

bool hasParam(const CommandContext& c, const std::string& key) {
    return c.params.count(key) != 0;
}

uint32_t idParam(const CommandContext& c, const std::string& key) {
    uint32_t v = 0;
    if (!parseDecimal(textParam(c, key), v)) {
        throw ParamError{key};
    }
    return v;
}

std::vector<uint32_t> idListParam(const CommandContext& c, const std::string& key) {
    std::vector<uint32_t> out;
    // The whole list text is read through textParam first, so an absent or empty list throws
    // before any item is parsed.
    std::stringstream in(textParam(c, key));
    std::string item;
    while (std::getline(in, item, ',')) {
        uint32_t v = 0;
        if (!parseDecimal(item, v)) {
            throw ParamError{key};
        }
        out.push_back(v);
    }
    // getline drops a final empty item, so "1,2," would otherwise read as {1,2}. An empty inner
    // item, as in "1,,2", has already failed parseDecimal above.
    if (out.empty() || textParam(c, key).back() == ',') {
        throw ParamError{key};
    }
    return out;
}

std::string choiceParam(const CommandContext& c, const std::string& key,
                        const std::vector<std::string>& allowed) {
    // Both sides are lowercased, so "THIN" matches "thin" and the caller always gets the spelling
    // listed in `allowed`.
    std::string v = lower(textParam(c, key));
    for (const auto& a : allowed) {
        if (lower(a) == v) {
            return a;
        }
    }
    throw ParamError{key};
}

CommandOutput success() {
    return CommandOutput{{"Command executed successfully."}, std::nullopt};
}

CommandOutput errorReply(const std::string& text, const std::string& suggestion) {
    return CommandOutput{
        {"Error: " + text,
         "Suggestion: " + (suggestion.empty() ? "Check the input and try again." : suggestion)},
        std::nullopt};
}

CommandOutput resultReply(const Result& r) {
    if (r.ok()) {
        return success();
    }
    return errorReply(r.text);
}

CommandOutput tableReply(Table t) {
    CommandOutput out;
    out.table = std::move(t);
    return out;
}

CommandOutput propertiesReply(const Properties& p) {
    return CommandOutput{renderProperties(p), std::nullopt};
}

const std::vector<CommandDef>& commandTable() {
    // Being a function-local static, the table is built on the first call only, with the families
    // appended in this order.
    static const std::vector<CommandDef> table = [] {
        std::vector<CommandDef> t;
        addSessionCommands(t);
        addLunCommands(t);
        addMappingCommands(t);
        addCloneCommands(t);
        addNasCommands(t);
        return t;
    }();
    return table;
}

}  // namespace tavso::sim
