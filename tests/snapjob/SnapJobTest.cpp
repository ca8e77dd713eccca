// Whole snapshot jobs through the exported functions: prepare, then snap, against simulated
// arrays driven over their CLI or their REST interface.
#include <gtest/gtest.h>

#include <functional>

#include <algorithm>

#include "api/exports/TAVSOHuaweiAPI.h"
#include "api/job/HuaweiSnapDevices.h"
#include "api/mount/HuaweiSnapCopy.h"
#include "common/HuaweiMetaData.h"
#include "tests/support/CliFaults.h"
#include "tests/support/SnapJobBed.h"

using tavso::test::BedArray;
using tavso::test::ErrorReport;
using tavso::test::FakeVolume;
using tavso::test::SnapJobBed;

namespace {

const char kCliArray[] = "2102351234ABCD000001";
const char kRestArray[] = "2102359876WXYZ000002";
const char kCliFirmware[] = "V300R006C00";
const char kRestFirmware[] = "V500R007C10";

// Builds the metadata a volume should hold under id 1: fields joined by '*', with the array name,
// LUN id, snapshot id, LUN name and snapshot name in the places shown. For example, ("A", 7, 0,
// "lun_a", "") gives "3*A*7*0*39*1*lun_a**0***", the shape a volume holds after prepare.
std::string metadata(const std::string& array, uint32_t lun, uint32_t snap, const std::string& lunName,
                     const std::string& snapName) {
    return "3*" + array + "*" + std::to_string(lun) + "*" + std::to_string(snap) + "*39*1*" + lunName + "*" +
           snapName + "*0***";
}

// The array refuses to activate the batch's snapshots.
void refuseActivation(BedArray& a) {
    // The faults are handed to the simulator as a whole, with only activation refusal set here.
    tavso::sim::ModelFaults faults;
    faults.refuseActivation = true;
    a.sim->setModelFaults(faults);
}

// The ID of the array's snapshot of that name (0: none).
uint32_t snapshotId(BedArray& a, const std::string& name) {
    // The search works on a copy of the model's state. The first name match wins, and 0 doubles as
    // "none", so callers assert a nonzero id.
    for (const auto& [id, s] : a.model().copy().snapshots) {
        if (s.name == name) {
            return id;
        }
    }
    return 0;
}

uint32_t lunOf(FakeVolume& v) {
    _MetaDataParams m;
    // Parses the stored metadata back into its fields. A missing record parses as the empty
    // string, and the EXPECT fails the test.
    EXPECT_TRUE(GetMetaDataParams(&v, v.metadata(1).value_or("").c_str(), &m));
    return m.sourceId;
}

// Each test gets its own bed. Tests that loop over firmware build a local bed per case instead.
class SnapJob : public ::testing::Test {
  protected:
    SnapJobBed bed;
};

TEST_F(SnapJob, OneLunOverTheCliFromSupportedToSnapped) {
    BedArray& a = bed.addArray(kCliArray, kCliFirmware);
    FakeVolume& v = bed.addVolume(a, "lun_a");
    // tavso_isSupported returns 0 for the volume's device before any prepare.
    EXPECT_EQ(0, tavso_isSupported(v.sourceDevice.c_str(), TAVSO::SNAP_TYPE_DEFAULT, &bed.os, nullptr, 0));

    ASSERT_EQ(0, bed.prepare());
    const uint32_t lun = lunOf(v);
    // The status history runs 0 then 1 after prepare, and becomes 5 after a successful snap.
    EXPECT_EQ((std::vector<int>{0, 1}), v.statuses());
    EXPECT_EQ(metadata(kCliArray, lun, 0, "lun_a", ""), v.metadata(1));
    EXPECT_EQ("HUAWEI_CONNECT_CLI", v.transient(TAVSO::TRANSIENT_TRANSPORT));
    EXPECT_TRUE(v.errors().empty());

    ASSERT_EQ(0, bed.snap());
    // A lone volume's snapshot takes the plain job name, job_snap, with no suffix.
    const uint32_t snap = snapshotId(a, "job_snap");
    ASSERT_NE(0u, snap);
    EXPECT_EQ(5, v.status());
    EXPECT_EQ(metadata(kCliArray, lun, snap, "lun_a", "job_snap"), v.metadata(1));
    // After snap, the volume also records the source LUN id as a number.
    EXPECT_EQ(std::optional<int>(static_cast<int>(lun)), v.sourceLunId());
    EXPECT_EQ(std::vector<std::string>{"job_snap of LUN " + std::to_string(lun) + " (Activated)"},
              a.snapshots());
    // A single create command carries the LUN list and the job name.
    EXPECT_EQ(std::vector<std::string>{"create snapshot general lun_id_list=" + std::to_string(lun) +
                                       " name=job_snap"},
              a.commandsStarting("create snapshot"));
    // Over the CLI no REST request is made at any point.
    EXPECT_TRUE(a.requests().empty()) << "a CLI array is never asked over REST";
    EXPECT_TRUE(
        v.logged("|-------------------- Completed snapshot/clone.[ success - 1/1] --------------------|", 1));
}

TEST_F(SnapJob, ThreeLunsOfOneArrayInOneRequest) {
    BedArray& a = bed.addArray(kCliArray, kCliFirmware);
    for (const char* name : {"lun_a", "lun_b", "lun_c"}) {
        bed.addVolume(a, name);
    }
    ASSERT_EQ(0, bed.prepare());
    ASSERT_EQ(0, bed.snap());
    std::string luns, ids;
    for (size_t i = 0; i < 3; ++i) {
        FakeVolume& v = *bed.volumes[i];
        // In a batch, the array names snapshots by position: "job_snap000" + i gives job_snap0000,
        // job_snap0001, job_snap0002.
        const std::string name = "job_snap000" + std::to_string(i);
        const uint32_t snap = snapshotId(a, name);
        ASSERT_NE(0u, snap) << name;
        EXPECT_EQ(5, v.status());
        EXPECT_EQ(metadata(kCliArray, lunOf(v), snap, std::string("lun_") + char('a' + i), name),
                  v.metadata(1));
        // LUN and snapshot ids are comma-joined in volume order, the order that the single create
        // and the single activate command use.
        luns += (i ? "," : "") + std::to_string(lunOf(v));
        ids += (i ? "," : "") + std::to_string(snap);
    }
    EXPECT_EQ(std::vector<std::string>{"create snapshot general lun_id_list=" + luns + " name=job_snap"},
              a.commandsStarting("create snapshot"));
    EXPECT_EQ(std::vector<std::string>{"change snapshot activate snapshot_id_list=" + ids},
              a.commandsStarting("change snapshot activate"));
}

TEST_F(SnapJob, TwoArraysOneOverTheCliOneOverRest) {
    BedArray& cli = bed.addArray(kCliArray, kCliFirmware);
    BedArray& rest = bed.addArray(kRestArray, kRestFirmware);
    // The volume order is r_a, c_a, r_b, so indexes 0 and 2 are on the REST array.
    bed.addVolume(rest, "r_a");
    bed.addVolume(cli, "c_a");
    bed.addVolume(rest, "r_b");
    ASSERT_EQ(0, bed.prepare());
    EXPECT_EQ("HUAWEI_CONNECT_REST", bed.volumes[0]->transient(TAVSO::TRANSIENT_TRANSPORT));
    EXPECT_EQ("HUAWEI_CONNECT_CLI", bed.volumes[1]->transient(TAVSO::TRANSIENT_TRANSPORT));
    // The requests recorded during prepare are cleared, so the list below holds only those of
    // snap.
    rest.rest->clearRequests();

    ASSERT_EQ(0, bed.snap());
    for (auto& v : bed.volumes) {
        EXPECT_EQ(5, v->status());
    }
    // One name for two LUNs of a REST array: named by position, as the CLI names a batch.
    const uint32_t r0 = snapshotId(rest, "job_snap0000"), r1 = snapshotId(rest, "job_snap0001");
    ASSERT_NE(0u, r0);
    ASSERT_NE(0u, r1);
    EXPECT_EQ(metadata(kRestArray, lunOf(*bed.volumes[2]), r1, "r_b", "job_snap0001"),
              bed.volumes[2]->metadata(1));
    // Snap opens one session, posts one snapshot per LUN, activates both in one request and then
    // closes the session.
    EXPECT_EQ((std::vector<std::string>{"POST /sessions", "POST /snapshot", "POST /snapshot",
                                        "POST /snapshot/activate", "DELETE /sessions"}),
              rest.requests());
    EXPECT_EQ(std::vector<std::string>{"job_snap of LUN " + std::to_string(lunOf(*bed.volumes[1])) +
                                       " (Activated)"},
              cli.snapshots());
    // Snapshot names on the REST array are not pinned; only their activated state is checked.
    for (const std::string& s : rest.snapshots()) {
        EXPECT_NE(std::string::npos, s.find("(Activated)")) << s;
    }
    EXPECT_TRUE(cli.requests().empty());
}

TEST_F(SnapJob, RestArrayOverHttps) {
    // With restHttps set on the bed, the same job succeeds and stores the usual metadata.
    bed.restHttps = true;
    BedArray& a = bed.addArray(kRestArray, kRestFirmware);
    FakeVolume& v = bed.addVolume(a, "lun_a");
    ASSERT_EQ(0, bed.prepare());
    ASSERT_EQ(0, bed.snap());
    EXPECT_EQ(metadata(kRestArray, bed.luns[0], snapshotId(a, "job_snap"), "lun_a", "job_snap"),
              v.metadata(1));
}

// For either transport, two volumes on one LUN yield a single snapshot and identical metadata.
TEST_F(SnapJob, TwoVolumesOnOneLunShareOneSnapshot) {
    for (const char* firmware : {kCliFirmware, kRestFirmware}) {
        SnapJobBed job;
        BedArray& a = job.addArray(kCliArray, firmware);
        job.addVolume(a, "lun_a", "snap_x");
        // The second volume sits on the first volume's LUN with its own snapshot name, snap_y.
        job.addVolumeOn(a, job.luns[0], "snap_y");
        ASSERT_EQ(0, job.prepare()) << firmware;
        ASSERT_EQ(0, job.snap()) << firmware;
        ASSERT_EQ(1u, a.snapshots().size()) << firmware;
        EXPECT_EQ(job.volumes[0]->metadata(1), job.volumes[1]->metadata(1)) << firmware;
        // The second volume is given the first volume's snapshot name, snap_x, while the first
        // volume has no name set on it.
        EXPECT_EQ("snap_x", job.volumes[1]->snapNameSet()) << firmware;
        EXPECT_EQ("", job.volumes[0]->snapNameSet()) << firmware;
    }
}

// The array refuses one LUN of the batch, the activation, or both, over either transport: only
// what the array refused fails, with the array's own reason, and a refused activation leaves
// nothing on the array. Over REST a LUN refused on creation keeps its own reason when the
// activation of the others is refused; over the CLI the batch fails as a whole.
TEST(SnapJobRefusals, FailOnlyWhatTheArrayRefused) {
    const std::string cliActivation =
        "[ERROR]Error: The snapshot activation failed.\r\nSuggestion: Check the input and try again.\r\n";
    const std::string restActivation = "The snapshot activation failed.";
    struct Case {
        const char* firmware;
        bool refuseLun;
        bool refuseActivation;
        std::string reasonA;  // empty: snapped
        std::string reasonB;
    };
    // reasonA is for lun_a, reasonB for lun_b. Over the CLI a refused LUN gets the generic
    // "Snapshot creation failure" text instead of the array's own text.
    const Case cases[] = {
        {kCliFirmware, true, false, "", "Snapshot creation failure"},
        {kCliFirmware, false, true, cliActivation, cliActivation},
        {kCliFirmware, true, true, cliActivation, cliActivation},
        {kRestFirmware, true, false, "", "The LUN is faulty."},
        {kRestFirmware, false, true, restActivation, restActivation},
        {kRestFirmware, true, true, restActivation, "The LUN is faulty."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.firmware) + (c.refuseLun ? " LUN refused" : "") +
                     (c.refuseActivation ? " activation refused" : ""));
        SnapJobBed job;
        BedArray& a = job.addArray(kCliArray, c.firmware);
        job.addVolume(a, "lun_a");
        job.addVolume(a, "lun_b");
        // Faults are set only after prepare, so prepare itself is untouched by them.
        ASSERT_EQ(0, job.prepare());
        tavso::sim::ModelFaults faults;
        faults.refuseActivation = c.refuseActivation;
        if (c.refuseLun) {
            // Only the second volume's LUN is refused at creation.
            faults.snapshotFailures[job.luns[1]] = "The LUN is faulty.";
        }
        a.sim->setModelFaults(faults);
        // The result is 2 when lun_a is snapped and only lun_b fails, and 1 when both fail.
        EXPECT_EQ(c.reasonA.empty() ? 2 : 1, job.snap());
        const std::string reasons[] = {c.reasonA, c.reasonB};
        for (size_t i = 0; i < 2; ++i) {
            FakeVolume& v = *job.volumes[i];
            if (reasons[i].empty()) {
                EXPECT_EQ(5, v.status());
                EXPECT_TRUE(v.errors().empty());
                continue;
            }
            EXPECT_EQ(6, v.status());
            // A volume that fails at snap ends with status 6 and exactly one 60001 report carrying
            // the reason.
            EXPECT_EQ((std::vector<ErrorReport>{{60001, reasons[i]}}), v.errors()) << "volume " << i;
        }
        const auto left = a.snapshots();
        // With activation refused, even lun_a's created snapshot is removed from the array.
        if (c.refuseActivation) {
            EXPECT_TRUE(left.empty());
        } else {
            ASSERT_EQ(1u, left.size());
            EXPECT_NE(std::string::npos,
                      left[0].find("of LUN " + std::to_string(job.luns[0]) + " (Activated)"));
        }
    }
}

