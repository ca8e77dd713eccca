/*
 * Checks how the host layer finds block devices and initiators and rescans its bus, against two
 * back ends. LinuxHost reads a fake sysfs tree built under a temporary folder. SimulatedHost
 * writes device image files into a device folder from what an ArrayModel presents to the
 * configured initiators, either read in-process or fetched from a ControlServer through
 * SimulatorControl. Each case builds the model's presentation chain first and calls rescanBus
 * before listDevices, so the listing reflects the last rescan. The model is then changed mid-case
 * to show which later rescans pick the change up.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "host/InquiryImageFile.h"
#include "host/LinuxHost.h"
#include "host/SimulatedHost.h"
#include "host/SimulatorControl.h"
#include "sim/ControlServer.h"
#include "sim/model/Inquiry.h"
#include "tests/support/TempDir.h"

using namespace tavso::host;
namespace fs = std::filesystem;

namespace {

// A folder tree of the test's own (a fake sysfs, device folders), removed with the test.
struct TempTree {
    // `root` is initialised from `dir`, so `dir` must stay declared first, since members are
    // constructed in declaration order.
    tavso::test::TempDir dir;
    fs::path root = dir.path();
    void write(const std::string& rel, const std::string& text) {
        // Creates any missing parent folders, so a deep relative path such as a sysfs vendor file
        // is written in one call.
        fs::create_directories((root / rel).parent_path());
        std::ofstream(root / rel) << text;
    }
    std::string read(const std::string& rel) {
        std::ifstream in(root / rel);
        // Reads the whole file as raw characters, trailing newline included, which is why written
        // scan texts compare exactly.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

// Uses '*' as separator and a 4096-byte buffer, and expects 0 as the success code; the buffer is
// then read as a NUL-terminated string.
std::string listText(HostOsUtil& os, const char* vendor) {
    char buf[4096];
    EXPECT_EQ(0, os.listDevices(nullptr, vendor, '*', sizeof buf, buf));
    return buf;
}

}  // namespace

TEST(LinuxHost, ReadsAndRescansAFakeSysfs) {
    TempTree t;
    // The first device's vendor does not start with "HUA", so it drops out of the filtered listing
    // below and appears only in the unfiltered one.
    t.write("sys/block/sda/device/vendor", "ATA     \n");
    t.write("sys/block/sdb/device/vendor", "HUAWEI  \n");
    t.write("sys/block/sdc/device/vendor", "HUAWEI  \n");
    // loop0 has no device/vendor file, and it is absent from both listings below, even the
    // unfiltered one.
    fs::create_directories(t.root / "sys/block/loop0");
    // The port name carries a 0x prefix and a newline, both gone from the initiator name checked
    // below.
    t.write("sys/class/fc_host/host3/port_name", "0x21000024ff5a6b7c\n");
    t.write("sys/class/scsi_host/host0/scan", "");
    t.write("sys/class/scsi_host/host3/scan", "");
    // The comment line is skipped; only the value after "InitiatorName=" becomes the iSCSI
    // initiator.
    t.write("etc/initiatorname.iscsi", "## generated\nInitiatorName=iqn.1993-08.org.debian:01:abc\n");
    HostConfig c;
    c.mountHost.kind = MountHostConfig::Kind::Linux;
    c.mountHost.sysRoot = (t.root / "sys").string();
    c.mountHost.iscsiNameFile = (t.root / "etc/initiatorname.iscsi").string();
    LinuxHost os(c, 1);

    // An empty vendor filter matches every device that has a vendor file.
    EXPECT_EQ("/dev/sdb*/dev/sdc", listText(os, "HUA"));
    EXPECT_EQ("/dev/sda*/dev/sdb*/dev/sdc", listText(os, ""));
    char small[4];
    EXPECT_EQ(18, os.listDevices(nullptr, "HUA", '*', sizeof small, small)) << "size needed, NUL included";

    // The FC port comes before the iSCSI name, and each entry's `iscsi` flag tells them apart.
    auto inits = os.initiators();
    ASSERT_EQ(2u, inits.size());
    EXPECT_EQ("21000024ff5a6b7c", inits[0].name);
    EXPECT_FALSE(inits[0].iscsi);
    EXPECT_EQ("iqn.1993-08.org.debian:01:abc", inits[1].name);
    EXPECT_TRUE(inits[1].iscsi);

    // Only /dev/sdc names a device plainly; the path that starts at /dev/sdb and climbs out with
    // ".." does not get sdb deleted, as the last check shows.
    const char* remove[] = {"/dev/sdc", "/dev/../etc/passwd", "/dev/sdb/../../x", nullptr};
    os.rescanBus(nullptr, nullptr, remove);
    // Each scsi_host folder's scan file receives the all-wildcard "- - -" text.
    EXPECT_EQ("- - -", t.read("sys/class/scsi_host/host0/scan"));
    EXPECT_EQ("- - -", t.read("sys/class/scsi_host/host3/scan"));
    // Removing a device writes "1" to its device/delete file.
    EXPECT_EQ("1", t.read("sys/block/sdc/device/delete"));
    EXPECT_FALSE(fs::exists(t.root / "sys/block/sdb/device/delete"));
}

