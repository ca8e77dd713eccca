// Withdrawing a job's snapshots from the mount host through the export, and is-mapped around a
// whole map and unmap, against simulated arrays and tavso-host's simulated mount host.
#include <gtest/gtest.h>

#include "api/exports/TAVSOHuaweiAPI.h"
#include "common/HuaweiMetaData.h"
#include "tests/mount/MountBed.h"

using namespace tavso::test;

namespace {

class Mapped : public ::testing::Test {
  protected:
    // `count` volumes snapped and mapped to the mount host.
    BedArray& mapped(int count, bool copies = false) {
        BedArray& a = snappedArray(job, count);
        for (auto& v : job.volumes) {
            v->flags = copies ? TAVSO::SNAP_FLAG_SNAPSHOT_COPY : 0;
        }
        mount = std::make_unique<MountBed>(job);
        EXPECT_EQ(0, mount->map());
        mount->os->clear();
        return a;
    }
    FakeVolume& volume(size_t i) { return *job.volumes[i]; }

    SnapJobBed job;
    std::unique_ptr<MountBed> mount;
};

// After the first of two unmaps, only the other snapshot's LUN group and view remain next to the
// host objects. After the second, the host group, the host and its initiator are still there, but
// no LUN group or view of the job is left.
TEST_F(Mapped, UnmapOneThenTheLastLeavesHostAndGroupBehind) {
    BedArray& a = mapped(2);
    const uint32_t s0 = snapOf(volume(0)), s1 = snapOf(volume(1));
    const std::string d0 = volume(0).snapDevice(), d1 = volume(1).snapDevice();
    // g1 is the name of snapshot s1, read from a copy of the array model; the LUN group left after
    // the first unmap carries this name.
    const std::string g1 = a.model().copy().snapshots.at(s1).name;
    // The initiator object as mappingObjects labels it; it outlives both unmaps.
    const std::string host = std::string("initiator ") + kMountWwn + " of mount01";

    EXPECT_EQ(0, mount->call(tavso_unmapSnaps, {&volume(0)}));
    EXPECT_EQ(14, volume(0).status());
    EXPECT_TRUE(volume(0).errors().empty());
    EXPECT_EQ((std::vector<std::string>{"LUN group " + g1, "host group mount01", "host mount01", host,
                                        "view " + std::to_string(s1) + "_mount01VU"}),
              MountBed::mappingObjects(a));
    EXPECT_EQ(std::vector<std::string>{d1}, mount->devices());
    // Each unmap call records one rescan on the mount WWN, and its removal list holds only the
    // withdrawn volume's device, here d0.
    ASSERT_EQ(1u, mount->os->rescans().size());
    EXPECT_EQ(std::vector<std::string>{d0}, mount->os->rescans()[0].call.devicesToRemove);
    EXPECT_EQ(std::vector<std::string>{kMountWwn}, mount->os->rescans()[0].call.initiators);
    // An empty string from device() means the mount host no longer sees snapshot s0.
    EXPECT_EQ("", mount->device(a, s0));

    EXPECT_EQ(0, mount->call(tavso_unmapSnaps, {&volume(1)}));
    EXPECT_EQ(14, volume(1).status());
    EXPECT_EQ((std::vector<std::string>{"host group mount01", "host mount01", host}),
              MountBed::mappingObjects(a));
    EXPECT_TRUE(mount->devices().empty());
    EXPECT_TRUE(volume(1).logged("HUAWEI-RESULT [SUCCESS] Unmapping succeeded [" + std::string(kArrayA) +
                                     "] [Snap-id " + std::to_string(s1) + "]",
                                 1));
}

// With SMCONFIG_NAME_USE_ONLY_THIS_MAPPING_VIEW set, the map goes through the view that
// presentDirectly made, and each unmap removes only its snapshot from that view's members.
TEST_F(Mapped, ConfiguredViewLosesOnlyTheWithdrawnSnapshot) {
    BedArray& a = snappedArray(job, 2);
    // The view backup_mv is built for the mount WWN with no LUNs ({}) before any map.
    MountBed::presentDirectly(a, {}, kMountWwn, "backup_mv");
    for (auto& v : job.volumes) {
        v->configString["SMCONFIG_NAME_USE_ONLY_THIS_MAPPING_VIEW"] = "backup_mv";
    }
    MountBed m(job);
    ASSERT_EQ(0, m.map());
    // The object list taken after the map; both unmaps are compared against it, so neither may add
    // or remove an object.
    const auto objects = MountBed::mappingObjects(a);

    EXPECT_EQ(0, m.call(tavso_unmapSnaps, {&volume(0)}));
    EXPECT_EQ(std::vector<uint32_t>{snapOf(volume(1))}, MountBed::viewMembers(a, "backup_mv"));
    EXPECT_EQ(objects, MountBed::mappingObjects(a));
    EXPECT_EQ(std::vector<std::string>{volume(1).snapDevice()}, m.devices());
    EXPECT_EQ(0, m.call(tavso_unmapSnaps, {&volume(1)}));
    EXPECT_TRUE(MountBed::viewMembers(a, "backup_mv").empty());
    EXPECT_EQ(objects, MountBed::mappingObjects(a)) << "the administrator's view stays";
}

// With copies true the map creates a snapshot copy, so the array holds two snapshots; unmap
// withdraws the copy's device and deletes the copy.
TEST_F(Mapped, SnapshotCopyIsWithdrawnAndDeleted) {
    BedArray& a = mapped(1, true);
    const std::string device = volume(0).snapDevice();
    ASSERT_NE("", device);
    ASSERT_EQ(2u, a.snapshots().size());

    EXPECT_EQ(0, mount->unmap());
    EXPECT_EQ(14, volume(0).status());
    EXPECT_EQ(1u, a.snapshots().size()) << "only the job's snapshot is left";
    EXPECT_EQ(std::vector<std::string>{device}, mount->os->rescans()[0].call.devicesToRemove);
    EXPECT_TRUE(mount->devices().empty());

    // Gone already: nothing to withdraw, and nothing counts as withdrawn.
    EXPECT_EQ(1, mount->unmap());
    // The status stays 14 and no error is recorded, although the second unmap returns 1; its log
    // line names Snap-id 0.
    EXPECT_EQ(14, volume(0).status());
    EXPECT_TRUE(volume(0).errors().empty());
    EXPECT_TRUE(volume(0).logged("HUAWEI-RESULT  Unmapping snapshotcopy ID not found[Snap-id 0]", 2));
}

// Not mapped before the map, presented after it, not mapped again after the unmap: over either
// transport.
TEST(IsMappedAround, MapAndUnmap) {
    const struct {
        const char* serial;
        const char* firmware;
    } cases[] = {{kArrayA, kCliFirmware}, {kArrayB, kRestFirmware}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.firmware);
        SnapJobBed job;
        snappedArray(job, 2, c.serial, c.firmware);
        MountBed m(job);
        // Each step pairs a MountBed member with the status every volume must carry after it; the
        // `<< i` below tags failures with the step's index.
        const std::vector<std::pair<int (MountBed::*)(), int>> steps = {{&MountBed::isMapped, 11},
                                                                        {&MountBed::map, 12},
                                                                        {&MountBed::isMapped, 9},
                                                                        {&MountBed::unmap, 14},
                                                                        {&MountBed::isMapped, 11}};
        for (size_t i = 0; i < steps.size(); ++i) {
            EXPECT_EQ(0, (m.*steps[i].first)()) << i;
            for (auto& v : job.volumes) {
                EXPECT_EQ(steps[i].second, v->status()) << i;
                EXPECT_TRUE(v->errors().empty()) << i;
            }
        }
    }
}

