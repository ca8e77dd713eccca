// LUN snapshots over the CLI against the simulated array, under the fake clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/HuaweiManager.h"
#include "platform/TavClock.h"
#include "sim/model/ArrayModel.h"
#include "tests/cli/CliSimFixture.h"
#include "tests/cli/CliTestLog.h"

namespace {

using tavso::sim::LunSpec;
using tavso::sim::ModelFaults;
using tavso::test::CaptureLog;
using tavso::test::SimCli;

// Each test starts with three thick LUNs of the same size, lun_a to lun_c, whose IDs are kept in
// m_luns in that order.
class HuaweiManagerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        tavso::test::NotePassword(tavso::test::kPassword);
        tavso::test::ClearLines();
        for (const char* name : {"lun_a", "lun_b", "lun_c"}) {
            LunSpec spec;
            spec.name = name;
            spec.capacity = 20971520;  // 10 GB
            // Thick, so the LUN-info test can expect thin to come back false.
            spec.thin = false;
            m_luns.push_back(m_sim.Model().addLun(spec));
        }
    }
    bool Init(_HuaweiCliParams params) {
        bool ok = m_manager.Init(&m_cs, params, CaptureLog, nullptr);
        tavso::test::NoteText(m_manager.GetLastErrorString());
        return ok;
    }
    bool Init() { return Init(m_sim.Params()); }
    // Asks for snapshots of the first n LUNs, all under the name job1; CreateSnap fills in status,
    // snapId and snapName for each entry.
    std::vector<_HM_SnapParams> Request(size_t n) {
        std::vector<_HM_SnapParams> snaps(n);
        for (size_t i = 0; i < n; ++i) {
            snaps[i].sourceId = m_luns[i];
            snaps[i].snapName = "job1";
        }
        return snaps;
    }
    std::vector<tavso::sim::LunSnapshot> Snapshots() { return m_sim.Model().observeSnapshots(); }
    // Counts the received commands that start with prefix; the record covers the whole test.
    int CountPrefix(const std::string& prefix) {
        int n = 0;
        for (const auto& c : m_sim.Commands()) {
            n += c.rfind(prefix, 0) == 0;
        }
        return n;
    }

    tavso::FakeClock m_clock;
    tavso::ScopedClock m_useClock{m_clock};
    TavCriticalSection m_cs;
    SimCli m_sim;
    std::vector<uint32_t> m_luns;
    CHuaweiManager m_manager;
};

// A single snapshot keeps the requested name unsuffixed and ends up activated.
TEST_F(HuaweiManagerTest, OneLunSnapshotUnderTheRequestedName) {
    ASSERT_TRUE(Init());
    auto snaps = Request(1);
    ASSERT_TRUE(m_manager.CreateSnap("job1", snaps)) << m_manager.GetLastErrorString();
    EXPECT_EQ(snaps[0].status, "Snap ID Success");
    EXPECT_EQ(snaps[0].snapName, "job1");
    auto onArray = Snapshots();
    ASSERT_EQ(onArray.size(), 1u);
    EXPECT_EQ(onArray[0].id, snaps[0].snapId);
    EXPECT_EQ(onArray[0].name, "job1");
    EXPECT_EQ(onArray[0].running, "Activated");
}

// Three LUNs go in one create command. Each snapshot's name is job1 + "000" + its index (job10000,
// job10001, job10002), and one activation lists all their IDs in request order.
TEST_F(HuaweiManagerTest, ThreeLunsOneCommandSuffixedNamesOneActivation) {
    ASSERT_TRUE(Init());
    auto snaps = Request(3);
    ASSERT_TRUE(m_manager.CreateSnap("job1", snaps)) << m_manager.GetLastErrorString();
    std::string lunList =
        std::to_string(m_luns[0]) + "," + std::to_string(m_luns[1]) + "," + std::to_string(m_luns[2]);
    EXPECT_EQ(m_sim.CountCommand("create snapshot general lun_id_list=" + lunList + " name=job1"), 1);
    std::string ids;
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(snaps[i].status, "Snap ID Success");
        EXPECT_EQ(snaps[i].snapName, "job1000" + std::to_string(i));
        ids += (i ? "," : "") + std::to_string(snaps[i].snapId);
    }
    EXPECT_EQ(m_sim.CountCommand("change snapshot activate snapshot_id_list=" + ids), 1);
    EXPECT_EQ(CountPrefix("change snapshot activate"), 1);
    for (const auto& s : Snapshots()) {
        EXPECT_EQ(s.running, "Activated");
    }
}

