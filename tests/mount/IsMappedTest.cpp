// Whether each volume's snapshot is already visible on the mount host, through the export, with
// tavso-host's simulated mount host and simulated arrays.
#include <gtest/gtest.h>

#include "api/TAVSOHuaweiAPI.h"
#include "common/HuaweiMetaData.h"
#include "tests/mount/MountBed.h"

using namespace tavso::test;

namespace {

const char kArrayA[] = "2102351234ABCD000001";
const char kArrayB[] = "2102359876WXYZ000002";
const char kCliFirmware[] = "V300R006C00";
const char kRestFirmware[] = "V500R007C10";

uint32_t snapOf(FakeVolume& v) {
    _MetaDataParams m;
    EXPECT_TRUE(GetMetaDataParams(&v, v.metadata(1).value_or("").c_str(), &m));
    return m.snapId;
}

TEST(IsMapped, TellsEachVolumeByArrayAndLunOfItsHostDevices) {
    SnapJobBed job;
    BedArray& a = job.addArray(kArrayA, kCliFirmware);
    BedArray& b = job.addArray(kArrayB, kCliFirmware);
    FakeVolume& va = job.addVolume(a, "lun_a");
    FakeVolume& vb = job.addVolume(b, "lun_b");
    ASSERT_EQ(0, job.prepare());
    ASSERT_EQ(0, job.snap());
    ASSERT_EQ(snapOf(va), snapOf(vb)) << "both arrays number their first snapshot alike";
    MountBed mount(job);

    EXPECT_EQ(0, mount.isMapped());
    EXPECT_EQ(11, va.status());
    EXPECT_EQ(11, vb.status());

    // Only B presents its snapshot: A's volume sees a device of its snapshot's id, on another array.
    MountBed::presentDirectly(b, {snapOf(vb)}, kMountWwn, "admin_view");
    mount.host->sync();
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
    BedArray& a = job.addArray(kArrayA, kCliFirmware);
    FakeVolume& v = job.addVolume(a, "lun_a");
    ASSERT_EQ(0, job.prepare());
    ASSERT_EQ(0, job.snap());
    MountBed mount(job);
    MountBed::presentDirectly(a, {snapOf(v)}, kMountWwn, "admin_view");
    mount.host->sync();
    // What a map call listed before presenting anything.
    v.storeTransient(TAVSO::TRANSIENT_DEVICE_LIST, "/nonexistent/sdq");

    EXPECT_EQ(0, mount.isMapped());
    EXPECT_EQ(11, v.status()) << "the cached list is the one looked at";
    EXPECT_EQ(std::optional<std::string>(""), v.transient(TAVSO::TRANSIENT_DEVICE_LIST));
    EXPECT_EQ(0, mount.isMapped());
    EXPECT_EQ(9, v.status());
}

TEST(IsMapped, SnapshotCopyVolumeLooksForTheCopy) {
    SnapJobBed job;
    BedArray& a = job.addArray(kArrayA, kCliFirmware);
    FakeVolume& v = job.addVolume(a, "lun_a");
    ASSERT_EQ(0, job.prepare());
    ASSERT_EQ(0, job.snap());
    MountBed mount(job);
    MountBed::presentDirectly(a, {snapOf(v)}, kMountWwn, "admin_view");
    mount.host->sync();
    v.flags = TAVSO::SNAP_FLAG_SNAPSHOT_COPY;

    EXPECT_EQ(0, mount.isMapped());
    EXPECT_EQ(11, v.status()) << "the snapshot is visible, its copy does not exist";
    EXPECT_TRUE(v.logged("HUAWEI-RESULT  Unmapping snapshotcopy ID not found[Snap-id 0]", 2));

    const std::string copyName = "TAVCL" + std::to_string(snapOf(v)) + "_" + std::to_string(v.numericId);
    const uint32_t copy = std::stoul(a.model().duplicateSnapshot(snapOf(v), copyName).id);
    MountBed::presentDirectly(a, {copy}, kMountWwn, "copy_view");
    mount.host->sync();
    EXPECT_EQ(0, mount.isMapped());
    EXPECT_EQ(9, v.status());
}

TEST(IsMapped, RestArrayCopyLookupIsNotInThisBuild) {
    SnapJobBed job;
    BedArray& a = job.addArray(kArrayB, kRestFirmware);
    FakeVolume& plain = job.addVolume(a, "lun_a");
    FakeVolume& copy = job.addVolume(a, "lun_b");
    ASSERT_EQ(0, job.prepare());
    ASSERT_EQ(0, job.snap());
    MountBed mount(job);
    MountBed::presentDirectly(a, {snapOf(plain)}, kMountWwn, "admin_view");
    mount.host->sync();
    copy.flags = TAVSO::SNAP_FLAG_SNAPSHOT_COPY;

    EXPECT_EQ(0, mount.isMapped());
    EXPECT_EQ(9, plain.status()) << "a device is a device, whichever way the array is driven";
    EXPECT_EQ(11, copy.status());
    EXPECT_EQ(
        (std::vector<ErrorReport>{
            {62009,
             "Finding a snapshot copy over the REST interface is not available in this plug-in build"}}),
        copy.errors());
}

TEST(IsMapped, NoHostIdentifierFailsTheCall) {
    SnapJobBed job;
    BedArray& a = job.addArray(kArrayA, kCliFirmware);
    job.addVolume(a, "lun_a");
    FakeVolume& last = job.addVolume(a, "lun_b");
    ASSERT_EQ(0, job.prepare());
    ASSERT_EQ(0, job.snap());
    MountBed mount(job);
    last.sourceDevice = "{idatype:vmware,vendor:HUAWEI,lunuuid:0200}";  // the framework has no identifier

    EXPECT_EQ(1, mount.isMapped());
    EXPECT_EQ((std::vector<ErrorReport>{{62002, "Failed to get host identifier"}}), last.errors());
    EXPECT_EQ(5, last.status());
    EXPECT_EQ(0, mount.call(tavso_isMapped, {}));
}

}  // namespace
