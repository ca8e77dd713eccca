// The REST helpers that present LUN snapshots to a host, make snapshot copies and roll LUNs back,
// called directly on a logged-in client against the simulated array; and the names they give the
// array's objects.
#include <algorithm>

#include "api/mount/HuaweiRestSnapCopy.h"
#include "rest/HuaweiManageBase.h"
#include "rest/HuaweiRestSnapLife.h"
#include "rest/HuaweiRestSnapMapping.h"
#include "tests/rest/RestFixture.h"
#include "tests/support/FakeHost.h"

using namespace tavso::test;
using tavso::sim::ArrayState;
using tavso::sim::kSectorsPerGb;

namespace {

// Initiator port that request() uses unless a case sets its own.
const char kWwn[] = "21000024ff5a6b7c";

// The host name is cut so the view name (ID, underscore, host, VU) is 31 characters: a 4-character
// ID leaves 24 for the host (4+1+24+2), a 10-character ID leaves 18 (10+1+18+2); a short name
// stays whole.
TEST(ObjectNames, HostNameIsCutSoTheViewNameFitsTheArray) {
    const std::string forty(40, 'h');
    EXPECT_EQ(std::string(24, 'h'), CHuaweiManagerBase::FormHWHostName("1234", forty));
    const std::string view =
        CHuaweiManagerBase::FormMappingViewName("1234", CHuaweiManagerBase::FormHWHostName("1234", forty));
    EXPECT_EQ("1234_" + std::string(24, 'h') + "VU", view);
    EXPECT_EQ(31u, view.size());
    EXPECT_EQ(std::string(18, 'h'), CHuaweiManagerBase::FormHWHostName("1234567890", forty));
    EXPECT_EQ("mount01", CHuaweiManagerBase::FormHWHostName("1234567890", "mount01"));
}

class LunSnapMapping : public RestTest {
  protected:
    void SetUp() override {
        RestTest::SetUp();
        lun = array.model().addLun("lun_a", kSectorsPerGb);
        snap = snapshotOf(lun, "snap_a");
        ASSERT_TRUE(login(client));
    }
    // Creates the snapshot in the model and by default activates it, since a map refuses a
    // snapshot that is not activated.
    uint32_t snapshotOf(uint32_t source, const std::string& name, bool activate = true) {
        const uint32_t id = std::stoul(array.model().createSnapshots({source}, name).at(0).result.id);
        if (activate) {
            EXPECT_TRUE(array.model().activateSnapshots({id}).ok());
        }
        return id;
    }
    _MapParams request(const std::string& host = "mount01") {
        _MapParams r;
        r.lunId = snap;
        r.lunName = "snap_a";
        r.hostName = host;
        r.hba = {kWwn, false};
        r.isSnapshot = true;
        return r;
    }
    // Object names of the mapping family, sorted.
    std::vector<std::string> objects() {
        std::vector<std::string> out;
        const ArrayState s = array.model().copy();
        for (const auto& [id, h] : s.hosts)
            out.push_back("host " + h.name);
        for (const auto& [id, g] : s.hostGroups)
            out.push_back("host group " + g.name);
        for (const auto& [id, g] : s.lunGroups)
            out.push_back("LUN group " + g.name);
        for (const auto& [id, v] : s.mappingViews)
            out.push_back("view " + v.name);
        std::sort(out.begin(), out.end());
        return out;
    }
    // Makes a host in the model directly, not through the client, so a test can set up what the
    // array already holds.
    uint32_t hostNamed(const std::string& name) {
        return std::stoul(array.model().createHost(name, "Linux").id);
    }