// The first LUN fails on the array, yet CreateSnap returns true. The failed entry gets ID 0 and a
// failure status, and the activation lists only the two that were made.
TEST_F(HuaweiManagerTest, OneLunFailingInTheBatchKeepsTheOthers) {
    ModelFaults faults;
    faults.snapshotFailures[m_luns[0]] = "The LUN is busy.";
    m_sim.Model().setFaults(faults);
    ASSERT_TRUE(Init());
    auto snaps = Request(3);
    ASSERT_TRUE(m_manager.CreateSnap("job1", snaps)) << m_manager.GetLastErrorString();
    EXPECT_EQ(snaps[0].status, "Snapshot creation failure");
    EXPECT_EQ(snaps[0].snapId, 0u);
    EXPECT_EQ(snaps[1].status, "Snap ID Success");
    EXPECT_EQ(snaps[2].status, "Snap ID Success");
    EXPECT_EQ(m_sim.CountCommand("change snapshot activate snapshot_id_list=" +
                                 std::to_string(snaps[1].snapId) + "," + std::to_string(snaps[2].snapId)),
              1);
    EXPECT_EQ(Snapshots().size(), 2u);
}

// When activation is refused, the batch fails, every status stays empty and each of the three
// snapshots is deleted by its own command.
TEST_F(HuaweiManagerTest, RefusedActivationLeavesNothingBehind) {
    ModelFaults faults;
    faults.refuseActivation = true;
    m_sim.Model().setFaults(faults);
    ASSERT_TRUE(Init());
    auto snaps = Request(3);
    EXPECT_FALSE(m_manager.CreateSnap("job1", snaps));
    for (const auto& s : snaps) {
        EXPECT_EQ(s.status, "");
    }
    EXPECT_TRUE(Snapshots().empty());
    EXPECT_EQ(CountPrefix("delete snapshot snapshot_id_list="), 3);
}

// A batch cut off by a dropped session leaves no snapshot behind when the array can be reached
// again: a lost look-up is asked again, a lost create or activation is taken away by name or ID.
// Only what stays out of reach (or a busy array keeps from view) is named as left behind, so that
// somebody can clear it.
TEST_F(HuaweiManagerTest, ABatchCutOffByALostSessionLeavesOnlyWhatItCannotReach) {
    // With busy at 0 the connection is dropped before the reply; a nonzero busy is passed to the
    // simulator instead of dropping. The cases use times 0 for faults that last.
    auto fault = [](const char* pattern, int times, int busy = 0) {
        tavso::sim::CliFault f;
        f.pattern = pattern;
        f.times = times;
        f.busy = busy;
        f.dropBeforeReply = busy == 0;
        return f;
    };
    // Refuses the matching command with the array's activation-failure text.
    auto refused = [](const char* pattern) {
        tavso::sim::CliFault f;
        f.pattern = pattern;
        f.refuse = "The snapshot activation failed.";
        return f;
    };
    struct Case {
        const char* what;
        std::vector<tavso::sim::CliFault> faults;
        bool snapped;    // the batch succeeds after all
        size_t kept;     // snapshots on the array afterwards
        bool namedLeft;  // each of them named as left behind
    };
    const Case cases[] = {
        {"ID look-up lost once", {fault("^show snapshot", 1)}, true, 2, false},
        {"create reply lost", {fault("^create snapshot", 1)}, false, 0, false},
        {"activation reply lost", {fault("^change snapshot activate", 1)}, false, 0, false},
        {"ID look-up lost for good", {fault("^show snapshot", 0)}, false, 2, true},
        {"ID look-up busy", {fault("^show snapshot", 0, 1000)}, false, 2, true},
        {"activation refused, a roll-back delete lost",
         {refused("^change snapshot activate"), fault("^delete snapshot", 1)},
         false,
         0,
         false},
        {"create reply lost, array then busy",
         {fault("^create snapshot", 1), fault("^show snapshot", 0, 1000)},
         false,
         2,
         true},
    };
    // Each case starts with no snapshots, its own fault plan and cleared log lines.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_sim.Model().with([](tavso::sim::ArrayState& s) { s.snapshots.clear(); });
        tavso::sim::FaultPlan plan;
        plan.rules = c.faults;
        m_sim.SetPlan(plan);
        tavso::test::ClearLines();
        // A new manager each case, so no session carries over from the case before.
        CHuaweiManager manager;
        ASSERT_TRUE(manager.Init(&m_cs, m_sim.Params(), CaptureLog, nullptr));
        auto snaps = Request(2);
        EXPECT_EQ(c.snapped, manager.CreateSnap("job1", snaps)) << manager.GetLastErrorString();
        // The batch succeeds exactly when no error text is left.
        EXPECT_EQ(c.snapped, std::string(manager.GetLastErrorString()).empty())
            << manager.GetLastErrorString();
        for (const auto& s : snaps) {
            EXPECT_EQ(c.snapped, s.status == "Snap ID Success") << s.status;
        }
        const auto kept = Snapshots();
        ASSERT_EQ(c.kept, kept.size());
        for (const auto& snapshot : kept) {
            // Snapshots kept after a failed batch stay unactivated.
            EXPECT_EQ(c.snapped ? "Activated" : "Unactivated", snapshot.running) << snapshot.name;
        }
        // These are the suffixed names of the two snapshots in brackets; the log must name each as
        // left behind only in the cases that expect it.
        for (const char* name : {"(job10000)", "(job10001)"}) {
            bool named = false;
            for (const auto& line : tavso::test::Lines()) {
                named = named || (line.text.find(name) != std::string::npos &&
                                  line.text.find("left on the array inactive") != std::string::npos);
            }
            EXPECT_EQ(c.namedLeft, named) << name;
        }
        manager.Uninitialize();
    }
}

