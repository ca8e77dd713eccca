// Presenting LUNs to a mount host over the CLI and withdrawing them, against the simulated array:
// what is left on the array, what the host's initiator is presented, and the texts the caller gets.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cli/HuaweiManager.h"
#include "platform/TavClock.h"
#include "sim/model/ArrayModel.h"
#include "sim/model/Presentation.h"
#include "tests/cli/CliSimFixture.h"
#include "tests/cli/CliTestLog.h"

namespace {

using tavso::sim::ArrayState;
using tavso::test::CaptureLog;
using tavso::test::SimCli;

// The port every request that is not iSCSI carries as its HBA, and the initiator that Presented()
// looks up unless told otherwise; the tests that build their own host side also seed the array's
// initiator with it.
constexpr const char* kWwn = "10000090fa123456";
constexpr const char* kIqn = "iqn.1994-05.com.redhat:mount01";
// The host name each request carries; with a snapshot ID it forms the view name the unmap tests
// expect, ID + "_" + kHost + "VU".
constexpr const char* kHost = "mounthost01";

// Returns the first object in the map whose name field equals name, or null when there is none.
// The pointer points into the given map, so it is only good while that ArrayState copy lives.
template <class M>
const typename M::mapped_type* Named(const M& objects, const std::string& name) {
    for (const auto& [id, o] : objects) {
        if (o.name == name) {
            return &o;
        }
    }
    return nullptr;
}

class HuaweiManagerMappingTest : public ::testing::Test {
  protected:
    // Each test starts with one LUN, lun_a, and one activated snapshot of it, snap_a. m_lun is set
    // before Snapshot() reads it.
    void SetUp() override {
        tavso::test::NotePassword(tavso::test::kPassword);
        tavso::test::ClearLines();
        m_lun = m_sim.Model().addLun("lun_a", 20971520);
        m_snap = Snapshot("snap_a");
    }
    // Snapshots m_lun alone, parses the ID the simulator reports for it and activates it. Checking
    // the activation keeps a later map from failing for the wrong reason.
    uint32_t Snapshot(const std::string& name) {
        auto made = m_sim.Model().createSnapshots({m_lun}, name);
        uint32_t id = static_cast<uint32_t>(std::stoul(made.at(0).result.id));
        EXPECT_TRUE(m_sim.Model().activateSnapshots({id}).ok());
        return id;
    }
    // An empty mappingView leaves the manager to build its own host side; a name makes it use that
    // view. The last error text goes to the test log helper along with the result.
    bool Init(const std::string& mappingView = "") {
        auto params = m_sim.Params();
        params.mappingView = mappingView;
        bool ok = m_manager.Init(&m_cs, params, CaptureLog, nullptr);
        tavso::test::NoteText(m_manager.GetLastErrorString());
        return ok;
    }
    // isSnapshot is derived by comparing with the fixture's LUN, so any other ID, such as 4242, is
    // sent as a snapshot.
    _MapParams Request(uint32_t id, const std::string& name, bool iscsi = false) {
        _MapParams r;
        r.lunId = id;
        r.lunName = name;
        r.hba.port = iscsi ? kIqn : kWwn;
        r.hba.isIscsi = iscsi;
        r.hostName = kHost;
        r.isSnapshot = id != m_lun;
        return r;
    }
    // The request is taken by value, so a host name that MapLun shortens does not reach the
    // caller's copy.
    bool Map(_MapParams request) {
        bool ok = m_manager.MapLun(request);
        tavso::test::NoteText(m_manager.GetLastErrorString());
        return ok;
    }
    // UnMapLun takes the ID as text and always names kHost; most tests withdraw snapshots, hence
    // the default.
    bool Unmap(uint32_t id, const std::string& name, bool isSnapshot = true) {
        bool ok = m_manager.UnMapLun(isSnapshot, std::to_string(id).c_str(), name.c_str(), kHost);
        tavso::test::NoteText(m_manager.GetLastErrorString());
        return ok;
    }
    std::string Error() const { return m_manager.GetLastErrorString(); }
    // A copy, so assertions look at a fixed picture while the manager goes on changing the array.
    ArrayState State() { return m_sim.Model().copy(); }
    // The IDs the array presents to the initiator.
    std::vector<uint32_t> Presented(const std::string& initiator = kWwn) {
        std::vector<uint32_t> ids;
        // The order is whatever the simulator returns, which is why the test with two presented
        // objects sorts before it compares.
        for (const auto& o : tavso::sim::presentedObjects(State(), {initiator})) {
            ids.push_back(o.id);
        }
        return ids;
    }
    // Counts the commands the simulator has received that start with prefix; rfind(prefix, 0) == 0
    // matches only at position 0. The record is never cleared within a test, so loops compare
    // differences.
    int CountPrefix(const std::string& prefix) {
        int n = 0;
        for (const auto& c : m_sim.Commands()) {
            n += c.rfind(prefix, 0) == 0;
        }
        return n;
    }
    // Counts the commands whose leading verb changes the array; "show" and "change" commands are
    // not counted.
    int Changes() {
        int n = 0;
        for (const char* verb : {"create ", "add ", "remove ", "delete "}) {
            n += CountPrefix(verb);
        }
        return n;
    }
    // Clears the host side and every group and view but keeps LUNs and snapshots, so each case in
    // a loop maps onto an empty host side. The command record and log lines are left as they are.
    void ClearMappings() {
        m_sim.Model().with([](ArrayState& s) {
            s.hosts.clear();
            s.initiators.clear();
            s.hostGroups.clear();
            s.lunGroups.clear();
            s.mappingViews.clear();
        });
    }

