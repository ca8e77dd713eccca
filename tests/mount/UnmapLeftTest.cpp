// What an unmap leaves on the array once the view no longer presents the snapshot: a clean-up step
// the array refused or left unanswered (a dropped session, a lost reply, a busy array) is tried
// again, and a LUN group or view that still cannot be removed is named in the volume's log as
// left on the array. The host was told the truth either way: the snapshot is withdrawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "api/exports/TAVSOHuaweiAPI.h"
#include "sim/cli/FaultPlan.h"
#include "tests/mount/MountBed.h"
#include "tests/support/CliFaults.h"

namespace tavso::test {
namespace {

const char kLeft[] = "left on the array";

std::string text(uint32_t id) {
    return std::to_string(id);
}

std::string viewOf(uint32_t snap) {
    return text(snap) + "_" + kMountHost + "VU";
}

// The array's objects besides the host side the map made (host, host group, initiator).
std::vector<std::string> leftObjects(BedArray& a) {
    std::vector<std::string> out;
    for (const std::string& o : MountBed::mappingObjects(a)) {
        if (o.rfind("LUN group ", 0) == 0 || o.rfind("view ", 0) == 0) {
            out.push_back(o);
        }
    }
    return out;
}

// The lines of the volume that say something is left on the array.
std::vector<std::string> leftLines(FakeVolume& v) {
    std::vector<std::string> out;
    for (const std::string& m : v.messages()) {
        if (m.find(kLeft) != std::string::npos) {
            out.push_back(m);
        }
    }
    return out;
}

bool namedIn(const std::vector<std::string>& lines, const std::string& what, const std::string& answer) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
        return l.find(what) != std::string::npos && l.find(answer) != std::string::npos;
    });
}

sim::CliFault cliFault(const std::string& command, std::function<void(sim::CliFault&)> how) {
    sim::CliFault f;
    f.pattern = "^" + command;
    how(f);
    return f;
}

// Every try refused, or only the first two: the clean-up tries three times.
const auto refused = [](sim::CliFault& f) { f.refuse = "The operation failed."; };
const auto refusedTwice = [](sim::CliFault& f) {
    f.refuse = "The operation failed.";
    f.times = 2;
};
const auto dropped = [](sim::CliFault& f) {
    f.dropBeforeReply = true;
    f.times = 1;
};
// One more busy answer than the CLI session waits through on its own.
const auto busyForGood = [](sim::CliFault& f) { f.busy = 6; };

struct Case {
    const char* name;
    std::vector<sim::CliFault> cli;
    std::vector<sim::RestFault> rest;
    std::vector<std::string> left;  // "LUN group" (the snapshot's own) and "view", besides the host side
    const char* answer;             // what the lines of the objects left quote
};

const int kEngines[] = {39 /* LUN snapshots */, 40 /* clone LUNs */};

// The name of the snapshot, or of the clone LUN.
std::string objectName(BedArray& a, uint32_t id, int engineId) {
    const sim::ArrayState s = a.model().copy();
    return engineId == 39 ? s.snapshots.at(id).name : s.luns.at(id).name;
}

// Runs map, then unmap under the case's faults: the unmap succeeds, the view presents nothing,
// and what is left is named, with the array's answer.
void unmapUnder(const Case& c, const std::string& serial, const std::string& firmware, int engineId) {
    SCOPED_TRACE(std::string(c.name) + ", engine " + std::to_string(engineId));
    OneVolumeBed one(serial, firmware, engineId);
    BedArray& a = one.array;
    FakeVolume& v = one.volume;
    MountBed& m = one.mount;
    ASSERT_EQ(0, m.map());
    const uint32_t snap = snapOf(v);
    const std::string snapName = objectName(a, snap, engineId);
    sim::FaultPlan plan;
    plan.rules = c.cli;
    a.sim->setFaultPlan(plan);
    for (const sim::RestFault& f : c.rest) {
        a.rest->addFault(f);
    }
    v.clearRecords();

    EXPECT_EQ(0, m.unmap());
    EXPECT_EQ(14, v.status());
    EXPECT_TRUE(v.errors().empty()) << v.logText();
    EXPECT_TRUE(MountBed::viewMembers(a, viewOf(snap)).empty());
    EXPECT_EQ("", m.device(a, snap));

    std::vector<std::string> expected;
    for (const std::string& kind : c.left) {
        expected.push_back(kind == "view" ? "view " + viewOf(snap) : "LUN group " + snapName);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, leftObjects(a));
    const std::vector<std::string> lines = leftLines(v);
    EXPECT_EQ(expected.size(), lines.size()) << v.logText();
    for (const std::string& kind : c.left) {
        const std::string what =
            kind == "view" ? "Mapping view (" + viewOf(snap) + ")" : "LUN group (" + snapName + ")";
        EXPECT_TRUE(namedIn(lines, what, c.answer)) << what << "\n" << v.logText();
    }

    // Whatever is left, the snapshot or clone itself can go.
    a.sim->setFaultPlan({});
    a.rest->clearFaults();
    EXPECT_EQ(0, m.call(tavso_deleteSnaps, {&v}));
    EXPECT_TRUE(a.snapshots().empty());
    EXPECT_EQ(0u, a.model().copy().luns.count(snap));
}