TEST_F(HuaweiManagerTest, VerifyArrayAndLun) {
    ASSERT_TRUE(Init());
    std::string serial = m_sim.Model().system().serial;
    std::string name;
    // Checks the serial against the array's and returns the LUN's name.
    EXPECT_TRUE(m_manager.VerifyArrayAndLun(serial.c_str(), m_luns[1], name));
    EXPECT_EQ(name, "lun_b");
    // A serial other than the array's fails, and the error names both.
    EXPECT_FALSE(m_manager.VerifyArrayAndLun("2102350000WRONG00001", m_luns[1], name));
    EXPECT_EQ(
        std::string(m_manager.GetLastErrorString()),
        "[ERROR] Wrong Array has been configured [ 2102350000WRONG00001]. Connected [ " + serial + "].");
    // ID 999 is not among the three LUNs.
    EXPECT_FALSE(m_manager.VerifyArrayAndLun(serial.c_str(), 999, name));
    EXPECT_NE(std::string(m_manager.GetLastErrorString()).find("unavailable."), std::string::npos);
}

TEST_F(HuaweiManagerTest, GetLunInfoOfAThickLun) {
    ASSERT_TRUE(Init());
    std::string name, pool, capacity, split, owner, running;
    // thin starts as true, so the check below shows that GetLunInfo set it.
    bool thin = true;
    bool exists = false;
    std::string id = std::to_string(m_luns[0]);
    ASSERT_TRUE(m_manager.GetLunInfo(id.c_str(), name, pool, capacity, split, thin, owner, running, exists))
        << m_manager.GetLastErrorString();
    EXPECT_EQ(name, "lun_a");
    // The capacity comes back in sectors, as a decimal string.
    EXPECT_EQ(capacity, std::to_string(10 * tavso::sim::kSectorsPerGb)) << "in sectors, exactly";
    EXPECT_EQ(split, "");
    EXPECT_FALSE(thin);
    EXPECT_TRUE(exists);
    // For a missing ID the call fails and exists is set to false.
    EXPECT_FALSE(m_manager.GetLunInfo("999", name, pool, capacity, split, thin, owner, running, exists));
    EXPECT_FALSE(exists);
}

// A snapshot gone already counts as deleted; another snapshot at the ID (a reused ID, or the job's
// renamed by someone) is left alone and fails the deletion with a text that says why.
TEST_F(HuaweiManagerTest, DeleteSnapToleratesGoneAndLeavesAnotherSnapshotAlone) {
    ASSERT_TRUE(Init());
    auto snaps = Request(1);
    ASSERT_TRUE(m_manager.CreateSnap("job1", snaps));
    std::string id = std::to_string(snaps[0].snapId);
    bool gone = false;
    // A name that is not the one at that ID fails the deletion, leaves the snapshot, and marks the
    // object as foreign.
    EXPECT_FALSE(m_manager.DeleteSnap(id.c_str(), "other_name", gone));
    EXPECT_FALSE(gone);
    EXPECT_TRUE(m_manager.LastObjectForeign());
    EXPECT_EQ(std::string(m_manager.GetLastErrorString()),
              "Snapshot [" + id +
                  "] is no longer the job's: the array holds [job1] there, the job made "
                  "[other_name]; nothing was changed");
    EXPECT_EQ(Snapshots().size(), 1u);
    // The right name deletes it; gone stays false because the snapshot was there.
    EXPECT_TRUE(m_manager.DeleteSnap(id.c_str(), "job1", gone));
    EXPECT_FALSE(gone);
    EXPECT_FALSE(m_manager.LastObjectForeign());
    EXPECT_TRUE(Snapshots().empty());
    // A second deletion finds nothing, reports it as gone and still succeeds.
    EXPECT_TRUE(m_manager.DeleteSnap(id.c_str(), "job1", gone));
    EXPECT_TRUE(gone);
}

