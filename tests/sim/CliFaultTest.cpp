// Every CLI fault kind of the plan, and many sessions and arrays at once.
#include <gtest/gtest.h>

#include <thread>

#include "tests/sim/SimFixture.h"

namespace tavso::test {
namespace {

using namespace tavso::sim;

// The prefix every busy reply starts with.
const std::string kBusy = "Error: The system is busy. Please try again later.\r\n";

// The array runs on a FakeClock, so delays and chunk pauses are counted and not slept. Tests can
// call SetUp again to replace the array with a fresh one.
class SimFaultTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SimArrayOptions o;
        o.clock = &clock;
        array = std::make_unique<SimArray>(o);
        ASSERT_TRUE(array->start());
    }
    // EXPECT_TRUE is used because a function that returns a value cannot use ASSERT.
    std::unique_ptr<SshTestClient> login() {
        auto c = std::make_unique<SshTestClient>();
        EXPECT_TRUE(c->open(array->cliPort(), "admin", kPassword));
        c->readUntil("admin:/>");
        return c;
    }
    tavso::FakeClock clock;
    std::unique_ptr<SimArray> array;
};

TEST_F(SimFaultTest, BusyTwiceThenTheCommandRuns) {
    FaultPlan plan;
    plan.rules.push_back(CliFault{});
    // The pattern is matched against the command line. The first two matching commands are
    // answered busy, and the non-matching show in between uses up none of them.
    plan.rules[0].pattern = "^create lun_group";
    plan.rules[0].busy = 2;
    array->setFaultPlan(plan);
    auto c = login();
    EXPECT_EQ(body(c->command("create lun_group name=g")).rfind(kBusy, 0), 0u);
    EXPECT_EQ(body(c->command("show lun_group general")).find("Busy"), std::string::npos);
    EXPECT_EQ(body(c->command("create lun_group name=g")).rfind(kBusy, 0), 0u);
    EXPECT_EQ(body(c->command("create lun_group name=g")), "Command executed successfully.\r\n");
    // Busy replies leave the model untouched, so only the third create adds a group.
    EXPECT_EQ(array->model().copy().lunGroups.size(), 1u);
}

// A step of the mapping chain refused in the array's own words, once; an initiator that another
// host takes just before it is added.
TEST_F(SimFaultTest, RefusedCommandAndInitiatorTakenByAnotherHost) {
    FaultPlan plan;
    CliFault refuse;
    refuse.pattern = "^add mapping_view lun_group ";
    // The rule refuses once, and the same command then succeeds. The model stays unchanged after
    // the refusal.
    refuse.times = 1;
    refuse.refuse = "The number of objects has reached the upper limit.";
    plan.rules.push_back(refuse);
    array->setFaultPlan(plan);
    ModelFaults faults;
    // When this WWN is added, a host named "other" takes it first. That creates host 2, and the
    // fault is used up.
    faults.initiatorTakenBy["10000090fa123456"] = "other";
    array->model().setFaults(faults);
    auto c = login();
    c->command("change cli silent_enabled=yes");
    for (const char* cmd : {"create mapping_view name=v", "create lun_group name=g",
                            "create host name=h operating_system=Linux"}) {
        EXPECT_EQ(body(c->command(cmd)), "Command executed successfully.\r\n") << cmd;
    }
    const std::string add = "add mapping_view lun_group mapping_view_id=1 lun_group_id=1";
    EXPECT_EQ(
        body(c->command(add)),
        "Error: The number of objects has reached the upper limit.\r\nSuggestion: Check the input and try "
        "again.\r\n");
    EXPECT_TRUE(array->model().copy().mappingViews.at(1).lunGroups.empty());
    EXPECT_EQ(body(c->command(add)), "Command executed successfully.\r\n");

    EXPECT_EQ(body(c->command("add host initiator host_id=1 initiator_type=FC wwn=10000090fa123456"))
                  .rfind("Error: The initiator has been added to another host.", 0),
              0u);
    auto s = array->model().copy();
    ASSERT_EQ(s.hosts.size(), 2u);
    EXPECT_EQ(s.hosts.at(2).name, "other");
    ASSERT_EQ(s.initiators.size(), 1u);
    EXPECT_EQ(s.initiators[0].hostId, 2u);
    EXPECT_TRUE(s.faults.initiatorTakenBy.empty());
}

TEST_F(SimFaultTest, CannedReplyForcedPagingAndConfirmationsChanged) {
    FaultPlan plan;
    CliFault canned;
    canned.pattern = "^show system general$";
    // The canned text replaces the array's real reply.
    canned.canned = "  SN              : WRONGSERIAL000000000";
    CliFault paged;
    paged.pattern = "^show lun general$";
    // Paging is forced even though the session turns more_enabled off. With 21 LUNs, l16 shows
    // before the prompt and the rest comes after a space.
    paged.forcePaging = true;
    CliFault noQuestions;
    noQuestions.pattern = "^delete lun ";
    // delete lun runs without asking, and create lun_group asks for confirmation.
    noQuestions.confirm = Confirm::None;
    CliFault asked;
    asked.pattern = "^create lun_group";
    asked.confirm = Confirm::Caution;
    plan.rules = {canned, paged, noQuestions, asked};
    array->setFaultPlan(plan);
    for (int i = 0; i < 21; ++i) {
        array->model().addLun("l" + std::to_string(i), kSectorsPerGb);
    }
    auto c = login();
    c->command("change cli more_enabled=no");
    EXPECT_EQ(body(c->command("show system general")), "  SN              : WRONGSERIAL000000000\r\n");
    c->send("show lun general\n");
    EXPECT_NE(c->readUntil("--More--").find("l16"), std::string::npos);
    c->send(" ");
    EXPECT_NE(c->readUntil("admin:/>").find("l20"), std::string::npos);
    EXPECT_EQ(body(c->command("delete lun lun_id_list=1")), "Command executed successfully.\r\n");
    c->send("create lun_group name=g\n");
    c->readUntil("Do you wish to continue?(y/n)");
    c->send("y\n");
    // The reply begins with the echoed answer.
    EXPECT_EQ(c->readUntil("admin:/>"), "y\r\nCommand executed successfully.\r\nadmin:/>");
}

