// Arrays from their JSON description, and the state written back.
#include <gtest/gtest.h>

#include "sim/SimConfig.h"
#include "tests/sim/SimFixture.h"

namespace tavso::test {
namespace {

using namespace tavso::sim;

// One description builds two arrays: a1 with a serial, an extra user, a LUN and faults for the
// model, CLI and REST; a2 with seed_defaults off.
TEST(SimConfig, BuildsArraysWithObjectsUsersAndFaults) {
    auto config = nlohmann::json::parse(R"({"arrays": [
        {"name": "a1", "rest_port": 18089, "require_cookie": true, "system": {"serial": "2102351234ABCD000009"},
         "users": [{"name": "backup", "password": "pw", "level": "Admin"}],
         "luns": [{"name": "lun_a", "capacity_gb": 10}],
         "faults": {"model": {"refuse_activation": true},
                    "cli": {"rules": [{"pattern": "^show lun", "busy": 1}]},
                    "rest": [{"prefix": "POST /lungroup/associate", "remove_first": ["lungroup lg1"]}]}},
        {"name": "a2", "seed_defaults": false}]})");
    std::vector<std::unique_ptr<SimArray>> arrays;
    std::string error;
    ASSERT_TRUE(arraysFromJson(config, arrays, error)) << error;
    ASSERT_EQ(arrays.size(), 2u);
    ASSERT_TRUE(arrays[0]->start());
    SshTestClient c;
    ASSERT_TRUE(c.open(arrays[0]->cliPort(), "backup", "pw"));
    // The prompt is named after the logged-in user, so it is "backup:/>" here and is also passed
    // to body() below.
    c.readUntil("backup:/>");
    // The rule with "busy": 1 makes the first matching command answer busy; the same command sent
    // again lists the LUN.
    EXPECT_EQ(body(c.command("show lun general"), "backup:/>").rfind("Error: The system is busy.", 0), 0u);
    EXPECT_NE(c.command("show lun general").find("lun_a"), std::string::npos);
    EXPECT_TRUE(arrays[0]->model().copy().faults.refuseActivation);
    // Without seeded defaults, a2 has no users at all.
    EXPECT_TRUE(arrays[1]->model().copy().users.empty());
    EXPECT_EQ(arrays[0]->options().rest.port, 18089);
    EXPECT_TRUE(arrays[0]->options().rest.requireCookie);
    ASSERT_EQ(1u, arrays[0]->options().rest.faults.size());
    EXPECT_EQ(0, arrays[0]->options().rest.faults[0].code) << "served as usual, after the removal";
    EXPECT_EQ(std::vector<std::string>{"lungroup lg1"}, arrays[0]->options().rest.faults[0].removeFirst);

    auto state = stateToJson(arrays[0]->model().copy());
    EXPECT_EQ(state["system"]["serial"], "2102351234ABCD000009");
    // The WWN's tail from offset 24 is the LUN's ID 1, zero-padded to eight digits.
    EXPECT_EQ(state["luns"][0]["wwn"].get<std::string>().substr(24), "00000001");

    // A LUN with no name makes the whole description fail, with a reason in error.
    EXPECT_FALSE(arraysFromJson(nlohmann::json::parse(R"({"arrays": [{"luns": [{"capacity_gb": 1}]}]})"),
                                arrays, error));
    EXPECT_FALSE(error.empty());
}

// A hand-written description with a key the simulator does not know is refused with the key's place
// and the key it may have meant, before any array is built.
TEST(SimConfig, RefusesUnknownKeysNamingTheNearestKnownOne) {
    // Each error gives the place of the bad key as a path of keys and array indexes, starting from
    // "description" at the top level.
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {R"({"arrays": [], "contrl": {"port": 0}})",
         "description: unknown key \"contrl\" (did you mean \"control\"?)"},
        {R"({"arrays": [{"name": "a", "rest_prot": 8088}]})",
         "arrays[0]: unknown key \"rest_prot\" (did you mean \"rest_port\"?)"},
        {R"({"arrays": [{"luns": [{"name": "l", "capacity": 1}]}]})",
         "arrays[0].luns[0]: unknown key \"capacity\" (did you mean \"capacity_gb\"?)"},
        {R"({"arrays": [{"faults": {"model": {"restore_show": 4}}}]})",
         "arrays[0].faults.model: unknown key \"restore_show\" (did you mean \"restore_shows\"?)"},
        {R"({"arrays": [{"faults": {"cli": {"rules": [{"patern": "^show"}]}}}]})",
         "arrays[0].faults.cli.rules[0]: unknown key \"patern\" (did you mean \"pattern\"?)"},
        {R"({"arrays": [{"system": {"colour": "red"}}]})", "arrays[0].system: unknown key \"colour\""},
    };
    for (const auto& c : cases) {
        // The description text is attached to any failure, so it is clear which case failed.
        SCOPED_TRACE(c.text);
        std::vector<std::unique_ptr<tavso::sim::SimArray>> arrays;
        std::string error;
        EXPECT_FALSE(arraysFromJson(nlohmann::json::parse(c.text), arrays, error));
        EXPECT_EQ(c.error, error);
        // A refused description leaves no arrays built.
        EXPECT_TRUE(arrays.empty());
    }
}

}  // namespace
}  // namespace tavso::test
