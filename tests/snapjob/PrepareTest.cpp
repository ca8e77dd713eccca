// The prepare step: what it stores per volume and how it fails, through the exported function.
#include <gtest/gtest.h>

#include "api/exports/TAVSOHuaweiAPI.h"
#include "tests/support/SnapJobBed.h"

using tavso::test::BedArray;
using tavso::test::ErrorReport;
using tavso::test::FakeVolume;
using tavso::test::SnapJobBed;

namespace {

const char kSerial[] = "2102351234ABCD000001";
const char kCliFirmware[] = "V300R006C00";
const char kRestFirmware[] = "V500R007C10";

// Across these tests, prepare and snap return 0 when every volume succeeds, 2 when some fail and
// others succeed, and 1 when all fail. Here the foreign volume fails alone, so the call returns 2.
TEST(Prepare, ForeignDeviceFailsAloneWithoutAnErrorCode) {
    SnapJobBed bed;
    BedArray& a = bed.addArray(kSerial, kCliFirmware);
    bed.addVolume(a, "lun_a");
    // The second volume is built only from a standard inquiry, a page 0x80 serial and a page 0x83
    // identifier whose vendor is not Huawei, so it matches no array the bed knows.
    FakeVolume& foreign = bed.addVolumeWithImage({tavso::test::standardInquiry("NETAPP", "LUN C-Mode"),
                                                  tavso::test::page80("80vBq$Kq1yW1", "0001"),
                                                  tavso::test::page83("600a0980383056614a5d4c4e38734e31")});
    // The result is 2, not 1: the Huawei volume beside the foreign one still prepares, and reaches
    // status 1.
    EXPECT_EQ(2, bed.prepare());
    EXPECT_EQ(1, bed.volumes[0]->status());
    EXPECT_EQ(2, foreign.status());
    // The refusal is silent. The only traces are status 2, the missing metadata and the completion
    // counter.
    EXPECT_TRUE(foreign.errors().empty());
    EXPECT_FALSE(foreign.metadata(1));
    // The completion line in the first volume's log counts one success out of the two volumes
    // given to prepare.
    EXPECT_TRUE(bed.volumes[0]->logged(
        "|-------------------- Completed prepare snapshot/clone.[ success - 1/2] --------------------|", 1));
}

// The checks on the array, over either transport.
TEST(Prepare, ArrayChecksFailTheVolumeWith62008) {
    // Each case picks the transport by firmware, then breaks either the array's serial or the
    // first volume's LUN, before prepare runs.
    struct Case {
        const char* firmware;
        bool wrongSerial;  // else: the LUN is gone
        const char* text;
    } cases[] = {
        {kCliFirmware, true,
         "[ERROR] Wrong Array has been configured [ 2102351234ABCD000001]. Connected [ "
         "2102350000FFFF000009]."},
        {kRestFirmware, true,
         "[ERROR]  Incorrect array has been configured [2102351234ABCD000001]. Connected to array "
         "[2102350000FFFF000009]"},
        {kCliFirmware, false,
         "Error: The specified LUN is unavailable.\r\nSuggestion: Check the input and try again.\r\n"},
        // Over REST the LUN is looked up for its vStore first.
        {kRestFirmware, false, "Unable to get the Vstore information for the lun with ID [1]"},
    };
    // Every case gets a fresh bed with two volumes on one array, so no fault carries over into the
    // next case.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.firmware) + (c.wrongSerial ? " wrong serial" : " missing LUN"));
        SnapJobBed bed;
        BedArray& a = bed.addArray(kSerial, c.firmware);
        FakeVolume& v = bed.addVolume(a, "lun_a");
        bed.addVolume(a, "lun_b");
        if (c.wrongSerial) {
            // The array now reports a serial other than the one it was registered under. The CLI
            // and REST texts differ in wording and spacing, and both are compared exactly.
            a.model().with([](tavso::sim::ArrayState& s) { s.system.serial = "2102350000FFFF000009"; });
        } else {
            // Only the first volume's LUN is removed from the model; lun_b keeps its LUN and can
            // still prepare.
            a.model().with([&](tavso::sim::ArrayState& s) { s.luns.erase(bed.luns[0]); });
        }
        // With a wrong serial both volumes share the misconfigured array, giving 1. A missing LUN
        // leaves lun_b to prepare, giving 2.
        EXPECT_EQ(c.wrongSerial ? 1 : 2, bed.prepare());
        EXPECT_EQ(2, v.status());
        ASSERT_FALSE(v.errors().empty());
        // The last error is checked, because the failing volume may report more than one error.
        EXPECT_EQ(62008, v.errors().back().code);
        EXPECT_EQ(c.text, v.errors().back().text);
        // A volume that fails a check stores nothing under metadata id 1.
        EXPECT_FALSE(v.metadata(1));
    }
}