namespace {

// LUNs 1 and 2 in a LUN group the mapping view presents to the host's FC port; LUN 3 unmapped.
void present(tavso::sim::ArrayModel& m, const std::string& initiator) {
    for (int i = 0; i < 3; ++i) {
        m.addLun({"lun" + std::to_string(i), 0, 1024, true, "0A", ""});
    }
    // Each host, group and view here is the first of its kind on a fresh model, which is why the
    // ids passed below are all 1.
    m.createHost("backup01", "Linux");
    // `false` marks an FC initiator; the iSCSI one in the ESX case passes true.
    m.createInitiator(false, initiator);
    m.addInitiatorToHost(1, false, initiator);
    m.createHostGroup("hg");
    m.addHostToHostGroup(1, 1);
    m.createLunGroup("lg");
    m.addToLunGroup(1, 1);
    m.addToLunGroup(1, 2);
    m.createMappingView("mv");
    m.addHostGroupToView(1, 1);
    m.addLunGroupToView(1, 1);
}

}  // namespace

// The arrays embedded in the host's process, or in arraysim's, asked over its control endpoint.
enum class Arrays { Embedded, OverControlEndpoint };

// Runs each case twice: once with the model handed straight to SimulatedHost, once with it served
// by a ControlServer on the loopback address.
class SimulatedHostTest : public ::testing::TestWithParam<Arrays> {
  protected:
    std::unique_ptr<SimulatedHost> makeHost(const HostConfig& c, tavso::sim::ArrayModel& model) {
        if (GetParam() == Arrays::Embedded) {
            return std::make_unique<SimulatedHost>(c, 1, std::vector<tavso::sim::ArrayModel*>{&model});
        }
        // The server is started once per case and reused, so a second host made in the same case
        // asks the same endpoint; as a fixture member it outlives the hosts made in the test body.
        if (!control) {
            control = std::make_unique<tavso::sim::ControlServer>(
                std::vector<tavso::sim::ControlArray>{{"a1", &model}});
            std::string why;
            EXPECT_TRUE(control->start(why)) << why;
        }
        const SimulatorControl client("127.0.0.1", control->port());
        // The host gets a callback that sends its initiator names to the endpoint; the lambda
        // holds its own copy of `client`.
        return std::make_unique<SimulatedHost>(c, 1, [client](const std::vector<std::string>& initiators) {
            return client.presented(initiators);
        });
    }
    std::unique_ptr<tavso::sim::ControlServer> control;
};

INSTANTIATE_TEST_SUITE_P(Arrays, SimulatedHostTest,
                         ::testing::Values(Arrays::Embedded, Arrays::OverControlEndpoint));

