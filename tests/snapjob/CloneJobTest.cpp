// Whole clone-engine jobs through the exported functions: prepare makes a clone LUN per volume,
// snap completes it, over the array's CLI or its REST interface. The tests look at the array's
// LUNs and clone pairs as well as at what the host was told.
#include <gtest/gtest.h>

#include <algorithm>

#include "api/TAVSOHuaweiAPI.h"
#include "tests/snapjob/CloneBed.h"

namespace {

using tavso::test::addCloneArray;
using tavso::test::AnyCloneManager;
using tavso::test::BedArray;
using tavso::test::cloneMetadata;
using tavso::test::clonePairs;
using tavso::test::cloneParams;
using tavso::test::ErrorReport;
using tavso::test::FakeVolume;
using tavso::test::kTransports;
using tavso::test::lunNamed;
using tavso::test::lunNames;
using tavso::test::SnapJobBed;
using tavso::test::Transport;

size_t countOf(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
}

std::string pairName(uint32_t lun) {
    return "TAV_Clone_" + std::to_string(lun);
}

// Two volumes, full clones, serial or parallel: each gets a new clone LUN in a pair of its own,
// synchronised and split at prepare; the snap synchronises it once more and takes it out of the
// pair. Everything the clones need is on the array; nothing else is.
TEST(CloneJob, FullClonesOverEitherTransportSerialOrParallel) {
    for (const Transport& t : kTransports) {
        for (bool parallel : {true, false}) {
            SCOPED_TRACE(std::string(t.name) + (parallel ? " parallel" : " serial"));
            SnapJobBed bed;
            BedArray& a = addCloneArray(bed, t, parallel ? "" : "HW_ENABLE_PARALLEL_SNAP_OPERATIONS=0\n");
            FakeVolume& va = bed.addVolume(a, "lun_a", "clone_a");
            FakeVolume& vb = bed.addVolume(a, "lun_b", "clone_b");
            const uint32_t la = bed.luns[0], lb = bed.luns[1];

            ASSERT_EQ(0, bed.prepare()) << va.logText();
            const uint32_t ca = lunNamed(a, "clone_a"), cb = lunNamed(a, "clone_b");
            ASSERT_NE(0u, ca);
            ASSERT_NE(0u, cb);
            EXPECT_EQ(cloneMetadata(la, ca, "lun_a", "clone_a", true), va.metadata(1));
            EXPECT_EQ(cloneMetadata(lb, cb, "lun_b", "clone_b", true), vb.metadata(1));
            EXPECT_EQ(1, va.status());
            EXPECT_TRUE(va.errors().empty());
            EXPECT_TRUE(va.logged(std::string("Preparing HUAWEI-Clone ") +
                                  (parallel ? "Parallel" : "Serial") + " operations"));
            EXPECT_EQ((std::vector<std::string>{pairName(la) + " of lun_a: clone_a (Split)",
                                                pairName(lb) + " of lun_b: clone_b (Split)"}),
                      clonePairs(a));
            if (!t.rest) {
                const std::string add = "lun_id=" + std::to_string(ca) +
                                        " synchronization_rate=Middle initial_synchronization=yes";
                const auto adds = a.commandsStarting("add clone secondary_lun clone_id=");
                EXPECT_EQ(1, std::count_if(adds.begin(), adds.end(), [&](const std::string& c) {
                              return c.size() > add.size() &&
                                     c.compare(c.size() - add.size(), add.size(), add) == 0;
                          }));
                EXPECT_TRUE(a.requests().empty());
            } else {
                EXPECT_EQ(2u, countOf(a.requests(), "POST /clone/secondary_lun"));
                EXPECT_TRUE(a.commandsStarting("create lun").empty());
            }

            ASSERT_EQ(0, bed.snap()) << va.logText();
            EXPECT_EQ(7, va.status());
            EXPECT_EQ(7, vb.status());
            EXPECT_TRUE(vb.loggedContaining("Clone job completed successfully [src lun - " +
                                            std::to_string(lb) + "(lun_b)] [Full Clone] [ Dest Lun - " +
                                            std::to_string(cb) + "(clone_b)]"));
            EXPECT_EQ((std::vector<std::string>{pairName(la) + " of lun_a:", pairName(lb) + " of lun_b:"}),
                      clonePairs(a));
            EXPECT_EQ((std::vector<std::string>{"lun_a", "lun_b", "clone_a", "clone_b"}), lunNames(a));
            EXPECT_TRUE(a.snapshots().empty());
        }
    }
}

}  // namespace
