// The end of a snapshot's life through the exports: delete (with the one retry after a withdrawal),
// revert (the roll-back polled on the plug-in's clock, then the rescan) and reconcile, against
// simulated arrays driven over their CLI (and over REST where a table has a row for each) and
// tavso-host's simulated mount host.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>

#include "api/exports/TAVSOHuaweiAPI.h"
#include "common/HuaweiMetaData.h"
#include "sim/cli/FaultPlan.h"
#include "tests/mount/MountBed.h"
#include "tests/support/CliFaults.h"

namespace tavso::test {
namespace {

// The serials the simulated arrays are created with. Most tests use kArray; kCloneArray is a
// second array, added only by the revert test that spreads volumes over two arrays.
const char kArray[] = "2102351234ABCD000001";
const char kCloneArray[] = "2102351234ABCD000007";
// The firmware that the Transport table pairs with CLI driving; kRestFirmware, from the bed, is
// its REST counterpart.
const char kCliFirmware[] = "V300R006C00";
// Passed only as the last argument of setVolumeCredentials for the clone array.
const int kCloneEngine = 40;

// Parses the volume's metadata record in slot 1 with GetMetaDataParams. An absent record is passed
// as an empty string. A failed parse is recorded as a non-fatal failure, so the caller still gets
// m as the parser left it.
_MetaDataParams metaOf(FakeVolume& v) {
    _MetaDataParams m;
    EXPECT_TRUE(GetMetaDataParams(&v, v.metadata(1).value_or("").c_str(), &m));
    return m;
}

// Decimal form of an id, used to build the expected command lines and log lines; 7 gives "7".
std::string text(uint32_t id) {
    return std::to_string(id);
}

// The snapshots on the array, by id.
std::vector<uint32_t> snapshotIds(BedArray& a) {
    // Reads a copy of the simulator's state taken at this moment. Tests take the list before and
    // after an export to prove that no snapshot appeared or vanished.
    std::vector<uint32_t> out;
    for (const auto& [id, s] : a.model().copy().snapshots) {
        out.push_back(id);
    }
    return out;
}

// The commands of the array that touch snapshots' state, in order.
std::vector<std::string> snapshotChanges(BedArray& a) {
    // rfind(prefix, 0) == 0 is a prefix test. Only commands beginning with "change snapshot" or
    // "delete snapshot" are kept, in transcript order, so look-ups and mapping commands drop out.
    std::vector<std::string> out;
    for (const std::string& c : a.commands()) {
        if (c.rfind("change snapshot", 0) == 0 || c.rfind("delete snapshot", 0) == 0) {
            out.push_back(c);
        }
    }
    return out;
}

// One rule: commands matching the pattern "^" + command are refused `times` times with the reply
// "The operation failed.", and later matches go through. The command is put into the pattern as
// is.
sim::FaultPlan refusing(const std::string& command, int times) {
    sim::CliFault fault;
    fault.pattern = "^" + command;
    fault.times = times;
    fault.refuse = "The operation failed.";
    sim::FaultPlan plan;
    plan.rules.push_back(fault);
    return plan;
}

// A job on one array and the mount host beside it.
struct LifeBed {
    // `count` volumes on one array, prepared and snapped, and the mount host beside it.
    BedArray& snapped(int count, const std::string& serial = kArray,
                      const std::string& firmware = kCliFirmware) {
        // Arrays and volumes must exist before prepare, and prepare and snap must both succeed
        // before the MountBed is built from the job. forget comes last and needs mount, so it
        // cannot be called before make_unique.
        BedArray& a = job.addArray(serial, firmware);
        for (int i = 0; i < count; ++i) {
            job.addVolume(a, "lun_" + std::to_string(i));
        }
        EXPECT_EQ(0, job.prepare());
        EXPECT_EQ(0, job.snap());
        mount = std::make_unique<MountBed>(job);
        forget(a);
        return a;
    }
    // What the volumes and the array saw so far.
    void forget(BedArray& a) {
        // Clears only the given array's transcript. A test with a second array must clear that
        // array's transcript itself, as the clone test does.
        for (auto& v : job.volumes) {
            v->clearRecords();
        }
        a.sim->transcript().clear();
        mount->os->clear();
    }
    FakeVolume& volume(size_t i) { return *job.volumes[i]; }
    // Raw pointers in job order. They stay valid only while job.volumes owns the volumes.
    std::vector<FakeVolume*> all() {
        std::vector<FakeVolume*> out;
        for (auto& v : job.volumes) {
            out.push_back(v.get());
        }
        return out;
    }
    // Hands every volume of the job to the export through the mount bed and returns the export's
    // result.
    int run(int (*op)(TAVSO::SnapInfo**, short, TAVSO::TAVOSUtil*)) { return mount->call(op, all()); }