TEST(UnmapLeft, CliCleanUpStepsTriedAgainOrNamed) {
    const Case cases[] = {
        {"group deletion refused",
         {cliFault("delete lun_group", refused)},
         {},
         {"LUN group"},
         "operation failed"},
        // The group keeps the snapshot and cannot be deleted: named once.
        {"removal from the group refused",
         {cliFault("remove lun_group lun", refused)},
         {},
         {"LUN group"},
         "operation failed"},
        {"view deletion refused",
         {cliFault("delete mapping_view", refused)},
         {},
         {"view"},
         "operation failed"},
        {"view listing refused",
         {cliFault("show mapping_view lun_group", refused)},
         {},
         {"view"},
         "operation failed"},
        // An array still settling the step before refuses for a moment.
        {"group deletion refused twice", {cliFault("delete lun_group", refusedTwice)}, {}, {}, ""},
        {"view deletion refused twice", {cliFault("delete mapping_view", refusedTwice)}, {}, {}, ""},
        // On a session opened again the group is found gone: the first try took effect.
        {"group deletion's reply lost", {cliFault("delete lun_group", dropped)}, {}, {}, ""},
        {"view deletion's reply lost", {cliFault("delete mapping_view", dropped)}, {}, {}, ""},
        {"view deletion busy for a while", {cliFault("delete mapping_view", busyForGood)}, {}, {}, ""},
    };
    for (int engineId : kEngines) {
        for (const Case& c : cases) {
            unmapUnder(c, kArrayA, kCliFirmware, engineId);
        }
    }
}

TEST(UnmapLeft, RestCleanUpStepsTriedAgainOrNamed) {
    const Case cases[] = {
        {"removals from the group refused",
         {},
         {{"DELETE /lungroup/", 50331651, "Refused.", 3}},
         {"LUN group"},
         "50331651"},
        {"view deletion refused",
         {},
         {{"DELETE /mappingview/", 50331651, "Refused.", 3}},
         {"view"},
         "50331651"},
        // The snapshot leaves its group instead: no longer presented, but group and view stay.
        {"group will not leave the view",
         {},
         {{"PUT /mappingview/remove_associate", 50331651, "Refused.", 3}},
         {"LUN group", "view"},
         "50331651"},
        {"view listing refused",
         {},
         {{"GET /lungroup/associate", 50331651, "Refused.", 3}},
         {"view"},
         "50331651"},
        {"group deletion refused twice", {}, {{"DELETE /lungroup/", 50331651, "Refused.", 2}}, {}, ""},
        {"view deletion refused twice", {}, {{"DELETE /mappingview/", 1077936859, "Refused.", 2}}, {}, ""},
        {"reply to the removal from the group lost", {}, {{"DELETE /lungroup/", 0, "", 1, {}, true}}, {}, ""},
        {"view deletion busy twice", {}, {{"DELETE /mappingview/", 1077949006, "Busy.", 2}}, {}, ""},
    };
    for (int engineId : kEngines) {
        for (const Case& c : cases) {
            unmapUnder(c, kArrayB, kRestFirmware, engineId);
        }
    }
}

