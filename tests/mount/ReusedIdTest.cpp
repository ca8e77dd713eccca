// The plug-in acts only on the job's own snapshot. When another snapshot holds the ID the job
// recorded (the job's was deleted and the array gave its ID to someone else's, or an administrator
// renamed it), delete, map, revert and reconcile leave that snapshot and every LUN as they are, over
// the CLI and REST alike, and the volume says why.
#include <gtest/gtest.h>

#include "api/exports/TAVSOHuaweiAPI.h"
#include "tests/mount/MountBed.h"

namespace tavso::test {
namespace {

using Operation = int (*)(TAVSO::SnapInfo**, short, TAVSO::TAVOSUtil*);

struct Case {
    const char* name;
    const char* firmware;
    Operation operation;
    bool otherSource;  // the snapshot at the ID is of another LUN, under the job's own name
    int result;
    int status;
    int code;  // 0: no error
};

std::string notTheJobs(uint32_t id, const std::string& found, const std::string& made,
                       const std::string& source, const std::string& foundSource) {
    std::string text =
        "Snapshot [" + std::to_string(id) + "] is no longer the job's: the array holds [" + found + "]";
    if (!source.empty()) {
        text += " of LUN [" + foundSource + "]";
    }
    text += " there, the job made [" + made + "]";
    if (!source.empty()) {
        text += " of LUN [" + source + "]";
    }
    return text + "; nothing was changed";
}

TEST(ReusedId, AnotherSnapshotAtTheJobsIdIsLeftAlone) {
    const Case cases[] = {
        {"delete over the CLI", kCliFirmware, tavso_deleteSnaps, false, 1, 21, 60004},
        {"delete over REST", kRestFirmware, tavso_deleteSnaps, false, 1, 21, 60004},
        {"map over the CLI", kCliFirmware, tavso_mapSnaps, false, 1, 11, 62009},
        {"map over REST", kRestFirmware, tavso_mapSnaps, false, 1, 11, 62009},
        {"revert over the CLI", kCliFirmware, tavso_revertSnaps, false, 0, 23, 60513},
        {"revert over REST", kRestFirmware, tavso_revertSnaps, false, 0, 23, 60513},
        {"revert to another LUN's snapshot over the CLI", kCliFirmware, tavso_revertSnaps, true, 0, 23,
         60513},
        {"revert to another LUN's snapshot over REST", kRestFirmware, tavso_revertSnaps, true, 0, 23, 60513},
        {"reconcile over the CLI", kCliFirmware, tavso_reconcileSnaps, false, 0, 24, 0},
        {"reconcile over REST", kRestFirmware, tavso_reconcileSnaps, false, 0, 24, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OneVolumeBed bed(kArrayA, c.firmware);
        const uint32_t snapshot = snapOf(bed.volume);
        const uint32_t jobLun = bed.job.luns[0];
        const uint32_t otherLun = bed.array.model().addLun("production", 1024);
        std::string jobName;
        bed.array.model().with([&](sim::ArrayState& s) {
            sim::LunSnapshot& at = s.snapshots.at(snapshot);
            jobName = at.name;
            if (c.otherSource) {
                at.sourceLunId = otherLun;
            } else {
                at.name = "neighbour_snap";
            }
        });
        const sim::ArrayState before = bed.array.model().copy();

        EXPECT_EQ(c.result, bed.mount.call(c.operation, {&bed.volume}));

        EXPECT_EQ(c.status, bed.volume.status());
        if (c.code == 0) {
            EXPECT_TRUE(bed.volume.errors().empty());
        } else {
            const std::string found = c.otherSource ? jobName : "neighbour_snap";
            const std::string source = c.operation == tavso_revertSnaps ? std::to_string(jobLun) : "";
            const std::string foundSource = std::to_string(c.otherSource ? otherLun : jobLun);
            ASSERT_EQ(1u, bed.volume.errors().size());
            EXPECT_EQ(c.code, bed.volume.errors()[0].code);
            EXPECT_EQ(notTheJobs(snapshot, found, jobName, source, foundSource), bed.volume.errors()[0].text);
        }
        // The neighbour and every LUN are as they were: nothing deactivated, deleted, presented or
        // rolled back.
        const sim::ArrayState after = bed.array.model().copy();
        ASSERT_EQ(1u, after.snapshots.count(snapshot));
        const sim::LunSnapshot& was = before.snapshots.at(snapshot);
        const sim::LunSnapshot& is = after.snapshots.at(snapshot);
        EXPECT_EQ(was.name, is.name);
        EXPECT_EQ(was.sourceLunId, is.sourceLunId);
        EXPECT_EQ(was.running, is.running);
        EXPECT_EQ("", is.restoreSpeed);
        for (const auto& [id, lun] : after.luns) {
            EXPECT_FALSE(lun.rolledBackTo.has_value()) << "LUN " << id;
        }
        for (const auto& [id, group] : after.lunGroups) {
            EXPECT_EQ(0u, group.snapshots.count(snapshot)) << "LUN group " << group.name;
        }
        EXPECT_EQ(before.mappingViews.size(), after.mappingViews.size());
    }
}

}  // namespace
}  // namespace tavso::test
