// One command round trip through CHuaweiCli::ExecuteCommand against the embedded simulator,
// beside a bare libssh2 request-reply loop on the same simulator in the same run.
#include <libssh2.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/HuaweiCli.h"
#include "common/TavCriticalSection.h"
#include "platform/TavClock.h"
#include "platform/TavPlatformInfo.h"
#include "platform/UboNetwork.h"
#include "sim/cli/CliServer.h"
#include "sim/cli/FaultPlan.h"
#include "sim/cli/Transcript.h"
#include "sim/model/ArrayModel.h"

namespace {

// Number of interleaved round trips. Each yields one sample per client, so with 400 sorted samples
// the median is element 200 and p95 is element 380.
constexpr int kRounds = 400;
constexpr const char* kCommand = "show system general";
constexpr const char* kUser = "admin";
constexpr const char* kPassword = "bench-Passw0rd";

using Clock = std::chrono::steady_clock;

// Both figures are in microseconds, as collected in main.
struct Stats {
    double median;
    double p95;
};

// Takes the samples by value, so sorting leaves the caller's vector alone. For an even count, the
// upper-middle element is used as the median.
Stats Summarise(std::vector<double> us) {
    std::sort(us.begin(), us.end());
    return {us[us.size() / 2], us[(us.size() * 95) / 100]};
}

// The least a client can do: write the line, read until the prompt, waiting on the socket.
class BareLoop {
  public:
    bool Open(int port) {
        CUboIPAddr addr;
        CUboError error;
        if (!CUboIPAddr::GetByName("127.0.0.1", 0, addr, error) || !m_socket.Socket(addr, error)) {
            return false;
        }
        addr.SetPort(static_cast<uint16_t>(port));
        if (!m_socket.Connect(addr, 5000, error)) {
            return false;
        }
        // libssh2 is initialised on each Open and released again in the destructor, but only when
        // a session exists.
        libssh2_init(0);
        m_session = libssh2_session_init();
        if (libssh2_session_handshake(m_session, m_socket.GetDescriptor()) != 0 ||
            libssh2_userauth_password(m_session, kUser, kPassword) != 0) {
            // Early returns leave whatever was already created for the destructor to free.
            return false;
        }
        m_channel = libssh2_channel_open_session(m_session);
        // A pty and shell rather than an exec request, so each reply ends in the interactive
        // prompt that ReadToPrompt waits for.
        if (!m_channel || libssh2_channel_request_pty(m_channel, "vt100") != 0 ||
            libssh2_channel_shell(m_channel) != 0) {
            return false;
        }
        // Non-blocking from here on: reads and writes return LIBSSH2_ERROR_EAGAIN instead of
        // stalling, and Wait polls the socket.
        libssh2_session_set_blocking(m_session, 0);
        std::string welcome;
        // The login banner is read up to the first prompt and discarded, so the first timed round
        // trip starts from an idle shell.
        return ReadToPrompt(welcome);
    }
    ~BareLoop() {
        if (m_channel) {
            libssh2_channel_free(m_channel);
        }
        if (m_session) {
            libssh2_session_disconnect(m_session, "bye");
            libssh2_session_free(m_session);
            libssh2_exit();
        }
    }
    // Returns whether the reply needed a wait (an empty read) before it was complete.
    bool RoundTrip(bool& waited) {
        std::string line = std::string(kCommand) + "\n";
        size_t sent = 0;
        while (sent < line.size()) {
            // Partial writes resume from the offset already sent.
            ssize_t n = libssh2_channel_write(m_channel, line.data() + sent, line.size() - sent);
            if (n == LIBSSH2_ERROR_EAGAIN) {
                Wait();
            } else if (n < 0) {
                return false;
            } else {
                sent += static_cast<size_t>(n);
            }
        }
        std::string reply;
        // The wait counter is reset here, so waited reflects only the reply, not the write or the
        // welcome read.
        m_waits = 0;
        bool ok = ReadToPrompt(reply);
        waited = m_waits > 0;
        return ok;
    }