// The mounted devices are listed under one vendor key; tavso_identifyDevices must leave that list
// holding the devices in volume order.
TEST_F(Mapped, IdentifyNamesTheDevicesOfTheJobsSnapshots) {
    mapped(2);
    std::map<std::string, std::list<std::string>> byVendor;
    for (const std::string& d : mount->devices()) {
        // push_front stores the devices in reverse of devices() order.
        byVendor["HUAWEI  |::|"].push_front(d);
    }
    for (auto& v : job.volumes) {
        // Metadata slot 1 is copied to transient slot 1 for each volume, as empty text when
        // missing, before identification.
        v->storeTransient(1, v->metadata(1).value_or(""));
    }
    std::vector<TAVSO::SnapInfo*> list = job.batch();
    ASSERT_EQ(0, tavso_identifyDevices(list.data(), 2, &byVendor, 3, nullptr, mount->os.get()));
    EXPECT_EQ((std::list<std::string>{volume(0).snapDevice(), volume(1).snapDevice()}),
              byVendor["HUAWEI  |::|"]);
}

// The middle volume of three cannot be withdrawn; unmap returns 2, volumes 0 and 2 still reach
// status 14, and volume 1 gets status 15 with error 62010.
TEST_F(Mapped, OneRefusedWithdrawalOfThree) {
    BedArray& a = mapped(3);
    // A metadata text without the snapshot's name: the withdrawal is refused for want of it.
    std::string text = volume(1).metadata(1).value_or("");
    // The snapshot's name appears in the metadata wrapped in asterisks; the ASSERT keeps replace
    // from running on npos.
    const std::string name = "*" + a.model().copy().snapshots.at(snapOf(volume(1))).name + "*";
    ASSERT_NE(std::string::npos, text.find(name));
    // Replacing "*name*" with "**" leaves nothing between the asterisks.
    volume(1).storeMetadata(1, text.replace(text.find(name), name.size(), "**"));
    // Taken before the unmap, because this device must still be present afterwards.
    const std::string kept = volume(1).snapDevice();

    EXPECT_EQ(2, mount->unmap());
    EXPECT_EQ(14, volume(0).status());
    EXPECT_EQ(15, volume(1).status());
    EXPECT_EQ(14, volume(2).status());
    EXPECT_EQ((std::vector<ErrorReport>{{62010, "CHuaweiManager::UnMapLun[ERROR] Invalid Parameter"}}),
              volume(1).errors());
    EXPECT_EQ(std::vector<std::string>{kept}, mount->devices());
    // The single rescan removes only the devices of volumes 0 and 2.
    EXPECT_EQ((std::vector<std::string>{volume(0).snapDevice(), volume(2).snapDevice()}),
              mount->os->rescans()[0].call.devicesToRemove);
}

// MountBed is built without a map, and its records are cleared once the volumes become CIFS
// shares. The unmap therefore records no rescans, and every volume still ends with status 14 and
// no errors.
TEST(UnmapPaths, FileSystemVolumesGoToTheFileSystemEngine) {
    SnapJobBed job;
    snappedArray(job, 2, kArrayB, kRestFirmware);
    MountBed mount(job);
    makeFileSystemVolumes(job, kArrayB, HUAWEI_FS_CIFS);
    mount.os->clear();
    // Handed to the file-system engine: a share that is not there is withdrawn.
    EXPECT_EQ(0, mount.unmap());
    for (auto& v : job.volumes) {
        EXPECT_EQ(14, v->status());
        EXPECT_TRUE(v->errors().empty());
    }
    EXPECT_TRUE(mount.os->rescans().empty());
}

}  // namespace
