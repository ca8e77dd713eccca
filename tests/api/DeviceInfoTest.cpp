/*
 * Tests for how a device is recognised as a Huawei LUN and how its array id, WWN and LUN id are
 * found. Devices are either inquiry images written into a TempDir or vmware description strings,
 * and the host's answers come from FakeVolume and FakeOsUtil. tavso_isSupported, getDevArrayInfo,
 * the HuaweiLunMap settings scan, the vmware serial-number page and isSupportedProduct are each
 * checked against fixed inputs.
 */
#include <gtest/gtest.h>

#include "api/array/HuaweiDeviceInfo.h"
#include "api/exports/TAVSOHuaweiAPI.h"
#include "platform/TavPlatformInfo.h"
#include "tests/support/FakeHost.h"
#include "tests/support/InquiryImage.h"

using namespace tavso::test;

// One inquiry vendor and product pair, with the tavso_isSupported answer expected for it.
struct ProductCase {
    const char* vendor;
    const char* product;
    int expected;
};

class IsSupportedProducts : public ::testing::TestWithParam<ProductCase> {};

TEST_P(IsSupportedProducts, AnswersByVendorAndProductLine) {
    TempDir dir;
    const ProductCase& c = GetParam();
    // Every device shares the same page 0x80 and 0x83 data, so only the inquiry's vendor and
    // product can change the answer.
    std::string dev =
        dir.device("d", {standardInquiry(c.vendor, c.product), page80("2102351234ABCDEF0001", "0012"),
                         page83("6000000000000000000000000000001A")});
    EXPECT_EQ(c.expected, tavso_isSupported(dev.c_str(), TAVSO::SNAP_TYPE_DEFAULT, nullptr, nullptr, 0));
}

// Here the product decides: XSG1 answers 0 even from vendor ACME and the padded "S5500T  " is
// accepted, while "XSG", lowercase "xsg1" and DISK answer 2.
INSTANTIATE_TEST_SUITE_P(Products, IsSupportedProducts,
                         ::testing::Values(ProductCase{"HUAWEI", "XSG1", 0},
                                           ProductCase{"HUAWEI", "S5500T  ", 0},
                                           ProductCase{"HUAWEI", "XSG", 2}, ProductCase{"HUAWEI", "xsg1", 2},
                                           ProductCase{"ACME", "XSG1", 0}, ProductCase{"ACME", "DISK", 2}));

TEST(DevArrayInfo, HuaweiLunReadsWwnArrayAndLunId) {
    TempDir dir;
    std::string dev = dir.device(
        "d", huaweiLun("XSG1", "2102351234ABCDEF0001", "6000000000000000000000000000001A", "0012"));
    std::string vendor, product, arrayId, wwn, uuid;
    int lunId = -1;
    FakeVolume v;
    // The WWN's trailing hex 1A gives LUN 26 from page 0x83; page 0x80 carries 12, and both values
    // are logged.
    ASSERT_TRUE(getDevArrayInfo(dev.c_str(), vendor, product, arrayId, wwn, uuid, lunId, &v, nullptr));
    EXPECT_EQ("HUAWEI", vendor);
    EXPECT_EQ("XSG1", product);
    EXPECT_EQ("2102351234ABCDEF0001", arrayId);
    EXPECT_EQ("6000000000000000000000000000001A", wwn);
    EXPECT_EQ(26, lunId);
    EXPECT_TRUE(v.logged("[$$test] [LUN-ID from page 0x83 - 26] [LUN-ID from page 0x80 - 12]", 1));
    // With UseP80LunID=1 the page 0x80 value of 12 is used instead.
    ScopedSettings s("[~Dravel]\nUseP80LunID=1\n");
    ASSERT_TRUE(getDevArrayInfo(dev.c_str(), vendor, product, arrayId, wwn, uuid, lunId, &v, nullptr));
    EXPECT_EQ(12, lunId);
}

TEST(DevArrayInfo, UnlistedHuaweiProductGetsNoPage83) {
    TempDir dir;
    // Product OTHER is not on the supported list, so the WWN stays empty and lunId is set to 0
    // even though the image carries page 0x83 data.
    std::string dev =
        dir.device("d", huaweiLun("OTHER", "2102351234ABCDEF0001", "6000000000000000000000000000001A"));
    std::string vendor, product, arrayId, wwn, uuid;
    int lunId = -1;
    ASSERT_TRUE(getDevArrayInfo(dev.c_str(), vendor, product, arrayId, wwn, uuid, lunId, nullptr, nullptr));
    EXPECT_EQ("", wwn);
    EXPECT_EQ(0, lunId);
}