    // mount is built from job. Members are destroyed in reverse order, so mount goes before the
    // job it was made from.
    SnapJobBed job;
    std::unique_ptr<MountBed> mount;
};

// Protected inheritance lets the test bodies call snapped, volume, run and forget, and reach job
// and mount directly.
class LifeEnd : public ::testing::Test, protected LifeBed {};

// The array driven over its CLI, or over REST.
struct Transport {
    // name labels SCOPED_TRACE output. firmware decides how the simulated array is driven. rest
    // tells the assertions which log to count, REST requests or CLI commands.
    const char* name;
    const char* firmware;
    bool rest;
};
const Transport kCli = {"CLI", kCliFirmware, false};
const Transport kRest = {"REST", kRestFirmware, true};

// ---- delete

TEST_F(LifeEnd, DeleteAfterUnmapDeactivatesThenDeletesEachSnapshot) {
    // Map and then unmap before the delete, then forget. This way the transcript holds only the
    // delete's commands and each snapshot has been presented once.
    BedArray& a = snapped(2);
    ASSERT_EQ(0, mount->map());
    ASSERT_EQ(0, mount->unmap());
    const uint32_t s0 = snapOf(volume(0)), s1 = snapOf(volume(1));
    forget(a);

    EXPECT_EQ(0, run(tavso_deleteSnaps));
    for (size_t i = 0; i < 2; ++i) {
        // Each volume reports exactly 0 and then 20, and nothing else.
        EXPECT_EQ((std::vector<int>{0, 20}), volume(i).statuses()) << i;
        EXPECT_TRUE(volume(i).errors().empty()) << volume(i).logText();
    }
    EXPECT_TRUE(a.snapshots().empty());
    // Each snapshot is deactivated and then deleted. Volume 0's pair comes before volume 1's, so
    // the snapshots are handled one at a time.
    EXPECT_EQ((std::vector<std::string>{"change snapshot deactivate snapshot_id=" + text(s0),
                                        "delete snapshot snapshot_id_list=" + text(s0),
                                        "change snapshot deactivate snapshot_id=" + text(s1),
                                        "delete snapshot snapshot_id_list=" + text(s1)}),
              snapshotChanges(a));
    // What map made for the snapshots went with unmap; the host's own objects stay.
    for (const std::string& o : MountBed::mappingObjects(a)) {
        // mappingObjects still lists the host objects made by map, but none of the LUN groups or
        // views.
        EXPECT_EQ(std::string::npos, o.find("LUN group")) << o;
        EXPECT_EQ(std::string::npos, o.find("view")) << o;
    }
    EXPECT_TRUE(volume(1).logged("HUAWEI-RESULT [SUCCESS] DeleteSnap succeeded for " + text(s1), 1));
    // The start and completion banners appear on volume 0 only, and carry the count 2 and the
    // tally 2/2.
    EXPECT_TRUE(
        volume(0).logged("|-------------------- Starting to Delete Snaps(2) --------------------|", 0, ""));
    EXPECT_TRUE(volume(0).logged(
        "|-------------------- Completed Delete Snaps (success 2/2) --------------------|", 1, ""));
}

TEST_F(LifeEnd, DeleteOfAStillMappedSnapshotSucceedsOnTheRetry) {
    BedArray& a = snapped(1);
    ASSERT_EQ(0, mount->map());
    const uint32_t s = snapOf(volume(0));
    // The view that map made for this snapshot on the mount host; it must hold the snapshot before
    // the delete.
    const std::string view = text(s) + "_mount01VU";
    ASSERT_EQ(std::vector<uint32_t>{s}, MountBed::viewMembers(a, view));

    EXPECT_EQ(0, run(tavso_deleteSnaps));
    EXPECT_EQ(20, volume(0).status());
    EXPECT_TRUE(volume(0).errors().empty());
    EXPECT_TRUE(a.snapshots().empty());
    // The delete's withdrawal from the view is what lets the retry succeed; afterwards the view is
    // empty.
    EXPECT_TRUE(MountBed::viewMembers(a, view).empty());
    EXPECT_TRUE(volume(0).logged(
        "HUAWEI-RESULT [ERROR] DeleteSnap failed for " + text(s) + " retrying after unmap if any...", 1));
    // The presented snapshot refuses to be deactivated; out of its LUN group it gives way.
    const std::vector<std::string> changes = snapshotChanges(a);
    // Only the count and the last command are pinned: four snapshot commands over the two
    // attempts, ending with the delete that succeeded.
    ASSERT_EQ(4u, changes.size()) << ::testing::PrintToString(changes);
    EXPECT_EQ("delete snapshot snapshot_id_list=" + text(s), changes.back());
}

TEST_F(LifeEnd, DeleteWithdrawsFromTheConfiguredViewBeforeTheRetry) {
    BedArray& a = snapped(1);
    const uint32_t s = snapOf(volume(0));
    // The snapshot is put straight into a view the administrator made, and the volume's
    // configuration names that view.
    MountBed::presentDirectly(a, {s}, kMountWwn, "backup_mv");
    volume(0).configString["SMCONFIG_NAME_USE_ONLY_THIS_MAPPING_VIEW"] = "backup_mv";
    const auto objects = MountBed::mappingObjects(a);

    EXPECT_EQ(0, run(tavso_deleteSnaps));
    EXPECT_EQ(20, volume(0).status());
    EXPECT_TRUE(a.snapshots().empty());
    EXPECT_TRUE(MountBed::viewMembers(a, "backup_mv").empty());
    // The snapshot leaves backup_mv, but the view and every other mapping object are kept as they
    // were.
    EXPECT_EQ(objects, MountBed::mappingObjects(a)) << "the administrator's view stays";
}

TEST_F(LifeEnd, RefusedDeletionIsTriedOnceMore) {
    struct Case {
        int refusals;
        int status;
        int result;
        size_t snapshotsLeft;
    } cases[] = {{1, 20, 0, 0}, {2, 21, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refusals);
        OneVolumeBed one(kArray, kCliFirmware);
        BedArray& a = one.array;
        FakeVolume& v = one.volume;
        MountBed& m = one.mount;
        a.sim->setFaultPlan(refusing("delete snapshot", c.refusals));
        const uint32_t s = snapOf(v);

        EXPECT_EQ(c.result, m.call(tavso_deleteSnaps, {&v}));
        EXPECT_EQ(c.status, v.status());
        EXPECT_EQ(c.snapshotsLeft, a.snapshots().size());
        // Either way there are exactly two delete commands: one retry and no more.
        EXPECT_EQ(2u, a.commandsStarting("delete snapshot").size());
        // The error and the failure log line are checked only in the case where both attempts were
        // refused.
        if (c.status == 21) {
            EXPECT_EQ((std::vector<ErrorReport>{{60004, kRefusedReply}}), v.errors());
            EXPECT_TRUE(
                v.loggedContaining("HUAWEI-RESULT [ERROR] DeleteSnap failed for " + text(s) + " [Error: "));
        }
    }
}

// A refused look-up is no answer: the snapshot is not taken as gone.
TEST_F(LifeEnd, RefusedLookUpIsNoAnswer) {
    BedArray& a = snapped(1);
    // One refused "show snapshot general" is enough to stop the reconcile's single look-up.
    a.sim->setFaultPlan(refusing("show snapshot general", 1));
    EXPECT_EQ(1, run(tavso_reconcileSnaps));
    EXPECT_EQ(std::vector<int>{6}, volume(0).statuses()) << "not 24: the snapshot is there";
    EXPECT_EQ(1u, a.snapshots().size());
    EXPECT_EQ((std::vector<ErrorReport>{{60298, kRefusedReply}}), volume(0).errors());

    forget(a);
    // A new plan arms one more refusal for the delete. The delete still reaches the array, and
    // neither the refusal nor a missing snapshot turns into an error.
    a.sim->setFaultPlan(refusing("show snapshot general", 1));
    EXPECT_EQ(0, run(tavso_deleteSnaps));
    EXPECT_EQ(20, volume(0).status());
    EXPECT_TRUE(a.snapshots().empty()) << "the delete went on to the array";
}

TEST_F(LifeEnd, SnapshotGoneBeforeTheDeleteCountsAsDeleted) {
    BedArray& a = snapped(2);
    const uint32_t s0 = snapOf(volume(0));
    // The snapshot is removed in the model directly, so no command for it appears in the
    // transcript.
    a.model().with([&](sim::ArrayState& st) { st.snapshots.erase(s0); });

    EXPECT_EQ(0, run(tavso_deleteSnaps));
    EXPECT_EQ(20, volume(0).status());
    EXPECT_EQ(20, volume(1).status());
    EXPECT_TRUE(volume(0).errors().empty());
    EXPECT_TRUE(a.snapshots().empty());
    // No change or delete command names s0: the delete did not act on the snapshot that was
    // already gone.
    for (const std::string& c : snapshotChanges(a)) {
        EXPECT_EQ(std::string::npos, c.find("=" + text(s0))) << c;
    }
}

TEST_F(LifeEnd, VolumesWithoutASnapshotToDelete) {
    // Four volumes, each given a different metadata state. Volume 0's host read fails. Volume 1
    // gets its own record rebuilt with snapId 0. Volume 2 gets unreadable text. Volume 3 is left
    // as snapped.
    BedArray& a = snapped(4);
    _MetaDataParams noSnap = metaOf(volume(1));
    noSnap.snapId = 0;
    // A buffer for the rebuilt record; ConstructMetaData gets its size and must succeed.
    char record[4096];
    ASSERT_TRUE(ConstructMetaData(record, sizeof record, &noSnap));
    volume(0).getMetadataResult[1] = 1;  // the host keeps nothing for it
    volume(1).storeMetadata(1, record);
    volume(2).storeMetadata(1, "9*garbage*text*");
    const size_t snapshots = a.snapshots().size();

    // The export returns 2 here, while volume 2 alone reports a failure.
    EXPECT_EQ(2, run(tavso_deleteSnaps));
    EXPECT_EQ(20, volume(0).status());
    EXPECT_TRUE(volume(0).logged(
        "Huawei-tavso_deleteSnaps: Found Empty Array-ID, nothing to do. returning success..", 2));
    EXPECT_EQ(20, volume(1).status());
    // Volume 1 is a success that goes no further than asking for LUN 0. Its real snapshot stays on
    // the array.
    EXPECT_TRUE(volume(1).logged(" Request to get delete LUN-ID [0]", 0));
    // Metadata that cannot be read is no proof that nothing is left on the array.
    EXPECT_EQ(21, volume(2).status());
    EXPECT_EQ((std::vector<ErrorReport>{
                  {60004, "[ERROR] The snapshot's metadata cannot be read; nothing was deleted"}}),
              volume(2).errors());
    EXPECT_EQ(20, volume(3).status());
    // Of the four snapshots, volumes 0, 1 and 2 keep theirs, so exactly one is gone.
    EXPECT_EQ(snapshots - 1, a.snapshots().size()) << "only volume 3's snapshot went";
}

// ---- revert

// The roll-back is polled on the plug-in's clock until done, over either transport, then the
// host rescans.
TEST(LifeEndTransports, RevertPollsTheRollBackUntilDoneThenRescans) {
    // CLI with HW_JOB_SPEED=3: the array records High, and the success line begins "restore". REST
    // with no settings: the array records "2", and the line begins "Restore".
    struct Case {
        Transport transport;
        const char* settings;
        const char* speed;      // as the array records it
        const char* completed;  // the success line's first word
    } cases[] = {
        {kCli, "HW_JOB_SPEED=3\n", "High", "restore"},
        {kRest, "", "2", "Restore"},  // medium, as the parameters name none
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.transport.name);
        LifeBed bed;
        bed.job.setSettings(c.settings);
        BedArray& a = bed.snapped(1, kArray, c.transport.firmware);
        sim::ModelFaults faults;
        // The model reports restore progress over four looks: 25, 50, 75 and then 100.
        faults.restoreShows = 4;
        a.sim->setModelFaults(faults);
        // Requests made during setup are dropped so that only the revert's REST requests are
        // counted.
        a.rest->clearRequests();
        FakeVolume& v = bed.volume(0);
        const _MetaDataParams meta = metaOf(v);
        // The clock readings are taken after setup, so only the revert's sleeping and time are
        // measured.
        const uint64_t sleptBefore = bed.job.clock.sleptMs();
        const uint64_t start = bed.job.clock.nowMs();

        EXPECT_EQ(0, bed.run(tavso_revertSnaps));
        EXPECT_EQ(22, v.status());
        EXPECT_TRUE(v.errors().empty()) << v.logText();
        // rollBacks maps each source LUN to the snapshot whose content it now holds: here the
        // volume's source and its own snapshot.
        EXPECT_EQ((std::map<uint32_t, uint32_t>{{meta.sourceId, meta.snapId}}), MountBed::rollBacks(a));
        EXPECT_EQ(c.speed, a.model().copy().snapshots.at(meta.snapId).restoreSpeed);
        // One roll-back asked for, the way the array is driven.
        const std::vector<std::string> requests = a.requests();
        // Over REST there is one PUT and no CLI restore command. Over CLI there is the reverse.
        EXPECT_EQ(c.transport.rest ? 1 : 0,
                  std::count(requests.begin(), requests.end(), "PUT /snapshot/rollback"));
        EXPECT_EQ(c.transport.rest ? std::vector<std::string>{}
                                   : std::vector<std::string>{"change snapshot restore snapshot_id=" +
                                                              text(meta.snapId) + " restore_speed=High"},
                  a.commandsStarting("change snapshot restore"));
        // 25, 50 and 75 percent, each followed by the 15-second pause; 100 ends the wait.
        EXPECT_EQ(3u * 15000u, bed.job.clock.sleptMs() - sleptBefore);
        for (const char* progress : {"25", "50", "75"}) {
            EXPECT_TRUE(v.logged(
                "Job-status -" + meta.targetName + "  [status - Rolling back] [progress - " + progress + "]",
                1, "Restore Job Status"))
                << progress << "\n"
                << v.logText();
        }
        EXPECT_TRUE(v.logged("Job-status -" + meta.targetName + "  [status - Rolling back] [progress - 100]",
                             2, "Restore Job Completed"));
        EXPECT_TRUE(v.logged("HUAWEI-RESULT [SUCCESS] " + std::string(c.completed) +
                                 " has been completed successfully [source - lun_0] [Target " +
                                 meta.targetName + " - " + text(meta.snapId) + "] ",
                             1))
            << v.logText();
        // There is exactly one rescan, on the mount host, for the mount WWN, with no devices
        // removed. It comes no earlier than 45 s after the start, so it follows the polling.
        const auto rescans = bed.mount->os->rescans();
        ASSERT_EQ(1u, rescans.size());
        EXPECT_EQ(std::vector<std::string>{kMountWwn}, rescans[0].call.initiators);
        EXPECT_TRUE(rescans[0].call.devicesToRemove.empty());
        EXPECT_EQ(std::optional<std::string>(kMountHost), rescans[0].call.host);
        EXPECT_GE(rescans[0].atMs, start + 3 * 15000);
    }
}

TEST_F(LifeEnd, RevertStopsAtTheFirstCloneVolume) {
    BedArray& a = job.addArray(kArray, kCliFirmware);
    // The volumes alternate arrays: lun_a on kArray, lun_c on the clone, lun_b back on kArray.
    BedArray& clone = job.addArray(kCloneArray, kCliFirmware);
    job.addVolume(a, "lun_a");
    job.addVolume(clone, "lun_c");
    job.addVolume(a, "lun_b");
    ASSERT_EQ(0, job.prepare());
    ASSERT_EQ(0, job.snap());
    // Credentials for the clone array are set after the snap and before the mount bed is built
    // from the job.
    job.setVolumeCredentials(kCloneArray, clone, kArrayUser, kArrayPassword, kCloneEngine);
    mount = std::make_unique<MountBed>(job);
    forget(a);
    // forget cleared only kArray's transcript; the clone's is cleared here.
    clone.sim->transcript().clear();
    const auto snapshots = snapshotIds(a), cloneSnapshots = snapshotIds(clone);

    // Volume 0 is reverted (status 22), yet the clone error is recorded on its report. Volumes 1
    // and 2 get no status at all, so lun_b is not reverted even though it sits on kArray.
    EXPECT_EQ(1, run(tavso_revertSnaps));
    EXPECT_EQ(22, volume(0).status());
    EXPECT_EQ((std::vector<ErrorReport>{{62003, "Revert of Clonned volume is not supported"}}),
              volume(0).errors());
    EXPECT_TRUE(volume(1).statuses().empty());
    EXPECT_TRUE(volume(2).statuses().empty());
    EXPECT_EQ(1u, a.commandsStarting("change snapshot restore").size());
    EXPECT_TRUE(clone.commandsStarting("change snapshot restore").empty());
    // Only the first volume's LUN holds its snapshot's content; every snapshot is still there.
    EXPECT_EQ((std::map<uint32_t, uint32_t>{{job.luns[0], snapOf(volume(0))}}), MountBed::rollBacks(a));
    EXPECT_TRUE(MountBed::rollBacks(clone).empty());
    EXPECT_EQ(snapshots, snapshotIds(a));
    EXPECT_EQ(cloneSnapshots, snapshotIds(clone));
    EXPECT_TRUE(mount->os->rescans().empty());
}

TEST_F(LifeEnd, RevertOfFileSystemSnapshotsIsRefused) {
    BedArray& a = snapped(1);
    // A record for an NFS file-system snapshot replaces volume 0's LUN record; only the fields set
    // here go into it.
    _MetaDataParams nfs;
    nfs.arrayId = kArray;
    nfs.fsSnapType = HUAWEI_FS_NFS;
    nfs.version = 3;
    nfs.sourceName = "fs1";
    nfs.snapIdText = "7@1";
    char record[4096];
    ASSERT_TRUE(ConstructMetaData(record, sizeof record, &nfs));
    volume(0).storeMetadata(1, record);
    const auto snapshots = a.snapshots();

    // Refused before the array is touched: result 1, a single status 23, no restore command, no
    // roll-back, no rescan, and the snapshots unchanged.
    EXPECT_EQ(1, run(tavso_revertSnaps));
    EXPECT_EQ(std::vector<int>{23}, volume(0).statuses());
    EXPECT_EQ(
        (std::vector<ErrorReport>{
            {62003, "Snap Revert operation is not supported for NDMP DRV, UNC Paths and NFS Exports."}}),
        volume(0).errors());
    EXPECT_TRUE(volume(0).logged(
        "ERROR - Snap Revert operation is not supported for NDMP DRV, UNC Paths and NFS Exports.", 2));
    EXPECT_TRUE(a.commandsStarting("change snapshot restore").empty());
    EXPECT_TRUE(MountBed::rollBacks(a).empty());
    EXPECT_EQ(snapshots, a.snapshots());
    EXPECT_TRUE(mount->os->rescans().empty());
}

TEST_F(LifeEnd, FailedRestoresReportEachVolumeAndSkipTheRescan) {
    BedArray& a = snapped(2);
    const uint32_t s1 = snapOf(volume(1));
    // Volume 0's restore is refused once, and volume 1's snapshot is removed from the model, so
    // each volume fails in a different way.
    a.sim->setFaultPlan(refusing("change snapshot restore", 1));
    a.model().with([&](sim::ArrayState& st) { st.snapshots.erase(s1); });
    const auto snapshots = a.snapshots();

    // The export returns 0 here, while both volumes report the failure.
    EXPECT_EQ(0, run(tavso_revertSnaps));
    for (size_t i = 0; i < 2; ++i) {
        // Besides the code, the status: an earlier "reverted" must not stand.
        EXPECT_EQ(23, volume(i).status()) << i;
    }
    // The refused reply comes back after "[ERROR]" with code 60513. Volume 1's error names its
    // snapshot and its target.
    EXPECT_EQ((std::vector<ErrorReport>{{60513, std::string("[ERROR]") + kRefusedReply}}),
              volume(0).errors());
    EXPECT_EQ((std::vector<ErrorReport>{{60513, "Restore Error. Lun " + text(s1) + "Not found [" +
                                                    metaOf(volume(1)).targetName + "]"}}),
              volume(1).errors());
    EXPECT_TRUE(MountBed::rollBacks(a).empty());
    EXPECT_EQ(snapshots, a.snapshots());
    EXPECT_TRUE(mount->os->rescans().empty());
}

TEST_F(LifeEnd, RevertAndReconcileOfAnArrayThatRefusesTheLogin) {
    BedArray& a = snapped(2);
    // The host's access details still reach the array (and choose its CLI); the job's do not.
    job.setVolumeCredentials(kArray, a, kArrayUser, "Wrong@123");
    const auto snapshots = a.snapshots();

    EXPECT_EQ(0, run(tavso_revertSnaps));
    EXPECT_EQ(1, run(tavso_reconcileSnaps));
    // No records are cleared between the two runs. Each volume's errors and statuses therefore
    // hold the revert's entry (60005, 23) followed by the reconcile's (60298, 6).
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ((std::vector<ErrorReport>{{60005,
                                             "[Huawei-Array connection] Failed to authenticate with "
                                             "username and password. [-18:Authentication failed "
                                             "(username/password)]"},
                                            {60298, "Failed to connect to array"}}),
                  volume(i).errors())
            << volume(i).logText();
        EXPECT_EQ((std::vector<int>{23, 6}), volume(i).statuses());
        EXPECT_TRUE(volume(i).loggedContaining("HUAWEI-RESULT [ERROR] Failed to connect Array ["));
    }
    EXPECT_TRUE(MountBed::rollBacks(a).empty());
    EXPECT_EQ(snapshots, a.snapshots());
    EXPECT_TRUE(mount->os->rescans().empty());
}