// The view went without the job: the snapshot's (or clone LUN's) own LUN group still holds it, and
// is emptied and deleted over the CLI as over REST; one the array will not say it holds is named
// (over REST the unmap fails instead, for a repeat).
TEST(UnmapLeft, ViewRemovedBehindTheJob) {
    struct Subject {
        const char* serial;
        const char* firmware;
        int engineId;
        bool lookUpRefused;
    } subjects[] = {
        {kArrayA, kCliFirmware, 39, false},  {kArrayA, kCliFirmware, 39, true},
        {kArrayA, kCliFirmware, 40, false},  {kArrayA, kCliFirmware, 40, true},
        {kArrayB, kRestFirmware, 40, false},
    };
    for (const Subject& t : subjects) {
        SCOPED_TRACE(std::string(t.firmware) + ", engine " + std::to_string(t.engineId) +
                     (t.lookUpRefused ? ", group look-up refused" : ", group found"));
        OneVolumeBed one(t.serial, t.firmware, t.engineId);
        BedArray& a = one.array;
        FakeVolume& v = one.volume;
        ASSERT_EQ(0, one.mount.map());
        const uint32_t snap = snapOf(v);
        const std::string snapName = objectName(a, snap, t.engineId);
        a.model().dropObject("mappingview", viewOf(snap));
        if (t.lookUpRefused) {
            sim::FaultPlan plan;
            plan.rules = {cliFault("show lun_group general", refused)};
            a.sim->setFaultPlan(plan);
        }
        v.clearRecords();

        EXPECT_EQ(0, one.mount.unmap());
        EXPECT_EQ(14, v.status());
        const std::vector<std::string> lines = leftLines(v);
        if (t.lookUpRefused) {
            EXPECT_EQ(std::vector<std::string>{"LUN group " + snapName}, leftObjects(a));
            EXPECT_TRUE(namedIn(lines, "LUN group (" + snapName + ")", "operation failed")) << v.logText();
        } else {
            EXPECT_TRUE(leftObjects(a).empty());
            EXPECT_TRUE(a.model().lunGroupsOf(snap).empty());
            EXPECT_TRUE(lines.empty()) << v.logText();
        }
    }
}

// Over REST a look-up of that group left unanswered is no proof that the group is gone: the unmap
// fails, and a repeat empties and deletes the group.
TEST(UnmapLeft, UnansweredGroupLookUpAfterTheViewWentFailsTheRestUnmap) {
    for (int engineId : kEngines) {
        SCOPED_TRACE("engine " + std::to_string(engineId));
        OneVolumeBed one(kArrayB, kRestFirmware, engineId);
        BedArray& a = one.array;
        FakeVolume& v = one.volume;
        ASSERT_EQ(0, one.mount.map());
        const uint32_t snap = snapOf(v);
        const std::string snapName = objectName(a, snap, engineId);
        a.model().dropObject("mappingview", viewOf(snap));
        a.rest->addFault({"GET /lungroup", 0, "", 1, {}, true});

        EXPECT_EQ(1, one.mount.unmap());
        EXPECT_EQ(15, v.status());
        ASSERT_FALSE(v.errors().empty());
        EXPECT_EQ(62010, v.errors()[0].code);
        EXPECT_EQ(std::vector<std::string>{"LUN group " + snapName}, leftObjects(a));
        EXPECT_FALSE(a.model().lunGroupsOf(snap).empty());

        v.clearRecords();
        EXPECT_EQ(0, one.mount.unmap());
        EXPECT_EQ(14, v.status());
        EXPECT_TRUE(leftObjects(a).empty());
        EXPECT_TRUE(a.model().lunGroupsOf(snap).empty());
        EXPECT_TRUE(leftLines(v).empty()) << v.logText();
    }
}

