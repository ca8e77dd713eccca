// The mount host's device list (and its one-shot cache), identify, and the machine's addresses.
#include <gtest/gtest.h>

#include <cstdlib>

#include "api/exports/TAVSOHuaweiAPI.h"
#include "api/mount/HuaweiDeviceList.h"
#include "api/mount/HuaweiLocalAddresses.h"
#include "platform/TavHostNetwork.h"
#include "tests/support/DebugLogCapture.h"
#include "tests/support/FakeHost.h"
#include "tests/support/InquiryImage.h"

using namespace tavso::test;

namespace {

using List = std::list<std::string>;

TEST(DeviceList, SplitsAtTheSeparatorAndTheVmwareRule) {
    const std::string vmA = "{idatype:vmware,displayname:HUAWEI*XSG1*Disk,lunuuid:02A}";
    const std::string vmB = "{idatype:vmware,displayname:a*b,lunuuid:02B}";
    // The host answers with '*'-separated text: a trailing separator adds no empty entry, and a
    // vmware entry stays whole although its displayname holds '*'.
    const std::pair<std::string, List> cases[] = {
        {"a*b*c", {"a", "b", "c"}},
        {"/dev/sdb", {"/dev/sdb"}},
        {"a*b*", {"a", "b"}},
        {vmA + "*" + vmB, {vmA, vmB}},
    };
    for (const auto& [text, expected] : cases) {
        FakeOsUtil os;
        os.deviceList = text;
        FakeVolume v;
        // The list starts with a stale entry, to show it is replaced rather than appended to.
        List devices = {"stale"};
        EXPECT_TRUE(getDeviceList(&v, devices, &os, "mount01", DEVICE_LIST_FRESH));
        EXPECT_EQ(expected, devices) << text;
        // The host is asked with vendor prefix "HUA", separator '*' and the mount host's name.
        EXPECT_EQ("HUA", os.listDevicesCalls()[0].vendor);
        EXPECT_EQ('*', os.listDevicesCalls()[0].separator);
        EXPECT_EQ(std::optional<std::string>("mount01"), os.listDevicesCalls()[0].host);
    }
}

TEST(DeviceList, CacheIsTakenOnceAfterAFreshListKeptIt) {
    FakeOsUtil os;
    os.deviceList = "/dev/sdb*/dev/sdc";
    FakeVolume v;
    List devices;
    // FRESH_AND_CACHE lists from the host and also keeps the raw text in the transient device-list
    // slot.
    ASSERT_TRUE(getDeviceList(&v, devices, &os, "h", DEVICE_LIST_FRESH_AND_CACHE));
    EXPECT_EQ(std::optional<std::string>("/dev/sdb*/dev/sdc"), v.transient(TAVSO::TRANSIENT_DEVICE_LIST));
    // Changing the host's answer shows which source the next call used.
    os.deviceList = "/dev/sdd";
    ASSERT_TRUE(getDeviceList(&v, devices, &os, "h", DEVICE_LIST_FROM_CACHE));
    EXPECT_EQ((List{"/dev/sdb", "/dev/sdc"}), devices);
    // There is still only one host call, so the cached text was used.
    EXPECT_EQ(1u, os.listDevicesCalls().size());
    EXPECT_TRUE(v.logged("Retrieving device list from cache - [id : 102, 17]", 1));
    // Reading the cache empties it, so it serves only one FROM_CACHE call.
    EXPECT_EQ(std::optional<std::string>(""), v.transient(TAVSO::TRANSIENT_DEVICE_LIST));
    // With the cache empty, FROM_CACHE falls back to asking the host and logs that at level 0.
    ASSERT_TRUE(getDeviceList(&v, devices, &os, "h", DEVICE_LIST_FROM_CACHE));
    EXPECT_EQ(List{"/dev/sdd"}, devices);
    EXPECT_TRUE(v.logged(
        "No stored device list details found - proceeding further with getting the device list - [id : 102]",
        0));
    ASSERT_TRUE(getDeviceList(&v, devices, &os, "h", DEVICE_LIST_FRESH_UNCACHED));
    EXPECT_EQ(std::optional<std::string>(""), v.transient(TAVSO::TRANSIENT_DEVICE_LIST))
        << "mode 4 keeps nothing";
}

TEST(DeviceList, GrowsTheBufferAndReportsFailures) {
    FakeOsUtil os;
    os.deviceList = "/dev/sdb";
    // The first answer asks for 10000 bytes, so the list is fetched again with a buffer that
    // large.
    os.listDevicesAnswers = {10000};
    FakeVolume v;
    List devices;
    ASSERT_TRUE(getDeviceList(&v, devices, &os, "h", DEVICE_LIST_FRESH));
    ASSERT_EQ(2u, os.listDevicesCalls().size());
    // The first attempt uses a 4096-byte buffer.
    EXPECT_EQ(4096, os.listDevicesCalls()[0].length);
    EXPECT_EQ(10000, os.listDevicesCalls()[1].length);

    // A negative answer fails the listing.
    os.listDevicesAnswers = {-1};
    EXPECT_FALSE(getDeviceList(&v, devices, &os, "h", DEVICE_LIST_FRESH));
    EXPECT_TRUE(v.logged("Unable to get the device list", 2));
    // A host that keeps asking for more never answers: the list fails instead of looping.
    os.listDevicesAnswers.assign(50, 5000);
    EXPECT_FALSE(getDeviceList(&v, devices, &os, "h", DEVICE_LIST_FRESH));
    os.listDevicesAnswers.clear();
    os.deviceList = "";
    // An empty answer fails as well.
    EXPECT_FALSE(getDeviceList(&v, devices, &os, "h", DEVICE_LIST_FRESH));
    EXPECT_TRUE(v.logged("Device list is empty", 2));
}

TEST(DeviceList, NewDevicesAndTheRescanRequest) {
    // added takes the devices in after that are not in before, kept in after's order.
    List before = {"/dev/sdb", "/dev/sdc"}, after = {"/dev/sde", "/dev/sdb", "/dev/sdd"}, added;
    GetDiffDevices(before, after, added);
    EXPECT_EQ((List{"/dev/sde", "/dev/sdd"}), added);

    FakeOsUtil os;
    // An empty host name is passed on as no host, while the initiators and the devices to remove
    // go through unchanged.
    refreshSystemBus(&os, {"2100aa"}, {"/dev/sdb", "/dev/sdc"}, "");
    refreshSystemBus(&os, {}, {}, "mount01");
    ASSERT_EQ(2u, os.rescans().size());
    EXPECT_EQ(std::nullopt, os.rescans()[0].host);
    EXPECT_EQ(std::vector<std::string>{"2100aa"}, os.rescans()[0].initiators);
    EXPECT_EQ((std::vector<std::string>{"/dev/sdb", "/dev/sdc"}), os.rescans()[0].devicesToRemove);
    EXPECT_EQ(std::optional<std::string>("mount01"), os.rescans()[1].host);
}

// Two array serials, so devices with the same LUN number can be told apart by array.
const char kArray[] = "2102351234ABCD000001";
const char kOther[] = "2102359876WXYZ000002";

class Identify : public ::testing::Test {
  protected:
    // A device presenting LUN `lunHex` (8 hex digits) of `array`.
    std::string device(const std::string& name, const std::string& array, const std::string& lunHex) {
        // The WWN is "6", then 23 zeros, then the 8-digit LUN: 32 hex digits in all.
        return dir.device(name, huaweiLun("XSG1", array, "6" + std::string(23, '0') + lunHex));
    }
    // Adds a volume whose transient slot 1 holds metadata naming the array and snapId as its
    // target LUN; the fixture owns the volumes, so the pointers handed out stay valid.
    FakeVolume& volume(const std::string& array, unsigned snapId) {
        volumes.push_back(std::make_unique<FakeVolume>());
        volumes.back()->storeTransient(
            1, "3*" + std::string(array) + "*1*" + std::to_string(snapId) + "*39*1*lun*snap*0***");
        return *volumes.back();
    }
    // Passes every fixture volume, in order, to tavso_identifyDevices; operation 3 identifies,
    // while 2 leaves the map alone, as the tests below show.
    int identify(std::map<std::string, List>& byVendor, int operation = 3) {
        std::vector<TAVSO::SnapInfo*> list;
        for (auto& v : volumes) {
            list.push_back(v.get());
        }
        return tavso_identifyDevices(list.data(), static_cast<short>(list.size()), &byVendor, operation,
                                     nullptr, &os);
    }