    // ScopedClock installs the fake clock for the fixture's lifetime, so m_clock must be declared
    // before it. m_manager is declared last, so it is destroyed before the critical section and
    // simulator it was given.
    tavso::FakeClock m_clock;
    tavso::ScopedClock m_useClock{m_clock};
    TavCriticalSection m_cs;
    SimCli m_sim;
    uint32_t m_lun = 0;
    uint32_t m_snap = 0;
    CHuaweiManager m_manager;
};

// Host, initiator, host group, LUN group and view, named as the rules say; the host name is cut
// so that the view's name stays within 31 characters.
TEST_F(HuaweiManagerMappingTest, MapsToAnFcAndAnIscsiHost) {
    // One request flavour per case, with the operating system expected on the host the map
    // creates.
    struct Case {
        const char* what;
        bool iscsi;
        bool vmware;
        std::string hostName;
        const char* os;
    };
    // Thirty characters, long enough that the cut below always shortens it.
    const std::string longName = "host-name-of-thirty-characters";
    ASSERT_EQ(longName.size(), 30u);
    ASSERT_TRUE(Init());
    for (const Case& c : {Case{"FC, long name", false, false, longName, "Linux"},
                          Case{"iSCSI, ESX host", true, true, kHost, "Vmware_ESX"}}) {
        SCOPED_TRACE(c.what);
        ClearMappings();
        auto request = Request(m_snap, "snap_a", c.iscsi);
        request.hostName = c.hostName;
        request.isVMware = c.vmware;
        ASSERT_TRUE(m_manager.MapLun(request)) << Error();
        std::string id = std::to_string(m_snap);
        // The host name keeps 28 - id.size() characters, so the view name id + "_" + cut + "VU"
        // comes to at most id.size() + 1 + (28 - id.size()) + 2 = 31. With a three-digit ID, 25 of
        // the 30 characters stay; the shorter kHost passes through whole.
        std::string cut = c.hostName.substr(0, 28 - id.size());
        // MapLun was handed the request itself here, so the cut shows up in the caller's copy.
        EXPECT_EQ(request.hostName, cut);
        EXPECT_EQ(m_sim.CountCommand("create host name=" + cut + " operating_system=" + c.os + " "), 1);

        ArrayState s = State();
        const auto* host = Named(s.hosts, cut);
        ASSERT_NE(host, nullptr);
        EXPECT_EQ(host->operatingSystem, c.os);
        // ClearMappings removed every initiator, so the only one is the one this map added.
        ASSERT_EQ(s.initiators.size(), 1u);
        EXPECT_EQ(s.initiators[0].iscsi, c.iscsi);
        EXPECT_EQ(s.initiators[0].hostId, host->id);
        const auto* hostGroup = Named(s.hostGroups, cut);
        ASSERT_NE(hostGroup, nullptr);
        EXPECT_EQ(hostGroup->hosts, std::set<uint32_t>{host->id});
        // The LUN group takes the LUN's name, while the host group takes the cut host name.
        const auto* lunGroup = Named(s.lunGroups, "snap_a");
        ASSERT_NE(lunGroup, nullptr);
        EXPECT_EQ(lunGroup->snapshots, std::set<uint32_t>{m_snap});
        ASSERT_EQ(s.mappingViews.size(), 1u);
        const auto& view = s.mappingViews.begin()->second;
        EXPECT_EQ(view.name, id + "_" + cut + "VU");
        EXPECT_LE(view.name.size(), 31u);
        EXPECT_EQ(view.hostGroups, std::set<uint32_t>{hostGroup->id});
        EXPECT_EQ(view.lunGroups, std::set<uint32_t>{lunGroup->id});
        // The snapshot is presented to the initiator of the case's own kind.
        EXPECT_EQ(Presented(c.iscsi ? kIqn : kWwn), std::vector<uint32_t>{m_snap});
    }
}

// The member names come from a padded last column: only a trimmed comparison finds the LUN in
// its group on the second run, for a snapshot and for a plain (clone) LUN alike.
TEST_F(HuaweiManagerMappingTest, MappingTheSameLunTwiceAddsNothing) {
    ASSERT_TRUE(Init());
    // Each request is copied for its iteration, so nothing the map changes carries over into the
    // next case.
    for (auto request : {Request(m_snap, "snap_a"), Request(m_lun, "lun_a")}) {
        SCOPED_TRACE(request.lunName);
        // The mappings are cleared but the command record is not, so the counts are taken between
        // the two maps.
        ClearMappings();
        ASSERT_TRUE(Map(request)) << Error();
        ArrayState first = State();
        int changes = Changes();
        int creates = CountPrefix("create ");
        ASSERT_TRUE(Map(request)) << Error();
        // The captured log must not show the member name failing to match on the second run.
        EXPECT_FALSE(tavso::test::AnyLineContains("Lun name is mismatched"));
        EXPECT_EQ(CountPrefix("create "), creates);
        ArrayState second = State();
        EXPECT_EQ(second.hosts.size(), first.hosts.size());
        EXPECT_EQ(second.hostGroups.size(), first.hostGroups.size());
        EXPECT_EQ(second.lunGroups.size(), first.lunGroups.size());
        EXPECT_EQ(second.mappingViews.size(), 1u);
        // The view keeps the same single LUN group, so the LUN was found in it and not put into a
        // new one.
        EXPECT_EQ(second.mappingViews.begin()->second.lunGroups,
                  first.mappingViews.begin()->second.lunGroups);
        // The second run only re-asserts the view's two memberships, which the array already holds.
        EXPECT_EQ(Changes() - changes, 2);
        // Presented to the default FC initiator.
        EXPECT_EQ(Presented(), std::vector<uint32_t>{request.lunId});
    }
}

// With a configured view the LUN only joins and leaves that view's LUN group; the administrator's
// host side and groups stay as they are.
TEST_F(HuaweiManagerMappingTest, ConfiguredMappingView) {
    // The administrator's objects use fixed IDs 90 to 93; LUN group 92 already holds the fixture's
    // LUN.
    const uint32_t adminGroup = 92;
    m_sim.Model().with([&](ArrayState& s) {
        s.hosts[90] = {90, "adminhost", "Linux", "", ""};
        // The third field binds the initiator to host 90, the administrator's host.
        s.initiators.push_back({kWwn, false, 90u, "Online", "", "Default", ""});
        s.hostGroups[91] = {91, "admin_hg", {90}, ""};
        s.lunGroups[92] = {92, "admin_lg", "0", {m_lun}, {}, ""};
        s.mappingViews[93] = {93, "admin_view", {91}, {92}, ""};
    });
    // The view is named both at Init and in the request.
    ASSERT_TRUE(Init("admin_view"));
    auto request = Request(m_snap, "snap_a");
    request.mappingView = "admin_view";
    ASSERT_TRUE(Map(request)) << Error();
    // A second map is checked too: the counts below show that it also added nothing.
    ASSERT_TRUE(Map(request)) << Error();
    ArrayState s = State();
    EXPECT_EQ(s.lunGroups.at(adminGroup).snapshots, std::set<uint32_t>{m_snap});
    EXPECT_EQ(s.hosts.size(), 1u);
    EXPECT_EQ(s.hostGroups.size(), 1u);
    EXPECT_EQ(s.lunGroups.size(), 1u);
    EXPECT_EQ(s.mappingViews.size(), 1u);
    // Not a single create command is sent; only objects that already exist are used.
    EXPECT_EQ(CountPrefix("create "), 0);
    // The administrator's LUN was in the group before, and the snapshot joins it.
    std::vector<uint32_t> both{m_lun, m_snap};
    auto presented = Presented();
    std::sort(presented.begin(), presented.end());
    EXPECT_EQ(presented, both);

    // The withdrawal takes only the snapshot out of the administrator's group; the view keeps its
    // host group and LUN group.
    ASSERT_TRUE(Unmap(m_snap, "snap_a")) << Error();
    s = State();
    EXPECT_TRUE(s.lunGroups.at(adminGroup).snapshots.empty());
    EXPECT_EQ(s.lunGroups.at(adminGroup).luns, std::set<uint32_t>{m_lun});
    EXPECT_EQ(s.mappingViews.at(93).hostGroups, std::set<uint32_t>{91});
    EXPECT_EQ(s.mappingViews.at(93).lunGroups, std::set<uint32_t>{92});
    EXPECT_EQ(Presented(), std::vector<uint32_t>{m_lun});

    // A view the array does not have fails the map with the text asserted below.
    request.mappingView = "no_such_view";
    EXPECT_FALSE(Map(request));
    EXPECT_EQ(Error(), "[ERROR] Mapping view no_such_viewNot found");
}

// A listing of the configured view's LUN groups that goes unanswered says nothing about the view:
// map and unmap fail with the session's error, not as a view without LUN groups, and change nothing.
TEST_F(HuaweiManagerMappingTest, UnansweredConfiguredViewListingIsALostConnection) {
    m_sim.Model().with([&](ArrayState& s) {
        s.hosts[90] = {90, "adminhost", "Linux", "", ""};
        s.initiators.push_back({kWwn, false, 90u, "Online", "", "Default", ""});
        s.hostGroups[91] = {91, "admin_hg", {90}, ""};
        s.lunGroups[92] = {92, "admin_lg", "0", {}, {}, ""};
        s.mappingViews[93] = {93, "admin_view", {91}, {92}, ""};
    });
    // The plan drops the connection before the reply to the first "show mapping_view lun_group"
    // command, once.
    tavso::sim::FaultPlan plan;
    tavso::sim::CliFault lost;
    lost.pattern = "^show mapping_view lun_group";
    lost.times = 1;
    lost.dropBeforeReply = true;
    plan.rules.push_back(lost);
    auto request = Request(m_snap, "snap_a");
    request.mappingView = "admin_view";
    // Map first, then unmap. For unmap, a map without the fault first puts the snapshot in group
    // 92, so there is something to withdraw.
    for (const char* step : {"map", "unmap"}) {
        SCOPED_TRACE(step);
        const bool unmap = std::string(step) == "unmap";
        // Init again each round, since the round before ends with Uninitialize.
        ASSERT_TRUE(Init("admin_view"));
        if (unmap) {
            ASSERT_TRUE(Map(request)) << Error();
        }
        // The plan is set after the setup map, so the fault hits the step under test.
        m_sim.SetPlan(plan);
        // Clearing the log lines keeps the check below to this step's own log.
        tavso::test::ClearLines();
        EXPECT_FALSE(unmap ? Unmap(m_snap, "snap_a") : Map(request));
        EXPECT_EQ(Error().find("LunGroup"), std::string::npos) << Error();
        EXPECT_NE(Error().find("end of stream reached before the prompt"), std::string::npos) << Error();
        EXPECT_FALSE(tavso::test::AnyLineContains("doesn't have any LunGroup"));
        // Membership is unchanged: empty after the failed map, still holding the snapshot after
        // the failed unmap.
        EXPECT_EQ(State().lunGroups.at(92).snapshots,
                  unmap ? std::set<uint32_t>{m_snap} : std::set<uint32_t>{});
        // The plan is cleared and the manager shut down, so the next round starts with a fresh
        // session.
        m_sim.SetPlan({});
        m_manager.Uninitialize();
    }
}

// A step the array refuses stops the map and leaves what was made; the same map again picks it up
// and completes the chain, with no object made twice.
TEST_F(HuaweiManagerMappingTest, RefusedStepLeavesItsPredecessorsAndARepeatCompletes) {
    // How many of each object kind exist after the refused step; a host is made in every case.
    struct Case {
        const char* pattern;
        size_t hostGroups;  // made before the refusal
        size_t lunGroups;
        size_t views;
    };
    ASSERT_TRUE(Init());
    // The cases follow the chain. Refusing "add lun_group lun", for example, leaves one host group
    // and an empty LUN group but no view; refusing the last step leaves a view without the LUN
    // group.
    for (const Case& c :
         {Case{"^create host_group ", 0, 0, 0}, Case{"^add lun_group lun ", 1, 1, 0},
          Case{"^create mapping_view ", 1, 1, 0}, Case{"^add mapping_view lun_group ", 1, 1, 1}}) {
        SCOPED_TRACE(c.pattern);
        ClearMappings();
        tavso::sim::FaultPlan plan;
        tavso::sim::CliFault refuse;
        refuse.pattern = c.pattern;
        refuse.times = 1;
        // The array's words come back inside the error text, followed by a suggestion line.
        refuse.refuse = "The number of objects has reached the upper limit.";
        plan.rules.push_back(refuse);
        m_sim.SetPlan(plan);

        auto request = Request(m_snap, "snap_a");
        EXPECT_FALSE(Map(request));
        EXPECT_EQ(
            Error(),
            "[ERROR]Error: The number of objects has reached the upper limit.\r\nSuggestion: Check the input "
            "and try again.\r\n");
        ArrayState s = State();
        EXPECT_EQ(s.hosts.size(), 1u);
        EXPECT_EQ(s.hostGroups.size(), c.hostGroups);
        EXPECT_EQ(s.lunGroups.size(), c.lunGroups);
        EXPECT_EQ(s.mappingViews.size(), c.views);
        // Nothing is presented after any refusal, even when the view already exists.
        EXPECT_TRUE(Presented().empty());

        // The fault fires once, so this repeat runs without it and has to finish the chain from
        // where the first run stopped.
        ASSERT_TRUE(Map(request)) << Error();
        s = State();
        EXPECT_EQ(s.hosts.size(), 1u);
        EXPECT_EQ(s.hostGroups.size(), 1u);
        EXPECT_EQ(s.lunGroups.size(), 1u);
        ASSERT_EQ(s.mappingViews.size(), 1u);
        EXPECT_EQ(s.lunGroups.begin()->second.snapshots, std::set<uint32_t>{m_snap});
        EXPECT_EQ(Presented(), std::vector<uint32_t>{m_snap});
    }
    // The plan is cleared so that no fault outlives the test.
    m_sim.SetPlan({});
}

// An initiator that belongs to another host keeps it: that host joins the group named after the
// request. One taken by another host while the map runs fails the map with the array's words.
TEST_F(HuaweiManagerMappingTest, InitiatorBoundToAnotherHost) {
    ASSERT_TRUE(Init());
    // Host 50 already owns the request's initiator before the map.
    m_sim.Model().with([](ArrayState& s) {
        s.hosts[50] = {50, "otherhost", "Linux", "", ""};
        s.initiators.push_back({kWwn, false, 50u, "Online", "", "Default", ""});
    });
    ASSERT_TRUE(Map(Request(m_snap, "snap_a"))) << Error();
    ArrayState s = State();
    // No host is made for kHost, because the initiator already has one.
    EXPECT_EQ(s.hosts.size(), 1u) << "no host made for the request";
    const auto* group = Named(s.hostGroups, kHost);
    ASSERT_NE(group, nullptr);
    // The group named after the request holds the other host.
    EXPECT_EQ(group->hosts, std::set<uint32_t>{50});
    EXPECT_EQ(Presented(), std::vector<uint32_t>{m_snap});

    ClearMappings();
    // Per the test's heading, this model fault has the initiator taken by otherhost while the map
    // runs.
    tavso::sim::ModelFaults faults;
    faults.initiatorTakenBy[kWwn] = "otherhost";
    m_sim.Model().setFaults(faults);
    tavso::test::ClearLines();
    EXPECT_FALSE(Map(Request(m_snap, "snap_a")));
    EXPECT_EQ(
        Error(),
        "[ERROR]Error: The initiator has been added to another host.\r\nSuggestion: Check the input and try "
        "again.\r\n");
    // The captured log names the port and says it is not iSCSI.
    EXPECT_TRUE(tavso::test::AnyLineContains(std::string("[ERROR] Unable add Initiator[") + kWwn +
                                             "] [isISCSI - No]"));
    s = State();
    const auto* other = Named(s.hosts, "otherhost");
    ASSERT_NE(other, nullptr);
    // Kept by value: the next look at the array replaces the state the pointer points into.
    const uint32_t otherId = other->id;
    // The request's own host was made before the initiator could be added, and it stays.
    EXPECT_NE(Named(s.hosts, kHost), nullptr) << "the request's host stays";
    EXPECT_EQ(s.initiators.at(0).hostId, otherId);
    EXPECT_TRUE(s.mappingViews.empty());

    // A repeat succeeds by using otherhost's binding.
    ASSERT_TRUE(Map(Request(m_snap, "snap_a"))) << Error();
    s = State();
    EXPECT_EQ(Named(s.hostGroups, kHost)->hosts, std::set<uint32_t>{otherId});
    EXPECT_EQ(Presented(), std::vector<uint32_t>{m_snap});
}

// The LUN's own group leaves the view and goes; the view stays while another LUN group is in it,
// and goes with the last one. Host, initiator and host group stay.
TEST_F(HuaweiManagerMappingTest, UnmapOneOfTwoInAViewAndTheLast) {
    ASSERT_TRUE(Init());
    ASSERT_TRUE(Map(Request(m_snap, "snap_a"))) << Error();
    // The view ID is kept to follow the view after the withdrawal.
    uint32_t viewId = State().mappingViews.begin()->first;
    uint32_t other = m_sim.Model().addLun("lun_other", 20971520);
    // A second LUN group is put into the same view directly in the model, so the view holds two.
    m_sim.Model().with([&](ArrayState& s) {
        s.lunGroups[70] = {70, "other_lg", "0", {other}, {}, ""};
        s.mappingViews.at(viewId).lunGroups.insert(70);
    });

    ASSERT_TRUE(Unmap(m_snap, "snap_a")) << Error();
    ArrayState s = State();
    EXPECT_EQ(Named(s.lunGroups, "snap_a"), nullptr);
    ASSERT_EQ(s.mappingViews.count(viewId), 1u);
    EXPECT_EQ(s.mappingViews.at(viewId).lunGroups, std::set<uint32_t>{70});
    EXPECT_EQ(s.mappingViews.at(viewId).hostGroups.size(), 1u);
    EXPECT_EQ(Presented(), std::vector<uint32_t>{other});

    // Emptying the view of LUN groups makes snap_a's group the last one in it for the second
    // withdrawal.
    m_sim.Model().with([&](ArrayState& s) { s.mappingViews.at(viewId).lunGroups.clear(); });
    ASSERT_TRUE(Map(Request(m_snap, "snap_a"))) << Error();
    ASSERT_TRUE(Unmap(m_snap, "snap_a")) << Error();
    s = State();
    EXPECT_TRUE(s.mappingViews.empty());
    EXPECT_EQ(Named(s.lunGroups, "snap_a"), nullptr);
    EXPECT_NE(Named(s.hosts, kHost), nullptr);
    EXPECT_NE(Named(s.hostGroups, kHost), nullptr);
    EXPECT_EQ(s.initiators.size(), 1u);
    EXPECT_TRUE(Presented().empty());
    // A successful withdrawal leaves no error text.
    EXPECT_EQ(Error(), "");
}

TEST_F(HuaweiManagerMappingTest, UnmapOfWhatIsNotMappedSucceeds) {
    ASSERT_TRUE(Init());
    // Nothing has been mapped since Init, so there is no view to find.
    ASSERT_TRUE(Unmap(m_snap, "snap_a")) << Error();
    // It still succeeds, with this note left as the error text.
    EXPECT_EQ(Error(), "Mappingview is not found, Lun may be already unmapped");
    EXPECT_TRUE(tavso::test::AnyLineContains("Mapview  Not found for LUN " + std::to_string(m_snap) + " [" +
                                             std::to_string(m_snap) + "_" + kHost +
                                             "VU] [might be already unmapped]"));
    tavso::test::ClearLines();
    // No object has ID 4242 on the array; this withdrawal is sent as a snapshot.
    ASSERT_TRUE(Unmap(4242, "gone_snap")) << Error();
    EXPECT_TRUE(tavso::test::AnyLineContains("Lun Not found  4242 [gone_snap][might be already unmapped]"));
    // Neither withdrawal sent a command that changes the array.
    EXPECT_EQ(Changes(), 0);
}

// A look-up the array never answers is no proof that the LUN is unmapped: the withdrawal fails
// and the view stays.
TEST_F(HuaweiManagerMappingTest, UnmapFailsWhenTheArrayStopsAnswering) {
    ASSERT_TRUE(Init());
    ASSERT_TRUE(Map(Request(m_snap, "snap_a"))) << Error();
    // Every "show mapping_view general" command has its connection dropped before the reply.
    tavso::sim::FaultPlan plan;
    tavso::sim::CliFault lost;
    lost.pattern = "^show mapping_view general";
    lost.dropBeforeReply = true;
    plan.rules.push_back(lost);
    m_sim.SetPlan(plan);
    EXPECT_FALSE(Unmap(m_snap, "snap_a"));
    // The session's own error: the view was not looked up, it was not found missing.
    EXPECT_EQ(Error(),
              "Error reading stdout channel. [end of stream reached before the prompt] [show mapping_view "
              "general|filterRow column=Mapping\\sView\\sName predict=equal_to value=" +
                  std::to_string(m_snap) + "_" + kHost + "VU\r\n]");
    // The view and the presentation stay as they were before the failed withdrawal.
    EXPECT_EQ(State().mappingViews.size(), 1u);
    EXPECT_EQ(Presented(), std::vector<uint32_t>{m_snap});
    m_sim.SetPlan({});
}

// Refusals before anything is made: the state of the snapshot, a LUN that is gone, and values that
// would carry a second command or parameter into the command line.
TEST_F(HuaweiManagerMappingTest, MapRefusesBeforeChangingTheArray) {
    // Created but never activated, unlike the snapshots that Snapshot() makes.
    uint32_t inactive = 0;
    {
        auto made = m_sim.Model().createSnapshots({m_lun}, "snap_off");
        inactive = static_cast<uint32_t>(std::stoul(made.at(0).result.id));
    }
    ASSERT_TRUE(Init());
    struct Case {
        const char* what;
        _MapParams request;
        std::string error;
    };
    // A line end in the host name would start a second command, and a blank in the port would add
    // a parameter.
    auto newline = Request(m_snap, "snap_a");
    newline.hostName = "host\ndelete lun lun_id_list=1";
    auto blank = Request(m_snap, "snap_a");
    blank.hba.port = std::string(kWwn) + " host_id=1";
    const std::string unsafe =
        "CHuaweiManager::MapLun[ERROR] Invalid Parameter: a name holds a blank, '|' or a control character";
    // Each case fails on its own fresh request.
    for (const Case& c :
         {Case{"inactive snapshot", Request(inactive, "snap_off"), "[ERROR] Snapshot is in invalid state"},
          Case{"gone", Request(4242, "gone_snap"), "[ERROR] Snapshot is in invalid state"},
          Case{"renamed LUN", Request(m_lun, "old_name"),
               "LUN [" + std::to_string(m_lun) +
                   "] is no longer the job's: the array holds [lun_a] there, the job made [old_name]; "
                   "nothing was changed"},
          Case{"line end", newline, unsafe}, Case{"blank", blank, unsafe}}) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(Map(c.request));
        EXPECT_EQ(Error(), c.error);
    }
    // None of the five refusals sent a command that changes the array, and no host was made.
    EXPECT_EQ(Changes(), 0);
    EXPECT_TRUE(State().hosts.empty());

    // A manager that was never initialized refuses both calls.
    CHuaweiManager idle;
    auto request = Request(m_snap, "snap_a");
    EXPECT_FALSE(idle.MapLun(request));
    EXPECT_STREQ(idle.GetLastErrorString(), "CHuaweiManager::MapLun[ERROR-internal] Uninitialized object");
    EXPECT_FALSE(idle.UnMapLun(true, "1", "x", kHost));
    EXPECT_STREQ(idle.GetLastErrorString(), "CHuaweiManager::UnMapLun[ERROR] Uninitialized object");
    // An empty LUN name is refused on an initialized manager as well.
    EXPECT_FALSE(m_manager.UnMapLun(true, "1", "", kHost));
    EXPECT_STREQ(m_manager.GetLastErrorString(), "CHuaweiManager::UnMapLun[ERROR] Invalid Parameter");
}

}  // namespace
