// Presenting a job's snapshots to the mount host through the export, against simulated arrays
// driven over their CLI, with tavso-host's simulated mount host.
#include <gtest/gtest.h>

#include <stdexcept>

#include "api/exports/TAVSOHuaweiAPI.h"
#include "common/HuaweiMetaData.h"
#include "tests/mount/MountBed.h"

using namespace tavso::test;

namespace {

// The error text, with code 60509, when rescans never turn up the snapshot's device.
const char kNoDevice[] = "Unable to find device(s) corresponding to snap(s)/clone(s)";

// The mapping object's name as mappingObjects lists it. For id 12 and host H it is "view 12_HVU";
// substr(5) strips "view " to get the bare name that viewMembers takes.
std::string view(uint32_t id, const std::string& host = kMountHost) {
    return "view " + std::to_string(id) + "_" + host + "VU";
}

// A job whose `count` volumes (on LUNs of one array) are snapped.
class Snapped : public ::testing::Test {
  protected:
    // Adds one array with `count` volumes to the fixture's job and snaps them.
    BedArray& snapped(int count) { return snappedArray(job, count); }
    FakeVolume& volume(size_t i) { return *job.volumes[i]; }

    SnapJobBed job;
};

TEST_F(Snapped, MapsEverySnapshotToAnFcOrAnIscsiHost) {
    const tavso::host::InitiatorConfig hosts[] = {{kMountWwn, false}, {kMountIqn, true}};
    // Each initiator kind gets a fresh job and a mount host that has only that initiator.
    for (const auto& initiator : hosts) {
        SnapJobBed one;
        BedArray& a = snappedArray(one, 3);
        MountBed mount(one, {{initiator}, {}});
        const size_t commandsBefore = a.commands().size();

        ASSERT_EQ(0, mount.map()) << initiator.name;
        std::vector<std::string> objects = {"host group mount01", "host mount01",
                                            "initiator " + initiator.name + " of mount01"};
        std::vector<std::string> devices;
        for (auto& v : one.volumes) {
            const uint32_t snap = snapOf(*v);
            const std::vector<int> statuses = v->statuses();
            ASSERT_LE(3u, statuses.size());
            // Only the last three statuses are pinned, in the order 11, 9, 12.
            EXPECT_EQ((std::vector<int>{11, 9, 12}), std::vector<int>(statuses.end() - 3, statuses.end()));
            EXPECT_EQ(mount.device(a, snap), v->snapDevice());
            EXPECT_TRUE(v->errors().empty());
            EXPECT_EQ(std::vector<uint32_t>{snap}, MountBed::viewMembers(a, view(snap).substr(5)));
            // Each snapshot adds a LUN group named after it and a view. With the host group, the
            // host and its initiator, this is the whole expected set.
            objects.push_back("LUN group " + std::string(a.model().copy().snapshots.at(snap).name));
            objects.push_back(view(snap));
            devices.push_back(mount.device(a, snap));
        }
        // Both sides are sorted before comparing, so the order of volumes does not matter.
        std::sort(objects.begin(), objects.end());
        EXPECT_EQ(objects, MountBed::mappingObjects(a));
        std::sort(devices.begin(), devices.end());
        EXPECT_EQ(devices, mount.devices()) << "the mount host sees the snapshots and nothing else";
        EXPECT_EQ("Linux", a.model().copy().hosts.begin()->second.operatingSystem.substr(0, 5));
        // One rescan was enough to find all three devices, and the banner's tally is 3/3/3.
        ASSERT_EQ(1u, mount.os->rescans().size()) << "every device was there after the first rescan";
        EXPECT_EQ(std::vector<std::string>{initiator.name}, mount.os->rescans()[0].call.initiators);
        EXPECT_EQ(std::optional<std::string>(kMountHost), mount.os->rescans()[0].call.host);
        EXPECT_TRUE(one.volumes[0]->logged(
            "|-------------------- Completed Map Snaps(3/3/3) --------------------|", 1));
        EXPECT_GT(a.commands().size(), commandsBefore);
    }
}

TEST_F(Snapped, TwoVolumesOfOneSnapshotShareItsPresentation) {
    BedArray& a = job.addArray(kArrayA, kCliFirmware);
    job.addVolume(a, "lun_a");
    // The second volume sits on the first volume's LUN, so the snap gives both the same snapshot.
    job.addVolumeOn(a, job.luns[0]);
    ASSERT_EQ(0, job.prepare());
    ASSERT_EQ(0, job.snap());
    ASSERT_EQ(snapOf(volume(0)), snapOf(volume(1)));
    MountBed mount(job);

    ASSERT_EQ(0, mount.map());
    const uint32_t snap = snapOf(volume(0));
    EXPECT_EQ(12, volume(0).status());
    EXPECT_EQ(12, volume(1).status());
    EXPECT_EQ(mount.device(a, snap), volume(1).snapDevice());
    // One LUN group, one add and one view between the two volumes. The second mapping reuses what
    // the first made.
    EXPECT_EQ(1u, a.commandsStarting("create lun_group").size());
    EXPECT_EQ(1u, a.commandsStarting("add lun_group lun").size())
        << "the second mapping finds the LUN in its group";
    EXPECT_EQ(1u, a.commandsStarting("create mapping_view").size());
}

TEST_F(Snapped, MappingAgainFindsTheDevicesAlreadyThere) {
    BedArray& a = snapped(2);
    MountBed mount(job);
    ASSERT_EQ(0, mount.map());
    const auto objects = MountBed::mappingObjects(a);
    // The transcript and the host's records are cleared so the second map is judged on its own.
    a.sim->transcript().clear();
    mount.os->clear();

    ASSERT_EQ(0, mount.map());
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(12, volume(i).status());
        EXPECT_EQ(mount.device(a, snapOf(volume(i))), volume(i).snapDevice());
    }
    EXPECT_EQ(objects, MountBed::mappingObjects(a));
    // The repeat creates and adds nothing; a single rescan finds both devices again.
    EXPECT_TRUE(a.commandsStarting("create").empty());
    EXPECT_TRUE(a.commandsStarting("add").empty());
    EXPECT_EQ(1u, mount.os->rescans().size());
    EXPECT_TRUE(
        volume(0).logged("|-------------------- Completed Map Snaps(2/2/2) --------------------|", 1));
}

