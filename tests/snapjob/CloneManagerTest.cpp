// The clone managers' own operations, over the CLI and over REST against the simulated array:
// deletion in each mode, retention of retired clones, the refusals, and the faults they mend.
#include <gtest/gtest.h>

#include "tests/snapjob/CloneBed.h"

namespace {

using tavso::test::addCloneArray;
using tavso::test::AnyCloneManager;
using tavso::test::BedArray;
using tavso::test::clonePairs;
using tavso::test::cloneParams;
using tavso::test::kTransports;
using tavso::test::lunNames;
using tavso::test::SnapJobBed;
using tavso::test::sorted;
using tavso::test::Transport;

const uint64_t kTenGb = 10 * tavso::sim::kSectorsPerGb;

// A bed with one array and a source LUN "src".
struct CloneArray {
    explicit CloneArray(const Transport& t, const char* firmware = nullptr)
        : array(bed.addArray(tavso::test::kCloneSerial, firmware ? firmware : t.firmware)),
          source(array.model().addLun("src", kTenGb)) {}

    uint32_t pairId() {
        return array.model().with([](const tavso::sim::ArrayState& s) { return s.clones.begin()->first; });
    }
    // A retired clone LUN already kept in the source's pair.
    void keep(const std::string& name) {
        const uint32_t lun = array.model().addLun(name, kTenGb);
        ASSERT_TRUE(array.model().addCloneSecondary(pairId(), lun, "medium", false).ok());
    }

