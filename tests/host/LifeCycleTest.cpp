// The real plug-in driving simulated arrays, one it talks CLI to and others REST (one of them on
// the clone engine), through the life cycle as far as it goes: in the demo's one process, and step
// by step in processes of their own with arraysim's part played by this test's process.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>

#include "host/DemoArrays.h"
#include "sim/ControlServer.h"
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
const char* kSerialC = "2102354321CLNE000003";

const std::pair<std::string, std::string> kSteps[] = {
    {"supported", "supported"}, {"prepare", "prepared \\(1\\)"}, {"snap", "snapped \\(5\\)"}};

// Array A's and B's volumes go on through the mount side and the end of their snapshots' life.
const std::pair<std::string, std::string> kMountSteps[] = {
    {"is-mapped", "not mapped \\(11\\)"}, {"map", "mapped \\(12\\)"},
    {"is-mapped", "presented \\(9\\)"},   {"unmap", "unmapped \\(14\\)"},
    {"revert", "reverted \\(22\\)"},      {"reconcile", "still on the array"},
    {"delete", "deleted \\(20\\)"}};

size_t count(const std::string& text, const std::regex& pattern) {
    return std::distance(std::sregex_iterator(text.begin(), text.end(), pattern), std::sregex_iterator());
}

}  // namespace

TEST(LifeCycle, DemoSnapsArraysAAndBAndClonesOnArrayC) {
    const TempDir work;
    const fs::path dir = work.path();
    const HostRun r = tavsoHost("demo --work-dir " + dir.string());
    ASSERT_EQ(0, r.code) << r.output;
    for (const char* serial : {kSerialA, kSerialB}) {
        for (int lun : {1, 2}) {
            const std::string device = "hw-" + std::string(serial) + "-" + std::to_string(lun);
            for (const auto& [step, outcome] : kMountSteps) {
                EXPECT_TRUE(std::regex_search(
                    r.output, std::regex("  " + step + " +" + device + " +" + outcome + "\n")))
                    << step << " " << device << "\n"
                    << r.output;
            }
            for (const auto& [step, outcome] : kSteps) {
                EXPECT_TRUE(std::regex_search(
                    r.output, std::regex("  " + step + " +" + device + " +" + outcome + "\n")))
                    << step << " " << device << "\n"
                    << r.output;
            }
            // The table row: device, array, LUN, status and the snapshot the array now holds: none,
            // as the volumes went on to delete.
            const std::string status = "deleted \\(20\\) +-";
            EXPECT_TRUE(std::regex_search(r.output, std::regex(device + " +" + serial + " +" +
                                                               std::to_string(lun) + " +" + status + "\n")))
                << device << "\n"
                << r.output;
        }
    }
    // Each snapshot reached the backup host as a new device reporting the snapshot's WWN.
    for (const char* serial : {kSerialA, kSerialB}) {
        EXPECT_EQ(2u, count(r.output, std::regex("    new device hw-" + std::string(serial) +
                                                 "-(\\d+) +LUN WWN [0-9A-F]{24}0*\\1\n")))
            << r.output;
    }
    // Each roll-back's progress, as the plug-in polled it, over the CLI and over REST alike.
    EXPECT_EQ(4u, count(r.output, std::regex("revert  \\S+  rolled back  100%\n"))) << r.output;
    // Array A is driven over the CLI, array B over REST. Both end with their LUNs rolled back, no
    // snapshot, and nothing left of the snapshots' presentation but the host group of the host.
    EXPECT_TRUE(std::regex_search(
        r.output,
        std::regex("\narray A " + std::string(kSerialA) +
                   " \\(V300R006C00, 127.0.0.1\\): [1-9]\\d* CLI commands, 0 REST requests\n"
                   "  LUN 1 db_A_0 \\(rolled back to snapshot \\d+\\)\n"
                   "  LUN 2 db_A_1 \\(rolled back to snapshot \\d+\\)\n"
                   "  no snapshot\n"
                   "  LUN groups and views made by the jobs: none\n"
                   "  hosts and host groups made by the jobs, kept for the next mapping: host group "
                   "backup01\n")))
        << r.output;
    EXPECT_TRUE(std::regex_search(
        r.output,
        std::regex("\narray B " + std::string(kSerialB) +
                   " \\(V500R007C10, 127.0.0.2\\): \\d+ CLI commands, [1-9]\\d* REST requests\n"
                   "  LUN 1 db_B_0 \\(rolled back to snapshot \\d+\\)\n"
                   "  LUN 2 db_B_1 \\(rolled back to snapshot \\d+\\)\n"
                   "  no snapshot\n"
                   "  LUN groups and views made by the jobs: none\n"
                   "  hosts and host groups made by the jobs, kept for the next mapping: host group "
                   "backup01\n")))
        << r.output;
    // Array C runs the clone engine, in a job of its own: each volume's copy is a clone LUN that
    // carries the job's name, split off its source, presented, withdrawn and deleted (not reverted).
    for (int lun : {1, 2}) {
        const std::string device = "hw-" + std::string(kSerialC) + "-" + std::to_string(lun);
        EXPECT_TRUE(
            std::regex_search(r.output, std::regex("  snap +" + device + " +clone completed \\(7\\)\n")))
            << r.output;
        for (const auto& [step, outcome] : kMountSteps) {
            EXPECT_EQ(step != "revert", std::regex_search(r.output, std::regex("  " + step + " +" + device +
                                                                               " +" + outcome + "\n")))
                << step << " " << device << "\n"
                << r.output;
        }
        EXPECT_TRUE(std::regex_search(r.output, std::regex(device + " +" + kSerialC + " +" +
                                                           std::to_string(lun) + " +deleted \\(20\\) +-\n")))
            << r.output;
        EXPECT_TRUE(
            std::regex_search(r.output, std::regex("\n  clone pair \\d+ TAV_Clone_" + std::to_string(lun) +
                                                   " of LUN " + std::to_string(lun) + "\n")))
            << r.output;
    }
    // The clone LUNs are gone and nothing of their presentation is left but the host group.
    EXPECT_FALSE(std::regex_search(r.output, std::regex("\n  LUN \\d+ tavso_2_"))) << r.output;
    EXPECT_TRUE(
        std::regex_search(r.output, std::regex("\narray C " + std::string(kSerialC) +
                                               " [^\n]*\n(  [^\n]*\n)*"
                                               "  LUN groups and views made by the jobs: none\n"
                                               "  hosts and host groups made by the jobs, kept for the next "
                                               "mapping: host group backup01\n")))
        << r.output;
}

