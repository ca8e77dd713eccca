// The CLI session and its SSH channel against the simulated array, under the fake clock.
#include <gtest/gtest.h>
#include <libssh2.h>
#include <openssl/evp.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "cli/HuaweiCli.h"
#include "cli/SSLCryptoThrd.h"
#include "cli/Ssh2Library.h"
#include "platform/TavClock.h"
#include "platform/UboNetwork.h"
#include "sim/cli/FaultPlan.h"
#include "sim/model/ArrayModel.h"
#include "tests/cli/CliSimFixture.h"
#include "tests/cli/CliTestLog.h"

namespace {

using tavso::sim::CliFault;
using tavso::sim::Confirm;
using tavso::sim::FaultPlan;
using tavso::test::CaptureLog;
using tavso::test::SimCli;

// Fixture for every session test. SetUp passes the test password to NotePassword and clears the
// captured lines, so log checks see only this test's lines. m_useClock installs m_clock for the
// test's lifetime, so sleeps and timeouts run on the fake clock without real waiting.
class CliSession : public ::testing::Test {
  protected:
    void SetUp() override {
        tavso::test::NotePassword(tavso::test::kPassword);
        tavso::test::ClearLines();
    }

    // Connects through init with the capturing logger, filling m_version and m_error; the error
    // text goes to NoteText, as every error this fixture sees does.
    bool Init(CHuaweiCli& cli, const _HuaweiCliParams& params) {
        bool ok = cli.init(params, CaptureLog, nullptr, m_version, m_error, &m_cs);
        tavso::test::NoteText(m_error);
        return ok;
    }
    // Runs a command; the result text ("" when none) goes to m_result.
    // A session whose array answers its next command with "cli exit.".
    bool ExitAfterOneCommand(SimCli& sim, CHuaweiCli& cli) {
        // Exit is planned after one command, so the command run here is answered and the next one
        // meets the exit.
        FaultPlan plan;
        plan.exitAfterCommands = 1;
        sim.SetPlan(plan);
        // True only when both the connection and the one planned command succeed, so a test can
        // assert on it before reaching the exit.
        return Init(cli, sim.Params()) && Run(cli, "show system general");
    }
    bool Run(CHuaweiCli& cli, const std::string& command) {
        char* out = nullptr;
        uint32_t size = 0;
        // Cleared first so m_error holds only this command's error.
        m_error.clear();
        bool ok = cli.ExecuteCommand(command.c_str(), &out, &size, m_error);
        m_result = out ? out : "";
        if (out) {
            // The reported size counts the terminating NUL, so it is one more than the text
            // length.
            EXPECT_EQ(size, m_result.size() + 1);
        }
        // Released through the class's own free function whether or not output was set;
        // UninitialisedSessionAndNullResult checks the null case.
        CHuaweiCli::freeCommandOutput(&out);
        tavso::test::NoteText(m_error);
        return ok;
    }
    // A plan holding just this one fault rule.
    static FaultPlan Plan(CliFault fault) {
        FaultPlan plan;
        plan.rules.push_back(std::move(fault));
        return plan;
    }
    // A rule that answers commands matching the pattern with fixed text instead of the model's
    // reply.
    static CliFault Canned(const std::string& pattern, const std::string& text) {
        CliFault fault;
        fault.pattern = pattern;
        fault.canned = text;
        return fault;
    }