// A withdrawal the array refuses, or a look-up it leaves unanswered, is no proof that the snapshot
// left the view: the unmap fails rather than report it withdrawn, the snapshot stays presented,
// and a repeat completes it. The view is the job's own, or the administrator's one the snapshot
// only leaves.
TEST(UnmapLeft, RefusedOrUnansweredWithdrawalFailsTheUnmapAndARepeatCompletesIt) {
    // today: a reply that never came shows its code -1 as an unsigned number.
    const std::string lost = "Error[18446744073709551615:REST call failed: HTTP 502]";
    const std::string refusedCli = std::string("[ERROR]") + kRefusedReply;
    struct Case {
        const char* what;
        const char* serial;
        const char* firmware;
        bool configuredView;
        std::vector<sim::CliFault> cli;
        std::vector<sim::RestFault> rest;
        std::string error;  // "%s": the view's name
    } cases[] = {
        {"CLI view look-up refused",
         kArrayA,
         kCliFirmware,
         false,
         {cliFault("show mapping_view general", refused)},
         {},
         refusedCli},
        {"CLI group removal from the view refused",
         kArrayA,
         kCliFirmware,
         false,
         {cliFault("remove mapping_view lun_group", refused)},
         {},
         refusedCli},
        {"REST view look-up unanswered",
         kArrayB,
         kRestFirmware,
         false,
         {},
         {{"GET /mappingview", 0, "", 1, {}, true}},
         lost},
        {"REST group look-up unanswered",
         kArrayB,
         kRestFirmware,
         false,
         {},
         {{"GET /lungroup", 0, "", 1, {}, true}},
         lost},
        // The group stays in the view and keeps the snapshot, at every try.
        {"REST group removals refused",
         kArrayB,
         kRestFirmware,
         false,
         {},
         {{"PUT /mappingview/remove_associate", 50331651, "Refused.", 3},
          {"DELETE /lungroup/associate", 50331651, "Refused.", 3}},
         "Error[50331651:Refused.]"},
        {"CLI removal from the configured view refused",
         kArrayA,
         kCliFirmware,
         true,
         {cliFault("remove lun_group lun", refused)},
         {},
         refusedCli},
        {"REST removal from the configured view refused",
         kArrayB,
         kRestFirmware,
         true,
         {},
         {{"DELETE /lungroup/associate", 50331651, "Refused.", 3}},
         "Error[50331651:Refused.]"},
        {"CLI listing of the configured view's groups dropped",
         kArrayA,
         kCliFirmware,
         true,
         {cliFault("show mapping_view lun_group", dropped)},
         {},
         "Error reading stdout channel. [end of stream reached before the prompt] [show mapping_view "
         "lun_group "
         "mapping_view_id=1\r\n]"},
        {"REST listing of the configured view's groups unanswered",
         kArrayB,
         kRestFirmware,
         true,
         {},
         {{"GET /lungroup/associate", 0, "", 1, {}, true}},
         lost},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SnapJobBed job;
        BedArray& a = snappedArray(job, 1, c.serial, c.firmware);
        FakeVolume& v = *job.volumes[0];
        if (c.configuredView) {
            MountBed::presentDirectly(a, {}, kMountWwn, "backup_mv");
            v.configString["SMCONFIG_NAME_USE_ONLY_THIS_MAPPING_VIEW"] = "backup_mv";
        }
        MountBed m(job);
        ASSERT_EQ(0, m.map());
        const uint32_t snap = snapOf(v);
        const std::string view = c.configuredView ? "backup_mv" : viewOf(snap);
        sim::FaultPlan plan;
        plan.rules = c.cli;
        a.sim->setFaultPlan(plan);
        for (const sim::RestFault& f : c.rest) {
            a.rest->addFault(f);
        }
        std::string error = c.error;
        if (const size_t at = error.find("%s"); at != std::string::npos) {
            error.replace(at, 2, view);
        }

        EXPECT_EQ(1, m.unmap());
        EXPECT_EQ(15, v.status());
        EXPECT_EQ((std::vector<ErrorReport>{{62010, error}}), v.errors());
        EXPECT_EQ(std::vector<uint32_t>{snap}, MountBed::viewMembers(a, view));
        EXPECT_FALSE(m.device(a, snap).empty());

        a.sim->setFaultPlan({});
        a.rest->clearFaults();
        EXPECT_EQ(0, m.unmap());
        EXPECT_EQ(14, v.status());
        EXPECT_TRUE(MountBed::viewMembers(a, view).empty());
        EXPECT_EQ("", m.device(a, snap));
    }
}

}  // namespace
}  // namespace tavso::test