    TempDir dir;
    FakeOsUtil os;
    std::vector<std::unique_ptr<FakeVolume>> volumes;
};

TEST_F(Identify, ReplacesTheHuaweiListWithTheDevicesOfTheVolumesInVolumeOrder) {
    // a7 and b7 share LUN 7 but sit on different arrays.
    const std::string a7 = device("a7", kArray, "00000007"), b7 = device("b7", kOther, "00000007");
    const std::string a9 = device("a9", kArray, "00000009");
    volume(kArray, 9);
    volume(kOther, 7);
    volume(kArray, 8);  // nothing presents it
    FakeVolume& copy = volume(kArray, 7);
    copy.flags = TAVSO::SNAP_FLAG_SNAPSHOT_COPY;  // presented through its copy: never matched
    volume(kArray, 9);
    // Only the key with the vendor padded to eight characters plus "|::|" is treated as the Huawei
    // list; other vendors' lists are kept.
    std::map<std::string, List> byVendor = {{"HUAWEI  |::|", {a7, b7, "/nonexistent/dev", a9}},
                                            {"ACME", {"x"}}};
    EXPECT_EQ(0, identify(byVendor));
    // The result follows volume order with one device per matched volume: a9, b7, then a9 again
    // for the fifth volume; a7 is dropped because only the copy volume asks for it, and LUN 8 adds
    // nothing.
    EXPECT_EQ((List{a9, b7, a9}), byVendor["HUAWEI  |::|"]);
    EXPECT_EQ(List{"x"}, byVendor["ACME"]);
    // An unreadable device is skipped and logged through the first volume.
    EXPECT_TRUE(volumes[0]->logged("Unable to get array id and lun id for device [/nonexistent/dev]", 1));
}

TEST_F(Identify, LeavesTheMapAloneUnlessAskedToIdentify) {
    const std::string a9 = device("a9", kArray, "00000009");
    volume(kArray, 9);
    std::map<std::string, List> byVendor = {{"HUAWEI  |::|", {a9}}};
    // Operation 2 leaves the list as it was.
    EXPECT_EQ(0, identify(byVendor, 2));
    EXPECT_EQ(List{a9}, byVendor["HUAWEI  |::|"]);
    // An unpadded "HUAWEI" key is not recognised, so nothing changes and the call still answers 0.
    std::map<std::string, List> other = {{"HUAWEI|::|", {a9}}};
    EXPECT_EQ(0, identify(other));
    EXPECT_EQ(List{a9}, other["HUAWEI|::|"]);
    EXPECT_TRUE(volumes[0]->logged("None of the mounted devices belongs to vendor [HUAWEI  ]", 1));
    // One volume without metadata leaves the whole list unchanged; the failure is logged at level
    // 2 through the first volume.
    volumes.push_back(std::make_unique<FakeVolume>());  // no metadata
    std::map<std::string, List> both = {{"HUAWEI  |::|", {a9}}};
    EXPECT_EQ(0, identify(both));
    EXPECT_EQ(List{a9}, both["HUAWEI  |::|"]);
    EXPECT_TRUE(volumes[0]->logged("Unable to get metadata [id : 1]", 2));
}

TEST_F(Identify, RefusesInvalidArguments) {
    // With no usable volume, errors go to the module log captured here.
    DebugLogCapture log;
    std::map<std::string, List> byVendor;
    // An empty volume list answers 1.
    EXPECT_EQ(1, identify(byVendor));
    EXPECT_TRUE(log.loggedContaining("Device count[0] not valid"));
    volume(kArray, 9);
    // The count of 2 takes in a null pointer, which is refused.
    std::vector<TAVSO::SnapInfo*> list = {volumes[0].get(), nullptr};
    EXPECT_EQ(1, tavso_identifyDevices(list.data(), 2, &byVendor, 3, nullptr, &os));
    EXPECT_TRUE(log.loggedContaining("Invalid snapInfo pointer."));
    // A null os utility is refused too.
    EXPECT_EQ(1, tavso_identifyDevices(list.data(), 1, &byVendor, 3, nullptr, nullptr));
    EXPECT_TRUE(log.loggedContaining("Snap util object is null"));
}

TEST(LocalAddresses, EveryIpv4AddressButLoopback) {
    // Each interface has a name, whether it answered, and an address; eth1 did not answer.
    tavso::FixedHostNetwork machine("mount01", {{"lo", true, "127.0.0.1"},
                                                {"eth0", true, "192.0.2.10"},
                                                {"eth1", false, ""},
                                                {"eth2", true, "198.51.100.7"}});
    tavso::ScopedHostNetwork use(machine);
    DebugLogCapture log;
    std::vector<std::string> addresses = {"stale"};
    ASSERT_TRUE(getLocalIPAddrs(addresses));
    // Loopback and the unanswered interface are left out, and the stale entry is cleared.
    EXPECT_EQ((std::vector<std::string>{"192.0.2.10", "198.51.100.7"}), addresses);
    EXPECT_TRUE(log.loggedContaining("Failed to query addresses configured on interface[eth1]"));
    machine.socketOpens = false;
    // When no socket can be opened the call fails and leaves the list empty.
    EXPECT_FALSE(getLocalIPAddrs(addresses));
    EXPECT_TRUE(addresses.empty());
    EXPECT_TRUE(log.loggedContaining("Failed to create socket"));
}

// The system's own interfaces, asked directly, always include the loopback address the suites run
// their arrays on: the plug-in's list is every other address they answered.
TEST(LocalAddresses, TheSystemsOwnHasNoLoopback) {
    // The variable would swap the system's network for a played one, so it must be unset here.
    ASSERT_EQ(nullptr, std::getenv("TAVSO_HOST_ADDRESSES")) << "the system's own machine, not a played one";
    std::vector<tavso::InterfaceAddress> interfaces;
    ASSERT_GE(tavso::SystemHostNetwork().interfaceAddresses(interfaces), 0);
    bool loopback = false;
    std::vector<std::string> others;
    for (const tavso::InterfaceAddress& i : interfaces) {
        // Collects what the system answered, apart from loopback, in its own order, to compare
        // with the plug-in's list.
        if (i.answered && i.address == "127.0.0.1") {
            loopback = true;
        } else if (i.answered) {
            others.push_back(i.address);
        }
    }
    ASSERT_TRUE(loopback);

    std::vector<std::string> addresses = {"stale"};
    ASSERT_TRUE(getLocalIPAddrs(addresses));
    EXPECT_EQ(others, addresses);
    // The system's machine must also report a host name.
    EXPECT_FALSE(tavso::hostNetwork().hostName().empty());
}

}  // namespace