    tavso::FakeClock m_clock;
    // Declared after m_clock, so the clock exists when it is installed and, since members are
    // destroyed in reverse order, still exists when it is removed.
    tavso::ScopedClock m_useClock{m_clock};
    TavCriticalSection m_cs;
    std::string m_version, m_error, m_result;
};

// A successful init returns the array's product version, keeps the serial number, and logs both in
// one line; the simulator then counts one open session.
TEST_F(CliSession, ConnectReadsWelcomeVersionAndSerial) {
    SimCli sim(tavso::test::Login::Password, "V300R006C00");
    CHuaweiCli cli;
    ASSERT_TRUE(Init(cli, sim.Params())) << m_error;
    EXPECT_EQ(m_version, "V300R006C00");
    EXPECT_EQ(cli.SerialNumber(), sim.Model().system().serial);
    EXPECT_EQ(m_error, "");
    EXPECT_TRUE(tavso::test::AnyLineContains("CLI connected successfully] [Version - V300R006C00] [SN - " +
                                             sim.Model().system().serial + "]"));
    EXPECT_EQ(sim.ActiveSessions(), 1);
}

// Password login and keyboard-interactive with the lower-case prompt both connect without error.
// Each pass builds its own simulator, so the session count is per pass.
TEST_F(CliSession, LoginMethods) {
    for (tavso::test::Login login : {tavso::test::Login::Password, tavso::test::Login::KbdLowerPrompt}) {
        SimCli sim(login);
        CHuaweiCli cli;
        EXPECT_TRUE(Init(cli, sim.Params())) << m_error;
        EXPECT_EQ(m_error, "");
        EXPECT_EQ(sim.ActiveSessions(), 1);
    }
}

// The array refuses the session before its prompt: the connection fails with the reason, nothing is
// sent on the administrator's behalf, and the session takes no command.
TEST_F(CliSession, LoginRefusals) {
    // One refusal case. With an upper-case 'Password:' prompt the session does not answer the
    // keyboard-interactive question, so login fails and the prompt is logged.
    struct Case {
        const char* what;
        tavso::test::Login login;
        const char* welcomeQuestion;
        bool tooManySessions;
        const char* password;  // null: the right one
        std::string error;
        // When set, `error` is only the error's beginning and this its end: between them the
        // welcome text, which shows the array's clock.
        std::string errorEnd;
        const char* logged;  // a line the session logs about it, or ""
    };
    const Case cases[] = {
        {"keyboard-interactive prompt not known", tavso::test::Login::KbdUpperPrompt, "", false, nullptr,
         "[Huawei-Array connection] Failed to authenticate with keyboard interaction. [-18:Authentication "
         "failed (keyboard-interactive)]",
         "", "[Error] unknown keyboard interactive authentication Propmpt - [Password:"},
        {"wrong password", tavso::test::Login::Password, "", false, "Wr0ng-Passw0rd",
         "[Huawei-Array connection] Failed to authenticate with username and password. [-18:Authentication "
         "failed (username/password)]",
         "", ""},
        {"confirmation in the welcome text", tavso::test::Login::Password, "Do you wish to continue?(y/n)",
         false, nullptr,
         "Unexpected message found while reading welcome message[WARNING: You have accessed a system "
         "operated by Example Corp. Unauthorized access is prohibited.\r\n",
         "\r\nDo you wish to continue?(y/n)]", ""},
        {"cli exit in the welcome text", tavso::test::Login::Password, "cli exit.\r\n", false, nullptr,
         "[Huawei-Array connection] The array closed the CLI (cli exit.) before its prompt", "", ""},
        {"too many sessions", tavso::test::Login::Password, "", true, nullptr,
         "Too many connections found . Unable to process the request now.", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared per row so the logged-line check sees only this row's connection attempt.
        tavso::test::ClearLines();
        SimCli sim(c.login, "V200R002C00", c.welcomeQuestion);
        if (c.tooManySessions) {
            FaultPlan plan;
            plan.tooManySessions = true;
            sim.SetPlan(plan);
        }
        auto params = sim.Params();
        if (c.password) {
            params.password = c.password;
            // A wrong password is noted too, like the right one in SetUp.
            tavso::test::NotePassword(params.password);
        }
        CHuaweiCli cli;
        EXPECT_FALSE(Init(cli, params));
        if (c.errorEnd.empty()) {
            EXPECT_EQ(m_error, c.error);
        } else {
            // rfind from position 0 can only match at the start, so this is a starts-with test;
            // later tests use the same form.
            EXPECT_EQ(m_error.rfind(c.error, 0), 0u) << m_error;
            ASSERT_GE(m_error.size(), c.errorEnd.size());
            EXPECT_EQ(m_error.substr(m_error.size() - c.errorEnd.size()), c.errorEnd);
        }
        if (*c.logged) {
            EXPECT_TRUE(tavso::test::AnyLineContains(c.logged));
        }
        // Commands() records every command the simulator received, so an empty list shows that the
        // welcome question was never answered.
        EXPECT_TRUE(sim.Commands().empty()) << "nothing answered on the administrator's behalf";
        EXPECT_FALSE(cli.IsConnected());
        // After a failed init the session refuses commands with the closed-session message, not
        // the uninitialised-object one.
        EXPECT_FALSE(Run(cli, "show system general"));
        EXPECT_EQ(m_error, "The CLI session to the array is closed");
    }
}

// A server offering both password and keyboard-interactive gets exactly one login attempt, by
// password.
TEST_F(CliSession, ServerOfferingBothMethodsIsTriedWithThePasswordOnly) {
    SimCli sim(tavso::test::Login::PasswordOrKbd);
    CHuaweiCli cli;
    ASSERT_TRUE(Init(cli, sim.Params())) << m_error;
    EXPECT_EQ(sim.Logins(), std::vector<std::string>{"password"});
}

// Only this command gets a wrong echo. It fails with the command, '[ERROR output]' and the echo
// seen, is logged as Read ERROR2, and the next command still runs.
TEST_F(CliSession, EchoMismatchFailsTheCommandButKeepsTheSession) {
    SimCli sim;
    CliFault odd;
    odd.pattern = "^show lun general";
    odd.echo = "show something else";
    sim.SetPlan(Plan(odd));
    CHuaweiCli cli;
    ASSERT_TRUE(Init(cli, sim.Params())) << m_error;
    EXPECT_FALSE(Run(cli, "show lun general"));
    EXPECT_EQ(m_error.rfind("show lun general [ERROR output] show something else", 0), 0u) << m_error;
    EXPECT_TRUE(
        tavso::test::AnyLineContains("[Read ERROR2] [show lun general [ERROR output] show something else"));
    EXPECT_TRUE(Run(cli, "show system general")) << m_error;
    EXPECT_NE(m_result.find("Product Version"), std::string::npos);
}

TEST_F(CliSession, FailoverAddressIsTriedOnceWhenThePrimaryIsUnreachable) {
    SimCli sim;
    auto params = sim.Params();
    params.hostName = "127.0.0.2";  // loopback, but nothing listens there
    params.failoverHostName = "127.0.0.1";
    CHuaweiCli cli;
    ASSERT_TRUE(Init(cli, params)) << m_error;
    EXPECT_EQ(m_error, "");
    EXPECT_TRUE(
        tavso::test::AnyLineContains("Connection attempt failed for [127.0.0.2]. [[Huawei-Array connection] "
                                     "Failed to connect to server [127.0.0.2:" +
                                     std::to_string(sim.Port()) + "]. "));
    EXPECT_EQ(sim.ActiveSessions(), 1);
    ASSERT_TRUE(Run(cli, "show system general"));
}

TEST_F(CliSession, UnreachablePrimaryWithoutFailoverIsOneAttempt) {
    SimCli sim;
    auto params = sim.Params();
    params.hostName = "127.0.0.2";
    CHuaweiCli cli;
    EXPECT_FALSE(Init(cli, params));
    EXPECT_EQ(m_error.rfind("[Huawei-Array connection] Failed to connect to server [127.0.0.2:", 0), 0u)
        << m_error;
    // Each connection attempt logs a line starting with 'connecting...', so a count of one shows
    // no retry without a failover address.
    int attempts = 0;
    for (const auto& line : tavso::test::Lines()) {
        attempts += line.text.rfind("connecting...", 0) == 0;
    }
    EXPECT_EQ(attempts, 1);
    EXPECT_TRUE(tavso::test::AnyLineContains("[error] Connection attempt failed for [127.0.0.2]. Error ["));
    // init ran, so commands fail in the channel, not as an uninitialised session.
    EXPECT_FALSE(Run(cli, "show system general"));
    EXPECT_TRUE(tavso::test::AnyLineContains("[CLI found disconnected. ...]"));
}

// The canned reply uses bare line feeds. The result comes back with CRLF line ends, ending in
// CRLF, without the echoed command or the prompt. It is also kept as LastResult, and the command
// is logged under [CLICOMMAND].
TEST_F(CliSession, CommandResultIsExactWithoutEchoAndPrompt) {
    SimCli sim;
    sim.SetPlan(Plan(Canned("^show lun general$", "  ID  Name\n  --  ----\n  17  lun_a")));
    CHuaweiCli cli;
    ASSERT_TRUE(Init(cli, sim.Params())) << m_error;
    ASSERT_TRUE(Run(cli, "show lun general")) << m_error;
    EXPECT_EQ(m_result, "  ID  Name\r\n  --  ----\r\n  17  lun_a\r\n");
    EXPECT_EQ(cli.LastResult(), m_result);
    EXPECT_TRUE(tavso::test::AnyLineContains("[CLICOMMAND] show lun general"));
}

// An empty reply fails the session-level ExecuteCommand with an empty result. The base channel's
// ExecuteCommand, called by qualified name, succeeds and replaces its preset result with an empty
// one.
TEST_F(CliSession, EmptyResultFailsTheSessionCommandButNotTheChannel) {
    SimCli sim;
    sim.SetPlan(Plan(Canned("^noop", "")));
    CHuaweiCli cli;
    ASSERT_TRUE(Init(cli, sim.Params())) << m_error;
    EXPECT_FALSE(Run(cli, "noop"));
    EXPECT_EQ(m_result, "");
    std::string result = "x", error;
    EXPECT_TRUE(cli.TavHuaweiSSHChannel::ExecuteCommand("noop", result, error)) << error;
    EXPECT_EQ(result, "");
}

// Each row sets how many times the array answers busy before a real reply. Two busy answers cost
// three runs and 2000 ms of fake sleep. Five busy answers use all five runs, with 1000 ms after
// each for 5000 ms in all, and the busy text becomes the error.
TEST_F(CliSession, BusyArrayIsRetriedFiveTimesWithOneSecondPauses) {
    struct Case {
        int busy;
        bool ok;
        uint64_t sleptMs;
        int runs;
    };
    for (const Case& c : {Case{2, true, 2000, 3}, Case{5, false, 5000, 5}}) {
        SimCli sim;
        CliFault busy;
        busy.pattern = "^show system general$";
        busy.busy = c.busy;
        sim.SetPlan(Plan(busy));
        CHuaweiCli cli;
        ASSERT_TRUE(Init(cli, sim.Params())) << m_error;
        // Sleep is measured from here, so any pauses during init are not counted.
        uint64_t before = m_clock.sleptMs();
        EXPECT_EQ(Run(cli, "show system general"), c.ok) << m_error;
        EXPECT_EQ(m_clock.sleptMs() - before, c.sleptMs);
        EXPECT_EQ(sim.CountCommand("show system general"), c.runs);
        if (c.ok) {
            EXPECT_NE(cli.LastResult().find("Product Version"), std::string::npos);
        } else {
            EXPECT_EQ(m_error, "Error: The system is busy. Please try again later");
        }
    }
}

TEST_F(CliSession, PagingIsAnsweredWithOneSpace) {
    SimCli sim;
    std::string text;
    for (int i = 0; i < 45; ++i) {
        text += "line " + std::to_string(i) + "\n";
    }
    CliFault paged = Canned("^show long$", text);
    paged.forcePaging = true;
    sim.SetPlan(Plan(paged));
    CHuaweiCli cli;
    ASSERT_TRUE(Init(cli, sim.Params())) << m_error;
    ASSERT_TRUE(Run(cli, "show long")) << m_error;
    EXPECT_EQ(m_result.find("--More--"), std::string::npos);
    EXPECT_EQ(m_result.rfind("line 0\r\nline 1\r\n", 0), 0u);
    EXPECT_NE(m_result.find("line 19\r\nline 20\r\n"), std::string::npos);
    EXPECT_NE(m_result.find("line 44\r\n"), std::string::npos);
}

// For both the Caution and Warning forms the session answers the question, and the result holds
// only the text after it.
TEST_F(CliSession, ConfirmationsAreAnsweredAndTheReplyStartsAfterThem) {
    for (Confirm form : {Confirm::Caution, Confirm::Warning}) {
        SimCli sim;
        CliFault confirm;
        confirm.pattern = "^change cli timeout=100$";
        confirm.confirm = form;
        sim.SetPlan(Plan(confirm));
        CHuaweiCli cli;
        ASSERT_TRUE(Init(cli, sim.Params())) << m_error;
        ASSERT_TRUE(Run(cli, "change cli timeout=100")) << m_error;
        EXPECT_EQ(m_result, "Command executed successfully.\r\n");
    }
}

// The reply comes in 16-byte chunks with 400 ms between them, and Params(1000) sets a 1000 ms
// budget. The pauses add up past it, so the read fails as a timeout and logs the elapsed time. It
// also disconnects the session, so the second Run sends nothing and the simulator counts one
// command.
TEST_F(CliSession, PausesBetweenChunksAddUpPastTheBudget) {
    SimCli sim;
    CliFault slow;
    slow.pattern = "^show system general$";
    slow.chunkSize = 16;
    slow.chunkPauseMs = 400;
    sim.SetPlan(Plan(slow));
    CHuaweiCli cli;
    ASSERT_TRUE(Init(cli, sim.Params(1000))) << m_error;
    EXPECT_FALSE(Run(cli, "show system general"));
    EXPECT_EQ(m_error, "Error Timeout reading.");
    EXPECT_TRUE(tavso::test::AnyLineContains("[Error timeout][elapsed - "));
    EXPECT_FALSE(Run(cli, "show system general"));  // the failed read disconnected the session
    EXPECT_EQ(sim.CountCommand("show system general"), 1);
}

// The simulator drops the connection before replying. The read must fail with the stdout-channel
// error in less fake time than the 60000 ms timeout, rather than waiting it out.
TEST_F(CliSession, DroppedConnectionEndsTheReadAtOnce) {
    SimCli sim;
    CliFault drop;
    drop.pattern = "^show system general$";
    drop.dropBeforeReply = true;
    sim.SetPlan(Plan(drop));
    CHuaweiCli cli;
    auto params = sim.Params(60000);
    ASSERT_TRUE(Init(cli, params)) << m_error;
    uint64_t start = m_clock.nowMs();
    EXPECT_FALSE(Run(cli, "show system general"));
    EXPECT_EQ(m_error.rfind("Error reading stdout channel.", 0), 0u) << m_error;
    EXPECT_LT(m_clock.nowMs() - start, params.cliTimeoutMs);
}

// After the exit, the base channel's ExecuteCommand still returns true with an empty result. The
// session then finds itself disconnected and refuses the next command without sending it, so the
// simulator saw the command once.
TEST_F(CliSession, CliExitEndsTheSession) {
    SimCli sim;
    CHuaweiCli cli;
    ASSERT_TRUE(ExitAfterOneCommand(sim, cli));
    std::string result, error;
    EXPECT_TRUE(cli.TavHuaweiSSHChannel::ExecuteCommand("show lun general", result, error)) << error;
    EXPECT_EQ(result, "");
    // Cleared so the disconnect line checked below comes from the refused Run.
    tavso::test::ClearLines();
    EXPECT_FALSE(Run(cli, "show lun general"));
    EXPECT_EQ(m_error, "The CLI session to the array is closed");
    EXPECT_TRUE(tavso::test::AnyLineContains("[CLI found disconnected. ...]"));
    EXPECT_EQ(sim.CountCommand("show lun general"), 1);
}

// The operations report the session's error text to the host: a "cli exit." in place of the
// answer must give one.
TEST_F(CliSession, CliExitInsteadOfAnAnswerFailsWithAReason) {
    // Here the session-level command meets the exit itself and fails with a message naming it, not
    // the closed-session one.
    SimCli sim;
    CHuaweiCli cli;
    ASSERT_TRUE(ExitAfterOneCommand(sim, cli));
    EXPECT_FALSE(Run(cli, "show lun general"));
    EXPECT_EQ(m_error, "The array closed the CLI session (cli exit.) instead of answering");
}

// Line feeds, tabs and carriage returns are refused before anything is written, so one string
// cannot carry a second command. Nothing reaches the simulator, and the session stays usable.
TEST_F(CliSession, CommandWithControlCharacterIsRefusedBeforeSending) {
    SimCli sim;
    CHuaweiCli cli;
    ASSERT_TRUE(Init(cli, sim.Params())) << m_error;
    for (const char* bad : {"show lun general\ndelete lun lun_id_list=1", "show lun\tgeneral", "show\r"}) {
        EXPECT_FALSE(Run(cli, bad));
        EXPECT_NE(m_error.find("line break or another control character"), std::string::npos) << m_error;
    }
    EXPECT_TRUE(sim.Commands().empty());
    EXPECT_TRUE(Run(cli, "show system general")) << m_error;  // still connected
}

// The crypto library of this build locks itself: that is noted once per process at detail level
// and never reported as missing lock callbacks.
TEST_F(CliSession, SelfLockingCryptoLibraryIsNotedOncePerProcess) {
    // When a version number is passed, that number is judged instead of the linked library's own.
    ASSERT_TRUE(CSSLCryptoThrd::LibraryLocksItself());
    ASSERT_FALSE(CSSLCryptoThrd::LibraryLocksItself(0x1000214fUL));  // 1.0.2u still needs the callbacks
    // Opens two sessions against one simulator, then scans every captured line. It counts the
    // detail-level lock notes under CHuaweiCli::init and records any 'Lock-callback found NULL'
    // line. Both results are printed to stderr for the death-test matcher.
    auto twoSessions = [this] {
        {
            SimCli sim;
            for (int i = 0; i < 2; ++i) {
                CHuaweiCli cli;
                if (!Init(cli, sim.Params())) {
                    std::fprintf(stderr, "session %d: %s\n", i, m_error.c_str());
                    return false;
                }
            }
        }
        int notes = 0;
        bool fault = false;
        for (const auto& line : tavso::test::Lines()) {
            fault |= line.text.find("Lock-callback found NULL") != std::string::npos;
            notes += line.level == TAVSO::LOG_DETAIL && line.tag == "CHuaweiCli::init" &&
                     line.text.rfind("Open SSL Crypto lib locks itself [", 0) == 0;
        }
        std::fprintf(stderr, "notes %d fault %d\n", notes, fault);
        return notes == 1 && !fault;
    };
    // Earlier sessions of this run have given the note: the child is a fresh run of this test only.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // stderr is unbuffered, so the printed counts are written before std::_Exit ends the child
    // without exit handlers. Both the exit code and the text 'notes 1 fault 0' must match.
    EXPECT_EXIT(std::_Exit(twoSessions() ? 0 : 1), ::testing::ExitedWithCode(0), "notes 1 fault 0");
}

// Without init, Run fails with the uninitialised-object message; freeing a null output pointer is
// allowed and leaves it null.
TEST_F(CliSession, UninitialisedSessionAndNullResult) {
    CHuaweiCli cli;
    EXPECT_FALSE(Run(cli, "show system general"));
    EXPECT_EQ(m_error, "CHuaweiCli::ExecuteCommand [ERROR] uninitialized object");
    char* none = nullptr;
    CHuaweiCli::freeCommandOutput(&none);
    EXPECT_EQ(none, nullptr);
}

// The password in the command shows as ****** in the activity dump and the command log, and its
// text appears in no captured line.
TEST_F(CliSession, PasswordNeverInDumpOrCommandLogs) {
    SimCli sim;
    CHuaweiCli cli;
    ASSERT_TRUE(Init(cli, sim.Params())) << m_error;
    std::string command = std::string("change user name=admin password=") + tavso::test::kPassword;
    Run(cli, command);
    cli.DumpLastCLIActivity();
    EXPECT_TRUE(tavso::test::AnyLineContains("[Command] -[change user name=admin password=******]"));
    EXPECT_FALSE(tavso::test::AnyLineContains(tavso::test::kPassword));
}

}  // namespace

namespace {

// The simulator's host key as an OpenSSH known-hosts line for 127.0.0.1 on its port.
std::string KnownHostsLine(int port) {
    CUboIPAddr addr;
    CUboError error;
    CUboSocket socket;
    // An empty string tells the caller the key could not be fetched; the test asserts on that.
    if (!CUboIPAddr::GetByName("127.0.0.1", 0, addr, error) || !socket.Socket(addr, error)) {
        return "";
    }
    addr.SetPort(static_cast<uint16_t>(port));
    if (!socket.Connect(addr, 5000, error)) {
        return "";
    }
    // The library is set up just for this one handshake and released before returning.
    Ssh2Library::Init();
    LIBSSH2_SESSION* session = libssh2_session_init();
    std::string line;
    // Only the handshake is done, with no authentication, which is enough to receive the server's
    // host key.
    if (libssh2_session_handshake(session, socket.GetDescriptor()) == 0) {
        size_t length = 0;
        int type = 0;
        const char* key = libssh2_session_hostkey(session, &length, &type);
        // Any key type other than Ed25519 and ECDSA P-256 is written as ssh-rsa.
        const char* name = type == LIBSSH2_HOSTKEY_TYPE_ED25519     ? "ssh-ed25519"
                           : type == LIBSSH2_HOSTKEY_TYPE_ECDSA_256 ? "ecdsa-sha2-nistp256"
                                                                    : "ssh-rsa";
        // Base64 needs 4 characters per 3 bytes, rounded up, plus the NUL that EVP_EncodeBlock
        // writes; a 51-byte key needs 4*17+1 = 69.
        std::string b64(4 * ((length + 2) / 3) + 1, '\0');
        int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&b64[0]),
                                reinterpret_cast<const unsigned char*>(key), static_cast<int>(length));
        // Trimmed to the count EVP_EncodeBlock returns, which leaves out the NUL.
        b64.resize(static_cast<size_t>(n));
        // The bracketed host:port form names a host on a non-default port in a known-hosts file.
        line = "[127.0.0.1]:" + std::to_string(port) + " " + name + " " + b64 + "\n";
    }
    libssh2_session_disconnect(session, "bye");
    libssh2_session_free(session);
    Ssh2Library::Exit();
    return line;
}