TEST(DevArrayInfo, VmwareFormatErrorsAndLunId) {
    FakeVolume v;
    std::string vendor, product, arrayId, wwn, uuid;
    int lunId = 0;
    // A 10-character lunuuid is rejected as a malformed vmware WWN, a 30-character one passes that
    // check but fails as a LUN-ID WWN, and the 50-character one below is accepted.
    EXPECT_FALSE(getDevArrayInfo("{idatype:vmware,lunuuid:0123456789,vendor:HUAWEI}", vendor, product,
                                 arrayId, wwn, uuid, lunId, &v, nullptr));
    EXPECT_TRUE(v.logged("Error.Incorrect format of VMWARE LUN-WWN string :0123456789", 2));
    std::string uuid30 = "0123456789" + std::string(20, 'A');
    EXPECT_FALSE(getDevArrayInfo(("{idatype:vmware,lunuuid:" + uuid30 + ",vendor:HUAWEI}").c_str(), vendor,
                                 product, arrayId, wwn, uuid, lunId, &v, nullptr));
    EXPECT_TRUE(v.logged("Error.Incorrect format of LUN-ID LUN-WWN string :" + uuid30, 2));
    FakeOsUtil os;
    std::string full = "0123456789" + std::string("600000000000000000000000") + "0000001A" + "58534731";
    // The map entry gives that WWN an array id; the spaces around it are trimmed, leaving ARR1.
    ScopedSettings s("[~Dravel]\nHuaweiLunMap1= 6000000000000000000000000000001A|  ARR1 \n");
    ASSERT_TRUE(getDevArrayInfo(("{idatype:vmware,lunuuid:" + full + ",vendor:HUAWEIXX}").c_str(), vendor,
                                product, arrayId, wwn, uuid, lunId, &v, &os));
    EXPECT_EQ(26, lunId);
    EXPECT_EQ("XSG1", product);
    EXPECT_EQ("HUAWEI", vendor);
    EXPECT_EQ("ARR1", arrayId);
    // The same uuid without a vendor field, with an os utility given, answers 1.
    EXPECT_EQ(1, tavso_isSupported(("{idatype:vmware,lunuuid:" + full + "}").c_str(),
                                   TAVSO::SNAP_TYPE_DEFAULT, &os, nullptr, 0));
}

TEST(ArrayIdFromReg, ScanStopsAtTheFirstUnsetNumber) {
    // Entries 1 and 3 are set but 2 is not, so the scan ends after entry 1 and never reaches BBBB.
    ScopedSettings s("[~Dravel]\nHuaweiLunMap1=AAAA|X\nHuaweiLunMap3=BBBB|Y\n");
    std::string wwn = "BBBB", arrayId;
    EXPECT_FALSE(CheckAndGetArrayIDFromReg(wwn, arrayId));
}

TEST(ArrayIdFromVmware, DecodesTheSerialNumberPage) {
    FakeVolume v;
    FakeOsUtil os;
    v.valueString[TAVSO::GET_VALUE_VOL_SOURCE_PATH] = "esx1";
    v.valueInt[TAVSO::GET_VALUE_VOL_KORVL_ID] = 5;
    v.valueInt[TAVSO::GET_VALUE_SUBCLINET_ID] = 9;
    // The fake host answers the serial-number page with status 0 and this text, which must become
    // the expected array id.
    os.vmwarePages["SERIALNUM"] = {0, "3231303233353132333441424344454630303031"};
    std::string arrayId;
    ASSERT_TRUE(GetArrayIDfromVMWare(&v, "uuid", &os, arrayId));
    EXPECT_EQ("2102351234ABCDEF0001", arrayId);
    auto calls = os.vmwarePageCalls();
    // Four page calls are made: the first asks for a generic VPD page of 3072 bytes, and the last
    // carries subclient id 9.
    ASSERT_EQ(4u, calls.size());
    EXPECT_EQ("GENERIC_VPD", calls[0].pageKind);
    EXPECT_EQ(3072, calls[0].length);
    EXPECT_EQ(9, calls[3].appId);
    // A nonzero page status fails the lookup and is logged with the status in parentheses.
    os.vmwarePages["SERIALNUM"].status = 4;
    EXPECT_FALSE(GetArrayIDfromVMWare(&v, "uuid", &os, arrayId));
    EXPECT_TRUE(v.logged("[ERROR] Couldn't get array-ID from VMWare-Server(4).", 2));
}

TEST(ProductCheck, ARunOfListEntriesIsNoProduct) {
    // Spaces around a name are ignored, but two entries joined as "S5500T<*>S2600T", or an empty
    // string, are no product.
    EXPECT_TRUE(isSupportedProduct("  S5500T  "));
    EXPECT_FALSE(isSupportedProduct("S5500T<*>S2600T"));
    EXPECT_FALSE(isSupportedProduct(""));
}
