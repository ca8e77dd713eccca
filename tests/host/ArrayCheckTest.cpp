// `tavso-host check` against simulated arrays: one line per finding and an exit code that says
// whether a job could run, for arrays the plug-in drives over the CLI and over REST.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "host/DemoArrays.h"
#include "tests/host/HostRun.h"
#include "tests/support/TempDir.h"

using namespace tavso::host;
namespace fs = std::filesystem;
using tavso::test::HostRun;
using tavso::test::tavsoHost;
using tavso::test::TempDir;

namespace {

const char* kSerialA = "2102351234ABCD000001";
const char* kSerialB = "2102359876WXYZ000002";
const char* kPassword = "Demo@1234";

// `work` is declared before `dir`, so the temporary directory exists before `dir` is set from its
// path. Reordering these members would read the path of a TempDir that has not been built yet.
struct CheckBed {
    TempDir work;
    fs::path dir = work.path();
    DemoArray a{"A", "V300R006C00", kSerialA, "127.0.0.1"};
    DemoArray b{"B", "V500R007C10", kSerialB, "127.0.0.2"};
    // Set by startOnSharedPorts; each array answers on both ports, told apart by address.
    uint16_t cliPort = 0, restPort = 0;

    CheckBed() {
        // Both arrays get the host name and initiator that the configuration's mountHost names.
        a.seed(1, "backup01", "21000024ff5a6b7c");
        b.seed(1, "backup01", "21000024ff5a6b7c");
        std::string why;
        // Failing to start throws, so a test never runs against arrays that are not listening.
        if (!startOnSharedPorts({&a, &b}, cliPort, restPort, why)) {
            throw std::runtime_error(why);
        }
    }

    // A configuration naming the two arrays and, at 127.0.0.1, an array id the array there does
    // not have; `extraSettings` are added to the plug-in's settings.
    std::string config(const std::string& password, const std::string& extraSettings = "") const {
        // Rewritten on every call, so settings passed on an earlier call do not carry over to a
        // later one.
        std::ofstream(dir / "settings.conf") << "[~Dravel]\nHW_CLI_PORT=" << cliPort
                                             << "\nHW_REST_PORT=" << restPort << "\nHW_REST_SCHEME=http\n"
                                             << extraSettings;
        const fs::path path = dir / "host.json";
        std::ofstream(path)
            << R"({"store": "jobs.db", "settingsFile": "settings.conf", "arrays": [)"
            << array(kSerialA, "127.0.0.1", password) << "," << array(kSerialB, "127.0.0.2", password) << ","
            << array("2102351234ABCD000099", "127.0.0.1", password)
            << R"(], "mountHost": {"name": "backup01", "initiators": [{"name": "21000024ff5a6b7c"}]}})";
        // The trailing space lets callers append the subcommand directly.
        return "--config " + path.string() + " ";
    }

    // Built by plain concatenation with no escaping, so the values must not contain quotes or
    // backslashes.
    static std::string array(const std::string& id, const std::string& address, const std::string& password) {
        return R"({"arrayId": ")" + id + R"(", "address": ")" + address +
               R"(", "user": "admin", "password": ")" + password + R"("})";
    }
};

}  // namespace

TEST(ArrayCheck, FindingsAndExitCodes) {
    CheckBed bed;
    const std::string good = bed.config(kPassword);
    const struct {
        std::string array;
        int code;
        std::vector<std::string> lines;  // each must appear in the output
    } cases[] = {
        {kSerialA,
         0,
         {"CLI port          ok    127.0.0.1:" + std::to_string(bed.cliPort) + " reachable",
          "SSH host key      ok    SHA256:", "not pinned (HW_SSH_KNOWN_HOSTS is not set)",
          "CLI login         ok    user admin, level ", "serial number     ok    " + std::string(kSerialA),
          "transport         ok    CLI: firmware V300R006C00 is on the CLI firmware list",
          "REST certificate  ok    not used: HW_REST_SCHEME is http",
          "the plug-in can work with this array"}},
        {kSerialB,
         0,
         {"transport         ok    REST: firmware V500R007C10 supports the REST interface",
          "REST login        ok    user admin, firmware V500R007C10"}},
        {"2102351234ABCD000099",
         1,
         {"serial number     FAIL  the array reports " + std::string(kSerialA) +
              ", the configuration names 2102351234ABCD000099",
          "the plug-in cannot work with this array"}},
        {"2102350000NOTHERE0000", 1, {"not in the configuration"}},
    };
    // Each case is a separate host process against the same running arrays and configuration file.
    for (const auto& c : cases) {
        const HostRun r = tavsoHost(good + "check " + c.array);
        EXPECT_EQ(c.code, r.code) << c.array << "\n" << r.output;
        for (const auto& line : c.lines) {
            // Only presence is checked, so the order of the expected lines does not matter here.
            EXPECT_NE(std::string::npos, r.output.find(line)) << c.array << ": " << line << "\n" << r.output;
        }
    }
    // The check logs in as a job does and makes nothing on the arrays.
    EXPECT_FALSE(bed.a.transcript.commands().empty());
    for (const DemoArray* array : {&bed.a, &bed.b}) {
        EXPECT_TRUE(array->model.copy().snapshots.empty()) << array->label;
    }
}

// A wrong password makes both the CLI and REST logins fail, so no transport is left and the exit
// code is 1.
TEST(ArrayCheck, RefusedLoginAndUnpinnedHostKeyFailWithoutThePassword) {
    CheckBed bed;
    HostRun r = tavsoHost(bed.config("Wrong@9999") + "check " + kSerialA);
    EXPECT_EQ(1, r.code) << r.output;
    EXPECT_NE(std::string::npos, r.output.find("CLI login         FAIL")) << r.output;
    EXPECT_NE(std::string::npos, r.output.find("REST login        FAIL")) << r.output;
    // The rejected password must not be echoed back in any finding.
    EXPECT_EQ(std::string::npos, r.output.find("Wrong@9999")) << r.output;

    // A known-hosts file that pins another key for the address: the plug-in refuses the CLI, and
    // its jobs fall back to REST.
    const fs::path known = bed.dir / "known_hosts";
    std::ofstream(known)
        << "127.0.0.1 ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIOMqqnkVzrm0SdG6UOoqKLsabgH5C9okWi0dh2l9GKJl\n";
    // The exit code is still 0: REST logs in with the right password and becomes the transport,
    // and the serial still matches.
    r = tavsoHost(bed.config(kPassword, "HW_SSH_KNOWN_HOSTS=" + known.string() + "\n") + "check " + kSerialA);
    EXPECT_EQ(0, r.code) << r.output;
    EXPECT_NE(std::string::npos, r.output.find("transport         ok    REST, as the fall-back")) << r.output;
    EXPECT_NE(std::string::npos, r.output.find("SSH host key      FAIL  SHA256:")) << r.output;
    EXPECT_NE(std::string::npos, r.output.find("not accepted by " + known.string())) << r.output;
}