// Writes text to a new, uniquely named file under /tmp and deletes the file when destroyed.
class TempFile {
  public:
    explicit TempFile(const std::string& text) {
        char name[] = "/tmp/tavso-known-hosts-XXXXXX";
        int fd = ::mkstemp(name);
        m_path = name;
        if (fd >= 0) {
            ssize_t written = ::write(fd, text.data(), text.size());
            (void)written;
            ::close(fd);
        }
    }
    ~TempFile() { ::unlink(m_path.c_str()); }
    const std::string& Path() const { return m_path; }

  private:
    std::string m_path;
};

// Each row sets the known-hosts file through HW_SSH_KNOWN_HOSTS. The simulator's own key line
// connects. A different Ed25519 key for the same host and port fails as a mismatch, and the real
// key listed under another host fails as not listed. The host key's SHA256 fingerprint is logged.
TEST_F(CliSession, HostKeyIsLoggedAndCheckedAgainstKnownHosts) {
    SimCli sim;
    int port = sim.Port();
    std::string listed = KnownHostsLine(port);
    ASSERT_FALSE(listed.empty());
    const std::string other =
        "[127.0.0.1]:" + std::to_string(port) +
        " ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIGGxQhUwXeGA6V57qD5DS76SxOjxwf4R3fyxOG1E57kq\n";
    struct Case {
        std::string file;
        bool ok;
        const char* error;
    };
    const Case cases[] = {
        {listed, true, ""},
        {other, false, "] does not match known hosts file ["},
        {"[10.0.0.1]:22 " + listed.substr(listed.find(' ') + 1), false,
         "] is not listed in known hosts file ["},
    };
    for (const Case& c : cases) {
        TempFile known(c.file);
        sim.SetSettings("HW_SSH_KNOWN_HOSTS=" + known.Path() + "\n");
        CHuaweiCli cli;
        EXPECT_EQ(Init(cli, sim.Params()), c.ok) << m_error;
        // The success row expects an empty text, which find matches at position 0, so only the
        // failing rows really check the error.
        EXPECT_NE(m_error.find(c.error), std::string::npos) << m_error;
    }
    EXPECT_TRUE(tavso::test::AnyLineContains("host key fingerprint [SHA256:"));
}

}  // namespace