TEST_F(Snapped, ConfiguredMappingViewTakesTheSnapshotsAndNothingElse) {
    BedArray& a = snapped(2);
    // The administrator's view exists with no members before the map.
    MountBed::presentDirectly(a, {}, kMountWwn, "backup_mv");
    for (auto& v : job.volumes) {
        v->configString["SMCONFIG_NAME_USE_ONLY_THIS_MAPPING_VIEW"] = "backup_mv";
    }
    MountBed mount(job);
    const auto objects = MountBed::mappingObjects(a);

    ASSERT_EQ(0, mount.map());
    const uint32_t s0 = snapOf(volume(0)), s1 = snapOf(volume(1));
    // Both snapshots join the configured view in volume order, and no mapping object of the
    // export's own is made.
    EXPECT_EQ((std::vector<uint32_t>{s0, s1}), MountBed::viewMembers(a, "backup_mv"));
    EXPECT_EQ(objects, MountBed::mappingObjects(a)) << "no host, group or view of its own";
    EXPECT_EQ(mount.device(a, s1), volume(1).snapDevice());
}

TEST_F(Snapped, SnapshotCopyIsMadeAndPresentedInsteadOfTheSnapshot) {
    BedArray& a = snapped(1);
    volume(0).flags = TAVSO::SNAP_FLAG_SNAPSHOT_COPY;
    MountBed mount(job);

    ASSERT_EQ(0, mount.map());
    const uint32_t snap = snapOf(volume(0));
    // The copy is found in the model by its name, "TAVCL" + snapshot id + "_1". copy stays 0 when
    // no snapshot has that name.
    const std::string copyName = "TAVCL" + std::to_string(snap) + "_1";
    uint32_t copy = 0;
    for (const auto& [id, s] : a.model().copy().snapshots) {
        copy = s.name == copyName ? id : copy;
    }
    ASSERT_NE(0u, copy);
    EXPECT_EQ(12, volume(0).status());
    EXPECT_EQ(mount.device(a, copy), volume(0).snapDevice());
    // The device belongs to the copy. The snapshot itself gets no device.
    EXPECT_EQ("", mount.device(a, snap)) << "the snapshot itself stays where it was";
    EXPECT_EQ(std::vector<uint32_t>{copy}, MountBed::viewMembers(a, view(copy).substr(5)));
}