TEST_F(SimFaultTest, DelayAndChunksUseTheArraysClock) {
    FaultPlan plan;
    CliFault slow;
    // No pattern is set, and the rule still applies to the show command below.
    slow.delayMs = 30000;
    slow.chunkSize = 5;
    slow.chunkPauseMs = 100;
    plan.rules = {slow};
    array->setFaultPlan(plan);
    auto c = login();
    EXPECT_EQ(body(c->command("show lun general")),
              "Command executed successfully.\r\nNo matching records.\r\n");
    // 62 bytes of reply and prompt in 13 pieces: 12 pauses
    EXPECT_EQ(clock.sleptMs(), 30000u + 12 * 100);
}

TEST_F(SimFaultTest, DropsCliExitAndRefusedLogins) {
    struct Case {
        const char* name;
        FaultPlan plan;
        std::string expected;  // what the client reads after sending the command
        size_t lungroups;
    };
    FaultPlan before, after, exitAfter;
    before.rules.push_back(CliFault{});
    before.rules[0].dropBeforeReply = true;
    after.rules.push_back(CliFault{});
    after.rules[0].dropAfterReply = true;
    exitAfter.exitAfterCommands = 1;
    Case cases[] = {
        {"drop before", before, "create lun_group name=g\r\n", 1},
        {"drop after", after, "create lun_group name=g\r\nCommand executed successfully.\r\nadmin:/>", 1},
        {"cli exit.", exitAfter, "create lun_group name=g\r\ncli exit.\r\n", 0}};
    for (auto& k : cases) {
        // A fresh array for each case, so the group count starts from zero.
        SetUp();
        array->setFaultPlan(k.plan);
        auto c = login();
        if (k.plan.exitAfterCommands) {
            // One command uses up the single command exitAfterCommands allows.
            c->command("show lun general");
        }
        c->send("create lun_group name=g\n");
        EXPECT_EQ(c->readToEnd(), k.expected) << k.name;
        EXPECT_TRUE(c->closed()) << k.name;
        EXPECT_EQ(array->model().copy().lunGroups.size(), k.lungroups) << k.name;
    }

    FaultPlan refuse;
    // Only the first login is refused, and the next one succeeds.
    refuse.refuseLogins = 1;
    array->setFaultPlan(refuse);
    SshTestClient first, second;
    EXPECT_FALSE(first.open(array->cliPort(), "admin", kPassword));
    EXPECT_TRUE(second.open(array->cliPort(), "admin", kPassword));

    FaultPlan crowded;
    // The login itself succeeds. The session then gets only this message before it closes.
    crowded.tooManySessions = true;
    array->setFaultPlan(crowded);
    SshTestClient third;
    ASSERT_TRUE(third.open(array->cliPort(), "admin", kPassword));
    EXPECT_EQ(third.readToEnd(), "Too many users have logged in. Please try again later.\r\n");
}

TEST(SimConcurrency, EightSessionsOnOneArrayAndSeveralArrays) {
    SimArray arrays[3];
    for (auto& a : arrays) {
        ASSERT_TRUE(a.start());
    }
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&, i] {
            // Threads 0, 3 and 6 use arrays[1] and the other five use arrays[0], so arrays[2]
            // stays empty.
            SimArray& a = arrays[i % 3 == 0 ? 1 : 0];
            SshTestClient c;
            if (!c.open(a.cliPort(), "admin", kPassword)) {
                ++failures;
                return;
            }
            c.readUntil("admin:/>");
            for (int k = 0; k < 5; ++k) {
                // Each name is unique by thread and round, so no create fails on a taken name.
                // Eight threads times five give 40 LUNs.
                std::string name = "l" + std::to_string(i) + "_" + std::to_string(k);
                if (c.command("create lun name=" + name +
                              " pool_id=0 capacity=1GB owner_controller=0A lun_type=thin")
                        .find("Command executed successfully.") == std::string::npos) {
                    ++failures;
                }
            }
        });
    }
    // A client that vanishes mid-session disturbs nobody.
    {
        // The client is destroyed with its command still unanswered. The expectations below check
        // that this disturbs the other sessions on arrays[0].
        SshTestClient gone;
        ASSERT_TRUE(gone.open(arrays[0].cliPort(), "admin", kPassword));
        gone.send("show lun general\n");
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(failures.load(), 0);
    size_t luns = arrays[0].model().copy().luns.size() + arrays[1].model().copy().luns.size();
    EXPECT_EQ(luns, 40u);
    EXPECT_TRUE(arrays[2].model().copy().luns.empty());
    std::set<int> sessions;
    for (const auto& e : arrays[0].transcript().entries()) {
        sessions.insert(e.session);
    }
    // At least the five threads' sessions on arrays[0] appear in its transcript.
    EXPECT_GE(sessions.size(), 5u);
}

}  // namespace
}  // namespace tavso::test