TEST_F(HuaweiManagerTest, SnapCopyReplacesAnOldCopy) {
    ASSERT_TRUE(Init());
    auto snaps = Request(1);
    ASSERT_TRUE(m_manager.CreateSnap("job1", snaps));
    unsigned copyId = 0;
    std::string status;
    // The copy is made from the snapshot under a name of its own.
    ASSERT_TRUE(m_manager.CreateSnapCopy(snaps[0].snapId, "TAVCL1_5", copyId, status));
    EXPECT_EQ(status, "Snap ID Success");
    unsigned firstCopy = copyId;
    // A second copy under the same name gets a new ID.
    ASSERT_TRUE(m_manager.CreateSnapCopy(snaps[0].snapId, "TAVCL1_5", copyId, status));
    EXPECT_NE(copyId, firstCopy);
    auto onArray = Snapshots();
    // Only the snapshot and the newest copy remain, so the first copy was replaced.
    ASSERT_EQ(onArray.size(), 2u);
    EXPECT_EQ(onArray[1].id, copyId);
}

TEST_F(HuaweiManagerTest, RestorePollsUntilDoneAndTimesOut) {
    ModelFaults faults;
    // restoreShows is set to 4 and jobSpeed to 3; the restore command must ask for speed High, and
    // the fake clock must have slept at least 15 s while the job was polled.
    faults.restoreShows = 4;
    m_sim.Model().setFaults(faults);
    auto params = m_sim.Params();
    params.jobSpeed = 3;
    ASSERT_TRUE(Init(params));
    auto snaps = Request(1);
    ASSERT_TRUE(m_manager.CreateSnap("job1", snaps));
    std::string id = std::to_string(snaps[0].snapId);
    uint64_t sleptBefore = m_clock.sleptMs();
    ASSERT_TRUE(m_manager.RestoreSnap(id.c_str(), "job1")) << m_manager.GetLastErrorString();
    EXPECT_EQ(m_sim.CountCommand("change snapshot restore snapshot_id=" + id + " restore_speed=High"), 1);
    EXPECT_GE(m_clock.sleptMs() - sleptBefore, 15000u);
    EXPECT_EQ(m_sim.Model().observeSnapshot(snaps[0].snapId)->running, "Activated");

    CHuaweiManager shortJob;
    // A 14 s job limit is below the 15 s the restore took above, so the wait times out with empty
    // status and progress.
    params.jobTimeoutSecs = 14;
    ASSERT_TRUE(shortJob.Init(&m_cs, params, CaptureLog, nullptr));
    EXPECT_FALSE(shortJob.WaitAndCheckRestoreJob(id.c_str()));
    EXPECT_EQ(std::string(shortJob.GetLastErrorString()), "Job-Timeout  [status - ] [progress - %]");
    // Restoring a snapshot that does not exist fails.
    EXPECT_FALSE(m_manager.RestoreSnap("999", "gone"));
}

TEST(HuaweiManagerStatic, SpeedNames) {
    // Mapped speeds: 1 gives Low and 4 gives Highest, while 0 and 7 both give Middle.
    EXPECT_STREQ(CHuaweiManager::RestoreSpeedName(1), "Low");
    EXPECT_STREQ(CHuaweiManager::RestoreSpeedName(0), "Middle");
    EXPECT_STREQ(CHuaweiManager::RestoreSpeedName(4), "Highest");
    EXPECT_STREQ(CHuaweiManager::RestoreSpeedName(7), "Middle");
}

// On a manager that was never initialized, each call fails with a text that names the method.
TEST(HuaweiManagerStatic, UninitialisedOperationsFail) {
    CHuaweiManager manager;
    std::vector<_HM_SnapParams> snaps(1);
    EXPECT_FALSE(manager.CreateSnap("x", snaps));
    EXPECT_STREQ(manager.GetLastErrorString(), "CHuaweiManager::CreateSnap[ERROR] Uninitialized object");
    bool gone = false;
    EXPECT_FALSE(manager.DeleteSnap("1", "x", gone));
    EXPECT_STREQ(manager.GetLastErrorString(), "CHuaweiManager::DeleteSnap[ERROR] Uninitialized object");
}

}  // namespace