// A second map of a volume presented through its copy finds the copy's device again at once: the
// copy's own LUN is the one looked for, not a LUN of id 0, over either transport.
TEST(SnapshotCopy, ARepeatedMapFindsTheCopysDeviceAgain) {
    for (const char* firmware : {kCliFirmware, kRestFirmware}) {
        SCOPED_TRACE(firmware);
        SnapJobBed job;
        BedArray& a = snappedArray(job, 1, kArrayA, firmware);
        FakeVolume& v = *job.volumes[0];
        v.flags = TAVSO::SNAP_FLAG_SNAPSHOT_COPY;
        MountBed mount(job);
        ASSERT_EQ(0, mount.map());
        const std::string device = v.snapDevice();
        ASSERT_NE("", device);
        // Only the host's records are cleared; the array keeps the copy and its presentation.
        mount.os->clear();

        EXPECT_EQ(0, mount.map());
        EXPECT_EQ(12, v.status());
        EXPECT_TRUE(v.errors().empty());
        EXPECT_EQ(device, v.snapDevice());
        EXPECT_EQ(1u, mount.os->rescans().size()) << "the device was there after the first rescan";
        EXPECT_EQ(std::vector<std::string>{device}, mount.devices());
        // The second map made no second copy: exactly one snapshot has the copy's name.
        const std::string copyName = "TAVCL" + std::to_string(snapOf(v)) + "_1";
        size_t copies = 0;
        for (const auto& [id, s] : a.model().copy().snapshots) {
            copies += s.name == copyName ? 1 : 0;
        }
        EXPECT_EQ(1u, copies);
    }
}

// An exception after is-mapped's step has left 9 or 11 on every volume still fails each volume the
// map had not finished, with the map's code: is-mapped's statuses are no outcome of the map.
TEST(UnexpectedError, InMapAfterIsMappedFailsTheVolumesNotFinished) {
    SnapJobBed job;
    BedArray& a = snappedArray(job, 2);
    MountBed mount(job);
    // The first rescan throws, so the map stops after the LUNs are presented but before any device
    // is found.
    mount.os->beforeRescan = [] { throw std::runtime_error("the host's rescan failed"); };

    EXPECT_EQ(1, mount.map());
    for (auto& v : job.volumes) {
        // Every volume ends at 11 with the exception's message under 62009, and no device.
        EXPECT_EQ(11, v->status());
        EXPECT_EQ((std::vector<ErrorReport>{
                      {62009, "[ERROR] Stopped by an unexpected error: the host's rescan failed"}}),
                  v->errors());
        EXPECT_EQ("", v->snapDevice());
    }
    // What was presented before the exception stays for the unmap to withdraw.
    EXPECT_EQ(2u, MountBed::viewMembers(a, view(snapOf(*job.volumes[0])).substr(5)).size() +
                      MountBed::viewMembers(a, view(snapOf(*job.volumes[1])).substr(5)).size());
}

struct RefusalCase {
    const char* name;
    std::vector<tavso::host::InitiatorConfig> initiators;
    std::string settings;
    std::vector<ErrorReport> firstErrors;
    // Every volume is expected to end with this status; only the first volume's errors are
    // compared.
    int status;  // of every volume afterwards
};