  private:
    void Wait() {
        ++m_waits;
        // Waits at most 1000 ms for the socket to become readable; a timeout simply returns to the
        // read loop.
        pollfd p{m_socket.GetDescriptor(), POLLIN, 0};
        ::poll(&p, 1, 1000);
    }
    bool ReadToPrompt(std::string& text) {
        // The prompt is the user name followed by ":/>", here "admin:/>".
        const std::string prompt = std::string(kUser) + ":/>";
        char buffer[2048];
        for (;;) {
            ssize_t n = libssh2_channel_read(m_channel, buffer, sizeof buffer);
            if (n == LIBSSH2_ERROR_EAGAIN) {
                Wait();
                continue;
            }
            // Zero or any error other than EAGAIN ends the read as a failure.
            if (n <= 0) {
                return false;
            }
            text.append(buffer, static_cast<size_t>(n));
            // Same acknowledgement policy as the channel under test, so only the code differs.
            int one = 1;
            ::setsockopt(m_socket.GetDescriptor(), IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
            // Only the tail of the accumulated text is compared, so the prompt counts only when it
            // is the very end of a reply.
            if (text.size() >= prompt.size() &&
                text.compare(text.size() - prompt.size(), prompt.size(), prompt) == 0) {
                return true;
            }
        }
    }
    CUboSocket m_socket;
    LIBSSH2_SESSION* m_session = nullptr;
    LIBSSH2_CHANNEL* m_channel = nullptr;
    int m_waits = 0;
};

}  // namespace

int main() {
    tavso::sim::ArrayModel model;
    // The simulator knows only this one user, whose credentials both clients log in with.
    model.addUser({kUser, kPassword, "Super_admin", "", ""});
    tavso::sim::FaultPlanState faults;
    tavso::sim::Transcript transcript;
    tavso::sim::CliServer server(tavso::sim::CliBackend{model, faults, transcript, tavso::clock()},
                                 tavso::sim::CliOptions{});
    std::string startError;
    if (!server.start(startError)) {
        std::fprintf(stderr, "simulator did not start: %s\n", startError.c_str());
        return 1;
    }
    // Settings text naming the simulator's port as HW_CLI_PORT, so CHuaweiCli, given only the host
    // name below, connects to the simulator.
    ScopedSettings settings("[~Dravel]\nHW_CLI_PORT=" + std::to_string(server.port()) + "\n");

    BareLoop bare;
    if (!bare.Open(server.port())) {
        std::fprintf(stderr, "bare libssh2 session failed\n");
        return 1;
    }
    CHuaweiCli cli;
    _HuaweiCliParams params;
    params.hostName = "127.0.0.1";
    params.userName = kUser;
    params.password = kPassword;
    params.cliTimeoutMs = 20000;
    TavCriticalSection cs;
    std::string version, error;
    // The login happens once here; the loop times only ExecuteCommand on the already open session.
    if (!cli.init(params, nullptr, nullptr, version, error, &cs)) {
        std::fprintf(stderr, "CLI session failed: %s\n", error.c_str());
        return 1;
    }

    std::vector<double> bareUs, cliUs;
    int waitedReplies = 0;
    // Interleaved, so both see the same machine load.
    for (int i = 0; i < kRounds; ++i) {
        bool waited = false;
        // t0 to t1 times the bare client, and t1 to t2 times the CLI.
        auto t0 = Clock::now();
        if (!bare.RoundTrip(waited)) {
            std::fprintf(stderr, "bare round trip failed\n");
            return 1;
        }
        auto t1 = Clock::now();
        char* out = nullptr;
        uint32_t size = 0;
        if (!cli.ExecuteCommand(kCommand, &out, &size, error)) {
            std::fprintf(stderr, "CLI round trip failed: %s\n", error.c_str());
            return 1;
        }
        // Output is freed inside the timed span, so its cost is part of the CLI figure.
        CHuaweiCli::freeCommandOutput(&out);
        auto t2 = Clock::now();
        // Counts replies that needed at least one poll, not the number of polls.
        waitedReplies += waited;
        bareUs.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        cliUs.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
    }
    Stats b = Summarise(bareUs), c = Summarise(cliUs);
    std::printf("cli_roundtrip: %d rounds of \"%s\"\n", kRounds, kCommand);
    std::printf("  bare libssh2 loop        median %8.1f us   p95 %8.1f us\n", b.median, b.p95);
    std::printf("  CHuaweiCli::ExecuteCommand median %8.1f us   p95 %8.1f us\n", c.median, c.p95);
    // A ratio above 1 means ExecuteCommand is slower than the bare loop, e.g. medians of 130 us
    // and 100 us print 1.30.
    std::printf("  ratio (median)           %.2f   (target <= 1.30)\n", c.median / b.median);
    std::printf("  ratio (p95)              %.2f\n", c.p95 / b.p95);
    // The original design slept a fixed 50 ms on every empty read; a reply that was not there on
    // the first read cost at least one such sleep.
    double fixedMs = waitedReplies * 50.0;
    std::printf(
        "  fixed 50 ms polling: %d of %d replies needed a wait -> at least %.0f ms "
        "(%.1f ms per command) vs %.1f ms measured here\n",
        waitedReplies, kRounds, fixedMs, fixedMs / kRounds, [&] {
            double sum = 0;
            for (double v : cliUs)
                sum += v;
            // Total CLI time: the microsecond samples are summed and divided by 1000 so the result
            // prints in ms.
            return sum / 1000.0;
        }());
    return 0;
}
