/*
 * Keeps one process-wide record of logged text behind a mutex. Each captured line goes both to a
 * clearable list of recent lines, which the tests read, and to a list that lasts the whole run. A
 * gtest global environment routes the module debug log into the same record at start. At teardown
 * it searches every recorded text for every noted password. NoteText and NotePassword feed only
 * that final check, and ClearLines empties only the recent list.
 */
#include "tests/cli/CliTestLog.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <mutex>
#include <set>

#include "platform/TavDebugLog.h"
#include "platform/UboUtils.h"

namespace tavso::test {
namespace {

struct Record {
    std::mutex mutex;
    std::vector<LogLine> recent;
    std::vector<std::string> everything;
    std::set<std::string> passwords;
};

// A function-local static is built on first use, so it already exists when the environment or a
// log callback reaches it during static initialisation.
Record& record() {
    static Record r;
    return r;
}

// Recent lines keep the tag and text apart for the tests, while the whole-run list joins them with
// a space for the password search.
void add(const std::string& tag, int level, const std::string& text) {
    Record& r = record();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.recent.push_back({level, tag, text});
    r.everything.push_back(tag + " " + text);
}

// Installed once for the whole run; checks every text against every password at the end.
class PasswordAudit : public ::testing::Environment {
  public:
    void SetUp() override {
        TavDebugLog::SetSink([](uint64_t, const std::string& tag, int level, const std::string& text) {
            add(tag, level, text);
        });
    }
    void TearDown() override {
        // Detaching the sink first stops debug-log lines from reaching add while the audit runs.
        TavDebugLog::SetSink(nullptr);
        Record& r = record();
        std::lock_guard<std::mutex> lock(r.mutex);
        for (const auto& password : r.passwords) {
            for (const auto& text : r.everything) {
                // Compares every noted password against every recorded text, so the cost grows
                // with both counts.
                EXPECT_EQ(text.find(password), std::string::npos) << "password leaked in: " << text;
            }
        }
    }
};

// Registering in a static initialiser puts the environment in place before the tests run, and
// gtest takes ownership of the pointer.
[[maybe_unused]] ::testing::Environment* const g_audit =
    ::testing::AddGlobalTestEnvironment(new PasswordAudit);

}  // namespace

// Formats the printf-style arguments the same way the host would, and a null tag is recorded as an
// empty string.
void CaptureLog(const char* tag, void* /*context*/, TAVSO::LogLevel level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = UboFormatV(format, args);
    va_end(args);
    add(tag ? tag : "", level, text);
}

std::vector<LogLine> Lines() {
    Record& r = record();
    std::lock_guard<std::mutex> lock(r.mutex);
    // Returns a copy, so callers such as AnyLineContains iterate over it without holding the lock.
    return r.recent;
}

void ClearLines() {
    Record& r = record();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.recent.clear();
}

bool AnyLineContains(const std::string& text) {
    for (const auto& line : Lines()) {
        if (line.text.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

void NoteText(const std::string& text) {
    Record& r = record();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.everything.push_back(text);
}

void NotePassword(const std::string& password) {
    Record& r = record();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.passwords.insert(password);
}

}  // namespace tavso::test