TEST(MapRefusals, NothingIsPresentedWithoutAUsableInitiator) {
    const RefusalCase cases[] = {
        {"host without initiators", {}, "", {{62003, "Unable to detect initiator info"}}, 5},
        {"invalid FC port",
         {{kMountWwn, false}},
         "HW_USE_ONLY_THIS_PORT=20:00:00:25:B5:00:0A:1\n",
         {{62009, "[ERROR] Invalid FC port"}},
         11},
    };
    for (const RefusalCase& c : cases) {
        SnapJobBed job;
        BedArray& a = snappedArray(job, 2);
        job.setSettings(c.settings);
        MountBed mount(job, {c.initiators, {}});

        EXPECT_EQ(1, mount.map()) << c.name;
        EXPECT_EQ(c.firstErrors, job.volumes[0]->errors()) << c.name;
        for (auto& v : job.volumes) {
            EXPECT_EQ(c.status, v->status()) << c.name;
        }
        // Either way, no mapping object is made and the host sees no device.
        EXPECT_TRUE(MountBed::mappingObjects(a).empty()) << c.name;
        EXPECT_TRUE(mount.devices().empty()) << c.name;
    }
}

// A step of the map the array refuses stops it: nothing made is taken back and nothing is presented;
// the same map again finds and reuses every object and completes the chain.
TEST(MapStopped, RefusedStepLeavesWhatWasMadeAndARepeatCompletesIt) {
    struct Case {
        const char* what;
        const char* serial;
        const char* firmware;
        void (*refuse)(BedArray&);
        std::string error;
        bool viewMade;  // by the first map, before the refusal
    } cases[] = {
        {"CLI view creation refused", kArrayA, kCliFirmware,
         [](BedArray& a) {
             tavso::sim::CliFault refuse;
             refuse.pattern = "^create mapping_view";
             refuse.times = 1;
             // The canned reply's line breaks come back as \r\n in the expected error, with
             // "[ERROR]" in front.
             refuse.canned =
                 "Error: The number of mapping views has reached the upper limit.\nSuggestion: Delete a "
                 "view.";
             a.sim->setFaultPlan({{refuse}});
         },
         "[ERROR]Error: The number of mapping views has reached the upper limit.\r\nSuggestion: Delete a "
         "view.\r\n",
         false},
        {"REST group's association with the view refused", kArrayB, kRestFirmware,
         [](BedArray& a) {
             // Over REST the view is created, and only the group's association with it is refused
             // once, so the view counts among what the first map made.
             a.rest->addFault({"PUT /mappingview/create_associate", 1077949006, "The system is busy.", 1});
         },
         "Error[1077949006:The system is busy.]", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SnapJobBed job;
        BedArray& a = snappedArray(job, 1, c.serial, c.firmware);
        FakeVolume& v = *job.volumes[0];
        c.refuse(a);
        MountBed mount(job);
        const uint32_t snap = snapOf(v);
        // Listed in sorted order, the order in which mappingObjects returns them, so the vector
        // can be compared directly.
        std::vector<std::string> made = {"LUN group " + a.model().copy().snapshots.at(snap).name,
                                         "host group mount01", "host mount01",
                                         std::string("initiator ") + kMountWwn + " of mount01"};
        if (c.viewMade) {
            made.push_back(view(snap));
        }

        EXPECT_EQ(1, mount.map());
        EXPECT_EQ(11, v.status());
        EXPECT_EQ((std::vector<ErrorReport>{{62009, c.error}}), v.errors());
        EXPECT_EQ(made, MountBed::mappingObjects(a)) << "nothing made is taken back";
        EXPECT_TRUE(MountBed::viewMembers(a, view(snap).substr(5)).empty());
        EXPECT_TRUE(mount.os->rescans().empty()) << "nothing was presented: nothing to look for";

        // Only the volume's records are cleared; the array keeps everything the first map made.
        v.clearRecords();
        EXPECT_EQ(0, mount.map());
        EXPECT_EQ(12, v.status());
        EXPECT_TRUE(v.errors().empty());
        if (!c.viewMade) {
            made.push_back(view(snap));
        }
        EXPECT_EQ(made, MountBed::mappingObjects(a)) << "the repeat made only what was missing";
        EXPECT_EQ(std::vector<uint32_t>{snap}, MountBed::viewMembers(a, view(snap).substr(5)));
        EXPECT_EQ(mount.device(a, snap), v.snapDevice());
    }
}

struct PacingCase {
    const char* settings;
    // The whole seconds between one rescan and the next, computed by integer division of the
    // millisecond gap.
    std::vector<uint64_t> gapsSeconds;  // between consecutive rescans
};

// A LUN presented to a port the mount host does not have never shows up: rescans are paced on the
// platform clock, at least five, until the retry interval (at least 181 s, 300 s by default) is over.
TEST(MapPacing, DeviceThatNeverAppears) {
    // With the default and with 120 the gaps run 10 to 70 s over eight rescans, 280 s in all. With
    // 600 they run to 100 s, 550 s in all. Each next gap grows by 10 s.
    const PacingCase cases[] = {
        {"", {10, 20, 30, 40, 50, 60, 70}},
        {"HW_MOUNT_RETRY_INTERVAL_IN_SEC=120\n", {10, 20, 30, 40, 50, 60, 70}},
        {"HW_MOUNT_RETRY_INTERVAL_IN_SEC=600\n", {10, 20, 30, 40, 50, 60, 70, 80, 90, 100}},
    };
    for (const PacingCase& c : cases) {
        SnapJobBed job;
        snappedArray(job, 1);
        FakeVolume& v = *job.volumes[0];
        // The port does not belong to the mount host, so the presented LUN never shows up.
        job.setSettings(std::string("HW_USE_ONLY_THIS_PORT=21000024ff000001\n") + c.settings);
        MountBed mount(job);

        EXPECT_EQ(1, mount.map()) << c.settings;
        EXPECT_EQ(9, v.status());
        EXPECT_EQ("", v.snapDevice());
        EXPECT_EQ((std::vector<ErrorReport>{{60509, kNoDevice}}), v.errors());
        const auto rescans = mount.os->rescans();
        std::vector<uint64_t> gaps;
        for (size_t i = 1; i < rescans.size(); ++i) {
            gaps.push_back((rescans[i].atMs - rescans[i - 1].atMs) / 1000);
        }
        EXPECT_EQ(c.gapsSeconds, gaps) << c.settings;
        // The rescans go through the configured port, and the banner's tally is 1/0/1.
        EXPECT_EQ(std::vector<std::string>{"21000024ff000001"}, rescans[0].call.initiators);
        EXPECT_TRUE(v.logged("|-------------------- Completed Map Snaps(1/0/1) --------------------|", 1));
    }
}

// The host already sees another array's snapshot of the same id; this array's never turns up. That
// device is not the snapshot, however many rounds look at the whole list.
TEST(MapPacing, AnotherArraysLunOfTheSameIdIsNeverTaken) {
    SnapJobBed job;
    snappedOnTwoArrays(job);
    BedArray& b = *job.arrays[1];
    FakeVolume& va = *job.volumes[0];
    FakeVolume& vb = *job.volumes[1];
    // Array b's snapshot has the same id and is shown to the mount host through a view of its own,
    // so a device with that id already exists.
    MountBed::presentDirectly(b, {snapOf(vb)}, kMountWwn, "other_view");
    job.setSettings("HW_USE_ONLY_THIS_PORT=21000024ff000001\n");
    MountBed mount(job);
    ASSERT_NE("", mount.device(b, snapOf(vb)));

    // Only va is mapped. It ends at 9 with no device, rather than taking b's device.
    EXPECT_EQ(1, mount.call(tavso_mapSnaps, {&va}));
    EXPECT_EQ(9, va.status());
    EXPECT_EQ("", va.snapDevice());
    EXPECT_EQ((std::vector<ErrorReport>{{60509, kNoDevice}}), va.errors());
}

// Two arrays number their first snapshots alike, and both are named after the job: each volume's
// snapshot is presented on the array its metadata names, and withdrawn there.
TEST(MapArrays, EachVolumeOnItsOwnArray) {
    SnapJobBed job;
    snappedOnTwoArrays(job);
    BedArray& a = *job.arrays[0];
    BedArray& b = *job.arrays[1];
    FakeVolume& va = *job.volumes[0];
    FakeVolume& vb = *job.volumes[1];
    const uint32_t snap = snapOf(va);
    ASSERT_EQ(snap, snapOf(vb));
    // The two arrays hold the same snapshot ids, so only the array named in each volume's metadata
    // tells them apart.
    ASSERT_EQ(a.snapshots(), b.snapshots());
    MountBed mount(job);

    ASSERT_EQ(0, mount.map());
    EXPECT_EQ(mount.device(a, snap), va.snapDevice());
    EXPECT_EQ(mount.device(b, snap), vb.snapDevice());
    EXPECT_NE(va.snapDevice(), vb.snapDevice());
    EXPECT_EQ(std::vector<uint32_t>{snap}, MountBed::viewMembers(a, view(snap).substr(5)));
    EXPECT_EQ(std::vector<uint32_t>{snap}, MountBed::viewMembers(b, view(snap).substr(5)));

    // The unmap empties both views, and the host is left with no device.
    ASSERT_EQ(0, mount.unmap());
    EXPECT_TRUE(MountBed::viewMembers(a, view(snap).substr(5)).empty());
    EXPECT_TRUE(MountBed::viewMembers(b, view(snap).substr(5)).empty());
    EXPECT_TRUE(mount.devices().empty());
}

TEST(MapPaths, FileSystemVolumesGoToTheNasEngineAndLeaveLunMappingAlone) {
    SnapJobBed job;
    BedArray& a = snappedArray(job, 2, kArrayB, kRestFirmware);
    MountBed mount(job);
    // The mount host is given one network interface, and the volumes become NFS file-system
    // volumes on kArrayB.
    mount.machine.interfaces = {{"eth0", true, "192.0.2.10"}};
    makeFileSystemVolumes(job, kArrayB, HUAWEI_FS_NFS);
    EXPECT_EQ(1, mount.map());
    for (auto& v : job.volumes) {
        EXPECT_EQ(11, v->status());
        // Handed to the file-system engine, which finds no file system 0 to present.
        EXPECT_EQ((std::vector<ErrorReport>{{62009, "[ERROR] Mapping share failed"}}), v->errors());
    }
    // The NAS path makes no LUN mapping object.
    EXPECT_TRUE(MountBed::mappingObjects(a).empty());
}

TEST(MapCall, NothingToMapAndNoHostIdentifier) {
    SnapJobBed job;
    BedArray& a = snappedArray(job, 2);
    FakeVolume& last = *job.volumes[1];
    MountBed mount(job);
    // An empty volume list returns 0 and triggers no rescan.
    EXPECT_EQ(0, mount.call(tavso_mapSnaps, {}));
    EXPECT_TRUE(mount.os->rescans().empty());

    // A source device in this form leaves the last volume without a host identifier.
    last.sourceDevice = "{idatype:vmware,vendor:HUAWEI,lunuuid:0200}";
    EXPECT_EQ(1, mount.map());
    // The error appears on the last volume only, yet no mapping object is made for any volume.
    EXPECT_EQ((std::vector<ErrorReport>{{62002, "MapSnap - Failed to get host identifier"}}), last.errors());
    EXPECT_TRUE(MountBed::mappingObjects(a).empty());
}

}  // namespace
