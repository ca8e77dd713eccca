// A NAS job step by step in tavso-host processes of their own: the job made from a NAS source
// text, the simulated mount host's configured addresses given access to the export at map and
// taken off again at unmap.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include <nlohmann/json.hpp>

#include "host/DemoArrays.h"
#include "tests/host/HostRun.h"
#include "tests/support/TempDir.h"

using namespace tavso::host;
namespace fs = std::filesystem;
using tavso::test::HostRun;
using tavso::test::tavsoHost;
using tavso::test::TempDir;

namespace {

const char* kSerial = "2102351234ABCD000001";

std::map<std::string, std::string> permissionsOf(const DemoArray& array) {
    std::map<std::string, std::string> out;
    for (const auto& [id, p] : array.model.copy().nfsPermissions) {
        out[p.accessName] = p.accessType;
    }
    return out;
}

TEST(NasSteps, NfsJobFromANasSourceTextReachesTheConfiguredAddresses) {
    const TempDir work;
    const fs::path dir = work.path();
    DemoArray a("A", "V300R006C00", kSerial, "127.0.0.1");
    a.seed(1, "backup01", "21000024ff5a6b7c");
    const uint32_t fs = a.model.addFileSystem("projects", 0);
    ASSERT_TRUE(a.model.createNfsShare(fs, "/projects/", "/projects_export").ok());
    uint16_t cliPort = 0, restPort = 0;
    std::string why;
    ASSERT_TRUE(startOnSharedPorts({&a}, cliPort, restPort, why)) << why;
    std::ofstream(dir / "settings.conf")
        << "[~Dravel]\nHW_CLI_PORT=" << cliPort << "\nHW_REST_PORT=" << restPort << "\nHW_REST_SCHEME=http\n";
    const std::string config = (dir / "host.json").string();
    std::ofstream(config) << R"({"store": "jobs.db", "settingsFile": "settings.conf",
        "arrays": [{"arrayId": ")"
                          << kSerial
                          << R"(", "address": "127.0.0.1", "user": "admin", "password": "Demo@1234"}],
        "mountHost": {"name": "backup01", "initiators": [{"name": "21000024ff5a6b7c"}],
                      "addresses": ["192.0.2.20", "192.0.2.21"]}})";
    const std::string c = "--config " + config + " ";
    const std::string source =
        std::string("{type:nfs,lunuuid:\\/projects\\/,targethostname:") + kSerial + ",idatype:nfs}";
    ASSERT_EQ(0, tavsoHost(c + "job new --nas '" + source + "'").code);
    for (const char* step : {"prepare", "snap", "map"}) {
        const HostRun r = tavsoHost(c + "run " + step);
        ASSERT_EQ(0, r.code) << step << "\n" << r.output;
    }
    const std::map<std::string, std::string> granted = {{"192.0.2.20", "read_write"},
                                                        {"192.0.2.21", "read_write"}};
    EXPECT_EQ(granted, permissionsOf(a));
    const auto doc = nlohmann::json::parse(tavsoHost(c + "show --json").output);
    ASSERT_EQ(1u, doc["volumes"].size());
    EXPECT_EQ(source, doc["volumes"][0]["sourceDevice"]);
    const std::string snapshot = a.model.copy().fsSnapshots.begin()->second.name;
    EXPECT_EQ(std::string("{idatype:nfs,vendor:Huawei,type:nfs,lunuuid:\\/projects\\/.snapshot/") + snapshot +
                  ",targethostname:" + kSerial + "}",
              doc["volumes"][0]["snapDevice"]);

    for (const char* step : {"unmap", "delete"}) {
        const HostRun r = tavsoHost(c + "run " + step);
        ASSERT_EQ(0, r.code) << step << "\n" << r.output;
    }
    EXPECT_TRUE(permissionsOf(a).empty());
    EXPECT_TRUE(a.model.copy().fsSnapshots.empty());

    const HostRun bad = tavsoHost("--config " + config + " job new");
    EXPECT_EQ(1, bad.code) << bad.output;
}

}  // namespace
