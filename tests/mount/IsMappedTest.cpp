// Whether each volume's snapshot is already visible on the mount host, through the export, with
// tavso-host's simulated mount host and simulated arrays.
#include <gtest/gtest.h>

#include "api/exports/TAVSOHuaweiAPI.h"
#include "tests/mount/MountBed.h"

using namespace tavso::test;

namespace {

TEST(IsMapped, TellsEachVolumeByArrayAndLunOfItsHostDevices) {
    SnapJobBed job;
    snappedOnTwoArrays(job);
    BedArray& b = *job.arrays[1];
    FakeVolume& va = *job.volumes[0];
    FakeVolume& vb = *job.volumes[1];
    MountBed mount(job);

    EXPECT_EQ(0, mount.isMapped());
    EXPECT_EQ(11, va.status());
    EXPECT_EQ(11, vb.status());

    // Only B presents its snapshot: A's volume sees a device of its snapshot's id, on another array.
    mount.present(b, {snapOf(vb)}, "admin_view");
    ASSERT_NE("", mount.device(b, snapOf(vb)));
    EXPECT_EQ(0, mount.isMapped());
    EXPECT_EQ(11, va.status());
    EXPECT_EQ(9, vb.status());
    EXPECT_TRUE(vb.logged("tavso_isMapped [" + std::to_string(snapOf(vb)) + "] - Yes", 0));
    EXPECT_TRUE(va.logged("tavso_isMapped [" + std::to_string(snapOf(va)) + "] - No", 0));
    EXPECT_TRUE(va.errors().empty());
    EXPECT_TRUE(vb.errors().empty());
}

TEST(IsMapped, TakesTheCachedDeviceListOnceAndClearsIt) {
    SnapJobBed job;
    BedArray& a = snappedArray(job, 1);
    FakeVolume& v = *job.volumes[0];
    MountBed mount(job);
    mount.present(a, {snapOf(v)}, "admin_view");
    // What a map call listed before presenting anything.
    v.storeTransient(TAVSO::TRANSIENT_DEVICE_LIST, "/nonexistent/sdq");

    EXPECT_EQ(0, mount.isMapped());
    EXPECT_EQ(11, v.status()) << "the cached list is the one looked at";
    EXPECT_EQ(std::optional<std::string>(""), v.transient(TAVSO::TRANSIENT_DEVICE_LIST));
    EXPECT_EQ(0, mount.isMapped());
    EXPECT_EQ(9, v.status());
}

// A snapshot-copy volume looks for its copy, not the snapshot, however the array is driven: with
// only the snapshot visible it is not mapped, and once the copy is presented it is.
TEST(IsMapped, SnapshotCopyVolumeLooksForTheCopy) {
    struct Case {
        const char* what;
        const char* serial;
        const char* firmware;
        std::string noCopy;  // the copy volume's line; "%s": the copy's name
    } cases[] = {
        {"CLI", kArrayA, kCliFirmware, "HUAWEI-RESULT  Unmapping snapshotcopy ID not found[Snap-id 0]"},
        {"REST", kArrayB, kRestFirmware,
         "HUAWEI-RESULT  Unmapping snapshotcopy with name not found[Snap-name %s]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SnapJobBed job;
        BedArray& a = snappedArray(job, 2, c.serial, c.firmware);
        FakeVolume& plain = *job.volumes[0];
        FakeVolume& copy = *job.volumes[1];
        MountBed mount(job);
        mount.present(a, {snapOf(plain), snapOf(copy)}, "admin_view");
        copy.flags = TAVSO::SNAP_FLAG_SNAPSHOT_COPY;
        const std::string copyName =
            "TAVCL" + std::to_string(snapOf(copy)) + "_" + std::to_string(copy.numericId);
        std::string noCopy = c.noCopy;
        if (const size_t at = noCopy.find("%s"); at != std::string::npos) {
            noCopy.replace(at, 2, copyName);
        }

        EXPECT_EQ(0, mount.isMapped());
        EXPECT_EQ(9, plain.status()) << "a device is a device, whichever way the array is driven";
        EXPECT_EQ(11, copy.status()) << "the snapshot is visible, its copy does not exist";
        EXPECT_TRUE(copy.errors().empty());
        EXPECT_TRUE(copy.logged(noCopy, 2)) << copy.logText();

        const uint32_t made = std::stoul(a.model().duplicateSnapshot(snapOf(copy), copyName).id);
        mount.present(a, {made}, "copy_view");
        EXPECT_EQ(0, mount.isMapped());
        EXPECT_EQ(9, copy.status());
        EXPECT_EQ(9, plain.status());
    }
}

TEST(IsMapped, NoHostIdentifierFailsTheCall) {
    SnapJobBed job;
    snappedArray(job, 2);
    FakeVolume& last = *job.volumes[1];
    MountBed mount(job);
    last.sourceDevice = "{idatype:vmware,vendor:HUAWEI,lunuuid:0200}";  // the framework has no identifier

    EXPECT_EQ(1, mount.isMapped());
    EXPECT_EQ((std::vector<ErrorReport>{{62002, "Failed to get host identifier"}}), last.errors());
    EXPECT_EQ(5, last.status());
    EXPECT_EQ(0, mount.call(tavso_isMapped, {}));
}

}  // namespace