    uint32_t lun = 0;
    uint32_t snap = 0;
};

TEST_F(LunSnapMapping, InitiatorsHostDecidesWhoseHostIsUsed) {
    struct Case {
        const char* wwn;
        const char* host;     // the request's host name
        bool existsUnbound;   // the initiator is on the array, bound to no host
        const char* boundTo;  // the host the initiator is bound to, or none
        const char* owner;    // the host that holds the initiator afterwards
    } cases[] = {
        {"2100000000000001", "m1", false, nullptr, "m1"},
        {"2100000000000002", "m2", true, nullptr, "m2"},
        {"2100000000000003", "m3", false, "esx_cluster", "esx_cluster"},
    };
    // m2 exists beforehand; m1 has to be made by the map, and m3 must never be made.
    hostNamed("m2");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wwn);
        // Each case sets up its initiator in the model before the map: unbound, or bound to a
        // newly made host.
        if (c.existsUnbound || c.boundTo) {
            array.model().createInitiator(false, c.wwn);
        }
        if (c.boundTo) {
            array.model().addInitiatorToHost(hostNamed(c.boundTo), false, c.wwn);
        }
        _MapParams r = request(c.host);
        r.hba.port = c.wwn;
        const CUboError e = mapLUNSnapsUsingRESTAPI(client, 7, r);
        ASSERT_FALSE(e.IsError()) << e.GetErrorString();
        const ArrayState s = array.model().copy();
        const auto i = std::find_if(s.initiators.begin(), s.initiators.end(),
                                    [&](const tavso::sim::Initiator& x) { return x.id == c.wwn; });
        ASSERT_NE(s.initiators.end(), i);
        ASSERT_TRUE(i->hostId);
        // An initiator that was new or unbound ends up on the request's host; one already bound
        // stays with its host.
        EXPECT_EQ(c.owner, s.hosts.at(*i->hostId).name);
        // Host group and view follow the request's name, whatever the host's.
        const std::vector<std::string> names = objects();
        EXPECT_TRUE(
            std::count(names.begin(), names.end(), "view " + std::to_string(snap) + "_" + c.host + "VU"));
        EXPECT_TRUE(std::count(names.begin(), names.end(), std::string("host group ") + c.host));
    }
    EXPECT_EQ(3u, array.model().copy().hosts.size()) << "no host was made for the bound initiator";
}

TEST_F(LunSnapMapping, InitiatorOfAnotherHostThanTheNamedOneIsRefused) {
    hostNamed("mount01");
    array.model().createInitiator(false, kWwn);
    array.model().addInitiatorToHost(hostNamed("other"), false, kWwn);
    // The array forgets to say whose the initiator is when first asked.
    rest->addFault({"GET /fc_initiator/", 1077948996, "The object does not exist.", 1});
    _MapParams r = request();
    const CUboError e = mapLUNSnapsUsingRESTAPI(client, 7, r);
    ASSERT_TRUE(e.IsError());
    // The refusal carries a code other than the injected fault's, and nothing beyond the two hosts
    // is made.
    EXPECT_EQ(0u, e.GetErrorString().rfind("Error[1077948997:", 0)) << e.GetErrorString();
    EXPECT_EQ((std::vector<std::string>{"host mount01", "host other"}), objects());
}

TEST_F(LunSnapMapping, RefusalsBeforeAnythingIsMade) {
    const uint32_t inactive = snapshotOf(lun, "snap_b", false);
    _MapParams r = request();
    r.lunId = inactive;
    // An inactive snapshot is refused with a message naming its ID.
    CUboError e = mapLUNSnapsUsingRESTAPI(client, 7, r);
    EXPECT_EQ("The snapshot LUN with ID [" + std::to_string(inactive) + "] is not in [ACTIVATED] state.",
              e.GetErrorString());

    const uint32_t view = std::stoul(array.model().createMappingView("backup_mv").id);
    r = request();
    r.mappingView = "backup_mv";
    // A request naming a mapping view the array already holds is refused; no other object is made
    // and no LUN group joins that view.
    e = mapLUNSnapsUsingRESTAPI(client, 7, r);
    EXPECT_TRUE(e.IsError());
    EXPECT_EQ(0u, e.GetErrorString().rfind("[ERROR] ", 0));
    EXPECT_EQ(std::vector<std::string>{"view backup_mv"}, objects());
    EXPECT_TRUE(array.model().copy().mappingViews.at(view).lunGroups.empty());
    EXPECT_EQ("mount01", r.hostName) << "a configured view keeps the host name as it came";
}

TEST_F(LunSnapMapping, RevertSpeedOutsideTheScaleBecomesMedium) {
    for (unsigned asked : {0u, 7u, 3u}) {
        // Speed is an in-out argument: 0 and 7 are outside the scale and come back as 2, while 3
        // is kept; the model stores the result as text.
        unsigned speed = asked;
        ASSERT_FALSE(
            revertLUNSnapsUsingRESTAPI(client, 7, std::to_string(snap), "snap_a", std::to_string(lun), speed)
                .IsError());
        EXPECT_EQ(asked == 3 ? 3u : 2u, speed);
        EXPECT_EQ(std::to_string(speed), array.model().copy().snapshots.at(snap).restoreSpeed);
        // Each rollback is waited out before the next revert starts.
        ASSERT_FALSE(
            waitForLUNSnapshotRollback(client, 7, std::to_string(snap), 5, 1000, Log, nullptr).IsError());
    }
}

