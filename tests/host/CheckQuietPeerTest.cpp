// `tavso-host check` against an array whose CLI port is closed, silent or stops in its SSH banner:
// every probe ends within its time-out, and the check names the transport the jobs will really
// use, REST as the fall-back, and why.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>

#include "host/DemoArrays.h"
#include "tests/host/HostRun.h"
#include "tests/support/QuietPeer.h"
#include "tests/support/TempDir.h"

using namespace tavso::host;
namespace fs = std::filesystem;
using tavso::test::HostRun;
using tavso::test::QuietPeer;
using tavso::test::tavsoHost;

namespace {

// The serial of the single demo array. Every case but one configures this id, so the serial check
// passes whenever some transport can read the serial.
const char* kSerial = "2102351234ABCD000001";

// A loopback port bound but not listening: connects to it are refused.
class ClosedPort {
  public:
    // Binding to port 0 makes the kernel pick a free loopback port, which getsockname reads back.
    // listen is never called, so connects are refused. Keeping the socket open for the object's
    // lifetime stops the port from being handed to another listener during the test.
    ClosedPort() : m_fd(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        EXPECT_EQ(::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        EXPECT_EQ(::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
        m_port = ntohs(addr.sin_port);
    }
    // Closing the socket frees the port, so the object must outlive every run that uses port().
    ~ClosedPort() { ::close(m_fd); }
    // Copying is deleted, since two copies would close the same descriptor twice.
    ClosedPort(const ClosedPort&) = delete;
    ClosedPort& operator=(const ClosedPort&) = delete;
    uint16_t port() const { return m_port; }

  private:
    int m_fd;
    uint16_t m_port = 0;
};

// The configuration of one array at 127.0.0.1 (the id may differ from the array's serial), with
// its CLI and REST ports given and one-second connect and call time-outs.
std::string config(const fs::path& dir, const std::string& arrayId, uint16_t cliPort, uint16_t restPort) {
    // The one-second connect and call time-outs bound each probe. Without them a silent peer could
    // hold the run past the 15-second limit checked below.
    std::ofstream(dir / "settings.conf")
        << "[~Dravel]\nHW_CLI_PORT=" << cliPort << "\nHW_REST_PORT=" << restPort
        << "\nHW_REST_SCHEME=http\nHW_CLI_CONNECT_TIMEOUT_SECS=1\n"
           "HW_REST_CONNECT_TIMEOUT_SECS=1\nHW_REST_TIMEOUT_SECS=1\n";
    const fs::path path = dir / "host.json";
    std::ofstream(path) << R"({"store": "jobs.db", "settingsFile": "settings.conf", "arrays": [{"arrayId": ")"
                        << arrayId
                        << R"(", "address": "127.0.0.1", "user": "admin", "password": "Demo@1234"}],
                           "mountHost": {"name": "backup01", "initiators": [{"name": "21000024ff5a6b7c"}]}})";
    return "--config " + path.string() + " ";
}

}  // namespace

TEST(ArrayCheckQuietPeer, EveryProbeEndsInTimeAndTheFallBackToRestIsNamed) {
    DemoArray a{"A", "V300R006C00", kSerial, "127.0.0.1"};
    a.seed(1, "backup01", "21000024ff5a6b7c");
    uint16_t cliPort = 0, restPort = 0;
    std::string why;
    // The demo array serves a working CLI and REST on the shared ports. Each case swaps one or
    // both of them for a quiet peer or a closed port.
    ASSERT_TRUE(startOnSharedPorts({&a}, cliPort, restPort, why)) << why;
    // `silent` accepts connections and sends nothing. `halfBanner` sends only the start of an SSH
    // version line, so the CLI probe must time out in the middle of the banner.
    QuietPeer silent, halfBanner("SSH-2.0-Open");
    ClosedPort closed, closedRest;
    QuietPeer silentRest;
    const std::string cliDown = "CLI login         FAIL  ";
    const std::string fallBack =
        "transport         ok    REST, as the fall-back: the CLI did not let the plug-in in";
    const std::string serialOk = "serial number     ok    " + std::string(kSerial);
    // Worked cases: with a closed CLI and a foreign id, REST still logs in but reads kSerial, so
    // the exit code is 1. With both ports silent, nothing reads the serial, so the exit code is 1.
    // With only REST closed, the CLI carries the job, so the exit code is 0.
    const struct {
        const char* what;
        std::string arrayId;
        uint16_t cliPort, restPort;
        int code;
        std::vector<std::string> lines;  // each must appear in the output, in this order
    } cases[] = {
        {"silent CLI port",
         kSerial,
         silent.port(),
         restPort,
         0,
         {cliDown + "[Huawei-Array connection] Failed to start ssh2 session. [127.0.0.1:" +
              std::to_string(silent.port()) + " accepted the connection but sent no SSH banner within 1 s]",
          fallBack, serialOk, "the plug-in can work with this array, over REST"}},
        {"half an SSH banner",
         kSerial,
         halfBanner.port(),
         restPort,
         0,
         {cliDown + "[Huawei-Array connection] Failed to start ssh2 session. [127.0.0.1:" +
              std::to_string(halfBanner.port()) + " sent only part of an SSH banner within 1 s]",
          fallBack, "the plug-in can work with this array, over REST"}},
        {"closed CLI port",
         kSerial,
         closed.port(),
         restPort,
         0,
         {"CLI port          FAIL  127.0.0.1:" + std::to_string(closed.port()) + " not reachable: ",
          "connect: Connection refused", cliDown + "not tried: the CLI port is not reachable", fallBack,
          serialOk, "the plug-in can work with this array, over REST"}},
        {"closed CLI port, another array's id",
         "2102351234ABCD000099",
         closed.port(),
         restPort,
         1,
         {fallBack,
          "serial number     FAIL  the array reports " + std::string(kSerial) +
              ", the configuration names 2102351234ABCD000099",
          "the plug-in cannot work with this array"}},
        {"silent CLI and REST ports",
         kSerial,
         silent.port(),
         silentRest.port(),
         1,
         {fallBack,
          "REST login        FAIL  REST call failed: 127.0.0.1:" + std::to_string(silentRest.port()) +
              " did not answer the request within 1 s [",
          "serial number     FAIL  not read", "the plug-in cannot work with this array"}},
        {"closed REST port, CLI in use",
         kSerial,
         cliPort,
         closedRest.port(),
         0,
         {"REST port         FAIL  127.0.0.1:" + std::to_string(closedRest.port()) + " not reachable",
          "transport         ok    CLI: firmware V300R006C00", "REST login        FAIL  ",
          "the plug-in can work with this array, over its CLI"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh directory per case keeps one case's settings and job store from leaking into the
        // next.
        const tavso::test::TempDir work;
        const fs::path dir = work.path();
        // Times the whole host run, including every probe's time-out, not just a single connect.
        const auto start = std::chrono::steady_clock::now();
        const HostRun r = tavsoHost(config(dir, c.arrayId, c.cliPort, c.restPort) + "check " + c.arrayId);
        const auto spent = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(c.code, r.code) << r.output;
        size_t from = 0;
        for (const auto& line : c.lines) {
            // Searching from the end of the previous match enforces the listed order. After a
            // miss, `from` stays where it was, so the later lines are still looked for and
            // reported.
            const size_t at = r.output.find(line, from);
            EXPECT_NE(std::string::npos, at) << line << "\n" << r.output;
            from = at == std::string::npos ? from : at + line.size();
        }
        // A few one-second budgets at most: no probe waits longer than the jobs' own connects.
        EXPECT_LT(spent, std::chrono::seconds(15)) << r.output;
    }
}