    SnapJobBed bed;
    BedArray& array;
    uint32_t source;
};

// Full clones and forced deletes take the clone LUN and its pair away; an incremental clone is
// retired in its pair. A second delete of the same clone, and a delete under another name, change
// nothing and succeed.
TEST(CloneManager, DeleteCloneInEachMode) {
    struct Case {
        bool fullClone;
        bool force;
        std::vector<std::string> luns;
        std::vector<std::string> pairs;
    } cases[] = {
        {true, false, {"src"}, {}},
        {false, false, {"src", "TAV_DEL_c1"}, {"TAV_Clone_1 of src: TAV_DEL_c1 (Split)"}},
        {false, true, {"src"}, {}},
    };
    for (const Case& c : cases) {
        for (const Transport& t : kTransports) {
            SCOPED_TRACE(std::string(t.name) + (c.fullClone ? " full" : " incremental") +
                         (c.force ? " forced" : ""));
            CloneArray a(t);
            AnyCloneManager manager(t.rest, cloneParams(a.array, c.fullClone), a.bed.os);
            unsigned clone = 0;
            ASSERT_TRUE(manager.create(a.source, "c1", clone)) << manager.error();
            EXPECT_TRUE(manager.remove(clone, "other", c.force)) << manager.error();
            EXPECT_EQ((std::vector<std::string>{"src", "c1"}), lunNames(a.array))
                << "another name: untouched";

            EXPECT_TRUE(manager.remove(clone, "c1", c.force)) << manager.error();
            EXPECT_EQ(c.luns, lunNames(a.array));
            EXPECT_EQ(c.pairs, clonePairs(a.array));
            EXPECT_TRUE(manager.remove(clone, "c1", c.force)) << manager.error();
            EXPECT_EQ(c.luns, lunNames(a.array));
        }
    }
}

// A pair keeps at most the retain count of retired clones: once it holds that many, the one whose
// name sorts first goes before the next is retired.
TEST(CloneManager, RetiringBeyondTheRetainCountDeletesTheOldest) {
    struct Case {
        std::vector<std::string> kept;
        std::vector<std::string> after;
    } cases[] = {
        {{"TAV_DEL_b", "TAV_DEL_a", "TAV_DEL_c"}, {"TAV_DEL_b", "TAV_DEL_c", "TAV_DEL_c1"}},
        {{"TAV_DEL_b", "TAV_DEL_a"}, {"TAV_DEL_b", "TAV_DEL_a", "TAV_DEL_c1"}},
        {{"TAV_DEL_d", "TAV_DEL_b", "TAV_DEL_a", "TAV_DEL_c"},
         {"TAV_DEL_d", "TAV_DEL_b", "TAV_DEL_c", "TAV_DEL_c1"}},
    };
    for (const Case& c : cases) {
        for (const Transport& t : kTransports) {
            SCOPED_TRACE(std::string(t.name) + " " + std::to_string(c.kept.size()) + " kept");
            CloneArray a(t);
            AnyCloneManager manager(t.rest, cloneParams(a.array, false, 3), a.bed.os);
            unsigned clone = 0;
            ASSERT_TRUE(manager.create(a.source, "c1", clone)) << manager.error();
            for (const std::string& name : c.kept) {
                a.keep(name);
            }
            ASSERT_TRUE(manager.remove(clone, "c1", false)) << manager.error();
            std::vector<std::string> luns = c.after;
            luns.push_back("src");
            EXPECT_EQ(sorted(luns), sorted(lunNames(a.array)));
            EXPECT_EQ(c.after.size(), a.array.model().copy().clones.begin()->second.secondaries.size());
        }
    }
}

// Completion refuses a clone LUN that is gone or carries another name, and says which.
TEST(CloneManager, CompletionRefusesAWrongTarget) {
    for (const Transport& t : kTransports) {
        SCOPED_TRACE(t.name);
        CloneArray a(t);
        AnyCloneManager manager(t.rest, cloneParams(a.array, false), a.bed.os);
        unsigned clone = 0;
        ASSERT_TRUE(manager.create(a.source, "c1", clone)) << manager.error();
        const std::string id = std::to_string(clone), src = std::to_string(a.source);
        EXPECT_FALSE(manager.complete(a.source, clone, "c0", false));
        EXPECT_EQ(t.rest ? "1:Clone Secondary lun Name mismatched [c1] [c0]"
                         : "[ERROR] Clone Name mismatched " + src + "[c1] [c0]",
                  manager.error());
        EXPECT_FALSE(manager.complete(a.source, clone + 7, "c1", false));
        EXPECT_EQ(t.rest ? "1:Clone Seconday lun not found [" + std::to_string(clone + 7) + "]"
                         : "[ERROR] Clone not found " + std::to_string(clone + 7),
                  manager.error());
        EXPECT_TRUE(manager.complete(a.source, clone, "c1", false)) << manager.error();
    }
}

// A thin clone LUN gets an initial capacity only on firmware older than V300R003C00.
TEST(CloneManager, ThinCloneLunInitialCapacityOnOlderFirmware) {
    for (const char* firmware : {"V200R002C00", "V300R006C00"}) {
        SCOPED_TRACE(firmware);
        CloneArray a(kTransports[0], firmware);
        const uint32_t big = a.array.model().addLun("big", 500 * tavso::sim::kSectorsPerGb);
        _HuaweiCliParams p = cloneParams(a.array, true);
        p.provisioning = 1;
        AnyCloneManager manager(false, p, a.bed.os);
        unsigned clone = 0;
        ASSERT_TRUE(manager.create(big, "c1", clone)) << manager.error();
        // 500 GB in sectors, and 20 % of it (the percentage not set).
        const std::string old =
            std::string(firmware) < "V300R003C00" ? " initial_capacity=209715200sectors" : "";
        EXPECT_EQ(std::vector<std::string>{"create lun name=c1 pool_id=0 capacity=1048576000sectors "
                                           "owner_controller=0A lun_type=thin" +
                                           old},
                  a.array.commandsStarting("create lun "));
    }
}

// A clone name another LUN already carries fails the clone: that LUN is never taken as the
// target (it would be overwritten with the source's data) and stays as it was.
TEST(CloneManager, CloneNameTakenByAnotherLunIsRefused) {
    for (const Transport& t : kTransports) {
        SCOPED_TRACE(t.name);
        CloneArray a(t);
        a.array.model().addLun("c1", kTenGb);
        AnyCloneManager manager(t.rest, cloneParams(a.array, true), a.bed.os);
        unsigned clone = 0;
        EXPECT_FALSE(manager.create(a.source, "c1", clone));
        EXPECT_NE(std::string::npos, manager.error().find("The object name already exists."))
            << manager.error();
        EXPECT_EQ(0u, clone);
        EXPECT_EQ((std::vector<std::string>{"src", "c1"}), lunNames(a.array));
        EXPECT_TRUE(clonePairs(a.array).empty());
    }
}

// A new LUN that never comes online is taken away again: nothing would ever name it.
TEST(CloneManager, NewLunThatNeverComesOnlineIsTakenAway) {
    for (const Transport& t : kTransports) {
        SCOPED_TRACE(t.name);
        CloneArray a(t);
        tavso::sim::ModelFaults faults;
        faults.lunOnlineShows = 1000;
        a.array.sim->setModelFaults(faults);
        AnyCloneManager manager(t.rest, cloneParams(a.array, true), a.bed.os);
        unsigned clone = 0;
        EXPECT_FALSE(manager.create(a.source, "c1", clone));
        const std::string made = std::to_string(a.source + 1);
        EXPECT_EQ(t.rest ? "1:New Lun did not come online - " + made
                         : "[ERROR] New Lun did not come online - " + made,
                  manager.error());
        EXPECT_EQ(std::vector<std::string>{"src"}, lunNames(a.array));
    }
}

// A delete whose look-up of the LUN fails (the session drops, the array is busy) fails: only the
// array's word that the LUN is gone counts as deleted.
TEST(CloneManager, DeleteWhoseLookUpFailsFails) {
    for (const Transport& t : kTransports) {
        SCOPED_TRACE(t.name);
        CloneArray a(t);
        AnyCloneManager manager(t.rest, cloneParams(a.array, true), a.bed.os);
        unsigned clone = 0;
        ASSERT_TRUE(manager.create(a.source, "c1", clone)) << manager.error();
        if (t.rest) {
            a.array.rest->addFault({"GET /lun/", 1077949006, "The system is busy.", 1});
        } else {
            tavso::sim::CliFault drop;
            drop.pattern = "^show lun general lun_id=";
            drop.dropBeforeReply = true;
            a.array.sim->setFaultPlan({{drop}});
        }
        EXPECT_FALSE(manager.remove(clone, "c1", false));
        EXPECT_NE(std::string::npos,
                  manager.error().find(t.rest ? "1077949006:The system is busy." : "end of stream"))
            << manager.error();
        EXPECT_EQ((std::vector<std::string>{"src", "c1"}), lunNames(a.array));
    }
}

}  // namespace
