// The arraysim program: the CLI and the REST interface of each array on one model.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "platform/TavPlatformInfo.h"
#include "rest/TavManageHuawei.h"
#include "tests/sim/SimFixture.h"
#include "tests/support/InquiryImage.h"

// Declared here so that posix_spawn can hand the test's own environment on to arraysim.
extern char** environ;

namespace tavso::test {
namespace {

// arraysim as a child process, its standard output read line by line; killed if still running.
class Arraysim {
  public:
    // With withStderr its error output comes down the same pipe as its standard output.
    explicit Arraysim(std::vector<std::string> args, bool withStderr = false) {
        // The executable path goes in front as argv[0], so callers pass only arguments.
        // posix_spawn also takes argv[0] as the program to run.
        args.insert(args.begin(), TAVSO_ARRAYSIM_EXE);
        int fds[2];
        // When no pipe can be made, the object keeps m_pid and m_out at -1 and nothing is started.
        if (::pipe(fds) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child's standard output becomes the pipe's write end. When withStderr is set, error
        // output joins it, so one line() stream carries both in the order they were written.
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        if (withStderr) {
            posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
        }
        // The child has no use for the read end, so it is closed there.
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        std::vector<char*> argv;
        for (auto& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        // On failure m_pid is reset to -1, which keeps the destructor from signalling or waiting
        // on a process that never started.
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
            m_pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        m_out = fds[0];
    }
    ~Arraysim() {
        // stop() sets m_pid to -1, so a process already reaped is not killed or waited on a second
        // time. waitpid here collects a child that is still running.
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_out >= 0) {
            ::close(m_out);
        }
    }
    Arraysim(const Arraysim&) = delete;
    Arraysim& operator=(const Arraysim&) = delete;

    // The next line of output; empty at its end or when none comes within the limit.
    std::string line(int timeoutMs = 10000) {
        for (;;) {
            // One read() can bring several lines or only part of one. Whole lines are cut from the
            // front of m_buffer, and the rest waits for the next call.
            size_t eol = m_buffer.find('\n');
            if (eol != std::string::npos) {
                std::string l = m_buffer.substr(0, eol);
                m_buffer.erase(0, eol + 1);
                return l;
            }
            pollfd p{m_out, POLLIN, 0};
            char chunk[256];
            ssize_t n = 0;
            // A timeout, end-of-file and a read error all give an empty string. An unfinished last
            // line with no newline stays in m_buffer and is not returned. The limit applies to
            // each wait, not to the whole call.
            if (::poll(&p, 1, timeoutMs) <= 0 || (n = ::read(m_out, chunk, sizeof chunk)) <= 0) {
                return {};
            }
            m_buffer.append(chunk, static_cast<size_t>(n));
        }
    }
    // "<name> <kind>" -> port, from the start-up lines of `arrays` arrays.
    std::map<std::string, int> ports(int arrays) {
        std::map<std::string, int> out;
        // Each array announces two lines, one for its CLI port and one for its REST port, so two
        // arrays means four reads. A line that does not parse as name, kind and number is skipped
        // but still counts as one of them.
        for (int i = 0; i < 2 * arrays; ++i) {
            std::istringstream words(line());
            std::string name, kind;
            int port = 0;
            if (words >> name >> kind >> port) {
                out[name + " " + kind] = port;
            }
        }
        return out;
    }
    // The exit status after SIGTERM (or the run's own end); -1 when it did not exit normally.
    int stop(bool signal = true) {
        // With signal false the call only waits, for runs that end by themselves such as usage
        // errors and --help.
        if (signal) {
            ::kill(m_pid, SIGTERM);
        }
        int status = 0;
        pid_t done = ::waitpid(m_pid, &status, 0);
        m_pid = -1;
        // WEXITSTATUS is only read when WIFEXITED holds, so a child killed by a signal yields -1.
        return done > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

  private:
    pid_t m_pid = -1;
    int m_out = -1;
    std::string m_buffer;
};

// Two arrays. a1 has its own admin account and one LUN. a2 declares no users, and the tests reach
// it as admin with kPassword.
constexpr const char* kConfig = R"({"arrays": [
    {"name": "a1", "system": {"serial": "2102351234ABCD000001"},
     "users": [{"name": "backup", "password": "Backup@123", "level": "Admin"}],
     "luns": [{"name": "lun_a", "capacity_gb": 10}]},
    {"name": "a2", "system": {"serial": "2102351234ABCD000002"}}]})";

// The REST client takes its port, and any extra lines such as a CA file or a scheme, from
// ScopedSettings, which must outlive the session. A failed login gives back its reason in place of
// a serial, so a mismatch in EXPECT_EQ shows why.
std::string serialOver(int port, const std::string& lines, const std::string& user,
                       const std::string& password) {
    ScopedSettings settings("[~Dravel]\nHW_REST_PORT=" + std::to_string(port) + "\n" + lines);
    TavManageHuawei client(0);
    if (!client.createSession(user, password, "127.0.0.1")) {
        return "login failed: " + client.lastSessionError();
    }
    _HuaweiSystemInformation info;
    client.getSystemInformation(info);
    client.closeSession();
    return info.serialNumber;
}

TEST(Arraysim, ServesRestOverHttpsBesideTheCliOnOneModel) {
    tavso::test::TempDir dir;
    std::string ca = dir.file("ca.pem"), state = dir.file("state.json");
    Arraysim sim({dir.write("arrays.json", kConfig), "--rest-ca-out", ca, "--state-out", state});
    auto ports = sim.ports(2);
    // Four entries: "a1 cli", "a1 rest", "a2 cli" and "a2 rest".
    ASSERT_EQ(ports.size(), 4u);
    ASSERT_GT(ports["a1 rest"], 0);

    // The one CA file vouches for both arrays.
    std::string trust = "HW_REST_CA_FILE=" + ca + "\n";
    EXPECT_EQ(serialOver(ports["a1 rest"], trust, "backup", "Backup@123"), "2102351234ABCD000001");
    EXPECT_EQ(serialOver(ports["a2 rest"], trust, "admin", kPassword), "2102351234ABCD000002");
    {
        // The inner block ends the REST session and its settings before the CLI check below.
        ScopedSettings settings("[~Dravel]\nHW_REST_PORT=" + std::to_string(ports["a1 rest"]) + "\n" + trust);
        TavManageHuawei client(0);
        ASSERT_TRUE(client.createSession("backup", "Backup@123", "127.0.0.1")) << client.lastSessionError();
        _HuaweiLUNInfo wanted;
        wanted.name = "made_over_rest";
        wanted.storagePoolId = "0";
        // Capacity is given in sectors, here one gigabyte's worth.
        wanted.capacity = std::to_string(tavso::sim::kSectorsPerGb);
        std::string id;
        ASSERT_FALSE(client.createLUN(id, wanted).IsError());
    }
    SshTestClient cli;
    ASSERT_TRUE(cli.open(ports["a1 cli"], "backup", "Backup@123"));
    cli.readUntil("backup:/>");
    // A LUN created over REST shows up in the CLI listing, because both interfaces work on one
    // model.
    EXPECT_NE(cli.command("show lun general").find("made_over_rest"), std::string::npos);

    // The state file is read only after SIGTERM has ended the run with status 0, so it holds the
    // final model.
    ASSERT_EQ(sim.stop(), 0);
    nlohmann::json written = nlohmann::json::parse(std::ifstream(state));
    // Index 0 is lun_a from the configuration and index 1 is the LUN added over REST.
    ASSERT_EQ(written["a1"]["luns"].size(), 2u);
    EXPECT_EQ(written["a1"]["luns"][1]["name"], "made_over_rest");
}

TEST(Arraysim, PlainHttpOnRequestAndUsageErrors) {
    tavso::test::TempDir dir;
    std::string config = dir.write("arrays.json", kConfig);
    {
        Arraysim sim({config, "--rest-http"});
        auto ports = sim.ports(2);
        // The client is switched to plain HTTP to match --rest-http.
        EXPECT_EQ(serialOver(ports["a2 rest"], "HW_REST_SCHEME=http\n", "admin", kPassword),
                  "2102351234ABCD000002");
        EXPECT_EQ(sim.stop(), 0);
    }
    // A CA file only exists for certificates the arrays made themselves.
    const std::vector<std::vector<std::string>> refused = {
        {config, "--rest-http", "--rest-ca-out", dir.file("ca.pem")},
        {config, "--rest-port", "70000"},
        {config, "--rest-cert"},
    };
    // Each refused combination must make arraysim exit with status 2 by itself. args[1] names the
    // case when one fails: a CA file together with plain HTTP, a port above 65535, and --rest-cert
    // as the last argument.
    for (const auto& args : refused) {
        Arraysim sim(args);
        EXPECT_EQ(sim.stop(false), 2) << args[1];
    }
}

TEST(Arraysim, HelpExitsZeroAndABadOptionNamesItselfOnOneLine) {
    {
        // withStderr is set so the usage text is caught on either stream.
        Arraysim sim({"--help"}, true);
        // The usage has blank lines; past its end line() answers at once.
        std::string all;
        // Blank lines in the usage mean an empty line cannot mark its end. Reads past end-of-file
        // return at once, so the extra rounds cost nothing.
        for (int i = 0; i < 100; ++i) {
            all += sim.line() + "\n";
        }
        EXPECT_EQ(sim.stop(false), 0);
        EXPECT_NE(all.find("--rest-ca-out"), std::string::npos) << all;
        EXPECT_NE(all.find("Exit codes"), std::string::npos) << all;
    }
    const std::vector<std::pair<std::vector<std::string>, std::string>> bad = {
        {{"arrays.json", "--bogus"}, "--bogus"},
        {{"arrays.json", "--rest-port", "70000"}, "--rest-port"},
        {{}, "config"},
    };
    for (const auto& [args, named] : bad) {
        Arraysim sim(args, true);
        const std::string first = sim.line();
        // A second empty read proves the error took exactly one line.
        EXPECT_EQ(sim.line(), "") << named;
        EXPECT_EQ(sim.stop(false), 2) << named;
        // rfind with position 0 is a starts-with test.
        EXPECT_EQ(first.rfind("arraysim: ", 0), 0u) << first;
        EXPECT_NE(first.find(named), std::string::npos) << first;
    }
}

}  // namespace
}  // namespace tavso::test