// When the volume's login credentials cannot be set, prepare fails that volume with exactly one
// 62005 report and nothing else.
TEST(Prepare, ParametersThatDoNotLoadFailWith62005) {
    SnapJobBed bed;
    BedArray& a = bed.addArray(kSerial, kCliFirmware);
    FakeVolume& v = bed.addVolume(a, "lun_a");
    // A nonzero result makes the fake volume's credential call fail.
    v.setLoginCredentialsResult = 1;
    EXPECT_EQ(1, bed.prepare());
    EXPECT_EQ(2, v.status());
    EXPECT_EQ((std::vector<ErrorReport>{{62005, "Unable to set the array login credentials"}}), v.errors());
}

TEST(Prepare, TransportIsChosenOncePerArray) {
    SnapJobBed bed;
    BedArray& cli = bed.addArray(kSerial, kCliFirmware);
    BedArray& rest = bed.addArray("2102359876WXYZ000002", kRestFirmware);
    // Volumes are added alternately, so bed.volumes holds CLI, REST, CLI, REST; the parity check
    // below relies on this order.
    for (int i = 0; i < 2; ++i) {
        bed.addVolume(cli, "c" + std::to_string(i));
        bed.addVolume(rest, "r" + std::to_string(i));
    }
    ASSERT_EQ(0, bed.prepare());
    // The REST array is logged in to over its CLI once, for its firmware; the CLI array once for
    // the firmware and once per volume for the check.
    EXPECT_EQ(1u, rest.sim->transcript().logins().size());
    // With two volumes on the CLI array, the count is 1 firmware login plus 2 check logins, that
    // is 3.
    EXPECT_EQ(3u, cli.sim->transcript().logins().size());
    for (size_t i = 0; i < 4; ++i) {
        // Odd indexes are the REST array's volumes, even ones the CLI array's.
        EXPECT_EQ(i % 2 ? "HUAWEI_CONNECT_REST" : "HUAWEI_CONNECT_CLI",
                  bed.volumes[i]->transient(TAVSO::TRANSIENT_TRANSPORT));
    }
}

TEST(Prepare, VStoreLunIsRecordedUnderTheVStoreName) {
    SnapJobBed bed;
    BedArray& a = bed.addArray(kSerial, kRestFirmware);
    const uint32_t vstore = a.model().addVStore("vs_finance");
    // The user's last field holds the vStore's id, which ties the account to that vStore.
    a.model().addUser({"vsadmin", "Vs@12345", "Admin", "", std::to_string(vstore)});
    FakeVolume& v = bed.addVolume(a, "fin_db");
    // Moving the LUN into the vStore is what makes the array name in the metadata the vStore name
    // rather than the serial.
    a.model().with([&](tavso::sim::ArrayState& s) { s.luns[bed.luns[0]].vstoreId = std::to_string(vstore); });
    // The access details and the volume credentials are both stored under the vStore name, which
    // the LUN's array name now resolves to.
    bed.setAccessDetails("vs_finance", a, 8, "vsadmin", "Vs@12345");
    bed.setVolumeCredentials("vs_finance", a, "vsadmin", "Vs@12345");
    ASSERT_EQ(0, bed.prepare());
    // Metadata fields are joined by '*'. The second is the vStore name instead of the serial, and
    // after prepare the snapshot id is 0 and the snapshot name empty.
    EXPECT_EQ("3*vs_finance*" + std::to_string(bed.luns[0]) + "*0*39*1*fin_db**0***", v.metadata(1));
    EXPECT_EQ("HUAWEI_CONNECT_REST", v.transient(TAVSO::TRANSIENT_TRANSPORT));

    ASSERT_EQ(0, bed.snap());
    EXPECT_EQ(5, v.status());
    const auto snaps = a.model().copy().snapshots;
    ASSERT_EQ(1u, snaps.size());
    // The snapshot that snap makes is created inside the LUN's vStore.
    EXPECT_EQ(std::to_string(vstore), snaps.begin()->second.vstoreId);
}

// A native_huawei device path is refused with 62008, both when the NDMP setting is absent and when
// it is 0, before any status is set and before anything is made on the array.
TEST(Prepare, NdmpWhenNotEnabledIsRefusedClearly) {
    struct Case {
        const char* device;
        const char* settings;
        const char* text;
    } cases[] = {
        {"{type:native_huawei,path:/fs1}", "", "Brisko operations for Huawei NDMP DRV is not supported."},
        {"{type:native_huawei,path:/fs1}", "EnableHuaweiNDMPSnap=0\n",
         "Brisko operations for Huawei NDMP DRV is not supported."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        SnapJobBed bed;
        BedArray& a = bed.addArray(kSerial, kCliFirmware);
        // Settings are given as text of key=value lines, each ending in a newline.
        bed.setSettings(c.settings);
        FakeVolume& v = bed.addVolumeWithDevice(c.device);
        EXPECT_EQ(1, bed.prepare());
        EXPECT_EQ(0, v.status()) << "refused before any status is set";
        EXPECT_EQ((std::vector<ErrorReport>{{62008, c.text}}), v.errors());
        // The refusal happens before the array is touched, so no snapshot exists.
        EXPECT_TRUE(a.snapshots().empty());
    }
}

}  // namespace
