/*
 * Keeps one step's log lines and the unknown array ids behind one mutex. Every tag and text is
 * masked against the secrets before it is stored or handed to the listener.
 */
#include "host/JobLog.h"

namespace tavso::host {

JobLog::JobLog(std::vector<std::string> secrets) {
    for (auto& s : secrets) {
        // Empty secrets are dropped, because an empty search text would match at every position.
        if (!s.empty()) {
            m_secrets.push_back(std::move(s));
        }
    }
}

std::string JobLog::mask(const std::string& text) const {
    std::string out = text;
    for (const auto& secret : m_secrets) {
        // The search resumes six characters past each hit, the mask's length, so a secret is never
        // sought inside its own mask. For example, "pw pw" with secret "pw" gives "****** ******".
        for (size_t at = out.find(secret); at != std::string::npos; at = out.find(secret, at + 6)) {
            out.replace(at, secret.size(), "******");
        }
    }
    return out;
}

void JobLog::setListener(std::function<void(const LogLine&)> listener) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_listener = std::move(listener);
}

void JobLog::add(int level, const std::string& tag, const std::string& text, int64_t volumeId) {
    // Masking needs no lock, because m_secrets is fixed after construction.
    LogLine line{level, mask(tag), mask(text), volumeId, nowText(), {}};
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_listener) {
        // Under the lock, so that lines reach the listener one at a time and in order.
        m_listener(line);
    }
    m_lines.push_back(std::move(line));
}

void JobLog::noteUnknownArray(const std::string& arrayId) {
    // add takes the lock on its own, so the line is stored before the id is recorded. A repeated
    // id is kept once.
    add(2, "tavso-host", "array [" + arrayId + "] is not in the configuration", 0);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_unknownArrays.insert(arrayId);
}

std::vector<LogLine> JobLog::lines() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lines;
}

std::set<std::string> JobLog::unknownArrays() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_unknownArrays;
}

}  // namespace tavso::host
