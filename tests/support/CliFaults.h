// CLI fault rules the tests keep asking for: the array refusing a command, and a session cut off
// before the reply to one.
#pragma once

#include <string>

#include "sim/cli/FaultPlan.h"

namespace tavso::test {

// "Error: The operation failed." to the first `times` commands matching `pattern` (0: every one).
inline sim::CliFault RefusedCommand(const std::string& pattern, int times) {
    sim::CliFault f;
    f.pattern = pattern;
    f.refuse = "The operation failed.";
    f.times = times;
    return f;
}

// What the plug-in gets back from a refused command: the array's two lines, ended as the CLI ends
// them.
inline constexpr const char* kRefusedReply =
    "Error: The operation failed.\r\nSuggestion: Check the input and try again.\r\n";

// The session drops after the array ran the first `times` matching commands, before their reply.
inline sim::CliFault CutOffCommand(const std::string& pattern, int times = 1) {
    sim::CliFault f;
    f.pattern = pattern;
    f.dropBeforeReply = true;
    f.times = times;
    return f;
}

}  // namespace tavso::test
