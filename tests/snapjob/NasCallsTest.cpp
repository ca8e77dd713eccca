// NAS volumes through the exported functions at the edges of a call: a call of two kinds, a LUN
// group in a file-system call, what an NDMP volume keeps at snap, file system 0, a host with no
// address to give access to, and what reconcile and delete carry from the array.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "api/exports/TAVSOHuaweiAPI.h"
#include "platform/TavHostNetwork.h"
#include "tests/support/CliFaults.h"
#include "tests/support/DebugLogCapture.h"
#include "tests/support/NasBed.h"

using namespace tavso::test;

namespace {

const char kSerialB[] = "2102359876WXYZ000002";
const char* const kFirmwares[] = {kCliFirmware, kRestFirmware};
const ErrorReport kOtherKind = {
    62008, "different FS type volume and volume can not be combined for Snap operation."};

int call(int (*operation)(TAVSO::SnapInfo**, short, TAVSO::TAVOSUtil*), std::vector<FakeVolume*> volumes,
         FakeOsUtil& os) {
    std::vector<TAVSO::SnapInfo*> b(volumes.begin(), volumes.end());
    return operation(b.data(), static_cast<short>(b.size()), &os);
}

// A NAS volume behind a LUN volume fails the call as a NAS volume does behind another kind, before
// any array is asked anything.
TEST(NasCalls, NasVolumeBehindALunFailsTheCall) {
    for (bool cifs : {false, true}) {
        SCOPED_TRACE(cifs ? "unc" : "nfs");
        NasBed nas(kCliFirmware);
        FakeVolume& lun = nas.bed.addVolume(nas.array, "db0");
        FakeVolume& share = nas.add(cifs ? uncDevice("docs") : nfsDevice("\\/fs1\\/"));
        const size_t sent = nas.array.commands().size();

        EXPECT_EQ(1, nas.bed.prepare());
        EXPECT_EQ(std::vector<ErrorReport>{kOtherKind}, share.errors());
        EXPECT_TRUE(lun.errors().empty());
        EXPECT_NE(1, lun.status());
        EXPECT_FALSE(lun.metadata(1));
        EXPECT_FALSE(share.metadata(1));
        EXPECT_EQ(sent, nas.array.commands().size());
    }
}

// A group of LUN volumes in a call whose first volume is a file system is no file system: nothing
// is made of its LUN ids, and its volumes say why.
TEST(NasCalls, LunGroupInAFileSystemCallIsNotSnappedAsFileSystems) {
    NasBed nas(kCliFirmware);
    BedArray& b = nas.bed.addArray(kSerialB, kCliFirmware);
    ASSERT_EQ(1u, b.model().addFileSystem("other", 0));
    FakeVolume& nfs = nas.add(nfsDevice("\\/fs1\\/"));
    FakeVolume& lun = nas.bed.addVolume(b, "db0");
    ASSERT_EQ(1u, nas.bed.luns.back());
    ASSERT_EQ(0, call(tavso_prepareDevices, {&nfs}, nas.bed.os));
    ASSERT_EQ(0, call(tavso_prepareDevices, {&lun}, nas.bed.os));

    EXPECT_EQ(2, call(tavso_snapDevices, {&nfs, &lun}, nas.bed.os));
    EXPECT_EQ(5, nfs.status());
    EXPECT_EQ(6, lun.status());
    EXPECT_EQ((std::vector<ErrorReport>{
                  {60001, "[ERROR] Not a file-system volume: no file-system snapshot is made of LUN [1]"}}),
              lun.errors());
    EXPECT_TRUE(b.model().copy().fsSnapshots.empty());
    EXPECT_TRUE(b.commandsStarting("create fs_snapshot").empty());
    EXPECT_EQ(1u, nas.array.model().copy().fsSnapshots.size());
}

// The snapshot UUID an NDMP volume gets at snap keeps the path prepare recorded.
TEST(NasCalls, NdmpVolumeKeepsItsPathAtSnap) {
    for (const char* firmware : kFirmwares) {
        SCOPED_TRACE(firmware);
        NasBed nas(firmware, "EnableHuaweiNDMPSnap=1\n");
        const std::string fs = std::to_string(nas.fsId);
        FakeVolume& v =
            nas.add("{type:native_huawei,path:\\/fs" + fs + "\\/a,targethostname:" + kNasSerial + "}");
        ASSERT_EQ(0, nas.bed.prepare());
        ASSERT_EQ(0, nas.bed.snap());
        const std::string snapshot = recordOf(v).snapIdText;
        EXPECT_EQ(fs + "@job_snap", snapshot);
        EXPECT_EQ(std::string("{ArrayName:") + kNasSerial + ",FileSystem:fs" + fs + ",Snapshot:" + snapshot +
                      ",Path:/fs" + fs +
                      "/a,SnapDiffEnabled:" + (firmware == kRestFirmware ? "true" : "false") + "}",
                  v.metadata(TAVSO::METADATA_SM_MDT_SNAP_UUID));
    }
}

// After a create whose answer was lost, a snapshot of the job's name that the array made before the
// job's prepare is someone else's: it is not taken, the volume fails and the snapshot stays.
TEST(NasCalls, OlderSnapshotOfTheNameIsNotTakenAfterALostCreate) {
    struct Case {
        const char* firmware;
        void (*loseCreate)(BedArray&);
    } cases[] = {
        {kCliFirmware, [](BedArray& a) { a.sim->setFaultPlan({{CutOffCommand("^create fs_snapshot")}}); }},
        {kRestFirmware,
         [](BedArray& a) {
             tavso::sim::RestFault lost;
             lost.prefix = "POST /FSSNAPSHOT";
             lost.lostReply = true;
             a.rest->addFault(lost);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firmware);
        NasBed nas(c.firmware);
        FakeVolume& v = nas.add(nfsDevice("\\/fs1\\/"));
        ASSERT_EQ(0, nas.bed.prepare());
        const std::string old = std::to_string(nas.fsId) + "@job_snap";
        nas.array.model().with([&](tavso::sim::ArrayState& s) {
            tavso::sim::FsSnapshot snapshot;
            snapshot.id = old;
            snapshot.name = "job_snap";
            snapshot.fsId = nas.fsId;
            // A year old: the plug-in's test clock runs its time-outs out in no time, far past an hour.
            snapshot.created = static_cast<int64_t>(std::time(nullptr)) - 365 * 24 * 3600;
            s.fsSnapshots[old] = snapshot;
        });
        c.loseCreate(nas.array);

        EXPECT_EQ(1, nas.bed.snap());
        EXPECT_EQ(6, v.status());
        ASSERT_EQ(1u, v.errors().size());
        EXPECT_EQ(60001, v.errors()[0].code);
        EXPECT_TRUE(recordOf(v).snapIdText.empty());
        const auto logs = v.logs();
        EXPECT_TRUE(std::any_of(logs.begin(), logs.end(), [&](const LogLine& l) {
            return l.text.find("[" + old + "] is older than the job's prepare") != std::string::npos;
        }));
        const auto snapshots = nas.array.model().copy().fsSnapshots;
        ASSERT_EQ(1u, snapshots.size());
        EXPECT_EQ(old, snapshots.begin()->first);
    }
}

// The snapshot of file system 0 ("0@name") is deleted on the array, not counted gone unasked.
TEST(NasCalls, SnapshotOfFileSystemZeroIsDeleted) {
    for (const char* firmware : kFirmwares) {
        SCOPED_TRACE(firmware);
        NasBed nas(firmware);
        nas.array.model().with([](tavso::sim::ArrayState& s) { s.nextFileSystemId = 0; });
        const uint32_t zero = nas.array.model().addFileSystem("fs0", 0);
        ASSERT_EQ(0u, zero);
        ASSERT_TRUE(nas.array.model().createNfsShare(zero, "/fs0/", "").ok());
        FakeVolume& v = nas.add(nfsDevice("\\/fs0\\/"));
        ASSERT_EQ(0, nas.bed.prepare());
        ASSERT_EQ(0, nas.bed.snap());
        ASSERT_EQ("0@job_snap", recordOf(v).snapIdText);
        ASSERT_EQ(1u, nas.array.model().copy().fsSnapshots.count("0@job_snap"));

        ASSERT_EQ(0, call(tavso_deleteSnaps, {&v}, nas.bed.os));
        EXPECT_EQ(20, v.status());
        EXPECT_TRUE(nas.array.model().copy().fsSnapshots.empty());
    }
}

// A host whose only address is loopback has nobody to give access to: mapping fails instead of
// saying a snapshot is presented that no one may reach.
TEST(NasCalls, HostWithOnlyLoopbackIsRefused) {
    NasBed nas(kCliFirmware);
    FakeVolume& first = nas.add(nfsDevice("\\/fs1\\/"));
    FakeVolume& second = nas.add(nfsDevice("\\/exp1"));
    ASSERT_EQ(0, nas.bed.prepare());
    ASSERT_EQ(0, nas.bed.snap());
    tavso::FixedHostNetwork machine("mount01", {{"lo", true, "127.0.0.1"}});
    tavso::ScopedHostNetwork useMachine(machine);

    EXPECT_EQ(1, call(tavso_mapSnaps, {&first, &second}, nas.bed.os));
    for (FakeVolume* v : {&first, &second}) {
        EXPECT_EQ(11, v->status());
        EXPECT_EQ((std::vector<ErrorReport>{
                      {62009,
                       "[ERROR] This host has no IPv4 address other than 127.0.0.1 to give access to "
                       "the export"}}),
                  v->errors());
        EXPECT_EQ("", v->snapDevice());
    }
    EXPECT_TRUE(nas.array.model().copy().nfsPermissions.empty());
}

// A check the array refuses tells the host the array's own words.
TEST(NasCalls, UncheckedSnapshotCarriesTheArraysWords) {
    struct Case {
        const char* firmware;
        void (*refuse)(BedArray&);
        const char* words;
    } cases[] = {
        {kCliFirmware, [](BedArray& a) { a.sim->setFaultPlan({{RefusedCommand("^show fs_snapshot", 0)}}); },
         "The operation failed."},
        {kRestFirmware,
         [](BedArray& a) {
             a.rest->addFault({"GET /FSSNAPSHOT", 1077936859, "The file system is offline.", 9});
         },
         "The file system is offline."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firmware);
        NasBed nas(c.firmware);
        FakeVolume& v = nas.add(nfsDevice("\\/fs1\\/"));
        ASSERT_EQ(0, nas.bed.prepare());
        ASSERT_EQ(0, nas.bed.snap());
        c.refuse(nas.array);

        EXPECT_EQ(1, call(tavso_reconcileSnaps, {&v}, nas.bed.os));
        ASSERT_EQ(1u, v.errors().size());
        EXPECT_EQ(60298, v.errors()[0].code);
        EXPECT_NE(std::string::npos, v.errors()[0].text.find(c.words)) << v.errors()[0].text;
        EXPECT_EQ(1u, nas.array.model().copy().fsSnapshots.size());
    }
}

// A delete over REST speaks for the job: its lines carry the job's id.
TEST(NasCalls, RestDeleteCarriesTheJobId) {
    NasBed nas(kRestFirmware);
    FakeVolume& v = nas.add(uncDevice("docs"));
    ASSERT_EQ(0, nas.bed.prepare());
    ASSERT_EQ(0, nas.bed.snap());
    tavso::FixedHostNetwork machine("mount01", {{"eth0", true, "192.0.2.10"}});
    tavso::ScopedHostNetwork useMachine(machine);
    ASSERT_EQ(0, call(tavso_mapSnaps, {&v}, nas.bed.os));
    DebugLogCapture log;
    nas.array.rest->addFault({"DELETE /FSSNAPSHOT", 1077949006, "The system is busy.", 1});

    ASSERT_EQ(0, call(tavso_deleteSnaps, {&v}, nas.bed.os));
    EXPECT_EQ(20, v.status());
    EXPECT_TRUE(nas.array.model().copy().fsSnapshots.empty());
    EXPECT_EQ(1u, nas.array.model().copy().cifsShares.size());
    std::set<std::string> tags;
    for (const DebugLine& line : log.lines()) {
        if (line.tag == "CTAVSnapHuaweiFS::getCIFSShareName" ||
            line.tag == "TavManageHuawei::deleteFileSystemSnapshot") {
            tags.insert(line.tag);
            EXPECT_EQ(nas.bed.os.jobId, line.jobId) << line.tag;
        }
    }
    EXPECT_EQ(2u, tags.size()) << log.text();
}

}  // namespace
