/*
 * Tests for the exported entry points and the logging helpers: version, unprepare, array info and
 * a null device name. They also check how Log and setError route messages, either to a FakeVolume
 * or, without one, to the module log that DebugLogCapture records.
 */
#include <gtest/gtest.h>

#include <string>

#include "api/exports/TAVSOHuaweiAPI.h"
#include "common/HuaweiLog.h"
#include "tests/support/DebugLogCapture.h"
#include "tests/support/FakeHost.h"

using namespace tavso::test;

TEST(Version, StoresOneZeroZeroOnlyWhenEveryPointerIsSet) {
    short a = 9, b = 9, c = 9;
    // With any null pointer nothing is written, so the 9s remain.
    tavso_version(&a, &b, nullptr);
    EXPECT_EQ(9, a);
    EXPECT_EQ(9, b);
    tavso_version(&a, &b, &c);
    EXPECT_EQ(1, a);
    EXPECT_EQ(0, b);
    EXPECT_EQ(0, c);
}

TEST(Unprepare, EmptyCallFailsAndSaysSoInTheModuleLog) {
    DebugLogCapture capture;
    // No devices fails with 1 and leaves one module-log line tagged with the function name.
    EXPECT_EQ(1, tavso_unprepareDevices(nullptr, 0, nullptr));
    ASSERT_EQ(1u, capture.lines().size());
    EXPECT_EQ("TAVHuaweiAPI::tavso_unprepareDevices", capture.lines()[0].tag);
    EXPECT_TRUE(capture.logged("found 0 devices", -1));
}

TEST(Unprepare, SetsEveryVolumeUnpreparedBetweenBanners) {
    FakeVolume v1, v2, v3;
    auto volumes = volumeArray({&v1, &v2, &v3});
    FakeOsUtil os;
    // Each volume's status is set to 3, and the start and end banners go only to the first
    // volume's log.
    EXPECT_EQ(0, tavso_unprepareDevices(volumes.data(), 3, &os));
    for (FakeVolume* v : {&v1, &v2, &v3}) {
        EXPECT_EQ(std::vector<int>{3}, v->statuses());
    }
    EXPECT_EQ((std::vector<std::string>{
                  "|-------------------- Started tavso_unprepareDevices(3) --------------------|",
                  "|-------------------- Completed tavso_unprepareDevices --------------------|"}),
              v1.messages());
    EXPECT_TRUE(v2.logs().empty());
}

TEST(GetArrayInfo, AnswersZeroForAnyArguments) {
    int x = 0;
    // Answers 0 for null and non-null arguments alike.
    EXPECT_EQ(0, tavso_getArrayInfo(nullptr, nullptr));
    EXPECT_EQ(0, tavso_getArrayInfo(&x, &x));
}

TEST(IsSupported, NullDeviceIsNotIdentified) {
    DebugLogCapture capture;
    EXPECT_EQ(1, tavso_isSupported(nullptr, TAVSO::SNAP_TYPE_DEFAULT, nullptr, nullptr, 0));
    EXPECT_TRUE(capture.logged("Function called with NULL character device name"));
}

struct LevelCase {
    int hostLevel;
    int moduleLevel;
};

class LogLevels : public ::testing::TestWithParam<LevelCase> {};

TEST_P(LogLevels, WithoutVolumeGoToTheModuleLogAtTheMappedLevel) {
    DebugLogCapture capture;
    // Without a volume the text gets a "[Huawei-Log]:" prefix.
    Log("T", nullptr, static_cast<TAVSO::LogLevel>(GetParam().hostLevel), "x%d", 1);
    ASSERT_EQ(1u, capture.lines().size());
    EXPECT_EQ("[Huawei-Log]:x1", capture.lines()[0].text);
    EXPECT_EQ(GetParam().moduleLevel, capture.lines()[0].level);
}

// Host level 0 maps to module level 3, 1 to 0, 2 and 3 both to -1, and 7 to 1.
INSTANTIATE_TEST_SUITE_P(Mapping, LogLevels,
                         ::testing::Values(LevelCase{0, 3}, LevelCase{1, 0}, LevelCase{2, -1},
                                           LevelCase{3, -1}, LevelCase{7, 1}));

TEST(Log, WithVolumeGoesToTheHostOnlyAndIsCutAt2047) {
    DebugLogCapture capture;
    FakeVolume v;
    std::string longText(3000, 'a');
    // 3000 characters are cut to 2047; the host gets the tag at level 1, and the module log gets
    // nothing.
    Log("Tag", &v, TAVSO::LOG_INFO, "%s", longText.c_str());
    ASSERT_EQ(1u, v.logs().size());
    EXPECT_EQ("Tag", v.logs()[0].tag);
    EXPECT_EQ(1, v.logs()[0].level);
    EXPECT_EQ(std::string(2047, 'a'), v.logs()[0].message());
    EXPECT_TRUE(capture.lines().empty());
}

TEST(SetError, LogsThenReportsAndIgnoresNulls) {
    FakeVolume v;
    // A null volume or null text does nothing at all.
    setError(nullptr, 62005, "x");
    setError(&v, 62005, nullptr);
    EXPECT_TRUE(v.logs().empty());
    EXPECT_TRUE(v.errors().empty());
    // Otherwise the text is logged at level 2 with an empty tag, then reported as an error with
    // the same code.
    setError(&v, 62005, "Failed to get array info");
    EXPECT_TRUE(v.logged("Failed to get array info", 2));
    EXPECT_EQ("", v.logs()[0].tag);
    EXPECT_EQ((std::vector<ErrorReport>{{62005, "Failed to get array info"}}), v.errors());
}
