/*
 * Tests for loading a Huawei array's CLI parameters and for reading volume metadata, run against a
 * FakeVolume host and a ScopedSettings store. Each parameter test fills the fake host's
 * credentials and its integer and string config maps, then calls initAndGetArrayParams through
 * Load. It checks the resulting _HuaweiCliParams, the engine id, and what the host was told
 * through its log and error reports. Settings text sits in a "[~Dravel]" section and beats the
 * host's SMCONFIG values, while out-of-range values fall back to defaults. The last test checks
 * GetMetaDataParams, DumpMeta and GetTransientMetadata on stored metadata strings.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "api/array/HuaweiArrayParams.h"
#include "common/HuaweiMetaData.h"
#include "platform/TavPlatformInfo.h"
#include "tests/support/FakeHost.h"

using namespace tavso::test;

namespace {

// Credential text the fake host returns for array A1; several tests check that its password part
// never reaches the log.
const char* const kCredentials =
    "{arrayId:A1,hostName:10.0.0.5,hostUserName:admin,hostPassword:S3cret!,engineId:39}";

// Result of one load: the call's return value plus what it filled in; engineId starts at 0 so an
// unset id stays visible.
struct Loaded {
    bool ok;
    _HuaweiCliParams params;
    short engineId = 0;
};

// Runs initAndGetArrayParams for arrayId, which defaults to A1, in normal rather than first-use
// mode.
Loaded Load(FakeVolume& v, const std::string& arrayId = "A1", bool firstUse = false) {
    Loaded l;
    l.ok = initAndGetArrayParams(&v, arrayId, l.params, l.engineId, firstUse);
    return l;
}

}  // namespace

TEST(ArrayParams, LoadsCredentialsAndDefaults) {
    // An empty settings store, so every field checked below comes from the credentials or from the
    // built-in defaults.
    ScopedSettings none("");
    FakeVolume v;
    v.credentials["A1"] = kCredentials;
    v.snapName = "job_snap";
    Loaded l = Load(v);
    ASSERT_TRUE(l.ok) << v.logText();
    // The host is asked for credentials exactly once, and only for the requested array.
    EXPECT_EQ(std::vector<std::string>{"A1"}, v.credentialRequests());
    EXPECT_EQ("A1", l.params.arrayId);
    EXPECT_EQ("10.0.0.5", l.params.hostName);
    EXPECT_EQ("admin", l.params.userName);
    EXPECT_EQ("S3cret!", l.params.password);
    EXPECT_EQ(39, l.engineId);
    EXPECT_EQ("job_snap", l.params.snapName);
    // The default CLI timeout is 1800 seconds, held as 1800000 milliseconds.
    EXPECT_EQ(1800000u, l.params.cliTimeoutMs);
    EXPECT_EQ(2592000u, l.params.jobTimeoutSecs);
    EXPECT_EQ(2u, l.params.jobSpeed);
    EXPECT_EQ(3u, l.params.cloneRetainCount);
    EXPECT_TRUE(l.params.fullClone);
    EXPECT_FALSE(l.params.useDevicesOnlyFromGroup);
    EXPECT_FALSE(l.params.preferIscsi);
    EXPECT_TRUE(l.params.parallel);
    EXPECT_TRUE(l.params.ignoreFirmwareCheck);
    EXPECT_TRUE(v.errors().empty());

    // The dump must produce this exact line once, at level 1, under the DumpCliParams tag, showing
    // the defaults loaded above.
    DumpCliParams(&v, l.params);
    EXPECT_TRUE(
        v.logged("[ Array-id - A1 ]  [Host - 10.0.0.5] [failover - ] [5 - 7] "
                 "[Snap-name - "
                 "job_snap] [CliTimeout 1800000 M.seconds] [Job timeout 2592000 seconds] [Job-speed - 2] "
                 "[Full-Clone - "
                 "Yes] [Use-device group- NO] [Device-Group - ] [provision method - use-source] [Alloc - 0%] "
                 "[Clone-retain count - 3] [prefer iSCSI -No] [Mapping port - ] [Mapping view - ]",
                 1, "DumpCliParams"))
        << v.logText();
    // The password from the credentials must not appear anywhere in the log, including the dump.
    EXPECT_FALSE(v.loggedContaining("S3cret!"));
}

TEST(ArrayParams, SettingsStoreWinsOverTheHost) {
    // Row by row: 60 s becomes 60000 ms and job speed 4 is taken; job speed 5 and retain count 0
    // are rejected, leaving 2 and 3; job speed 0 is rejected, incremental clone 1 turns fullClone
    // off and a prefer-iSCSI value of 7 turns it on; a settings parallel of 0 beats the host's 1;
    // with no settings the host's 10 s, retain 5, group 1, provisioning 1 and parallel 0 are used;
    // a settings group value of 2 overrides the host's 1 and reads as false.
    struct Case {
        const char* settings;
        std::map<std::string, int> hostInts;
        unsigned cliTimeoutMs, jobSpeed, cloneRetain;
        bool fullClone, parallel, preferIscsi, fromGroup;
        int provisioning;
    } const cases[] = {
        {"HW_CLI_TIMEOUT_SECS=60\nHW_JOB_SPEED=4\n", {}, 60000, 4, 3, true, true, false, false, 0},
        {"HW_JOB_SPEED=5\nHW_CLONE_RETAIN_COUNT=0\n", {}, 1800000, 2, 3, true, true, false, false, 0},
        {"HW_JOB_SPEED=0\nHW_USE_INCREMENTAL_CLONE=1\nHW_PREFER_ISCSI=7\n",
         {},
         1800000,
         2,
         3,
         false,
         true,
         true,
         false,
         0},
        {"HW_ENABLE_PARALLEL_SNAP_OPERATIONS=0\n",
         {{"SMCONFIG_NAME_ENABLE_PARALLEL_SNAP_OPERATIONS", 1}},
         1800000,
         2,
         3,
         true,
         false,
         false,
         false,
         0},
        {"",
         {{"SMCONFIG_NAME_CLI_TIMEOUT_SECS", 10},
          {"SMCONFIG_NAME_CLONE_RETAIN_COUNT", 5},
          {"SMCONFIG_NAME_USE_DEVICES_ONLY_FROM_THIS_GROUP", 1},
          {"SMCONFIG_NAME_PROVISIONING", 1},
          {"SMCONFIG_NAME_ENABLE_PARALLEL_SNAP_OPERATIONS", 0}},
         10000,
         2,
         5,
         true,
         false,
         false,
         true,
         1},
        {"HW_USE_DEVICES_ONLY_FROM_THIS_GROUP=2\n",
         {{"SMCONFIG_NAME_USE_DEVICES_ONLY_FROM_THIS_GROUP", 1}},
         1800000,
         2,
         3,
         true,
         true,
         false,
         false,
         0},
    };
    for (const auto& c : cases) {
        // Every row's settings go under the [~Dravel] section that the loader reads.
        ScopedSettings s(std::string("[~Dravel]\n") + c.settings);
        FakeVolume v;
        v.credentials["A1"] = kCredentials;
        // Host integers are looked up by their SMCONFIG names, and are used only when the settings
        // store gives no usable value.
        v.configInt = c.hostInts;
        Loaded l = Load(v);
        ASSERT_TRUE(l.ok) << c.settings;
        EXPECT_EQ(c.cliTimeoutMs, l.params.cliTimeoutMs) << c.settings;
        EXPECT_EQ(c.jobSpeed, l.params.jobSpeed) << c.settings;
        EXPECT_EQ(c.cloneRetain, l.params.cloneRetainCount) << c.settings;
        EXPECT_EQ(c.fullClone, l.params.fullClone) << c.settings;
        EXPECT_EQ(c.parallel, l.params.parallel) << c.settings;
        EXPECT_EQ(c.preferIscsi, l.params.preferIscsi) << c.settings;
        EXPECT_EQ(c.fromGroup, l.params.useDevicesOnlyFromGroup) << c.settings;
        EXPECT_EQ(c.provisioning, l.params.provisioning) << c.settings;
    }
}

// Seconds x 1000 must not wrap: out-of-range settings are brought into the range of the
// milliseconds field, and the value used is logged.
TEST(ArrayParams, CliTimeOutSettingIsKeptInRange) {
    // Rows: a negative value from either source falls back to the 1800000 ms default and is
    // logged; 0 falls back silently; 108 s gives 108000 ms; 4294967 s gives 4294967000 ms and is
    // kept, while 4294968 s would pass 4294967295 once multiplied by 1000, so it and 2147483647
    // are clamped to 4294967000 and logged.
    struct Case {
        const char* settings;
        int hostSecs;  // 0: the host has no value
        unsigned cliTimeoutMs;
        const char* logged;  // "" when the setting is in range
    } const cases[] = {
        {"HW_CLI_TIMEOUT_SECS=-5\n", 0, 1800000u,
         "CLI time-out setting [-5 seconds] is out of range; using [1800000 M.seconds]"},
        {"", -1, 1800000u, "CLI time-out setting [-1 seconds] is out of range; using [1800000 M.seconds]"},
        {"HW_CLI_TIMEOUT_SECS=0\n", 0, 1800000u, ""},
        {"HW_CLI_TIMEOUT_SECS=108\n", 0, 108000u, ""},
        {"HW_CLI_TIMEOUT_SECS=4294967\n", 0, 4294967000u, ""},
        {"HW_CLI_TIMEOUT_SECS=4294968\n", 0, 4294967000u,
         "CLI time-out setting [4294968 seconds] is out of range; using [4294967000 M.seconds]"},
        {"HW_CLI_TIMEOUT_SECS=2147483647\n", 0, 4294967000u,
         "CLI time-out setting [2147483647 seconds] is out of range; using [4294967000 M.seconds]"},
    };
    for (const auto& c : cases) {
        ScopedSettings s(std::string("[~Dravel]\n") + c.settings);
        FakeVolume v;
        v.credentials["A1"] = kCredentials;
        if (c.hostSecs != 0) {
            v.configInt["SMCONFIG_NAME_CLI_TIMEOUT_SECS"] = c.hostSecs;
        }
        Loaded l = Load(v);
        ASSERT_TRUE(l.ok) << c.settings << v.logText();
        EXPECT_EQ(c.cliTimeoutMs, l.params.cliTimeoutMs) << c.settings << c.hostSecs;
        // Rows with a message expect it once, at level 1, under the Huawei-initArrayParams tag;
        // the others expect no time-out message at all.
        if (*c.logged) {
            EXPECT_TRUE(v.logged(c.logged, 1, "Huawei-initArrayParams")) << v.logText();
        } else {
            EXPECT_FALSE(v.loggedContaining("CLI time-out setting")) << v.logText();
        }
    }
}

TEST(ArrayParams, StringSettingsAndBlanks) {
    // Rows: a space in the storage-pool, initiator or mapping-view name fails the load; the last
    // row checks that a valid settings pool beats the host's and that the host's failover address
    // and view are taken.
    struct Case {
        const char* settings;
        std::map<std::string, std::string> host;
        bool ok;
        const char* error;
        const char* logged;
    } const cases[] = {
        {"HW_STORAGE_DEVICE_GROUP=pool 1\n",
         {},
         false,
         "Invalid Storage-pool name has been configured ",
         "[ERROR]Invalid Storage-pool name has been configured [pool 1]"},
        {"",
         {{"SMCONFIG_NAME_USE_ONLY_THIS_PORT", "iqn x"}},
         false,
         "Invalid Initiator id has been configured",
         "[ERROR]Invalid Initiator id has been configured [iqn x]"},
        {"",
         {{"SMCONFIG_NAME_USE_ONLY_THIS_MAPPING_VIEW", "my view"}},
         false,
         "Invalid Mapping-view name has been configured",
         "[ERROR]Invalid Mapping-view name has been configured [my view]"},
        {"HW_STORAGE_DEVICE_GROUP=pool1\n",
         {{"SMCONFIG_NAME_STORAGE_DEVICE_GROUP", "hostpool"},
          {"SMCONFIG_NAME_FAILOVER_CONTROLER_IP", "10.0.0.6"},
          {"SMCONFIG_NAME_USE_ONLY_THIS_MAPPING_VIEW", "view1"}},
         true,
         "",
         ""},
    };
    for (const auto& c : cases) {
        ScopedSettings s(std::string("[~Dravel]\n") + c.settings);
        FakeVolume v;
        v.credentials["A1"] = kCredentials;
        v.configString = c.host;
        Loaded l = Load(v);
        EXPECT_EQ(c.ok, l.ok) << c.settings;
        // A rejected name gives exactly one error, code 62005, whose text leaves out the value
        // (the storage-pool text keeps a trailing space), while the log line adds an [ERROR]
        // prefix and the value in brackets.
        if (!c.ok) {
            ASSERT_EQ(1u, v.errors().size());
            EXPECT_EQ(62005, v.errors()[0].code);
            EXPECT_EQ(c.error, v.errors()[0].text);
            EXPECT_TRUE(v.loggedContaining(c.logged)) << v.logText();
        } else {
            EXPECT_EQ("pool1", l.params.storagePool);
            EXPECT_EQ("10.0.0.6", l.params.failoverHostName);
            EXPECT_EQ("view1", l.params.mappingView);
        }
    }
}

TEST(ArrayParams, CredentialFailures) {
    ScopedSettings none("");
    {
        FakeVolume v;
        // A nonzero answer from the host's credential setter fails the load; the reported text and
        // the logged text differ in wording.
        v.setLoginCredentialsResult = 1;
        EXPECT_FALSE(Load(v).ok);
        ASSERT_EQ(1u, v.errors().size());
        EXPECT_EQ("Unable to set the array login credentials", v.errors()[0].text);
        EXPECT_TRUE(v.loggedContaining("[ERROR]Unable to set the login credentials"));
    }
    {
        // The host has no credentials for the array.
        FakeVolume v;
        EXPECT_FALSE(Load(v).ok);
        ASSERT_EQ(1u, v.errors().size());
        // The comparison covers both the error code and its text.
        EXPECT_EQ((ErrorReport{62005, "Failed to get array info"}), v.errors()[0]);
    }
    {
        FakeVolume v;
        // The credentials are stored under B2 but name array A1, so asking for B2 fails as a wrong
        // array id.
        v.credentials["B2"] = kCredentials;
        EXPECT_FALSE(Load(v, "B2").ok);
        ASSERT_EQ(1u, v.errors().size());
        EXPECT_EQ("Failed to get array info", v.errors()[0].text);
        EXPECT_TRUE(v.loggedContaining("[ERROR]array info returns wrong array-id [A1]"));
        // First-use mode takes the host's id.
        FakeVolume w;
        w.credentials["nas_name"] = kCredentials;
        // In first-use mode the caller's name is only the lookup key; arrayId is taken from the
        // credentials.
        Loaded l = Load(w, "nas_name", true);
        EXPECT_TRUE(l.ok);
        EXPECT_EQ("A1", l.params.arrayId);
    }
    {
        // A missing item fails with the reader's line only.
        FakeVolume v;
        v.credentials["A1"] = "{arrayId:A1,hostName:10.0.0.5,hostUserName:admin,hostPassword:pw}";
        // The engineId item is missing: the reader logs which item, no error is reported to the
        // host, and the password stays out of the log.
        EXPECT_FALSE(Load(v).ok);
        EXPECT_TRUE(v.errors().empty());
        EXPECT_TRUE(v.loggedContaining("The item being requested [engineId] is not in Json string"));
        EXPECT_FALSE(v.loggedContaining(":pw")) << v.logText();
    }
}

TEST(ArrayParams, OnlyTheSecondBackslashOfTheUserIsDropped) {
    ScopedSettings none("");
    // In C++ escapes: one backslash stays, two become one, three become two, and in "a\b\c" the
    // backslash before c is removed, so the second one goes even when the two are apart.
    const std::pair<const char*, const char*> cases[] = {
        {"dom\\user", "dom\\user"},
        {"dom\\\\user", "dom\\user"},
        {"dom\\\\\\user", "dom\\\\user"},
        {"a\\b\\c", "a\\bc"},
    };
    for (const auto& c : cases) {
        FakeVolume v;
        // Builds credentials with the case's user name; engineId 7 must still be parsed from the
        // same text.
        v.credentials["A1"] =
            std::string("{arrayId:A1,hostName:h,hostUserName:") + c.first + ",hostPassword:p,engineId:7}";
        Loaded l = Load(v);
        ASSERT_TRUE(l.ok);
        EXPECT_EQ(c.second, l.params.userName);
        EXPECT_EQ(7, l.engineId);
    }
}

TEST(MetaDataFromHost, ReadsMetadataOneAndTransientValues) {
    FakeVolume v;
    // Metadata slot 1 holds a '*'-separated record; DumpMeta shows its leading 3 as the version
    // and 233 as the target LUN, which becomes snapId.
    v.storeMetadata(1, "3*A1*17*233*39*1*lun_a*snap_a*0***");
    _MetaDataParams r;
    ASSERT_TRUE(GetMetaDataParams(&v, &r));
    EXPECT_EQ(233u, r.snapId);
    DumpMeta(&v, r);
    EXPECT_TRUE(v.logged(
        "[ Array-id - A1 ] [Src-Lun - (17) lun_a] [Target-Lun- (233)[233] snap_a] "
        "[Engine - 39] [Full-Clone - No] [FS-Snap type - 0] [Version - 3] [Shared-IPs - ],[Quota - ]",
        1, "DumpMeta"))
        << v.logText();

    // Each following step breaks one thing and must fail with its own log line: empty metadata, a
    // leading 9 instead of 3, a nonzero GetMetadata result, and a null output pointer.
    v.storeMetadata(1, "");
    EXPECT_FALSE(GetMetaDataParams(&v, &r));
    EXPECT_TRUE(v.loggedContaining(" Empty Metadata returned"));
    v.storeMetadata(1, "9*A1*17*233*39*1*lun_a*snap_a*0***");
    EXPECT_FALSE(GetMetaDataParams(&v, &r));
    EXPECT_TRUE(v.logged("GetMetaDataParams failed", 2, "GetMetaDataParams")) << v.logText();
    v.getMetadataResult[1] = 1;
    EXPECT_FALSE(GetMetaDataParams(&v, &r));
    EXPECT_TRUE(v.loggedContaining("GetMetadata failed"));
    EXPECT_FALSE(GetMetaDataParams(&v, nullptr));
    EXPECT_TRUE(v.loggedContaining(" Invalid Parameter passed "));

    // Transient values are read by key; a key that was never stored answers false.
    v.storeTransient(TAVSO::TRANSIENT_TRANSPORT, "HUAWEI_CONNECT_CLI");
    std::string value;
    EXPECT_TRUE(GetTransientMetadata(&v, TAVSO::TRANSIENT_TRANSPORT, value));
    EXPECT_EQ("HUAWEI_CONNECT_CLI", value);
    EXPECT_FALSE(GetTransientMetadata(&v, TAVSO::TRANSIENT_DEVICE_LIST, value));
}