TEST_P(SimulatedHostTest, DevicesFollowThePresentationChain) {
    TempTree t;
    tavso::sim::ArrayModel model;
    // The model stores the initiator with colons and capitals while the host names it bare and in
    // lower case; the devices still appear in both modes, so matching ignores that difference.
    present(model, "21:00:00:24:FF:5A:6B:7C");
    const std::string serial = model.system().serial;
    HostConfig c;
    c.mountHost.deviceDir = (t.root / "dev").string();
    c.mountHost.initiators = {{"21000024ff5a6b7c", false}};
    auto host = makeHost(c, model);
    SimulatedHost& os = *host;
    t.write("dev/unrelated", "not a device");
    t.write("outside", "keep me");

    os.rescanBus(nullptr, nullptr, nullptr);
    // devicePath names the image file for an array serial and LUN id; only LUNs 1 and 2 are
    // listed, since LUN 3 is in no LUN group.
    const std::string lun1 = os.devicePath(serial, 1), lun2 = os.devicePath(serial, 2);
    EXPECT_EQ(lun1 + "*" + lun2, listText(os, "HUA"));
    // The image file holds the LUN's inquiry pages: the standard page gives the vendor, and the
    // serial page holds the 20-character array serial at bytes 4 to 23.
    auto pages = readInquiryImage(lun2);
    ASSERT_TRUE(pages);
    EXPECT_EQ("HUAWEI", inquiryVendor(*pages));
    EXPECT_EQ(serial, std::string(pages->vpd80.begin() + 4, pages->vpd80.begin() + 24));
    // LUN 2's image is the one read, so byte 23 of its identification page is 2.
    EXPECT_EQ(2, pages->vpd83[23]) << "the WWN's last bytes carry the LUN id";

    // A snapshot added to the LUN group appears; a LUN taken out is gone after the rescan.
    auto made = model.createSnapshots({1}, "snap1");
    ASSERT_EQ(1u, made.size());
    // The result id is decimal text; stoul throws if it is not a number.
    const uint32_t snapId = std::stoul(made[0].result.id);
    ASSERT_TRUE(model.activateSnapshots({snapId}).ok());
    ASSERT_TRUE(model.addToLunGroup(1, snapId).ok());
    model.removeFromLunGroup(1, 2);
    const std::string outside = (t.root / "outside").string();
    const char* remove[] = {outside.c_str(), nullptr};
    // The remove list names a file outside the device folder, and the rescan leaves it in place.
    os.rescanBus(nullptr, nullptr, remove);
    // The listing now holds LUN 1 and then the snapshot, with LUN 2 gone.
    EXPECT_EQ(lun1 + "*" + os.devicePath(serial, snapId), listText(os, "HUA"));
    EXPECT_TRUE(fs::exists(outside)) << "nothing outside the device folder is removed";
    // A non-image file inside the device folder is kept as well, and it never shows in the "HUA"
    // listing.
    EXPECT_TRUE(fs::exists(t.root / "dev/unrelated"));

    // Another host's initiator sees nothing.
    HostConfig other = c;
    other.mountHost.deviceDir = (t.root / "dev2").string();
    // This iSCSI name belongs to no host on the model, so nothing is presented to it and its
    // listing succeeds with an empty text.
    other.mountHost.initiators = {{"iqn.other", true}};
    auto stranger = makeHost(other, model);
    stranger->rescanBus(nullptr, nullptr, nullptr);
    char buf[16];
    EXPECT_EQ(0, stranger->listDevices(nullptr, "HUA", '*', sizeof buf, buf));
    EXPECT_STREQ("", buf);
}

// A bus fault: a presented device turns up only at a later rescan, or not until the fault is lifted.
TEST(SimulatedHost, LateDevicesTurnUpAtTheirRescan) {
    TempTree t;
    tavso::sim::ArrayModel model;
    present(model, "21000024ff5a6b7c");
    const std::string serial = model.system().serial;
    HostConfig c;
    c.mountHost.deviceDir = (t.root / "dev").string();
    c.mountHost.initiators = {{"21000024ff5a6b7c", false}};
    SimulatedHost os(c, 1, std::vector<tavso::sim::ArrayModel*>{&model});
    // The last argument is the rescan at which the device first shows: LUN 1 appears at the second
    // rescan, and -1 holds LUN 2 until clearLateDevices.
    os.delayDevice(serial, 1, 2);
    os.delayDevice(serial, 2, -1);
    const std::string lun1 = os.devicePath(serial, 1), lun2 = os.devicePath(serial, 2);

    os.rescanBus(nullptr, nullptr, nullptr);
    // First rescan: neither LUN shows yet.
    EXPECT_EQ("", listText(os, "HUA"));
    os.rescanBus(nullptr, nullptr, nullptr);
    EXPECT_EQ(lun1, listText(os, "HUA"));
    // Further rescans never release the device held with -1.
    for (int i = 0; i < 3; ++i) {
        os.rescanBus(nullptr, nullptr, nullptr);
    }
    EXPECT_EQ(lun1, listText(os, "HUA"));
    // After clearing, the very next rescan lists both LUNs.
    os.clearLateDevices();
    os.rescanBus(nullptr, nullptr, nullptr);
    EXPECT_EQ(lun1 + "*" + lun2, listText(os, "HUA"));
}

