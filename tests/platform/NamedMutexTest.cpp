/*
 * Checks that TavNamedMutex objects of one name exclude each other across threads, and that an
 * empty name sets the error and leaves the object invalid. The fixture points TMPDIR at a
 * temporary folder for each test, so the lock files land there, and restores the old value
 * afterwards. Two worker threads each take the mutex 200 times and record the most threads ever
 * inside at once.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/TavNamedMutex.h"
#include "platform/TavThread.h"
#include "tests/support/TempDir.h"

namespace {

// A name no product code locks: runs side by side must not queue behind the plug-in's own mutex.
constexpr const char* kName = "tavso_test_NamedMutex";

// The lock files go under TMPDIR: each test points it at a folder of its own, removed afterwards.
class NamedMutex : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* was = std::getenv("TMPDIR");
        m_saved = was ? std::optional<std::string>(was) : std::nullopt;
        ::setenv("TMPDIR", m_dir.path().c_str(), 1);
    }
    // TMPDIR is restored, or unset if it was unset before, before the folder is checked for the
    // lock file.
    void TearDown() override {
        if (m_saved) {
            ::setenv("TMPDIR", m_saved->c_str(), 1);
        } else {
            ::unsetenv("TMPDIR");
        }
        EXPECT_FALSE(std::filesystem::is_empty(m_dir.path())) << "the lock file is in the test's folder";
    }

  private:
    tavso::test::TempDir m_dir;
    std::optional<std::string> m_saved;
};

struct Shared {
    std::atomic<int> inside{0};
    std::atomic<int> maxInside{0};
    int counter = 0;
};

int worker(void* arg) {
    auto* s = static_cast<Shared*>(arg);
    for (int i = 0; i < 200; ++i) {
        CUboError error;
        TavNamedMutex m(kName, &error, true);
        int now = ++s->inside;
        int seen = s->maxInside.load();
        // The compare-exchange loop raises maxInside to now only if now is larger; each failed
        // attempt reloads seen.
        while (now > seen && !s->maxInside.compare_exchange_weak(seen, now)) {
        }
        ++s->counter;
        --s->inside;
    }
    return 0;
}

}  // namespace

TEST_F(NamedMutex, ObjectsOfOneNameExcludeEachOther) {
    Shared shared;
    TavThread a, b;
    ASSERT_EQ(0, a.createThread(worker, &shared));
    ASSERT_EQ(0, b.createThread(worker, &shared));
    a.joinThread();
    b.joinThread();
    // 400 is two threads times 200 iterations; a maximum of 1 shows the threads never overlapped.
    EXPECT_EQ(400, shared.counter);
    EXPECT_EQ(1, shared.maxInside.load());
}

TEST_F(NamedMutex, ConstructedUnlockedWithoutErrorAndEmptyNameFails) {
    CUboError error;
    TavNamedMutex m(kName, &error, false);
    EXPECT_FALSE(error.IsError());
    EXPECT_TRUE(m.isValid());
    // Constructing m with false left the name unheld, so this object can take it.
    TavNamedMutex other(kName, &error, true);  // not held by m
    EXPECT_FALSE(error.IsError());
    TavNamedMutex bad("", &error, false);
    EXPECT_TRUE(error.IsError());
    EXPECT_FALSE(bad.isValid());
}
