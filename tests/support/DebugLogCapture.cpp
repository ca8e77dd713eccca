/*
 * Records every line the module debug log emits for as long as one capture object lives, by
 * installing a sink in TavDebugLog, and answers queries over the recorded lines. The sink appends
 * under a mutex because the plug-in may log from several threads. Each query works on a copy taken
 * by lines(), so comparisons run without holding the lock. Destroying the capture sets the sink to
 * null.
 */
#include "tests/support/DebugLogCapture.h"

#include <cstring>

#include "platform/TavDebugLog.h"
#include "tests/support/FakeHost.h"

namespace tavso::test {

std::string DebugLine::message() const {
    // Strips the prefix only when the text starts with it: "[Huawei-Log]:done" gives "done", while
    // a line without the prefix comes back whole.
    size_t n = std::strlen(kLogPrefix);
    return text.compare(0, n, kLogPrefix) == 0 ? text.substr(n) : text;
}

DebugLogCapture::DebugLogCapture() {
    // The sink captures this, so the capture must outlive any logging it should see; the
    // destructor clears the sink before the members go away.
    TavDebugLog::SetSink([this](uint64_t jobId, const std::string& tag, int level, const std::string& text) {
        std::lock_guard<std::mutex> g(m_lock);
        m_lines.push_back({jobId, tag, level, text});
    });
}

DebugLogCapture::~DebugLogCapture() {
    TavDebugLog::SetSink(nullptr);
}

std::vector<DebugLine> DebugLogCapture::lines() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_lines;
}

std::vector<std::string> DebugLogCapture::messages() const {
    std::vector<std::string> out;
    for (const DebugLine& l : lines()) {
        out.push_back(l.message());
    }
    return out;
}

bool DebugLogCapture::logged(const std::string& message, std::optional<int> level) const {
    for (const DebugLine& l : lines()) {
        // An unset level matches a line at any level.
        if (l.message() == message && (!level || *level == l.level)) {
            return true;
        }
    }
    return false;
}

bool DebugLogCapture::loggedContaining(const std::string& fragment) const {
    for (const DebugLine& l : lines()) {
        // Searches the raw text, prefix included, unlike logged.
        if (l.text.find(fragment) != std::string::npos) {
            return true;
        }
    }
    return false;
}

std::string DebugLogCapture::text() const {
    std::string out;
    for (const DebugLine& l : lines()) {
        out += l.tag + "|" + std::to_string(l.level) + "|" + l.text + "\n";
    }
    return out;
}

// Lets one check take in the tag and the level together, e.g. a part such as "tag|2|" plus the
// start of a text.
bool DebugLogCapture::has(const std::string& part) const {
    return text().find(part) != std::string::npos;
}

void DebugLogCapture::clear() {
    std::lock_guard<std::mutex> g(m_lock);
    m_lines.clear();
}

}  // namespace tavso::test