// With arraysim gone the host cannot tell what is presented: its devices stay as they were rather
// than vanish, and the step that wants them hears why.
TEST(SimulatedHost, ControlEndpointFaultsLeaveTheDevicesAlone) {
    TempTree t;
    tavso::sim::ArrayModel model;
    present(model, "21000024ff5a6b7c");
    auto control =
        std::make_unique<tavso::sim::ControlServer>(std::vector<tavso::sim::ControlArray>{{"a1", &model}});
    std::string why;
    ASSERT_TRUE(control->start(why)) << why;
    HostConfig c;
    c.mountHost.deviceDir = (t.root / "dev").string();
    c.mountHost.initiators = {{"21000024ff5a6b7c", false}};
    const SimulatorControl client("127.0.0.1", control->port());
    // This host knows the arrays only through the endpoint, never through the model directly.
    SimulatedHost os(c, 1, [client](const std::vector<std::string>& i) { return client.presented(i); });
    // sync brings the device folder in line with the endpoint's answer, here both LUNs.
    os.sync();
    const std::string serial = model.system().serial;
    const std::string before = listText(os, "HUA");
    EXPECT_EQ(os.devicePath(serial, 1) + "*" + os.devicePath(serial, 2), before);

    try {
        // The server answers an empty initiator name with 400, and the client raises that as
        // PresentationError carrying the server's message.
        client.presented({""});
        ADD_FAILURE() << "an empty initiator is refused";
    } catch (const PresentationError& e) {
        EXPECT_NE(std::string::npos, std::string(e.what()).find("answered 400: an initiator is empty"))
            << e.what();
    }

    // The server is stopped before LUN 2 is withdrawn: a rescan that cannot reach the endpoint
    // keeps both devices instead of dropping LUN 2.
    control.reset();
    model.removeFromLunGroup(1, 2);
    os.rescanBus(nullptr, nullptr, nullptr);
    EXPECT_EQ(before, listText(os, "HUA"));
    try {
        // Unlike rescanBus, sync throws when the endpoint cannot be reached.
        os.sync();
        ADD_FAILURE() << "sync must fail without the endpoint";
    } catch (const PresentationError& e) {
        EXPECT_NE(std::string::npos,
                  std::string(e.what()).find("cannot reach the simulator's control endpoint"))
            << e.what();
    }
}

// An answer that would write a file outside the device folder, or half a device, is refused whole.
TEST(SimulatedHost, MalformedPresentationIsRefused) {
    // Each answer breaks one rule: a serial that climbs folders, an empty serial, a page that is
    // not hex, a negative id, no presented list, no arrays list.
    const char* bad[] = {
        R"({"arrays": [{"serial": "../../etc", "presented": []}]})",
        R"({"arrays": [{"serial": "", "presented": []}]})",
        R"({"arrays": [{"serial": "S1", "presented": [{"id": 1, "inquiry": {"std": "4G"}}]}]})",
        R"({"arrays": [{"serial": "S1", "presented": [{"id": -1, "inquiry": {}}]}]})",
        R"({"arrays": [{"serial": "S1"}]})",
        R"({"luns": []})",
    };
    for (const char* text : bad) {
        EXPECT_THROW(parsePresented(nlohmann::json::parse(text)), PresentationError) << text;
    }
    // A page left out of the answer stays empty, as vpd80 does here.
    const auto ok = parsePresented(nlohmann::json::parse(
        R"({"arrays": [{"serial": "S1", "presented": [{"id": 7, "inquiry": {"std": "00ff", "83": "A0"}}]}]})"));
    ASSERT_EQ(1u, ok.size());
    EXPECT_EQ(7u, ok[0].devices[0].id);
    // The hex text "00ff" decodes to the bytes 0x00 and 0xff.
    EXPECT_EQ((std::vector<uint8_t>{0x00, 0xff}), ok[0].devices[0].pages.standard);
    EXPECT_TRUE(ok[0].devices[0].pages.vpd80.empty());
}

