// A CLI port that accepts the connection and then says nothing, or stops in the middle of the SSH
// handshake: the connect fails within its budget with a text that names the address and the step
// the server did not answer, instead of waiting for ever.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "cli/HuaweiCli.h"
#include "platform/TavClock.h"
#include "platform/TavPlatformInfo.h"
#include "tests/cli/CliTestLog.h"
#include "tests/support/QuietPeer.h"

namespace {

using tavso::test::QuietPeer;

TEST(CliQuietPeer, ConnectGivesUpWithinItsBudgetAndSaysWhatWasMissing) {
    struct Case {
        const char* says;
        const char* settings;  // besides the port
        uint32_t cliTimeoutMs;
        uint64_t budgetMs;
        const char* expected;  // after "127.0.0.1:<port> "
    };
    const Case cases[] = {
        {"", "HW_CLI_CONNECT_TIMEOUT_SECS=1\n", 1800000, 1000,
         "accepted the connection but sent no SSH banner within 1 s]"},
        {"SSH-2.0-Open", "HW_CLI_CONNECT_TIMEOUT_SECS=1\n", 1800000, 1000,
         "sent only part of an SSH banner within 1 s]"},
        {"SSH-2.0-OpenSSH_8.9\r\n", "HW_CLI_CONNECT_TIMEOUT_SECS=1\n", 1800000, 1000,
         "sent its SSH banner but did not complete the key exchange within 1 s]"},
        // A CLI time-out below the connect setting bounds the connect too.
        {"", "", 2000, 2000, "accepted the connection but sent no SSH banner within 2 s]"},
    };
    tavso::FakeClock clock;
    tavso::ScopedClock useClock(clock);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        QuietPeer peer(c.says);
        ScopedSettings settings("[~Dravel]\nHW_CLI_PORT=" + std::to_string(peer.port()) + "\n" + c.settings);
        _HuaweiCliParams params;
        params.hostName = "127.0.0.1";
        params.userName = "admin";
        params.password = "Adm1n-S3cret!";
        params.cliTimeoutMs = c.cliTimeoutMs;
        TavCriticalSection cs;
        CHuaweiCli cli;
        std::string version, error;
        const uint64_t fakeStart = clock.nowMs();
        const auto realStart = std::chrono::steady_clock::now();
        EXPECT_FALSE(cli.init(params, tavso::test::CaptureLog, nullptr, version, error, &cs));
        const auto realSpent = std::chrono::steady_clock::now() - realStart;
        EXPECT_EQ(error, "[Huawei-Array connection] Failed to start ssh2 session. [127.0.0.1:" +
                             std::to_string(peer.port()) + " " + c.expected);
        EXPECT_EQ(peer.accepted(), 1);
        // The budget ran out on the installed clock (counted from the channel's own waits, each
        // at least a millisecond); little real time went by.
        EXPECT_GE(clock.nowMs() - fakeStart + 10, c.budgetMs);
        EXPECT_LT(realSpent, std::chrono::seconds(10));
        EXPECT_FALSE(cli.IsConnected());
    }
}

}  // namespace
