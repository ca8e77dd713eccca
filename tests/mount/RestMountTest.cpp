// A job's snapshots on an array driven over REST through the exports: map, unmap, delete, revert and
// reconcile against the simulated array and tavso-host's simulated mount host, inside a vStore and
// outside. What every transport shares is a row of the tables in LifeEndTest (revert, reconcile),
// MapTest (a map stopped part-way) and UnmapLeftTest (a withdrawal refused).
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "api/exports/TAVSOHuaweiAPI.h"
#include "common/HuaweiMetaData.h"
#include "tests/mount/MountBed.h"

namespace tavso::test {
namespace {

const char kVStore[] = "vs_fin";
const char kVStoreUser[] = "vsadmin";
const char kVStorePassword[] = "Vs@12345";
// The administrator's view that volumes are told to use exclusively through
// SMCONFIG_NAME_USE_ONLY_THIS_MAPPING_VIEW.
const char kConfiguredView[] = "backup_mv";

std::string text(uint32_t id) {
    return std::to_string(id);
}

std::string derivedView(uint32_t id) {
    // The name of the view the plug-in makes for a snapshot, for example snapshot 5 gives
    // "5_mount01VU".
    return text(id) + "_" + kMountHost + "VU";
}

// `count` volumes on LUNs of a REST array, prepared and snapped; in a vStore of the array when
// `vstoreId` is given a place to say which.
BedArray& restSnapped(SnapJobBed& job, int count, std::string* vstoreId = nullptr) {
    // The REST firmware puts the array on kArrayB, the same serial the CLI tests use for their
    // second array.
    BedArray& a = job.addArray(kArrayB, kRestFirmware);
    for (int i = 0; i < count; ++i) {
        job.addVolume(a, "lun_" + text(i));
    }
    if (vstoreId) {
        *vstoreId = text(a.model().addVStore(kVStore));
        // The user is scoped to the new vStore id. Every LUN the job made is then moved into the
        // vStore, so the plug-in must work inside it.
        a.model().addUser({kVStoreUser, kVStorePassword, "Admin", "", *vstoreId});
        a.model().with([&](sim::ArrayState& s) {
            for (uint32_t lun : job.luns) {
                s.luns[lun].vstoreId = *vstoreId;
            }
        });
        // Access details and volume credentials are both keyed by the vStore name, so the job logs
        // in as the vStore user.
        job.setAccessDetails(kVStore, a, 8, kVStoreUser, kVStorePassword);
        job.setVolumeCredentials(kVStore, a, kVStoreUser, kVStorePassword);
    }
    EXPECT_EQ(0, job.prepare());
    EXPECT_EQ(0, job.snap());
    return a;
}

// Everything the mapping family holds on the array moves into the vStore.
void moveMappingIntoVStore(BedArray& a, const std::string& vstoreId) {
    // Mutates the model in place through with(). Initiators are moved too, although mappingVStores
    // does not check them.
    a.model().with([&](sim::ArrayState& s) {
        for (auto& [id, h] : s.hosts)
            h.vstoreId = vstoreId;
        for (auto& i : s.initiators)
            i.vstoreId = vstoreId;
        for (auto& [id, g] : s.hostGroups)
            g.vstoreId = vstoreId;
        for (auto& [id, g] : s.lunGroups)
            g.vstoreId = vstoreId;
        for (auto& [id, v] : s.mappingViews)
            v.vstoreId = vstoreId;
    });
}

// The vStores of the array's mapping objects, each once.
std::vector<std::string> mappingVStores(BedArray& a) {
    std::vector<std::string> out;
    const sim::ArrayState s = a.model().copy();
    // Linear de-duplication that keeps first-seen order. Tests expect a single entry.
    auto add = [&](const std::string& v) {
        if (std::find(out.begin(), out.end(), v) == out.end())
            out.push_back(v);
    };
    for (const auto& [id, h] : s.hosts)
        add(h.vstoreId);
    for (const auto& [id, g] : s.hostGroups)
        add(g.vstoreId);
    for (const auto& [id, g] : s.lunGroups)
        add(g.vstoreId);
    for (const auto& [id, v] : s.mappingViews)
        add(v.vstoreId);
    return out;
}

// REST requests on the mapping family and snapshots.
std::vector<std::string> mappingRequests(BedArray& a) {
    std::vector<std::string> out;
    for (const std::string& r : a.requests()) {
        for (const char* family :
             {"/host", "/lungroup", "/mappingview", "/snapshot", "/fc_initiator", "/iscsi_initiator"}) {
            // Requests are matched on a space followed by the path prefix. "/host" also catches
            // host-group requests, and break keeps each request once.
            if (r.find(std::string(" ") + family) != std::string::npos) {
                out.push_back(r);
                break;
            }
        }
    }
    return out;
}

uint32_t snapshotNamed(BedArray& a, const std::string& name) {
    for (const auto& [id, s] : a.model().copy().snapshots) {
        if (s.name == name) {
            return id;
        }
    }
    // 0 when no snapshot has the name.
    return 0;
}

class RestMount : public ::testing::Test {
  protected:
    FakeVolume& volume(size_t i) { return *job.volumes[i]; }
    std::vector<FakeVolume*> all() {
        std::vector<FakeVolume*> out;
        for (auto& v : job.volumes) {
            out.push_back(v.get());
        }
        return out;
    }
    // Runs the export on every volume of the fixture's job.
    int run(int (*op)(TAVSO::SnapInfo**, short, TAVSO::TAVOSUtil*)) { return mount->call(op, all()); }
    // The mount host beside the job, with what the job's earlier steps left on record forgotten.
    void mountJob() {
        // Built lazily because MountBed needs all the job's arrays added first. The records are
        // then cleared so that checks see only the mount step.
        mount = std::make_unique<MountBed>(job);
        clearRecords();
    }
    void clearRecords() {
        for (auto& v : job.volumes) {
            v->clearRecords();
        }
        mount->os->clear();
    }