// ---- reconcile

// Three volumes: a snapshot deleted outside the job marks its volume so; a look-up the array leaves
// unanswered is no answer, and its volume says it was not checked; the others are left alone.
TEST(LifeEndTransports, ReconcileMarksWhatIsGoneAndWhatWasNotChecked) {
    struct Case {
        const char* what;
        Transport transport;
        std::optional<size_t> gone;
        std::optional<size_t> unanswered;
        // leaveUnanswered makes the look-up of the given snapshot fail. error is the expected
        // text, and its "%s" is replaced by that snapshot's id.
        void (*leaveUnanswered)(BedArray&, uint32_t snap);
        std::string error;  // of the unanswered volume; "%s": its snapshot's id
        int result;
    } cases[] = {
        {"CLI, one deleted", kCli, 1, std::nullopt, nullptr, "", 0},
        {"CLI, the look-up's reply lost", kCli, std::nullopt, 0,
         [](BedArray& a, uint32_t snap) {
             // The reply to this one look-up is cut off before the prompt. The error case shows
             // the CLI reading hits end of stream.
             a.sim->setFaultPlan({{CutOffCommand("^show snapshot general snapshot_id=" + text(snap), 0)}});
         },
         "Error reading stdout channel. [end of stream reached before the prompt] [show snapshot general "
         "snapshot_id=%s\r\n]",
         2},
        {"REST, one deleted and a look-up busy", kRest, 1, 2,
         [](BedArray& a, uint32_t snap) {
             // This one REST look-up answers with the busy error once.
             a.rest->addFault({"GET /snapshot/" + text(snap), 1077949006, "The system is busy.", 1});
         },
         "1077949006:The system is busy.", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LifeBed bed;
        BedArray& a = bed.snapped(3, kArray, c.transport.firmware);
        // Requests from setup are dropped so that only the reconcile's look-ups are counted.
        a.rest->clearRequests();
        std::vector<_MetaDataParams> meta;
        for (size_t i = 0; i < 3; ++i) {
            meta.push_back(metaOf(bed.volume(i)));
        }
        if (c.gone) {
            a.model().with([&](sim::ArrayState& st) { st.snapshots.erase(meta[*c.gone].snapId); });
        }
        if (c.unanswered) {
            c.leaveUnanswered(a, meta[*c.unanswered].snapId);
        }

        EXPECT_EQ(c.result, bed.run(tavso_reconcileSnaps));
        for (size_t i = 0; i < 3; ++i) {
            FakeVolume& v = bed.volume(i);
            SCOPED_TRACE(i);
            // Comparing an optional index with i is false when the optional is empty, so a case
            // without a gone or unanswered volume skips that branch.
            if (i == c.gone) {
                EXPECT_EQ(std::vector<int>{24}, v.statuses());
                EXPECT_TRUE(v.logged("[source - lun_" + text(i) + "] [Target " + meta[i].targetName + " - " +
                                         text(meta[i].snapId) + "] has been deleted externally",
                                     1))
                    << v.logText();
                EXPECT_TRUE(v.errors().empty());
            } else if (i == c.unanswered) {
                std::string error = c.error;
                if (const size_t at = error.find("%s"); at != std::string::npos) {
                    error.replace(at, 2, text(meta[i].snapId));
                }
                EXPECT_EQ(std::vector<int>{6}, v.statuses());
                EXPECT_EQ((std::vector<ErrorReport>{{60298, error}}), v.errors());
            } else {
                EXPECT_TRUE(v.statuses().empty()) << "a snapshot still there leaves its volume alone";
                EXPECT_TRUE(v.errors().empty());
            }
        }
        // Each snapshot was looked up once, the way the array is driven.
        const std::vector<std::string> requests = a.requests();
        // Three look-ups in either transport, the failed one included: no snapshot is asked about
        // twice.
        const auto restLookUps = std::count_if(requests.begin(), requests.end(), [](const std::string& r) {
            return r.rfind("GET /snapshot/", 0) == 0;
        });
        EXPECT_EQ(c.transport.rest ? 3 : 0, restLookUps);
        EXPECT_EQ(c.transport.rest ? 0u : 3u,
                  a.commandsStarting("show snapshot general snapshot_id=").size());
    }
}

TEST_F(LifeEnd, ReconcileOfAnUnreachableArray) {
    BedArray& a = snapped(1);
    // Stopping the simulator leaves the array unreachable from the export.
    a.sim->stop();

    EXPECT_EQ(1, run(tavso_reconcileSnaps));
    EXPECT_EQ(std::vector<int>{6}, volume(0).statuses());
    EXPECT_EQ((std::vector<ErrorReport>{{60298, "Failed to connect to array"}}), volume(0).errors());
    // The same call with no volumes at all still returns 1.
    EXPECT_EQ(1, mount->call(tavso_reconcileSnaps, {}));
}

}  // namespace
}  // namespace tavso::test