// The snapshot at the job's ID must be the job's, of the volume's own LUN, before any LUN is rolled
// back: an ID reused by another snapshot, or a snapshot of another LUN, leaves every LUN as it is.
TEST_F(LunSnapMapping, RevertRollsBackOnlyTheJobsSnapshotOfTheVolumesLun) {
    const uint32_t other = array.model().addLun("lun_b", kSectorsPerGb);
    const std::string id = std::to_string(snap);
    struct Case {
        const char* name;
        uint32_t source;
        std::string error;
    };
    const Case cases[] = {
        {"other", lun,
         "Snapshot [" + id + "] is no longer the job's: the array holds [snap_a] of LUN [" +
             std::to_string(lun) + "] there, the job made [other] of LUN [" + std::to_string(lun) +
             "]; nothing was changed"},
        {"snap_a", other,
         "Snapshot [" + id + "] is no longer the job's: the array holds [snap_a] of LUN [" +
             std::to_string(lun) + "] there, the job made [snap_a] of LUN [" + std::to_string(other) +
             "]; nothing was changed"},
        {"snap_a", lun, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " of " + std::to_string(c.source));
        unsigned speed = 1;
        const CUboError e =
            revertLUNSnapsUsingRESTAPI(client, 7, id, c.name, std::to_string(c.source), speed);
        EXPECT_EQ(c.error, e.IsError() ? e.GetErrorString() : std::string());
        // A refused revert leaves restoreSpeed empty in the model; only the matching case stores
        // the given 1.
        EXPECT_EQ(c.error.empty() ? "1" : "", array.model().copy().snapshots.at(snap).restoreSpeed);
    }
    unsigned speed = 1;
    // An ID the array does not hold fails at the lookup, before the name or the source is
    // compared.
    EXPECT_EQ(
        "Unable to get the information for LUN with ID [999] Name [snap_a]",
        revertLUNSnapsUsingRESTAPI(client, 7, "999", "snap_a", std::to_string(lun), speed).GetErrorString());
}

TEST_F(LunSnapMapping, CopyOfTheSameNameIsDeletedBeforeTheNewOneIsMade) {
    FakeVolume volume;
    // Copies are named TAVCL, the snapshot ID and _1, so a second copy of the same snapshot meets
    // the first by name.
    const std::string name = "TAVCL" + std::to_string(snap) + "_1";
    std::string first, second;
    ASSERT_FALSE(createLUNSnapshotCopy(client, &volume, 7, snap, first).IsError());
    // The first copy is presented, as a map would leave it.
    _MapParams r = request();
    r.lunId = std::stoul(first);
    r.lunName = name;
    ASSERT_FALSE(mapLUNSnapsUsingRESTAPI(client, 7, r).IsError());

    // A refused deletion leaves the old copy and makes no new one.
    rest->addFault({"DELETE /snapshot/", 1077949006, "The system is busy.", 1});
    EXPECT_EQ("[ERROR] Unable to clear the snapshot copy [" + first + "] [" + name + "]",
              createLUNSnapshotCopy(client, &volume, 7, snap, second).GetErrorString());
    // The source snapshot and the first copy are both still there.
    EXPECT_EQ(2u, array.model().copy().snapshots.size());

    // Without the fault, the old copy is deleted and a new, activated one is made under the same
    // name.
    ASSERT_FALSE(createLUNSnapshotCopy(client, &volume, 7, snap, second).IsError());
    const ArrayState s = array.model().copy();
    EXPECT_EQ(0u, s.snapshots.count(std::stoul(first)));
    ASSERT_EQ(1u, s.snapshots.count(std::stoul(second)));
    EXPECT_EQ(name, s.snapshots.at(std::stoul(second)).name);
    EXPECT_EQ("Activated", s.snapshots.at(std::stoul(second)).running);
    // The emptied group and the old copy's view stay, apart.
    for (const auto& [id, v] : s.mappingViews) {
        EXPECT_TRUE(v.lunGroups.empty()) << v.name;
    }
    EXPECT_EQ(1u, s.lunGroups.size());
}

}  // namespace
