// Who the mount host is and which of its initiators a LUN goes to.
#include <gtest/gtest.h>

#include "api/mount/HuaweiHostIdentity.h"
#include "api/mount/HuaweiInitiators.h"
#include "platform/TavHostNetwork.h"
#include "tests/support/FakeHost.h"

using namespace tavso::test;

namespace {

const char kVmwareSource[] = "{idatype:vmware,vendor:HUAWEI,lunuuid:0200000000}";
// A host identifier carrying an ESX name, a user and a password, whose value holds a comma.
const char kEsxId[] = "{id:7,esxname:esx01.lab,user:root,password:S3cr,t}";

class HostIdentity : public ::testing::Test {
  protected:
    // The played machine is named mount01 for every test in this fixture.
    tavso::FixedHostNetwork machine{"mount01"};
    tavso::ScopedHostNetwork useMachine{machine};
};

TEST_F(HostIdentity, OrdinaryHostIsTheMachineNameWithoutAskingTheFramework) {
    // A plain device path is not a vmware source, so the machine's name is used and hostId is
    // never read.
    FakeVolume v("/dev/sdb");
    v.hostId = "never asked";
    std::string id;
    ASSERT_TRUE(getHostIdentifier(&v, id));
    EXPECT_EQ("mount01", id);
}

// Each case scripts the framework's first answers as result and size pairs, given before it
// returns the text.
struct HostIdCase {
    const char* name;
    std::vector<ForcedAnswer> forced;  // before the scripted text
    bool ok;
    const char* logged;
};

TEST_F(HostIdentity, VmwareHostAsksTheFramework) {
    // Result 2 with a size means the buffer was too small, and one retry with that size follows; a
    // second 2 fails, as does 2 with no size, and 1 fails at once.
    const HostIdCase cases[] = {
        {"direct answer", {}, true, nullptr},
        {"buffer too small, then the text", {{2, 6000}}, true, nullptr},
        {"refused",
         {{1, 0}},
         false,
         "Error: TAVSOHUAWEIAPI::getHostIdentifier Unable to get the host identifier (1)"},
        {"too small twice",
         {{2, 6000}, {2, 7000}},
         false,
         "Error: TAVSOHUAWEIAPI::getHostIdentifier Unable to get the host identifier (2)"},
        {"too small without a size",
         {{2, 0}},
         false,
         "Error: TAVSOHUAWEIAPI::getHostIdentifier Unable to allocate buffer"},
    };
    for (const HostIdCase& c : cases) {
        FakeVolume v(kVmwareSource);
        v.hostId = kEsxId;
        v.hostIdAnswers.assign(c.forced.begin(), c.forced.end());
        std::string id = "unchanged";
        EXPECT_EQ(c.ok, getHostIdentifier(&v, id)) << c.name;
        // On failure the output keeps its old value.
        EXPECT_EQ(c.ok ? kEsxId : "unchanged", id) << c.name;
        if (c.logged) {
            EXPECT_TRUE(v.logged(c.logged, 2)) << c.name;
        }
    }
}

TEST(HostIdentifierText, EsxNameAndMasking) {
    // The ESX name is found only with an id before it and another field after it; otherwise the
    // output is set empty.
    const std::pair<const char*, const char*> esx[] = {
        {"{id:7,esxname:esx01.lab,user:x}", "esx01.lab"},
        {"{esxname:esx01}", ""},
        {"{id:7,esxname:esx01}", ""},
    };
    for (const auto& [id, name] : esx) {
        std::string found = "stale";
        getESXFromHostIdentifier(id, found);
        EXPECT_EQ(name, found) << id;
    }
    // Masking replaces the word password and its value with one star per character and runs to the
    // closing brace, or to the end when there is none; text without a password is left as it is.
    EXPECT_EQ("{id:7,esxname:esx01.lab,user:root,********:******}", MaskHostIdentifier(kEsxId));
    EXPECT_EQ("{a:1,********:***", MaskHostIdentifier("{a:1,password:abc"));
    EXPECT_EQ("mount01", MaskHostIdentifier("mount01"));
}

struct ChoiceCase {
    const char* name;
    std::vector<std::string> names;
    std::vector<bool> iscsi;
    bool preferIscsi;
    bool ok;
    const char* port;
    bool isIscsi;
};

TEST(DetectHbaPort, ChoosesFcUnlessIscsiIsPreferred) {
    // Rows: the first FC name wins unless iSCSI is preferred, a preference falls back to FC when
    // no iSCSI name exists, a host with only iSCSI names gets iSCSI anyway, and empty names are
    // skipped.
    const ChoiceCase cases[] = {
        {"FC first", {"iqn.a", "2100aa"}, {true, false}, false, true, "2100aa", false},
        {"iSCSI preferred", {"2100aa", "iqn.a", "iqn.b"}, {false, true, true}, true, true, "iqn.a", true},
        {"only iSCSI", {"iqn.a", "iqn.b"}, {true, true}, false, true, "iqn.a", true},
        {"preferred but none", {"2100aa", "2100bb"}, {false, false}, true, true, "2100aa", false},
        {"empty names skipped", {"", "2100bb"}, {false, false}, false, true, "2100bb", false},
    };
    for (const ChoiceCase& c : cases) {
        FakeOsUtil os;
        os.initiators = {true, c.names, c.iscsi};
        FakeVolume log;
        std::string array = "2102351234ABCD000001", host = "mount01", port = "unchanged";
        // isIscsi starts opposite to the expected value, to prove the call writes it.
        bool isIscsi = !c.isIscsi;
        EXPECT_EQ(c.ok, detectHBAPort(&log, array, &os, host, false, c.preferIscsi, port, isIscsi)) << c.name;
        EXPECT_EQ(c.port, port) << c.name;
        EXPECT_EQ(c.isIscsi, isIscsi) << c.name;
        // There are two host calls: the first asks only for sizes, and the second lists for the
        // given array.
        ASSERT_EQ(2u, os.initiatorCalls().size()) << c.name;
        EXPECT_TRUE(os.initiatorCalls()[0].sizesOnly);
        EXPECT_EQ("2102351234ABCD000001", os.initiatorCalls()[1].arrayId);
    }
}

TEST(DetectHbaPort, EsxHostAndFailuresNeverLogThePassword) {
    FakeOsUtil os;
    os.esxInitiators = {true, {"iqn.esx"}, {true}};
    os.initiators = {false, {}, {}};
    FakeVolume log;
    std::string array, host = kEsxId, port;
    bool isIscsi = false;
    // With the ESX flag, the ESX initiator list is asked for, with the full host identifier.
    ASSERT_TRUE(detectHBAPort(&log, array, &os, host, true, false, port, isIscsi));
    EXPECT_EQ("iqn.esx", port);
    EXPECT_TRUE(os.initiatorCalls()[0].esx);
    EXPECT_EQ(std::optional<std::string>(kEsxId), os.initiatorCalls()[0].host);

    // Without the flag the ordinary list is used, which fails here; port keeps its earlier value
    // and the log shows the masked identifier.
    EXPECT_FALSE(detectHBAPort(&log, array, &os, host, false, false, port, isIscsi));
    EXPECT_EQ("iqn.esx", port);
    EXPECT_TRUE(log.logged(
        "Error:detect initiator info has failed [{id:7,esxname:esx01.lab,user:root,********:******}]", 2));
    // No message may contain the password.
    for (const std::string& m : log.messages()) {
        EXPECT_EQ(std::string::npos, m.find("S3cr")) << m;
    }
    // A successful answer that holds no initiators also fails.
    os.initiators = {true, {}, {}};
    EXPECT_FALSE(detectHBAPort(&log, array, &os, host, false, false, port, isIscsi));
    EXPECT_TRUE(log.logged("Error: No initiator has been detected", 2));
}

TEST(MapInitiator, ConfiguredPortOrDetection) {
    // Rows: naa. and iqn. names are taken as iSCSI and a colon-separated name as FC, each kept as
    // given; "0" or empty means detect, which picks the host's FC initiator.
    struct Case {
        const char* configured;
        const char* port;
        bool isIscsi;
    } cases[] = {
        {"naa.6000abc", "naa.6000abc", true},
        {"iqn.2024-01.lab:h1", "iqn.2024-01.lab:h1", true},
        {"10:00:00:90:FA:12:34:56", "10:00:00:90:FA:12:34:56", false},
        {"0", "2100aa", false},
        {"", "2100aa", false},
    };
    for (const Case& c : cases) {
        FakeOsUtil os;
        os.initiators = {true, {"2100aa"}, {false}};
        FakeVolume first;
        _HuaweiCliParams p;
        p.mappingPort = c.configured;
        _MapHostHBA hba;
        ASSERT_TRUE(ChooseMapInitiator(&first, &os, p, "A1", "mount01", false, hba)) << c.configured;
        EXPECT_EQ(c.port, hba.port);
        EXPECT_EQ(c.isIscsi, hba.isIscsi);
        // A configured port makes no host calls, while detection makes the two calls seen in
        // DetectHbaPort.
        EXPECT_EQ(std::string(c.port) == "2100aa" ? 2u : 0u, os.initiatorCalls().size()) << c.configured;
    }
}

TEST(MapInitiator, FcPortNormalisation) {
    // Colons are dropped and letters lowercased, and only 16 hex digits pass; a failing input is
    // left unchanged and false is returned.
    const std::pair<const char*, const char*> cases[] = {
        {"10:00:00:90:FA:12:34:56", "10000090fa123456"},
        {"21:00:00:24:FF:4C:9A:10", "21000024ff4c9a10"},
        {"20000025B5000A1F", "20000025b5000a1f"},
        {"abcd", nullptr},
        {"20000025b5000a1", nullptr},
        {"20:00:00:25:b5:00:0a:1f:00", nullptr},
    };
    for (const auto& [in, out] : cases) {
        std::string port = in;
        EXPECT_EQ(out != nullptr, NormalizeFcPort(port)) << in;
        EXPECT_EQ(out ? out : in, port);
    }
}

}  // namespace
