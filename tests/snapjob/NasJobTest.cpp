// NFS, CIFS and NDMP volumes through the exported functions: the file system each is found on at
// prepare, over the CLI or REST, the metadata left for the snap step, and the snapshots made.
#include <gtest/gtest.h>

#include "api/array/HuaweiArrayParams.h"
#include "api/exports/TAVSOHuaweiAPI.h"
#include "common/HuaweiLog.h"
#include "common/HuaweiMetaData.h"
#include "nas/NasSnapEngine.h"
#include "tests/support/CliFaults.h"
#include "tests/support/NasBed.h"

using namespace tavso::test;

namespace {

// Alias of the bed's NAS serial, expected as each record's array id and used as the targethostname
// of NDMP devices and as the key for volume credentials.
const char* const kSerial = kNasSerial;

// Each case adds one volume, prepares it alone and checks the record and metadata prepare leaves
// for the snap step, for both share kinds on both transports.
TEST(NasPrepare, NfsAndCifsVolumesOverEitherTransport) {
    struct Case {
        const char* firmware;
        unsigned type;
        std::string share;  // the text after lunuuid's server, or the export
        std::string quota;
        std::string path;  // below /fs<ID> in the snapshot UUID
        // The value expected in the volume's TRANSIENT_TRANSPORT entry after prepare, which
        // follows the firmware: CLI firmware gives HUAWEI_CONNECT_CLI, REST firmware
        // HUAWEI_CONNECT_REST.
        const char* transport;
    } cases[] = {
        {kCliFirmware, HUAWEI_FS_NFS, "\\/fs1\\/", "", "", "HUAWEI_CONNECT_CLI"},
        {kRestFirmware, HUAWEI_FS_NFS, "\\/exp1\\/", "", "", "HUAWEI_CONNECT_REST"},
        // Over the CLI the share's quota tree is recorded; over REST it leads the snapshot path.
        {kCliFirmware, HUAWEI_FS_CIFS, "docs\\\\dir\\\\sub", "", "/dir/sub", "HUAWEI_CONNECT_CLI"},
        {kRestFirmware, HUAWEI_FS_CIFS, "docs\\\\dir", "", "/qt1/dir", "HUAWEI_CONNECT_REST"},
    };
    for (const Case& c : cases) {
        // Firmware and share together name the case, since each firmware appears twice among the
        // four.
        SCOPED_TRACE(std::string(c.firmware) + " " + c.share);
        NasBed nas(c.firmware);
        // The case's type picks the device builder: NFS cases get an nfs device for the export
        // text, CIFS cases a unc device for the share text.
        FakeVolume& v = nas.add(c.type == HUAWEI_FS_NFS ? nfsDevice(c.share) : uncDevice(c.share));
        ASSERT_EQ(0, nas.bed.prepare());
        EXPECT_EQ(1, v.status());
        EXPECT_TRUE(v.errors().empty());
        // recordOf reads back the metadata prepare stored, so the fields below are what the snap
        // step will start from.
        const _MetaDataParams record = recordOf(v);
        EXPECT_EQ(kSerial, record.arrayId);
        EXPECT_EQ(c.type, record.fsSnapType);
        EXPECT_EQ(nas.fsId, record.sourceId);
        // Every case resolves to the bed's file system fs1, whether reached by its path, the exp1
        // alias or the docs share.
        EXPECT_EQ("fs1", record.sourceName);
        EXPECT_EQ(c.quota, record.quotaName);
        // nas.uuid builds the expected snapshot UUID from the path below /fs<ID>; the REST case
        // with share docs\\dir expects /qt1/dir, the share's quota tree leading.
        EXPECT_EQ(nas.uuid(c.path), v.metadata(TAVSO::METADATA_SM_MDT_SNAP_UUID));
        EXPECT_EQ(c.transport, v.transient(TAVSO::TRANSIENT_TRANSPORT));
    }
}

// An NDMP device names its file system by id in the path, as /fs<ID>/a/b, and the rest of the path
// is carried into the UUID.
TEST(NasPrepare, NdmpFileSystemByItsIdWhenEnabled) {
    for (const char* firmware : {kCliFirmware, kRestFirmware}) {
        SCOPED_TRACE(firmware);
        // The settings line turns NDMP snaps on for this bed, so the native_huawei device is
        // prepared instead of refused.
        NasBed nas(firmware, "EnableHuaweiNDMPSnap=1\n");
        // The doubled backslashes in the literal leave \/ in the device text, the escaped slash
        // the device format uses.
        FakeVolume& v = nas.add("{type:native_huawei,path:\\/fs" + std::to_string(nas.fsId) +
                                "\\/a\\/b,targethostname:" + kSerial + "}");
        ASSERT_EQ(0, nas.bed.prepare());
        const _MetaDataParams record = recordOf(v);
        EXPECT_EQ(HUAWEI_FS_NDMP, record.fsSnapType);
        EXPECT_EQ(nas.fsId, record.sourceId);
        EXPECT_EQ("fs1", record.sourceName);
        EXPECT_EQ(nas.uuid("/a/b"), v.metadata(TAVSO::METADATA_SM_MDT_SNAP_UUID));
    }
}

// Volumes in order: a good NFS export, an export the array does not have, a CIFS share, then NFS
// again; their results show where prepare stops.
TEST(NasPrepare, MixedTypesStopAtTheFirstOtherTypeAndMissingSharesFailAlone) {
    NasBed nas(kCliFirmware);
    FakeVolume& first = nas.add(nfsDevice("\\/fs1\\/"));
    FakeVolume& missing = nas.add(nfsDevice("\\/nothing\\/"));
    FakeVolume& cifs = nas.add(uncDevice("docs"));
    FakeVolume& after = nas.add(nfsDevice("\\/fs1\\/"));
    // Prepare returns 1 for the call because the CIFS volume differs in type from the first
    // volume.
    EXPECT_EQ(1, nas.bed.prepare());
    EXPECT_EQ(1, first.status());
    // Status 2 with no error: an export that is not found fails its own volume only and prepare
    // goes on to the next.
    EXPECT_EQ(2, missing.status());
    EXPECT_TRUE(missing.errors().empty());
    EXPECT_EQ((std::vector<ErrorReport>{
                  {62008, "different FS type volume and volume can not be combined for Snap operation."}}),
              cifs.errors());
    // No metadata on the volume after the CIFS one proves prepare stopped at the first volume of
    // the other type.
    EXPECT_FALSE(after.metadata(1));
}

// Each device lacks the part its type needs: the unc one has a server but no share, the
// native_huawei one a path with no /fs<ID>; the texts are compared exactly as the code reports
// them.
TEST(NasPrepare, UnreadableSourcesStopThePrepare) {
    struct Case {
        std::string device;
        const char* text;
    } cases[] = {
        {"{type:unc,lunuuid:\\\\srv}", "Host and Share info are not found in source device"},
        {"{type:native_huawei,path:\\/vol1\\/,targethostname:x}",
         "Filesyatem info not found in source device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        // NDMP is enabled so the native_huawei case reaches the path parse and reports the missing
        // file system.
        NasBed nas(kCliFirmware, "EnableHuaweiNDMPSnap=1\n");
        FakeVolume& v = nas.add(c.device);
        EXPECT_EQ(1, nas.bed.prepare());
        EXPECT_EQ((std::vector<ErrorReport>{{62008, c.text}}), v.errors());
        EXPECT_FALSE(v.metadata(1));
    }
}

// Three volumes on two file systems, a and b on fs1 by path and by alias, c on fs2: snap makes one
// snapshot per file system, not per volume.
TEST(NasSnap, OneSnapshotPerFileSystemOverEitherTransport) {
    for (const char* firmware : {kCliFirmware, kRestFirmware}) {
        SCOPED_TRACE(firmware);
        NasBed nas(firmware);
        // addFileSystem returns the new file system's id, which createNfsShare then exports at
        // /fs2/ with no alias.
        const uint32_t other = nas.array.model().addFileSystem("fs2", 0);
        ASSERT_TRUE(nas.array.model().createNfsShare(other, "/fs2/", "").ok());
        FakeVolume& a = nas.add(nfsDevice("\\/fs1\\/"));
        FakeVolume& b = nas.add(nfsDevice("\\/exp1"));  // the same file system
        FakeVolume& c = nas.add(nfsDevice("\\/fs2\\/"));
        ASSERT_EQ(0, nas.bed.prepare());
        ASSERT_EQ(0, nas.bed.snap());
        const auto snapshots = nas.array.model().copy().fsSnapshots;
        // Two snapshots for three volumes is the proof that a and b were snapped together.
        ASSERT_EQ(2u, snapshots.size());
        for (FakeVolume* v : {&a, &b, &c}) {
            EXPECT_EQ(5, v->status());
            const _MetaDataParams record = recordOf(*v);
            // Each volume's recorded snapshot id is a key of the array's snapshot map, and that
            // snapshot belongs to the volume's own file system.
            ASSERT_EQ(1u, snapshots.count(record.snapIdText)) << record.snapIdText;
            EXPECT_EQ(record.sourceId, snapshots.at(record.snapIdText).fsId);
            EXPECT_EQ(snapshots.at(record.snapIdText).name, record.targetName);
            const std::string id = std::to_string(record.sourceId);
            // Over REST the simulated array keeps its snapshots usable for changed-file comparison.
            EXPECT_EQ(std::string("{ArrayName:") + kSerial + ",FileSystem:fs" + id +
                          ",Snapshot:" + record.snapIdText + ",Path:/fs" + id +
                          ",SnapDiffEnabled:" + (firmware == kRestFirmware ? "true" : "false") + "}",
                      v->metadata(TAVSO::METADATA_SM_MDT_SNAP_UUID));
        }
        // The two fs1 volumes carry the same snapshot id.
        EXPECT_EQ(recordOf(a).snapIdText, recordOf(b).snapIdText);
    }
}

// The clone engine is for LUNs: a file system on an array configured for it still gets a snapshot,
// and no LUN of the file system's id is taken for a clone.
TEST(NasSnap, FileSystemsOfACloneEngineArrayGetSnapshots) {
    for (const char* firmware : {kCliFirmware, kRestFirmware}) {
        SCOPED_TRACE(firmware);
        NasBed nas(firmware);
        nas.bed.setVolumeCredentials(kSerial, nas.array, kArrayUser, kArrayPassword, 40);
        FakeVolume& v = nas.add(nfsDevice("\\/fs1\\/"));
        // LUNs are counted before the job so that an unchanged count, with no clones, shows the
        // clone engine took nothing for the file system.
        const auto lunsBefore = nas.array.model().copy().luns.size();
        ASSERT_EQ(0, nas.bed.prepare());
        EXPECT_EQ(0, nas.bed.snap());
        EXPECT_EQ(5, v.status());
        EXPECT_TRUE(v.errors().empty());
        const auto state = nas.array.model().copy();
        ASSERT_EQ(1u, state.fsSnapshots.size());
        EXPECT_EQ(state.fsSnapshots.begin()->first, recordOf(v).snapIdText);
        EXPECT_EQ(lunsBefore, state.luns.size());
        EXPECT_TRUE(state.clones.empty());
    }
}

// Only fs1 is made to fail: snap returns 2, the fs1 volume gets status 6 and the fs2 volume is
// snapped with status 5.
TEST(NasSnap, RefusedFileSystemFailsItsVolumesOnly) {
    NasBed nas(kCliFirmware);
    const uint32_t other = nas.array.model().addFileSystem("fs2", 0);
    ASSERT_TRUE(nas.array.model().createNfsShare(other, "/fs2/", "").ok());
    tavso::sim::ModelFaults faults;
    // The fault is keyed by file system id; the volume reports its own text, Snapshot creation
    // failure, not the array's message.
    faults.fsSnapshotFailures[nas.fsId] = "The file system is busy.";
    nas.array.model().setFaults(faults);
    FakeVolume& refused = nas.add(nfsDevice("\\/fs1\\/"));
    FakeVolume& made = nas.add(nfsDevice("\\/fs2\\/"));
    ASSERT_EQ(0, nas.bed.prepare());
    EXPECT_EQ(2, nas.bed.snap());
    EXPECT_EQ(6, refused.status());
    EXPECT_EQ((std::vector<ErrorReport>{{60001, "Snapshot creation failure"}}), refused.errors());
    EXPECT_EQ(5, made.status());
}

// A create the array carried out but whose answer, or the snapshot ID read after it, never came:
// the snapshot is found by its name and the volume is snapped with it, instead of failing and
// leaving a snapshot no job owns.
TEST(NasSnap, SnapshotOfAnUnansweredCreateIsTaken) {
    struct Case {
        const char* what;
        const char* firmware;
        void (*arrange)(BedArray&);
    };
    const Case cases[] = {
        {"CLI create cut off", kCliFirmware,
         [](BedArray& a) { a.sim->setFaultPlan({{CutOffCommand("^create fs_snapshot")}}); }},
        {"CLI snapshot ID unread", kCliFirmware,
         [](BedArray& a) {
             // Refusing the ID read that follows the create leaves the snapshot made but its id
             // unknown to the plug-in.
             a.sim->setFaultPlan({{RefusedCommand("^show fs_snapshot general file_system_id", 0)}});
         }},
        {"REST create reply lost", kRestFirmware,
         [](BedArray& a) {
             tavso::sim::RestFault lost;
             lost.prefix = "POST /FSSNAPSHOT";
             lost.lostReply = true;
             a.rest->addFault(lost);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NasBed nas(c.firmware);
        FakeVolume& v = nas.add(nfsDevice("\\/fs1\\/"));
        ASSERT_EQ(0, nas.bed.prepare());
        // Faults are armed after prepare so only the snap step meets them.
        c.arrange(nas.array);
        EXPECT_EQ(0, nas.bed.snap());
        EXPECT_EQ(5, v.status());
        const auto snapshots = nas.array.model().copy().fsSnapshots;
        // Exactly one snapshot shows the one found by name was taken and no second was created.
        ASSERT_EQ(1u, snapshots.size());
        EXPECT_EQ(snapshots.begin()->first, recordOf(v).snapIdText);
    }
}

// A request that fails as a whole says why on every volume.
TEST(NasSnap, FailedRequestTellsEachVolumeWhy) {
    const struct Case {
        const char* firmware;
        ErrorReport error;
    } cases[] = {
        {kCliFirmware, {60001, "Error: The system is busy. Please try again later"}},
        {kRestFirmware, {60001, "Failed to connect to array."}},
    };
    for (const Case& c : cases) {
        const char* firmware = c.firmware;
        SCOPED_TRACE(firmware);
        // Over the CLI the array stays busy; over REST it refuses the login.
        NasBed nas(firmware);
        FakeVolume& v = nas.add(nfsDevice("\\/fs1\\/"));
        ASSERT_EQ(0, nas.bed.prepare());
        // Comparing pointers works here because each case's firmware is one of the two shared
        // constants.
        if (firmware == kCliFirmware) {
            tavso::sim::CliFault busy;
            busy.pattern = "^create fs_snapshot";
            busy.busy = 100;
            nas.array.sim->setFaultPlan({{busy}});
        } else {
            // A wrong password makes the REST login fail, which is reported as Failed to connect
            // to array.
            nas.bed.setVolumeCredentials(kSerial, nas.array, kArrayUser, "wrong");
        }
        EXPECT_EQ(1, nas.bed.snap());
        EXPECT_EQ(6, v.status());
        EXPECT_EQ(std::vector<ErrorReport>{c.error}, v.errors());
        // Neither failure leaves a snapshot on the array.
        EXPECT_TRUE(nas.array.model().copy().fsSnapshots.empty());
    }
}

// reconcileSnaps is called directly: it returns true when it cannot tell, and otherwise sets
// exists to what the array answered.
TEST(NasReconcile, SnapshotDeletedOutsideTheJobIsAnAnswerAndNoArrayIsNone) {
    for (const char* firmware : {kCliFirmware, kRestFirmware}) {
        SCOPED_TRACE(firmware);
        NasBed nas(firmware);
        FakeVolume& v = nas.add(nfsDevice("\\/fs1\\/"));
        ASSERT_EQ(0, nas.bed.prepare());
        ASSERT_EQ(0, nas.bed.snap());
        const _MetaDataParams record = recordOf(v);
        _HuaweiCliParams parameters;
        short engineId = 0;
        // Fills the CLI parameters and engine id for the array's serial, as the exported calls
        // would, so reconcileSnaps can reach the array.
        ASSERT_TRUE(initAndGetArrayParams(&v, kSerial, parameters, engineId, false));
        const bool rest = firmware == kRestFirmware;

        bool exists = false;
        // The job's snapshot is still there: no failure and exists becomes true.
        EXPECT_FALSE(CTAVSnapHuaweiFS::reconcileSnaps(&v, record, parameters, &g_HuaweiCS, exists, rest));
        EXPECT_TRUE(exists);

        nas.array.model().with([](tavso::sim::ArrayState& s) { s.fsSnapshots.clear(); });
        // exists is set true first so that the false read afterwards proves the call wrote it.
        exists = true;
        EXPECT_FALSE(CTAVSnapHuaweiFS::reconcileSnaps(&v, record, parameters, &g_HuaweiCS, exists, rest));
        EXPECT_FALSE(exists);

        // Only the CLI case refuses the query; the REST case goes straight to the bad password.
        if (!rest) {
            // A refused query tells nothing of the snapshot.
            nas.array.sim->setFaultPlan({{RefusedCommand("^show fs_snapshot", 0)}});
            // A refused show is a failure, not an answer that the snapshot is gone.
            EXPECT_TRUE(CTAVSnapHuaweiFS::reconcileSnaps(&v, record, parameters, &g_HuaweiCS, exists, rest));
            nas.array.sim->setFaultPlan({});
        }
        // With a wrong password no array is reached on either transport, and that is a failure
        // rather than a missing snapshot.
        parameters.password = "wrong";
        EXPECT_TRUE(CTAVSnapHuaweiFS::reconcileSnaps(&v, record, parameters, &g_HuaweiCS, exists, rest));
    }
}

}  // namespace