// Prepare in one tavso-host process, snap in the next: what prepare left on the volumes reaches
// snap through the job store, and the devices come from the arrays over the control endpoint.
TEST(LifeCycle, StepsInSeparateProcessesAgainstOutOfProcessArrays) {
    const TempDir work;
    const fs::path dir = work.path();
    DemoArray a("A", "V300R006C00", kSerialA, "127.0.0.1");
    DemoArray b("B", "V500R007C10", kSerialB, "127.0.0.2");
    a.seed(2, "backup01", "21000024ff5a6b7c");
    b.seed(1, "backup01", "21000024ff5a6b7c");
    uint16_t cliPort = 0, restPort = 0;
    std::string why;
    ASSERT_TRUE(startOnSharedPorts({&a, &b}, cliPort, restPort, why)) << why;
    tavso::sim::ControlServer control({{"A", &a.model}, {"B", &b.model}});
    ASSERT_TRUE(control.start(why)) << why;

    std::ofstream(dir / "settings.conf")
        << "[~Dravel]\nHW_CLI_PORT=" << cliPort << "\nHW_REST_PORT=" << restPort << "\nHW_REST_SCHEME=http\n";
    const std::string config = (dir / "host.json").string();
    std::ofstream(config) << R"({"store": "jobs.db", "settingsFile": "settings.conf",
        "arrays": [{"arrayId": ")"
                          << kSerialA
                          << R"(", "address": "127.0.0.1", "user": "admin", "password": "Demo@1234"},
                   {"arrayId": ")"
                          << kSerialB
                          << R"(", "address": "127.0.0.2", "user": "admin", "password": "Demo@1234"}],
        "mountHost": {"name": "backup01", "initiators": [{"name": "21000024ff5a6b7c"}],
                      "simulatorControl": "127.0.0.1:)"
                          << control.port() << R"("}})";
    const std::string c = "--config " + config + " ";
    // The host's devices, as the user would list them for the job.
    const HostRun listed = tavsoHost(c + "devices");
    ASSERT_EQ(0, listed.code) << listed.output;
    const std::vector<std::pair<const DemoArray*, uint32_t>> volumes = {{&a, 1}, {&a, 2}, {&b, 1}};
    std::string sources;
    for (const auto& [array, lun] : volumes) {
        const std::string device =
            (dir / "devices" / ("hw-" + array->serial + "-" + std::to_string(lun))).string();
        EXPECT_NE(std::string::npos, listed.output.find(device + "  HUAWEI\n")) << listed.output;
        sources += " " + device;
    }
    ASSERT_EQ(0, tavsoHost(c + "job new" + sources).code);

    HostRun r = tavsoHost(c + "run prepare");
    ASSERT_EQ(0, r.code) << r.output;
    auto doc = nlohmann::json::parse(tavsoHost(c + "show --json").output);
    for (const auto& v : doc["volumes"]) {
        EXPECT_EQ(1, v["status"]) << v.dump();
        EXPECT_FALSE(v["metadata"].empty()) << v.dump();
    }

    r = tavsoHost(c + "run snap");
    ASSERT_EQ(0, r.code) << r.output;
    doc = nlohmann::json::parse(tavsoHost(c + "show --json").output);
    ASSERT_EQ(volumes.size(), doc["volumes"].size());
    for (const auto& v : doc["volumes"]) {
        EXPECT_EQ(5, v["status"]) << v.dump();
        EXPECT_EQ(0, v["errorCode"]) << v.dump();
    }
    // Array A is driven over the CLI, array B over REST (its CLI only tells the firmware).
    EXPECT_TRUE(a.rest->requests().empty());
    const auto restCalls = b.rest->requests();
    EXPECT_TRUE(std::any_of(restCalls.begin(), restCalls.end(), [](const std::string& call) {
        return call.rfind("POST /snapshot", 0) == 0;
    })) << ::testing::PrintToString(restCalls);
    for (const auto& command : b.transcript.commands()) {
        EXPECT_EQ(std::string::npos, command.find("snapshot")) << command;
    }
    // On the arrays: one activated snapshot of every volume's LUN, none of any other.
    for (const DemoArray* array : {&a, &b}) {
        std::map<uint32_t, int> snapsOf;
        for (const auto& [id, s] : array->model.copy().snapshots) {
            EXPECT_EQ("Activated", s.running) << array->label << " snapshot " << id;
            ++snapsOf[s.sourceLunId];
        }
        std::map<uint32_t, int> wanted;
        for (const auto& [owner, lun] : volumes) {
            if (owner == array) {
                wanted[lun] = 1;
            }
        }
        EXPECT_EQ(wanted, snapsOf) << "array " << array->label;
    }

    // The mount side, each step a process of its own: the snapshots reach the mount host (named
    // after the configuration's mount host), over the CLI from A and over REST from B, and go again.
    r = tavsoHost(c + "run map");
    EXPECT_EQ(0, r.code) << r.output;
    doc = nlohmann::json::parse(tavsoHost(c + "show --json").output);
    std::vector<std::string> snapDevices;
    for (size_t i = 0; i < volumes.size(); ++i) {
        const auto& v = doc["volumes"][i];
        EXPECT_EQ(12, v["status"]) << v.dump();
        snapDevices.push_back(v["snapDevice"].get<std::string>());
        EXPECT_TRUE(fs::exists(snapDevices.back())) << v.dump();
    }
    for (const DemoArray* array : {&a, &b}) {
        std::set<std::string> hostGroups;
        for (const auto& [id, g] : array->model.copy().hostGroups) {
            hostGroups.insert(g.name);
        }
        EXPECT_EQ(1u, hostGroups.count("backup01")) << array->label << ::testing::PrintToString(hostGroups);
    }

    // Asked which of the host's devices hold the job's snapshots, the plug-in names the three.
    r = tavsoHost(c + "run identify");
    EXPECT_EQ(0, r.code) << r.output;
    for (const std::string& device : snapDevices) {
        EXPECT_NE(std::string::npos, r.output.find(device)) << r.output;
    }

    r = tavsoHost(c + "run unmap");
    EXPECT_EQ(0, r.code) << r.output;
    doc = nlohmann::json::parse(tavsoHost(c + "show --json").output);
    for (const auto& v : doc["volumes"]) {
        EXPECT_EQ(14, v["status"]) << v.dump();
    }
    std::set<std::string> views;
    for (const auto& [id, v] : b.model.copy().mappingViews) {
        views.insert(v.name);
    }
    EXPECT_EQ(std::set<std::string>{"backup_MV"}, views) << "only the administrator's view stays";
    for (const std::string& device : snapDevices) {
        EXPECT_FALSE(fs::exists(device)) << device;
    }

    // A second job over array A's LUNs goes on past snap, one process a step: revert, a snapshot
    // removed on the array behind the job's back, reconcile, delete.
    const std::string a1 = (dir / "devices" / ("hw-" + a.serial + "-1")).string();
    const std::string a2 = (dir / "devices" / ("hw-" + a.serial + "-2")).string();
    ASSERT_EQ(0, tavsoHost(c + "job new " + a1 + " " + a2).code);
    for (const char* step : {"prepare", "snap"}) {
        r = tavsoHost(c + "run " + step);
        ASSERT_EQ(0, r.code) << step << "\n" << r.output;
    }
    std::map<uint32_t, uint32_t> jobSnapshotOf;  // LUN -> the second job's snapshot
    for (const auto& [id, snapshot] : a.model.copy().snapshots) {
        if (snapshot.name.rfind("tavso_2_", 0) == 0) {
            jobSnapshotOf[snapshot.sourceLunId] = id;
        }
    }
    ASSERT_EQ(2u, jobSnapshotOf.size());

    r = tavsoHost(c + "run revert");
    ASSERT_EQ(0, r.code) << r.output;
    EXPECT_EQ(2u, count(r.output, std::regex("revert  tavso_2_\\S+  rolled back  100%\n"))) << r.output;
    EXPECT_NE(std::string::npos, r.output.find("revert  " + a2 + "  reverted\n")) << r.output;
    for (const auto& [lun, snapshot] : jobSnapshotOf) {
        EXPECT_EQ(snapshot, a.model.copy().luns.at(lun).rolledBackTo) << "LUN " << lun;
    }

    a.model.with([&](tavso::sim::ArrayState& st) { st.snapshots.erase(jobSnapshotOf.at(1)); });
    r = tavsoHost(c + "run reconcile");
    ASSERT_EQ(0, r.code) << r.output;
    EXPECT_EQ("reconcile  " + a1 + "  deleted outside the job\nreconcile  " + a2 + "  still on the array\n",
              r.output);

    r = tavsoHost(c + "run delete");
    ASSERT_EQ(0, r.code) << r.output;
    EXPECT_EQ("delete  " + a1 + "  deleted\ndelete  " + a2 + "  deleted\n", r.output);
    for (const auto& [id, snapshot] : a.model.copy().snapshots) {
        EXPECT_EQ(0u, snapshot.name.rfind("tavso_1_", 0))
            << "only the first job's snapshots stay: " << snapshot.name;
    }
    doc = nlohmann::json::parse(tavsoHost(c + "show --json").output);
    const std::vector<std::string> steps = {"prepare", "snap", "revert", "reconcile", "delete"};
    ASSERT_EQ(steps.size(), doc["steps"].size());
    for (size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(steps[i], doc["steps"][i]["step"]);
        EXPECT_EQ(0, doc["steps"][i]["result"]);
    }
}
