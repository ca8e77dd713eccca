// Two hosts that map the same snapshot (or clone LUN) share the LUN group named after it, each
// through a view of its own: one host's unmap takes away only what is its own, and the other host
// keeps seeing the LUN through its view, its group and the LUN in it; the last host's unmap takes
// apart the rest. Over the CLI and over REST, through the exports.
#include <gtest/gtest.h>

#include <optional>
#include <set>

#include "api/exports/TAVSOHuaweiAPI.h"
#include "sim/model/Presentation.h"
#include "tests/mount/MountBed.h"

namespace tavso::test {
namespace {

constexpr const char* kSecondHost = "mount02";
constexpr const char* kSecondWwn = "21000024ff5a6b7d";

struct Subject {
    const char* serial;
    const char* firmware;
    int engineId;  // 39: LUN snapshots; 40: clone LUNs
};

const Subject kSubjects[] = {
    {kArrayA, kCliFirmware, 39},
    {kArrayA, kCliFirmware, 40},
    {kArrayB, kRestFirmware, 39},
    {kArrayB, kRestFirmware, 40},
};

std::string viewOf(uint32_t id, const std::string& host) {
    return std::to_string(id) + "_" + host + "VU";
}

std::string objectName(BedArray& a, uint32_t id, int engineId) {
    const sim::ArrayState s = a.model().copy();
    return engineId == 39 ? s.snapshots.at(id).name : s.luns.at(id).name;
}

// The array objects the initiator is presented.
std::vector<uint32_t> presentedTo(BedArray& a, const std::string& initiator) {
    std::vector<uint32_t> ids;
    for (const auto& o : sim::presentedObjects(a.model().copy(), {initiator})) {
        ids.push_back(o.id);
    }
    return ids;
}

// The first host's presentation: its view's host and LUN groups, and what the LUN group holds.
struct Presentation {
    std::set<uint32_t> hostGroups;
    std::set<uint32_t> lunGroups;
    std::set<uint32_t> members;