    SnapJobBed job;
    std::unique_ptr<MountBed> mount;
};

// ---- map and unmap

TEST(RestMapping, MapsAndUnmapsSnapshotsInsideAndOutsideAVStore) {
    struct Case {
        const char* name;
        tavso::host::InitiatorConfig initiator;
        bool configuredView;
        bool inVStore;
    } cases[] = {
        {"FC host", {kMountWwn, false}, false, false},
        {"iSCSI host", {kMountIqn, true}, false, false},
        {"iSCSI host in a vStore", {kMountIqn, true}, false, true},
        {"configured view", {kMountWwn, false}, true, false},
        {"configured view in a vStore", {kMountWwn, false}, true, true},
    };
    // Each case gets a fresh job and array, so objects left by one case never reach the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SnapJobBed job;
        std::string vstore;
        BedArray& a = restSnapped(job, 2, c.inVStore ? &vstore : nullptr);
        if (c.configuredView) {
            // The view is made before MountBed so the first sync sees it. Its LUN group starts
            // empty, and the map must fill it.
            MountBed::presentDirectly(a, {}, c.initiator.name, kConfiguredView);
            moveMappingIntoVStore(a, vstore);
            for (auto& v : job.volumes) {
                v->configString["SMCONFIG_NAME_USE_ONLY_THIS_MAPPING_VIEW"] = kConfiguredView;
            }
        }
        // The host carries only the case's initiator, FC WWN or iSCSI name.
        MountOptions options{{c.initiator}, {}, {}};
        if (c.inVStore) {
            options.vstores.push_back({kVStore, a.address, kVStoreUser, kVStorePassword, 39, 8, "huawei"});
        }
        MountBed mount(job, options);
        // Captured before mapping so the configured-view cases can show the map and unmap added no
        // objects of their own.
        const std::vector<std::string> before = MountBed::mappingObjects(a);
        const uint32_t s0 = snapOf(*job.volumes[0]), s1 = snapOf(*job.volumes[1]);
        // Clears earlier traffic so mappingRequests covers only what map and isMapped sent.
        a.rest->clearRequests();

        // A vStore volume's metadata names the vStore while its devices name the array it lives on.
        EXPECT_EQ(0, mount.map());
        for (auto& v : job.volumes) {
            EXPECT_EQ(12, v->status());
            EXPECT_TRUE(v->errors().empty()) << v->logText();
            // The device the volume reports must be the file the host shows for its snapshot on
            // the array it lives on.
            EXPECT_EQ(mount.device(a, snapOf(*v)), v->snapDevice());
        }
        EXPECT_EQ(0, mount.isMapped());
        for (auto& v : job.volumes) {
            EXPECT_EQ(9, v->status());
        }
        if (c.configuredView) {
            // With a configured view, both snapshots go into its LUN group and nothing else is
            // created.
            EXPECT_EQ((std::vector<uint32_t>{s0, s1}), MountBed::viewMembers(a, kConfiguredView));
            EXPECT_EQ(before, MountBed::mappingObjects(a)) << "no host, group or view of its own";
        } else {
            // Otherwise the host, host group and initiator are shared, and each snapshot gets its
            // own LUN group (named after the snapshot) and its own derived view.
            std::vector<std::string> made = {"host group mount01", "host mount01",
                                             "initiator " + c.initiator.name + " of mount01"};
            for (uint32_t s : {s0, s1}) {
                made.push_back("LUN group " + a.model().copy().snapshots.at(s).name);
                made.push_back("view " + derivedView(s));
                EXPECT_EQ(std::vector<uint32_t>{s}, MountBed::viewMembers(a, derivedView(s)));
            }
            std::sort(made.begin(), made.end());
            EXPECT_EQ(made, MountBed::mappingObjects(a));
        }
        // Every host, group and view lies in one vStore, the case's vstore.
        EXPECT_EQ(std::vector<std::string>{vstore}, mappingVStores(a));
        for (const std::string& r : mappingRequests(a)) {
            // Each mapping or snapshot request carries vstoreId exactly in the vStore cases.
            EXPECT_EQ(c.inVStore, r.find("vstoreId=" + vstore) != std::string::npos) << r;
        }
        EXPECT_TRUE(a.commandsStarting("create").empty()) << "nothing went over the CLI";

        for (auto& v : job.volumes) {
            // Cleared so the error checks that follow see only the unmap.
            v->clearRecords();
        }
        ASSERT_EQ(0, mount.unmap());
        for (auto& v : job.volumes) {
            EXPECT_EQ(14, v->status());
            EXPECT_TRUE(v->errors().empty()) << v->logText();
        }
        if (c.configuredView) {
            EXPECT_TRUE(MountBed::viewMembers(a, kConfiguredView).empty());
            EXPECT_EQ(before, MountBed::mappingObjects(a));
        } else {
            // Unmap removes the per-snapshot groups and views but keeps the host, host group and
            // initiator.
            EXPECT_EQ((std::vector<std::string>{"host group mount01", "host mount01",
                                                "initiator " + c.initiator.name + " of mount01"}),
                      MountBed::mappingObjects(a));
        }
        // The rescan after unmap leaves the host without device files.
        EXPECT_TRUE(mount.devices().empty());
    }
}

TEST_F(RestMount, SnapshotCopyReplacesAnOlderCopyOfTheSameName) {
    BedArray& a = restSnapped(job, 1);
    volume(0).flags = TAVSO::SNAP_FLAG_SNAPSHOT_COPY;
    const uint32_t snap = snapOf(volume(0));
    // The name the plug-in gives its copy of this snapshot. The older copy is made under the same
    // name so the two collide.
    const std::string name = "TAVCL" + text(snap) + "_1";
    // An earlier job's copy, still in its group and view on the array.
    sim::ArrayModel& m = a.model();
    const uint32_t old = std::stoul(m.duplicateSnapshot(snap, name).id);
    const uint32_t group = std::stoul(m.createLunGroup(name).id);
    m.addToLunGroup(group, old);
    // The old copy's group sits in a view named from the old copy's id. The new copy's view name
    // will differ.
    const uint32_t oldView = std::stoul(m.createMappingView(derivedView(old)).id);
    m.addLunGroupToView(oldView, group);
    mountJob();

    ASSERT_EQ(0, mount->map());
    const uint32_t copy = snapshotNamed(a, name);
    ASSERT_NE(0u, copy);
    EXPECT_NE(old, copy);
    // The map deletes the old copy and makes a new one under the same name.
    EXPECT_EQ(0u, m.copy().snapshots.count(old));
    EXPECT_EQ(12, volume(0).status());
    EXPECT_EQ(mount->device(a, copy), volume(0).snapDevice());
    EXPECT_EQ(std::vector<uint32_t>{copy}, MountBed::viewMembers(a, derivedView(copy)));
    EXPECT_TRUE(MountBed::viewMembers(a, derivedView(old)).empty()) << "the old view stays, empty";

    ASSERT_EQ(0, mount->call(tavso_isMapped, all()));
    EXPECT_EQ(9, volume(0).status()) << "is-mapped looks for the copy";
    ASSERT_EQ(0, mount->unmap());
    EXPECT_EQ(14, volume(0).status());
    EXPECT_EQ(0u, snapshotNamed(a, name)) << "unmap deletes the copy";
    // Only the job's original snapshot is left.
    EXPECT_EQ(1u, m.copy().snapshots.size());
    EXPECT_TRUE(mount->devices().empty());
}

// Parts of a mapping removed on the array before (or while) the job withdraws it.
TEST_F(RestMount, UnmapWhenPartsAreAlreadyGone) {
    struct Case {
        const char* name;
        const char* when;  // the request before which the part goes; empty: before the unmap
        // The remove lambda edits the model state directly for the given snapshot.
        std::function<void(sim::ArrayState&, uint32_t snap)> remove;
        std::vector<std::string> left;  // besides host, host group and initiator
    } cases[] = {
        {"view deleted",
         "",
         [](sim::ArrayState& s, uint32_t snap) {
             for (auto it = s.mappingViews.begin(); it != s.mappingViews.end();) {
                 // Erase-while-iterating: erase returns the next iterator, otherwise the loop
                 // advances with std::next.
                 it = it->second.name == derivedView(snap) ? s.mappingViews.erase(it) : std::next(it);
             }
         },
         {}},
        {"snapshot deleted",
         "",
         [](sim::ArrayState& s, uint32_t snap) {
             for (auto& [id, g] : s.lunGroups)
                 g.snapshots.erase(snap);
             // The snapshot leaves its groups and the array, but its LUN group and view stay.
             // Those are the names the case expects to remain.
             s.snapshots.erase(snap);
         },
         {"LUN group ", "view "}},
        // Taken apart by hand: the snapshot out of its group, the group out of the view and deleted.
        {"LUN group deleted",
         "",
         [](sim::ArrayState& s, uint32_t snap) {
             for (auto it = s.lunGroups.begin(); it != s.lunGroups.end();) {
                 if (it->second.snapshots.count(snap) == 0) {
                     ++it;
                     continue;
                 }
                 // The group is detached from every view before it is erased, so no view keeps a
                 // dangling group id.
                 for (auto& [id, v] : s.mappingViews)
                     v.lunGroups.erase(it->first);
                 it = s.lunGroups.erase(it);
             }
         },
         {}},
        // An earlier withdrawal took the group out of the view and stopped there.
        {"group already out of the view",
         "GET /lungroup?",
         [](sim::ArrayState& s, uint32_t) {
             // The fault runs this just before the unmap's first "GET /lungroup?" request, so the
             // group leaves the view mid-unmap.
             for (auto& [id, v] : s.mappingViews)
                 v.lunGroups.clear();
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OneVolumeBed one(kArrayB, kRestFirmware);
        BedArray& a = one.array;
        FakeVolume& v = one.volume;
        MountBed& m = one.mount;
        ASSERT_EQ(0, m.map());
        const uint32_t snap = snapOf(v);
        const std::string snapName = a.model().copy().snapshots.at(snap).name;
        auto remove = [&](sim::ArrayModel& model) {
            model.with([&](sim::ArrayState& s) { c.remove(s, snap); });
        };
        // A non-empty prefix means the parts vanish between requests of the unmap, through a
        // RestFault that runs the removal before the matching request.
        if (*c.when) {
            sim::RestFault between;
            between.prefix = c.when;
            between.before = remove;
            a.rest->addFault(between);
        } else {
            remove(a.model());
        }

        EXPECT_EQ(0, m.unmap());
        EXPECT_EQ(14, v.status());
        EXPECT_TRUE(v.errors().empty()) << v.logText();
        std::vector<std::string> left = {"host group mount01", "host mount01",
                                         std::string("initiator ") + kMountWwn + " of mount01"};
        for (const std::string& kind : c.left) {
            // Each remaining kind is named as the fixture names it: a view by derivedView, a LUN
            // group by the snapshot's name.
            left.push_back(kind + (kind == "view " ? derivedView(snap) : snapName));
        }
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, MountBed::mappingObjects(a));
        // Nothing left holds the snapshot: the job can delete it.
        EXPECT_EQ(0, m.call(tavso_deleteSnaps, {&v}));
        EXPECT_TRUE(a.snapshots().empty());
    }
}

// The array refuses the job's login: each operation tells the volume in its own words.
TEST(RestLogin, RefusedLoginFailsEachOperationOnTheVolume) {
    struct Case {
        const char* name;
        int (*op)(TAVSO::SnapInfo**, short, TAVSO::TAVOSUtil*);
        int result;
        std::optional<int> status;  // none: left as it was
        ErrorReport error;
    } cases[] = {
        {"map", tavso_mapSnaps, 1, std::nullopt, {62009, "Failed to connect to array"}},
        {"unmap", tavso_unmapSnaps, 1, 15, {60004, "HUAWEI-RESULT [ERROR] Failed to connect Array"}},
        {"delete", tavso_deleteSnaps, 1, 21, {60004, "Failed to connect to array"}},
        {"revert", tavso_revertSnaps, 0, 23, {60005, "Failed to connect to array"}},
        {"reconcile", tavso_reconcileSnaps, 1, 6, {60298, "Failed to connect to array"}},
    };
    SnapJobBed job;
    BedArray& a = restSnapped(job, 1);
    FakeVolume& v = *job.volumes[0];
    MountBed mount(job);
    // Changing every user's password makes each login fail with the job's stored credentials.
    a.model().with([](sim::ArrayState& s) {
        for (auto& u : s.users)
            u.password = "changed";
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One volume runs all five operations in turn. Clearing its records before each one keeps
        // the errors to that operation.
        v.clearRecords();
        EXPECT_EQ(c.result, mount.call(c.op, {&v}));
        // Map leaves the status unchecked. Revert returns 0 even though it fails, so the status
        // and error carry the failure.
        if (c.status) {
            EXPECT_EQ(*c.status, v.status());
        }
        EXPECT_EQ(std::vector<ErrorReport>{c.error}, v.errors()) << v.logText();
    }
    // None of the operations touched the snapshot, and no roll-back happened.
    EXPECT_EQ(1u, a.snapshots().size());
    EXPECT_TRUE(MountBed::rollBacks(a).empty());
}

// ---- delete, revert, reconcile

TEST_F(RestMount, DeleteDeactivatesAndDeletesAndWithdrawsFromTheConfiguredViewOnTheRetry) {
    BedArray& a = restSnapped(job, 2);
    const uint32_t s0 = snapOf(volume(0)), s1 = snapOf(volume(1));
    // The second snapshot is still presented through the configured view.
    MountBed::presentDirectly(a, {s1}, kMountWwn, kConfiguredView);
    for (auto& v : job.volumes) {
        v->configString["SMCONFIG_NAME_USE_ONLY_THIS_MAPPING_VIEW"] = kConfiguredView;
    }
    mountJob();
    const auto objects = MountBed::mappingObjects(a);
    a.rest->clearRequests();

    EXPECT_EQ(0, run(tavso_deleteSnaps));
    for (size_t i = 0; i < 2; ++i) {
        // Each volume goes through status 0, then 20.
        EXPECT_EQ((std::vector<int>{0, 20}), volume(i).statuses()) << i;
        EXPECT_TRUE(volume(i).errors().empty()) << volume(i).logText();
    }
    EXPECT_TRUE(a.snapshots().empty());
    EXPECT_TRUE(MountBed::viewMembers(a, kConfiguredView).empty());
    EXPECT_EQ(objects, MountBed::mappingObjects(a)) << "the administrator's view stays";
    EXPECT_FALSE(volume(0).loggedContaining("retrying"));
    // Only the presented snapshot logs the retry, once, followed by one success.
    EXPECT_TRUE(volume(1).logged(
        "HUAWEI-RESULT [ERROR] DeleteSnap failed for " + text(s1) + " retrying after unmap if any...", 1));
    EXPECT_TRUE(volume(1).logged("HUAWEI-RESULT [SUCCESS] DeleteSnap succeeded for " + text(s1), 1));
    std::vector<std::string> changes;
    for (const std::string& r : a.requests()) {
        // Keeps only the deactivation and deletion requests, in the order they were sent.
        if (r.rfind("PUT /snapshot/stop", 0) == 0 || r.rfind("DELETE /snapshot/", 0) == 0) {
            changes.push_back(r);
        }
    }
    // The presented snapshot refuses to be deactivated; out of its LUN group it gives way.
    EXPECT_EQ(
        (std::vector<std::string>{"PUT /snapshot/stop", "DELETE /snapshot/" + text(s0), "PUT /snapshot/stop",
                                  "PUT /snapshot/stop", "DELETE /snapshot/" + text(s1)}),
        changes);
}

TEST_F(RestMount, DeleteThatFailsTwiceReportsTheArraysText) {
    BedArray& a = restSnapped(job, 1);
    mountJob();
    // DELETE requests on snapshots fail with the array's busy code and text.
    a.rest->addFault({"DELETE /snapshot/", 1077949006, "The system is busy.", 2});

    EXPECT_EQ(1, run(tavso_deleteSnaps));
    EXPECT_EQ(21, volume(0).status());
    // The reported error joins the array's code and text with a colon. The snapshot stays on the
    // array.
    EXPECT_EQ((std::vector<ErrorReport>{{60004, "1077949006:The system is busy."}}), volume(0).errors());
    EXPECT_EQ(1u, a.snapshots().size());
}

TEST_F(RestMount, RevertThatNeverFinishesFailsAtTheJobTimeOut) {
    // Must be set before restSnapped, because the settings shape the job the snap creates.
    job.setSettings("HW_JOB_TIMEOUT_SECS=60\n");
    BedArray& a = restSnapped(job, 1);
    sim::ModelFaults faults;
    // The model fault keeps the roll-back from finishing within the 60-second job timeout.
    faults.restoreShows = 100;
    a.sim->setModelFaults(faults);
    mountJob();

    // Revert returns 0 even so. The timeout shows in the status and in the error carrying the last
    // reported progress.
    EXPECT_EQ(0, run(tavso_revertSnaps));
    EXPECT_EQ(23, volume(0).status());
    EXPECT_EQ(
        (std::vector<ErrorReport>{{60513, "Job-Timeout job_snap [status - Rolling back] [progress - 4%]"}}),
        volume(0).errors());
    EXPECT_TRUE(MountBed::rollBacks(a).empty()) << "the roll-back never finished";
    // A failed revert asks for no rescan.
    EXPECT_TRUE(mount->os->rescans().empty());
}

// One call over two arrays: each array is reverted the way it is driven.
TEST_F(RestMount, RevertOfAJobOnACliAndARestArray) {
    BedArray& cli = job.addArray(kArrayA, kCliFirmware);
    BedArray& rest = job.addArray(kArrayB, kRestFirmware);
    job.addVolume(cli, "lun_a");
    job.addVolume(rest, "lun_b");
    ASSERT_EQ(0, job.prepare());
    ASSERT_EQ(0, job.snap());
    mountJob();
    // Clears the REST log so the rollback count covers only the revert.
    rest.rest->clearRequests();

    EXPECT_EQ(0, run(tavso_revertSnaps));
    EXPECT_EQ(22, volume(0).status());
    EXPECT_EQ(22, volume(1).status());
    // The CLI array gets exactly one restore command. The REST array gets none, only one rollback
    // request.
    EXPECT_EQ(1u, cli.commandsStarting("change snapshot restore").size());
    EXPECT_TRUE(rest.commandsStarting("change snapshot restore").empty());
    const std::vector<std::string> requests = rest.requests();
    EXPECT_EQ(1, std::count(requests.begin(), requests.end(), "PUT /snapshot/rollback"));
    // Each array rolled its own LUN back to the volume's snapshot.
    EXPECT_EQ((std::map<uint32_t, uint32_t>{{job.luns[0], snapOf(volume(0))}}), MountBed::rollBacks(cli));
    EXPECT_EQ((std::map<uint32_t, uint32_t>{{job.luns[1], snapOf(volume(1))}}), MountBed::rollBacks(rest));
}

}  // namespace
}  // namespace tavso::test
