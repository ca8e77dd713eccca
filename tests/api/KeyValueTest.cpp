/*
 * Checks the key-value helpers against tables of inputs. parseJsonString, GetJsonVal and
 * getJsonVal read items from brace-wrapped name:value lists, the path helpers add and strip
 * slashes and escape marks, and the settings readers look up integers and strings in a section.
 * Each row gives an input, whether it should succeed and the expected output. Outputs are preset
 * to a sentinel, so a failed lookup can be seen to leave them untouched. DebugLogCapture collects
 * the log lines written while it lives, which lets the tests check failure texts and that
 * passwords stay hidden.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/HuaweiKeyValue.h"
#include "common/HuaweiSettings.h"
#include "platform/TavPlatformInfo.h"
#include "tests/support/DebugLogCapture.h"

using tavso::test::DebugLogCapture;

namespace {

// One row for parseJsonString: the text searched, the item name, whether it should be found, the
// expected value and, when not found, a piece of the log line that must appear.
struct ParseCase {
    const char* text;
    const char* key;
    bool found;
    const char* value;
    const char* logged;  // part of the error line, when not found
};

}  // namespace

// The item text is matched wherever it first occurs, so 'type' in {xtype:nfs} yields nfs. {a:,b:2}
// succeeds with an empty value instead of failing, and 'a:1', which has no braces, fails on the
// item separator.
TEST(ParseJsonString, FindsValuesAndExplainsFailures) {
    const ParseCase cases[] = {
        {"{a:1,b:2}", "b", true, "2", ""},
        {"{a:1,b:2}", "a", true, "1", ""},
        {"{b:2}", "b", true, "2", ""},
        {"{a: spaced ,b:2}", "a", true, " spaced ", ""},
        // First occurrence anywhere, also inside another key.
        {"{xtype:nfs}", "type", true, "nfs", ""},
        {"{a:,b:2}", "a", true, "", ""},
        {"a:1", "a", false, "", "Item separator charactor is not present"},
        {"{a:1}", "c", false, "", "The item being requested [c] is not in Json string [{a:1}]"},
        {"{a,b:2}", "a", false, "", "No value present for item a"},
        {"{ab}", "a", false, "", "Name-value separator character is not present."},
        {"", "a", false, "", "Either the parse string or the item to search is empty. Parse string[]"},
        {"{a:1}", "", false, "", "Either the parse string or the item to search is empty."},
    };
    for (const auto& c : cases) {
        // A fresh capture per row, so each row's expected log line is searched only in what that
        // call wrote.
        DebugLogCapture log;
        // Preset so a failing call can be seen to leave the output as it was; a found item
        // overwrites it, even with an empty value.
        std::string value = "unchanged";
        EXPECT_EQ(c.found, parseJsonString(nullptr, c.text, c.key, value)) << c.text << " / " << c.key;
        EXPECT_EQ(c.found ? std::string(c.value) : "unchanged", value) << c.text << " / " << c.key;
        if (!c.found) {
            EXPECT_NE(std::string::npos, log.text().find(c.logged)) << log.text();
        }
    }
}

// A password item's value is returned to the caller but must not reach the log, while an ordinary
// item is logged as its name and value.
TEST(ParseJsonString, NeverLogsThePassword) {
    const std::string creds =
        "{arrayId:A1,hostName:10.0.0.5,hostUserName:admin,hostPassword:S3cret!,engineId:39}";
    DebugLogCapture log;
    std::string value;
    ASSERT_TRUE(parseJsonString(nullptr, creds, "hostPassword", value));
    EXPECT_EQ("S3cret!", value);
    ASSERT_TRUE(parseJsonString(nullptr, creds, "hostName", value));
    // A failed lookup logs the whole text searched, as the 'not in Json string' row shows, so this
    // also covers masking on the failure path.
    EXPECT_FALSE(parseJsonString(nullptr, creds, "missing", value));
    EXPECT_NE(std::string::npos, log.text().find("Item Name:Item Value [hostName:10.0.0.5]"));
    EXPECT_EQ(std::string::npos, log.text().find("S3cret!")) << log.text();
}

// 1023 characters is the largest value accepted. At 1024 the call fails and leaves the output
// untouched, so a long value is refused rather than cut.
TEST(ParseJsonString, RejectsValuesBeyondTheReadersLimit) {
    std::string value = "unchanged";
    EXPECT_TRUE(parseJsonString(nullptr, "{a:" + std::string(1023, 'x') + "}", "a", value));
    EXPECT_EQ(1023u, value.size());
    value = "unchanged";
    EXPECT_FALSE(parseJsonString(nullptr, "{a:" + std::string(1024, 'x') + "}", "a", value));
    EXPECT_EQ("unchanged", value);
}

// GetJsonVal and getJsonVal must agree on every row. Unlike parseJsonString they match only whole
// item names, so {xtype:nfs} has no type, and a text missing either brace fails.
TEST(GetJsonVal, MatchesOnlyWholeItemKeys) {
    struct Case {
        const char* text;
        const char* key;
        bool found;
        const char* value;
    } const cases[] = {
        {"{type:nfs,x:1}", "type", true, "nfs"},   {"{x:1,type:nfs}", "type", true, "nfs"},
        {"{xtype:nfs}", "type", false, ""},        {"{x:1,type:nfs", "type", false, ""},
        {"{Path:/a/b,x:1}", "Path", true, "/a/b"}, {"{type:}", "type", true, ""},
        {"type:nfs}", "type", false, ""},
    };
    for (const auto& c : cases) {
        std::string a = "unchanged", b = "unchanged";
        EXPECT_EQ(c.found, GetJsonVal(c.text, c.key, a)) << c.text;
        EXPECT_EQ(c.found, getJsonVal(c.text, c.key, b)) << c.text;
        EXPECT_EQ(c.found ? std::string(c.value) : "unchanged", a) << c.text;
        EXPECT_EQ(a, b);
    }
}

// Each backslash before a slash is dropped and the result starts with '/'. A single component gets
// a trailing slash, while a longer path loses one: 'fs' gives '/fs/' but 'vol/fs/' gives
// '/vol/fs'. A backslash not before a slash is kept, and an empty input gives '/'.
TEST(PathHelpers, RemoveEscapeCharNormalisesSlashes) {
    const std::pair<const char*, const char*> cases[] = {
        {"\\/vol\\/fs", "/vol/fs"}, {"fs", "/fs/"},     {"/fs", "/fs/"}, {"/vol/fs/", "/vol/fs"},
        {"vol/fs", "/vol/fs"},      {"\\fs", "/\\fs/"}, {"", "/"},       {"\\/fs\\/", "/fs/"},
    };
    for (const auto& c : cases) {
        // Preset to show that the helper replaces the output rather than appending to it.
        std::string out = "junk";
        RemoveEscapeChar(c.first, out);
        EXPECT_EQ(c.second, out) << c.first;
    }
}

// Wraps the name in a backslash-slash mark at each end, adding only the marks that are missing, so
// a second call changes nothing. An empty name becomes a single mark.
TEST(PathHelpers, CheckAndFixShareNameAddsMarksOnce) {
    const std::pair<const char*, const char*> cases[] = {
        {"share", "\\/share\\/"},
        {"\\/share\\/", "\\/share\\/"},
        {"\\/share", "\\/share\\/"},
        {"", "\\/"},
    };
    for (const auto& c : cases) {
        std::string name = c.first;
        CheckAndFixShareName(name);
        EXPECT_EQ(c.second, name) << c.first;
    }
}

// ScopedSettings supplies the settings text for this scope. A null section reads [~Dravel] and
// "sub" reads [~Dravel/sub], so the same key gives 4 and then 1. A key absent from the text
// returns false and leaves v at 1 and text at pool1.
TEST(Settings, RegReadersUseTheDravelSection) {
    ScopedSettings s(
        "[~Dravel]\nHW_JOB_SPEED=4\nHW_STORAGE_DEVICE_GROUP=pool1\n[~Dravel/sub]\nHW_JOB_SPEED=1\n");
    int v = 9;
    EXPECT_TRUE(GetRegInt(nullptr, "HW_JOB_SPEED", &v));
    EXPECT_EQ(4, v);
    EXPECT_TRUE(GetRegInt("sub", "HW_JOB_SPEED", &v));
    EXPECT_EQ(1, v);
    EXPECT_FALSE(GetRegInt("", "HW_CLONE_RETAIN_COUNT", &v));
    EXPECT_EQ(1, v);
    std::string text = "unchanged";
    EXPECT_TRUE(GetRegString(nullptr, "HW_STORAGE_DEVICE_GROUP", &text));
    EXPECT_EQ("pool1", text);
    EXPECT_FALSE(GetRegString("", "HW_USE_ONLY_THIS_PORT", &text));
    EXPECT_EQ("pool1", text);
}