    bool operator==(const Presentation& o) const {
        return hostGroups == o.hostGroups && lunGroups == o.lunGroups && members == o.members;
    }
};

std::optional<Presentation> presentationOf(BedArray& a, const std::string& view) {
    const sim::ArrayState s = a.model().copy();
    for (const auto& [id, v] : s.mappingViews) {
        if (v.name != view) {
            continue;
        }
        Presentation p{v.hostGroups, v.lunGroups, {}};
        for (uint32_t g : v.lunGroups) {
            const sim::LunGroup& group = s.lunGroups.at(g);
            p.members.insert(group.luns.begin(), group.luns.end());
            p.members.insert(group.snapshots.begin(), group.snapshots.end());
        }
        return p;
    }
    return std::nullopt;
}

// The second host's map is refused where it would make its view: the LUN group it shares with the
// first host holds the LUN already.
void refuseViewCreation(BedArray& a) {
    sim::FaultPlan plan;
    sim::CliFault refuse;
    refuse.pattern = "^create mapping_view";
    refuse.refuse = "The number of objects has reached the upper limit.";
    plan.rules.push_back(refuse);
    a.sim->setFaultPlan(plan);
    a.rest->addFault(
        {"POST /mappingview", 1077949001, "The number of objects has reached the upper limit.", 1});
}

void clearFaults(BedArray& a) {
    a.sim->setFaultPlan({});
    a.rest->clearFaults();
}

TEST(SharedLunGroup, OneHostsUnmapLeavesTheOtherHostsPresentation) {
    for (const Subject& subject : kSubjects) {
        for (bool secondMapRefused : {false, true}) {
            SCOPED_TRACE(
                std::string(subject.firmware) + ", engine " + std::to_string(subject.engineId) +
                (secondMapRefused ? ", the second host's map refused at its view" : ", both hosts mapped"));
            OneVolumeBed one(subject.serial, subject.firmware, subject.engineId);
            BedArray& a = one.array;
            FakeVolume& v = one.volume;
            MountOptions options;
            options.name = kSecondHost;
            options.initiators = {{kSecondWwn, false}};
            MountBed second(one.job, options);
            const uint32_t lun = snapOf(v);
            const std::string group = "LUN group " + objectName(a, lun, subject.engineId);
            const std::string firstView = viewOf(lun, kMountHost);

            ASSERT_EQ(0, one.mount.map());
            if (secondMapRefused) {
                refuseViewCreation(a);
                EXPECT_EQ(1, second.map());
                EXPECT_EQ(11, v.status());
                clearFaults(a);
                EXPECT_EQ((std::vector<std::string>{group, "view " + firstView}),
                          MountBed::groupsAndViews(a));
            } else {
                ASSERT_EQ(0, second.map());
                EXPECT_EQ(std::vector<uint32_t>{lun}, MountBed::viewMembers(a, viewOf(lun, kSecondHost)));
            }
            const std::optional<Presentation> first = presentationOf(a, firstView);
            ASSERT_TRUE(first);
            EXPECT_EQ(std::set<uint32_t>{lun}, first->members);

            v.clearRecords();
            EXPECT_EQ(0, second.unmap());
            EXPECT_EQ(14, v.status());
            EXPECT_TRUE(v.errors().empty()) << v.logText();
            EXPECT_EQ(first, presentationOf(a, firstView)) << "the first host's view, group and LUN";
            EXPECT_EQ((std::vector<std::string>{group, "view " + firstView}), MountBed::groupsAndViews(a));
            EXPECT_EQ(std::vector<uint32_t>{lun}, presentedTo(a, kMountWwn));
            EXPECT_TRUE(presentedTo(a, kSecondWwn).empty());
            EXPECT_TRUE(second.devices().empty());
            one.mount.host->sync();
            EXPECT_NE("", one.mount.device(a, lun)) << "the first host still sees the LUN";
            EXPECT_EQ(std::string::npos, v.logText().find("left on the array")) << v.logText();

            EXPECT_EQ(0, one.mount.unmap());
            EXPECT_EQ(14, v.status());
            EXPECT_TRUE(MountBed::groupsAndViews(a).empty());
            EXPECT_TRUE(presentedTo(a, kMountWwn).empty());
            EXPECT_TRUE(a.model().lunGroupsOf(lun).empty());
            EXPECT_TRUE(one.mount.devices().empty());
        }
    }
}

// Whether another host's view holds the group is untold when the array will not list the views: the
// group keeps the LUN and is named as left, while this host's view goes. The delete then takes the
// snapshot or clone LUN out of the group (a snapshot's delete, withdrawing again, also deletes the
// group).
TEST(SharedLunGroup, UntoldViewsOfTheGroupKeepItsLun) {
    for (const Subject& subject : kSubjects) {
        SCOPED_TRACE(std::string(subject.firmware) + ", engine " + std::to_string(subject.engineId));
        OneVolumeBed one(subject.serial, subject.firmware, subject.engineId);
        BedArray& a = one.array;
        FakeVolume& v = one.volume;
        const uint32_t lun = snapOf(v);
        const std::string name = objectName(a, lun, subject.engineId);
        ASSERT_EQ(0, one.mount.map());
        sim::FaultPlan plan;
        sim::CliFault refuse;
        refuse.pattern = "^show mapping_view general$";
        refuse.refuse = "The operation failed.";
        plan.rules.push_back(refuse);
        a.sim->setFaultPlan(plan);
        a.rest->addFault({"GET /mappingview/associate", 50331651, "The operation failed.", 3});
        v.clearRecords();

        EXPECT_EQ(0, one.mount.unmap());
        EXPECT_EQ(14, v.status());
        EXPECT_EQ(std::vector<std::string>{"LUN group " + name}, MountBed::groupsAndViews(a));
        EXPECT_EQ(1u, a.model().lunGroupsOf(lun).size());
        EXPECT_TRUE(presentedTo(a, kMountWwn).empty());
        EXPECT_NE(std::string::npos, v.logText().find("LUN group (" + name + ")")) << v.logText();

        clearFaults(a);
        EXPECT_EQ(0, one.mount.call(tavso_deleteSnaps, {&v}));
        EXPECT_TRUE(a.model().lunGroupsOf(lun).empty());
        EXPECT_TRUE(subject.engineId == 40 || MountBed::groupsAndViews(a).empty());
        EXPECT_TRUE(a.snapshots().empty());
        EXPECT_EQ(0u, a.model().copy().luns.count(lun));
    }
}

}  // namespace
}  // namespace tavso::test