// A create whose reply is lost may still have made its snapshot, and a roll-back deletion may
// meet a busy array, or one that refuses for a moment. Whatever the array made for a volume reported failed
// is taken away again, without a "left on the array" line.
TEST(SnapJobLostReplies, LeaveNoSnapshotBehind) {
    struct Case {
        const char* what;
        const char* firmware;
        std::function<void(BedArray&)> arrange;
        bool secondSnapped;  // over REST each volume's snapshot is a call of its own
    };
    const Case cases[] = {
        {"CLI create reply lost", kCliFirmware,
         [](BedArray& a) { a.sim->setFaultPlan({{tavso::test::CutOffCommand("^create snapshot")}}); }, false},
        {"REST create reply lost", kRestFirmware,
         [](BedArray& a) {
             tavso::sim::RestFault lost;
             lost.prefix = "POST /snapshot";
             lost.lostReply = true;
             // lun_b is still expected to snap, so the lost reply affects lun_a's call only.
             a.rest->addFault(lost);
         },
         true},
        {"REST activation refused, roll-back busy", kRestFirmware,
         [](BedArray& a) {
             refuseActivation(a);
             // The last field, 2, matches the "twice" of the case names. The roll-back still
             // removes every snapshot despite these refusals.
             a.rest->addFault({"DELETE /snapshot", 1077949006, "The system is busy.", 2});
         },
         false},
        {"REST activation refused, roll-back refused twice", kRestFirmware,
         [](BedArray& a) {
             refuseActivation(a);
             a.rest->addFault({"DELETE /snapshot", 50331651, "The object is in use.", 2});
         },
         false},
        {"CLI activation refused, roll-back refused twice", kCliFirmware,
         [](BedArray& a) {
             refuseActivation(a);
             a.sim->setFaultPlan({{tavso::test::RefusedCommand("^delete snapshot", 2)}});
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SnapJobBed job;
        BedArray& a = job.addArray(kCliArray, c.firmware);
        job.addVolume(a, "lun_a");
        job.addVolume(a, "lun_b");
        ASSERT_EQ(0, job.prepare());
        c.arrange(a);
        // The result is 2 when lun_b is snapped on its own call, and 1 when both volumes fail.
        EXPECT_EQ(c.secondSnapped ? 2 : 1, job.snap());
        EXPECT_EQ(6, job.volumes[0]->status());
        EXPECT_EQ(c.secondSnapped ? 5 : 6, job.volumes[1]->status());
        const auto left = a.snapshots();
        // On failure, the leftover snapshot list is printed.
        ASSERT_EQ(c.secondSnapped ? 1u : 0u, left.size()) << ::testing::PrintToString(left);
        if (c.secondSnapped) {
            EXPECT_NE(std::string::npos,
                      left[0].find("of LUN " + std::to_string(job.luns[1]) + " (Activated)"));
        }
        // Unlike MetadataThatCannotBeStoredFailsTheVolume, a rolled-back volume never logs that a
        // snapshot is left behind.
        for (const auto& line : job.volumes[0]->messages()) {
            EXPECT_EQ(std::string::npos, line.find("left on the array")) << line;
        }
    }
}

TEST_F(SnapJob, AnUnreachableArrayFailsOnlyItsGroup) {
    BedArray& down = bed.addArray(kCliArray, kCliFirmware);
    // The second array has kCliFirmware despite its serial, so both groups go over the CLI.
    BedArray& up = bed.addArray(kRestArray, kCliFirmware);
    bed.addVolume(down, "d_a");
    bed.addVolume(down, "d_b");
    bed.addVolume(up, "u_a");
    ASSERT_EQ(0, bed.prepare());
    // The array is stopped only after prepare, so the failure comes at snap time.
    down.sim->stop();
    EXPECT_EQ(2, bed.snap());
    // The group fails with one text.
    const std::string why =
        "[Huawei-Array connection] Failed to connect to server [127.0.0.1:" + std::to_string(bed.cliPort()) +
        "]. 111:connect: Connection refused";
    for (int i : {0, 1}) {
        EXPECT_EQ(6, bed.volumes[i]->status());
        EXPECT_EQ((std::vector<ErrorReport>{{60001, why}}), bed.volumes[i]->errors());
    }
    // The other array's volume still snaps, making the result 2 rather than 1.
    EXPECT_EQ(5, bed.volumes[2]->status());
    EXPECT_EQ(1u, up.snapshots().size());
}

TEST_F(SnapJob, MissingTransportChoiceMeansRest) {
    BedArray& a = bed.addArray(kCliArray, kCliFirmware);
    FakeVolume& v = bed.addVolume(a, "lun_a");
    // Prepared by a host that did not keep the job's transient values: REST, even for a CLI array.
    v.storeMetadata(1, metadata(kCliArray, bed.luns[0], 0, "lun_a", ""));
    ASSERT_EQ(0, bed.snap());
    EXPECT_EQ(5, v.status());
    // No CLI create command is sent; the snapshot is made and activated over REST.
    EXPECT_TRUE(a.commandsStarting("create snapshot").empty());
    const auto requests = a.requests();
    EXPECT_NE(requests.end(), std::find(requests.begin(), requests.end(), "POST /snapshot/activate"));
    EXPECT_EQ(1u, a.snapshots().size());
}

TEST_F(SnapJob, UnreadableMetadataFailsTheVolume) {
    BedArray& a = bed.addArray(kCliArray, kCliFirmware);
    FakeVolume& bad = bed.addVolume(a, "lun_a");
    FakeVolume& good = bed.addVolume(a, "lun_b");
    ASSERT_EQ(0, bed.prepare());
    // Reading metadata id 1 fails for this volume only, and only at snap.
    bad.getMetadataResult[1] = 1;
    EXPECT_EQ(2, bed.snap());
    EXPECT_EQ(6, bad.status());
    EXPECT_TRUE(bad.logged("Failed to get metadata [id : 1]", 2));
    EXPECT_EQ(5, good.status());
    // The good volume's snapshot is still made, so the array holds exactly one snapshot.
    EXPECT_EQ(1u, a.snapshots().size());
}

TEST_F(SnapJob, MetadataThatCannotBeStoredFailsTheVolume) {
    BedArray& a = bed.addArray(kCliArray, kCliFirmware);
    FakeVolume& v = bed.addVolume(a, "lun_a");
    ASSERT_EQ(0, bed.prepare());
    // Storing metadata fails only at snap time, after prepare has already stored it.
    v.setMetadataResult = 1;
    EXPECT_EQ(1, bed.snap());
    EXPECT_EQ(6, v.status());
    EXPECT_EQ((std::vector<ErrorReport>{{60001, "Unable to store the snapshot metadata"}}), v.errors());
    // The line names the snapshot, and it is there: made, activated, and the job's.
    const auto snapshots = a.model().copy().snapshots;
    ASSERT_EQ(1u, snapshots.size());
    EXPECT_EQ((std::vector<std::string>{"job_snap of LUN " + std::to_string(bed.luns[0]) + " (Activated)"}),
              a.snapshots());
    EXPECT_TRUE(v.loggedContaining("[ERROR] Unable to store the metadata of snapshot [" +
                                   std::to_string(snapshots.begin()->first) +
                                   "] (job_snap); it is left on the array"))
        << v.logText();
}

TEST_F(SnapJob, EmptyCallsFail) {
    // A null volume list with a count of 0 fails both calls with 1.
    EXPECT_EQ(1, tavso_prepareDevices(nullptr, 0, &bed.os));
    EXPECT_EQ(1, tavso_snapDevices(nullptr, 0, &bed.os));
}

TEST(SnapshotCopyName, IsPrefixIdAndHostNumber) {
    FakeVolume v;
    v.numericId = 5;
    std::string name;
    // The copy name is "TAVCL", the given id, '_' and the volume's numeric id: 233 and 5 give
    // TAVCL233_5.
    GetSnapshotCopyName(&v, 233, name);
    EXPECT_EQ("TAVCL233_5", name);
}

}  // namespace
