/*
 * Checks the metadata record: GetMetaDataParams parses a '*'-separated text into a
 * _MetaDataParams, and ConstructMetaData writes a record into a caller's buffer. As the round-trip
 * texts show, the fields are version, array id, source id, snapshot id, engine id, incremental
 * flag, source name and target name. Later versions add the file-system snapshot type, the
 * '|'-joined shared IPs and the quota name, and each field is followed by '*'. The tests cover
 * reading every stored version, refusing malformed texts with a logged reason, and refusing to
 * write a text that could not be read back. GetSMMDTSnapUUIDParams reads only the Path item of a
 * brace-wrapped list.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/HuaweiMetaData.h"
#include "tests/support/DebugLogCapture.h"

using tavso::test::DebugLogCapture;

namespace {

// Writes r into a 4096-byte buffer and returns the text up to its terminator; if ConstructMetaData
// refuses, the calling test fails.
std::string Write(_MetaDataParams& r) {
    char buffer[4096];
    EXPECT_TRUE(ConstructMetaData(buffer, sizeof buffer, &r));
    return buffer;
}

}  // namespace

// Parsing this version-3 text and writing the record back gives the same text, so every field
// survives the trip. snapIdText keeps the snapshot id field as written, alongside its numeric
// value.
TEST(MetaData, LunSnapshotRoundTrips) {
    const char* text = "3*A1*17*233*39*1*lun_a*snap_a*0***";
    _MetaDataParams r;
    ASSERT_TRUE(GetMetaDataParams(nullptr, text, &r));
    EXPECT_EQ("A1", r.arrayId);
    EXPECT_EQ(17u, r.sourceId);
    EXPECT_EQ(233u, r.snapId);
    EXPECT_EQ("233", r.snapIdText);
    EXPECT_EQ(39, r.engineId);
    EXPECT_FALSE(r.fullClone);
    EXPECT_EQ(0u, r.fsSnapType);
    EXPECT_EQ(3u, r.version);
    EXPECT_EQ("lun_a", r.sourceName);
    EXPECT_EQ("snap_a", r.targetName);
    EXPECT_TRUE(r.sharedIps.empty());
    EXPECT_EQ("", r.quotaName);
    EXPECT_EQ(text, Write(r));
}

// A fresh record's defaults give version 3, incremental flag 1 and type 0. In the second text
// fullClone writes flag 0, and engineId -1 is written as its 32-bit unsigned form 4294967295 and
// read back as -1. With snapIdText set, the snapshot id field comes from it rather than from
// snapId 233, and reading '42x7' gives snapId 42.
TEST(MetaData, WritesTheDocumentedExample) {
    _MetaDataParams r;
    r.arrayId = "2102351234ABCD000001";
    r.sourceId = 17;
    r.sourceName = "lun_a";
    r.snapId = 233;
    r.targetName = "snap_a";
    r.engineId = 39;
    EXPECT_EQ("3*2102351234ABCD000001*17*233*39*1*lun_a*snap_a*0***", Write(r));

    r.fullClone = true;
    r.engineId = -1;  // widened to int, printed unsigned
    r.fsSnapType = HUAWEI_FS_NFS;
    r.snapIdText = "42x7";
    r.sharedIps = {"10.0.0.1", "10.0.0.2"};
    r.quotaName = "q1";
    const std::string text = Write(r);
    EXPECT_EQ("3*2102351234ABCD000001*17*42x7*4294967295*0*lun_a*snap_a*1*10.0.0.1|10.0.0.2*q1*", text);

    _MetaDataParams back;
    ASSERT_TRUE(GetMetaDataParams(nullptr, text.c_str(), &back));
    EXPECT_EQ(42u, back.snapId);
    EXPECT_EQ("42x7", back.snapIdText);
    EXPECT_EQ(-1, back.engineId);
    EXPECT_TRUE(back.fullClone);
    EXPECT_EQ((std::list<std::string>{"10.0.0.1", "10.0.0.2"}), back.sharedIps);
    EXPECT_EQ("q1", back.quotaName);
}

// Texts written by every earlier version of the plug-in.
TEST(MetaData, ReadsEveryStoredVersion) {
    // One stored text with the fields it must read as. Versions 0 and 1 end after the target name,
    // version 2 adds the snapshot type and IPs, and version 3 adds the quota. An empty side of a
    // '|' list reads as an empty address, so '|' gives two empty entries.
    struct Case {
        const char* text;
        unsigned version;
        const char* target;
        bool fullClone;
        unsigned fsSnapType;
        std::list<std::string> ips;
        const char* quota;
    } const cases[] = {
        {"0*A1*17*5*40*1*lun_a*clone_a*", 0, "clone_a", false, 0, {}, ""},
        {"1*A1*17*0*39*0*lun_a**", 1, "", true, 0, {}, ""},
        // An empty incremental flag reads as a full clone.
        {"1*A1*17*0*39**lun_a**", 1, "", true, 0, {}, ""},
        // Extra fields after the version's last one are ignored.
        {"1*A1*17*0*39*1*lun_a*t*2*x*", 1, "t", false, 0, {}, ""},
        {"2*A1*7*fs_snap*39*1*fs1*s1*1*10.0.0.1|10.0.0.2*", 2, "s1", false, 1, {"10.0.0.1", "10.0.0.2"}, ""},
        {"2*A1*7*fs_snap*39*1*fs1*s1*2*10.0.0.1|*", 2, "s1", false, 2, {"10.0.0.1", ""}, ""},
        {"3*A1*7*fs_snap*39*1*fs1*s1*3**quota_1*", 3, "s1", false, 3, {}, "quota_1"},
        {"3*A1*7*fs_snap*39*1*fs1*s1*3*|*quota_1*rest", 3, "s1", false, 3, {"", ""}, "quota_1"},
    };
    for (const auto& c : cases) {
        _MetaDataParams r;
        // Stale values prove that a successful parse resets the quota and IP list: a text without
        // them leaves both empty, not as they were.
        r.quotaName = "stale";
        r.sharedIps = {"stale"};
        ASSERT_TRUE(GetMetaDataParams(nullptr, c.text, &r)) << c.text;
        EXPECT_EQ(c.version, r.version) << c.text;
        EXPECT_EQ("A1", r.arrayId) << c.text;
        EXPECT_EQ(c.target, r.targetName) << c.text;
        EXPECT_EQ(c.fullClone, r.fullClone) << c.text;
        EXPECT_EQ(c.fsSnapType, r.fsSnapType) << c.text;
        EXPECT_EQ(c.ips, r.sharedIps) << c.text;
        EXPECT_EQ(c.quota, r.quotaName) << c.text;
    }
}

// Each refusal is logged under the GetMetaDataParams tag with -1. The rows cover too few fields, a
// text with no '*' at all, and a version above 3, where '-1' is read as unsigned 4294967295. They
// also cover texts too short for versions 1, 2 and 3.
TEST(MetaData, RefusesMalformedTexts) {
    struct Case {
        const char* text;
        const char* logged;
    } const cases[] = {
        {"1*A1*17", "Invalid Meta-Data [ 1*A1*17 ]"},
        {"12345678", "Invalid unique identifier-1 12345678"},
        {"4*A1*17*0*39*0*lun_a*t*0***", "Invalid Version number[expected - 3] [returned 4]"},
        {"-1*A1*17*0*39*0*lun_a*t*0***", "Invalid Version number[expected - 3] [returned 4294967295]"},
        {"1*A1*17*0*39*0*lun_a", "Invalid unique identifier 1*A1*17*0*39*0*lun_a"},
        {"2*A1*17*0*39*0*lun_a**", "Invalid  Version-2 unique identifier[2*A1*17*0*39*0*lun_a**]"},
        {"3*A1*17*0*39*0*lun_a*t*0**", "Invalid  Version-3 unique identifier[3*A1*17*0*39*0*lun_a*t*0**]"},
    };
    for (const auto& c : cases) {
        DebugLogCapture log;
        _MetaDataParams r;
        EXPECT_FALSE(GetMetaDataParams(nullptr, c.text, &r)) << c.text;
        EXPECT_TRUE(log.has(std::string("GetMetaDataParams|-1|[Huawei-Log]:") + c.logged)) << log.text();
    }
}

// A text too short for its fields is refused before the record is touched, so the earlier values
// stay; a null text is refused too.
TEST(MetaData, ShortTextFailsBeforeTheRecordIsReset) {
    _MetaDataParams r;
    r.arrayId = "kept";
    r.snapId = 9;
    EXPECT_FALSE(GetMetaDataParams(nullptr, "3*A*1*2", &r));
    EXPECT_EQ("kept", r.arrayId);
    EXPECT_EQ(9u, r.snapId);
    EXPECT_FALSE(GetMetaDataParams(nullptr, static_cast<const char*>(nullptr), &r));
}

// Writing fails when a name holds '*' or an IP holds '|', and when the text does not fit. The
// first refusal leaves an empty string. A 100-character target name cannot fit in 64 bytes, and
// after that refusal every byte of the buffer is zero.
TEST(MetaData, RefusesToWriteWhatCouldNotBeReadBack) {
    char buffer[64];
    _MetaDataParams r;
    r.arrayId = "A1";
    r.sourceName = "lun*a";
    EXPECT_FALSE(ConstructMetaData(buffer, sizeof buffer, &r));
    EXPECT_EQ('\0', buffer[0]);

    r.sourceName = "lun_a";
    r.sharedIps = {"10.0.0.1|x"};
    EXPECT_FALSE(ConstructMetaData(buffer, sizeof buffer, &r));

    r.sharedIps.clear();
    r.targetName = std::string(100, 't');
    EXPECT_FALSE(ConstructMetaData(buffer, sizeof buffer, &r));
    EXPECT_EQ(std::string(sizeof buffer, '\0'), std::string(buffer, sizeof buffer));
}

// With a CIFS snapshot type the snapshot id field comes from snapIdText. The write of a
// 2000-character text still succeeds, and only its first 1023 characters come back on reading.
TEST(MetaData, SnapIdTextIsCutAt1023Characters) {
    _MetaDataParams r;
    r.fsSnapType = HUAWEI_FS_CIFS;
    r.snapIdText = std::string(2000, '7');
    std::vector<char> buffer(4096);
    ASSERT_TRUE(ConstructMetaData(buffer.data(), buffer.size(), &r));
    _MetaDataParams back;
    ASSERT_TRUE(GetMetaDataParams(nullptr, buffer.data(), &back));
    EXPECT_EQ(std::string(1023, '7'), back.snapIdText);
}

// Only the Path item is read into sharePath, and SharePath does not count as Path. When Path is
// absent or the text is empty, the call fails, logs its reason under its tag with -1, and leaves
// sharePath as it was.
TEST(SmMdtSnapUuid, ReadsOnlyThePathItem) {
    struct Case {
        const char* text;
        bool ok;
        const char* path;
        const char* logged;
    } const cases[] = {
        {"{ArrayName:A1,FileSystem:fs7,Snapshot:s1,Path:/fs7/.snapshot,SnapDiffEnabled:true}", true,
         "/fs7/.snapshot", ""},
        {"{ArrayName:A1,FileSystem:fs7,Path:/fs7}", true, "/fs7", ""},
        {"{ArrayName:A1,SharePath:/x}", false, "kept", "Share Path is not present in the metadata."},
        {"", false, "kept", "Invalid input parameters."},
    };
    for (const auto& c : cases) {
        DebugLogCapture log;
        _MetaDataParams r;
        r.sharePath = "kept";
        EXPECT_EQ(c.ok, GetSMMDTSnapUUIDParams(nullptr, c.text, r)) << c.text;
        EXPECT_EQ(c.path, r.sharePath);
        if (!c.ok) {
            EXPECT_TRUE(log.has(std::string("GetSMMDTSnapUUIDParams|-1|") + c.logged)) << log.text();
        }
    }
}
