#include "host/RollBackProgress.h"

namespace tavso::host {

namespace {

// The value between `before` and `after` in text, or empty.
std::string between(const std::string& text, const std::string& before, const std::string& after) {
    const size_t start = text.find(before);
    if (start == std::string::npos) {
        return {};
    }
    const size_t from = start + before.size();
    const size_t end = text.find(after, from);
    return end == std::string::npos ? std::string() : text.substr(from, end - from);
}

}  // namespace

void RollBackProgress::hear(const LogLine& line) {
    const bool rising = line.tag == "Restore Job Status";
    const bool done = line.tag == "Restore Job Completed";
    if (!rising && !done) {
        return;
    }
    // "Job-status -<snapshot>  [status - <running status>] [progress - <percent>]"
    const std::string snapshot = between(line.text, "Job-status -", "  [status - ");
    const std::string progress = between(line.text, "[progress - ", "]");
    if (snapshot.empty()) {
        return;
    }
    const std::string percent = progress == "--" ? "100" : progress;
    show("revert  " + snapshot + "  " + (done ? "rolled back" : "rolling back") + "  " + percent + "%", done);
}

void RollBackProgress::show(const std::string& text, bool done) {
    if (!m_terminal) {
        m_out << text << "\n" << std::flush;
        return;
    }
    // The padding wipes what a longer earlier text left on the line.
    m_out << "\r" << text << "    " << (done ? "\n" : "") << std::flush;
    m_open = !done;
}

void RollBackProgress::finish() {
    if (m_open) {
        m_out << "\n" << std::flush;
        m_open = false;
    }
}

}  // namespace tavso::host