// Playing an ESX server: its own initiators, its devices as VMware texts (listed for its host
// identifier only) whose serial page names the array; this machine keeps its own devices.
TEST(SimulatedHost, PlaysAnEsxServer) {
    TempTree t;
    tavso::sim::ArrayModel model;
    present(model, "21000024ff5a6b7c");  // LUNs 1 and 2 to this machine
    // This second model host takes the iSCSI initiator, and its host group, LUN group holding LUN
    // 2 and mapping view all get id 2.
    model.createHost("esx01", "VMware");
    model.createInitiator(true, "iqn.esx01");
    model.addInitiatorToHost(2, true, "iqn.esx01");
    model.createHostGroup("esx_hg");
    model.addHostToHostGroup(2, 2);
    model.createLunGroup("esx_lg");
    model.addToLunGroup(2, 2);
    model.createMappingView("esx_mv");
    model.addHostGroupToView(2, 2);
    model.addLunGroupToView(2, 2);
    HostConfig c;
    c.mountHost.deviceDir = (t.root / "dev").string();
    c.mountHost.initiators = {{"21000024ff5a6b7c", false}};
    // The esx entry gives a name, a password and its own initiator list, here one iSCSI initiator.
    c.mountHost.esx = {"esx01.lab", "Esx@pass", {{"iqn.esx01", true}}};
    SimulatedHost os(c, 1, std::vector<tavso::sim::ArrayModel*>{&model});
    os.rescanBus(nullptr, nullptr, nullptr);
    const std::string serial = model.system().serial;

    // The identifier text carries hostid, the entry's name and password, and user root, which the
    // entry does not set.
    const std::string esxId = esxHostIdentifier(c.mountHost.esx);
    EXPECT_EQ("{hostid:1,esxname:esx01.lab,user:root,password:Esx@pass}", esxId);
    char buf[1024];
    // Under the identifier the listing holds only LUN 2, presented to the second model host, as
    // brace-delimited text; with a null identifier the same host still lists this machine's LUNs 1
    // and 2.
    ASSERT_EQ(0, os.listDevices(esxId.c_str(), "HUA", '*', sizeof buf, buf));
    const std::string wwn = model.copy().luns.at(2).wwn;
    // The LUN uuid is a fixed prefix, the LUN's WWN and a fixed suffix; getVMwareDevicePage finds
    // the device by it.
    const std::string uuid = "0200000000" + wwn + "58534731202020202020202020202020";
    EXPECT_EQ("{idatype:vmware,vendor:HUAWEI,type:vmfs,displayname:HUAWEI*XSG1*Disk*(naa." + wwn +
                  "),lunuuid:" + uuid + "}",
              std::string(buf));
    EXPECT_EQ(os.devicePath(serial, 1) + "*" + os.devicePath(serial, 2), listText(os, "HUA"));

    // The serial page found by uuid comes back as hex text of the array serial; an unknown uuid
    // returns 1.
    ASSERT_EQ(0, os.getVMwareDevicePage("/vmfs/volumes/ds1", uuid.c_str(), "SERIALNUM", 2, 2, 0, '*',
                                        sizeof buf, buf));
    EXPECT_EQ(tavso::sim::hexText(std::vector<uint8_t>(serial.begin(), serial.end())), std::string(buf));
    EXPECT_EQ(1, os.getVMwareDevicePage("", "0200unknown", "SERIALNUM", 2, 2, 0, '*', sizeof buf, buf));

    char names[64], kinds[4];
    short namesLength = sizeof names, kindsLength = sizeof kinds, count = 0;
    // Names are written NUL-terminated, and kind 1 marks the iSCSI initiator.
    ASSERT_TRUE(os.getESXInitiators(esxId.c_str(), "", names, &namesLength, kinds, &kindsLength, &count));
    EXPECT_STREQ("iqn.esx01", names);
    EXPECT_EQ(1, kinds[0]);
    HostConfig plain = c;
    plain.mountHost.esx = {};
    SimulatedHost noEsx(plain, 1, std::vector<tavso::sim::ArrayModel*>{&model});
    // Without an esx entry there are no initiators to report, so the call returns false.
    EXPECT_FALSE(noEsx.getESXInitiators(esxId.c_str(), "", names, &namesLength, kinds, &kindsLength, &count));

    // Withdrawn from the ESX server, gone from its list at the next rescan.
    model.removeFromLunGroup(2, 2);
    // The rescan under the identifier picks up the withdrawal, and the listing then succeeds with
    // an empty text.
    os.rescanBus(esxId.c_str(), nullptr, nullptr);
    ASSERT_EQ(0, os.listDevices(esxId.c_str(), "HUA", '*', sizeof buf, buf));
    EXPECT_STREQ("", buf);
}
