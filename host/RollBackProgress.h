// Follows the roll-backs of a revert step in the plug-in's log while the step runs: on a terminal
// one line per roll-back, rewritten in place as its progress rises; otherwise a plain line for
// each progress the plug-in reports.
#pragma once

#include <ostream>
#include <string>

#include "host/JobStore.h"

namespace tavso::host {

class RollBackProgress {
  public:
    RollBackProgress(std::ostream& out, bool terminal) : m_out(out), m_terminal(terminal) {}

    // Takes one log line of the step; those that are not about a roll-back pass by.
    void hear(const LogLine& line);
    // Ends a line a terminal still has open (a roll-back that never finished).
    void finish();

  private:
    void show(const std::string& text, bool done);

    std::ostream& m_out;
    const bool m_terminal;
    bool m_open = false;
};

}  // namespace tavso::host
