// The mount side and the end of life of clone LUNs through the exports: delete over the CLI and
// over REST in full and incremental mode, and map, is-mapped and unmap over REST, against
// simulated clone-engine arrays and tavso-host's simulated mount host. The tests look at the
// array's LUNs, clone pairs, groups and views and at what the host was told.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "api/exports/TAVSOHuaweiAPI.h"
#include "common/HuaweiMetaData.h"
#include "tests/mount/MountBed.h"
#include "tests/support/CliFaults.h"

namespace tavso::test {
namespace {

const char kCloneArray[] = "2102354321CLNE000003";
const int kCloneEngine = 40;
const int64_t kSystemBusy = 1077949006;

// Sorted: parallel clone workers make LUNs in any order.
std::vector<std::string> lunNames(BedArray& a) {
    std::vector<std::string> out;
    for (const auto& [id, l] : a.model().copy().luns) {
        out.push_back(l.name);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// "<pair>: <secondary name> (<running>) ..." for every clone pair, sorted.
std::vector<std::string> clonePairs(BedArray& a) {
    const sim::ArrayState s = a.model().copy();
    std::vector<std::string> out;
    for (const auto& [id, c] : s.clones) {
        std::string line = c.name + ":";
        for (const auto& sec : c.secondaries) {
            line += " " + s.luns.at(sec.lunId).name + " (" + sec.running + ")";
        }
        out.push_back(line);
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::string pairOf(uint32_t lun) {
    return "TAV_Clone_" + std::to_string(lun);
}

std::string viewOf(uint32_t clone) {
    return std::to_string(clone) + "_" + kMountHost + "VU";
}

// A job of clone volumes "clone_0", "clone_1", ... on LUNs "lun_0", ... of one clone-engine array,
// prepared and snapped; the mount host beside it. One at a time: a job bed installs the
// process-wide clock and settings.
class CloneLife {
  public:
    BedArray& cloned(int count, bool rest, const std::string& settings = "", MountOptions options = {}) {
        BedArray& a = job.addArray(kCloneArray, rest ? kRestFirmware : kCliFirmware);
        job.setVolumeCredentials(kCloneArray, a, kArrayUser, kArrayPassword, kCloneEngine);
        job.setSettings(settings);
        for (int i = 0; i < count; ++i) {
            job.addVolume(a, "lun_" + std::to_string(i), "clone_" + std::to_string(i));
        }
        EXPECT_EQ(0, job.prepare());
        EXPECT_EQ(0, job.snap());
        mount = std::make_unique<MountBed>(job, std::move(options));
        for (auto& v : job.volumes) {
            v->clearRecords();
        }
        return a;
    }
    FakeVolume& volume(size_t i) { return *job.volumes[i]; }
    uint32_t clone(size_t i) { return snapOf(volume(i)); }
    int run(int (*op)(TAVSO::SnapInfo**, short, TAVSO::TAVOSUtil*)) { return mount->callAll(op); }

    SnapJobBed job;
    std::unique_ptr<MountBed> mount;
};

// ---- delete

struct DeleteCase {
    bool rest;
    bool incremental;
};

// Full clones leave the array; incremental ones stay in their pair under a retirement name, for
// the next job to resynchronise instead of copying everything again.
TEST(CloneLife, DeleteRemovesFullClonesAndRetiresIncrementalOnes) {
    const DeleteCase cases[] = {{false, false}, {false, true}, {true, false}, {true, true}};
    for (const DeleteCase& c : cases) {
        SCOPED_TRACE(std::string(c.rest ? "REST" : "CLI") + (c.incremental ? " incremental" : " full"));
        CloneLife life;
        BedArray& a = life.cloned(2, c.rest, c.incremental ? "HW_USE_INCREMENTAL_CLONE=1\n" : "");
        const uint32_t lun0 = life.job.luns[0], lun1 = life.job.luns[1];
        const uint32_t clone0 = life.clone(0);

        EXPECT_EQ(0, life.run(tavso_deleteSnaps));
        for (auto& v : life.job.volumes) {
            EXPECT_EQ((std::vector<int>{0, 20}), v->statuses());
            EXPECT_TRUE(v->errors().empty()) << v->errors()[0].text;
        }
        EXPECT_TRUE(life.volume(0).logged(std::string("HUAWEI-RESULT [SUCCESS] ") +
                                              (c.rest ? "Delete clone" : "DeleteSnap") + " succeeded for " +
                                              std::to_string(clone0),
                                          1));
        if (c.incremental) {
            EXPECT_EQ((std::vector<std::string>{"TAV_DEL_clone_0", "TAV_DEL_clone_1", "lun_0", "lun_1"}),
                      lunNames(a));
            EXPECT_EQ((std::vector<std::string>{pairOf(lun0) + ": TAV_DEL_clone_0 (Split)",
                                                pairOf(lun1) + ": TAV_DEL_clone_1 (Split)"}),
                      clonePairs(a));
        } else {
            EXPECT_EQ((std::vector<std::string>{"lun_0", "lun_1"}), lunNames(a));
            // The snap took each clone out of its pair already; the empty pair waits for the next job.
            EXPECT_EQ((std::vector<std::string>{pairOf(lun0) + ":", pairOf(lun1) + ":"}), clonePairs(a));
        }

        // Deleting again finds nothing of the job's: the retired LUNs carry another name now.
        const auto luns = lunNames(a);
        EXPECT_EQ(0, life.run(tavso_deleteSnaps));
        EXPECT_EQ(luns, lunNames(a));
    }
}

// A clone still presented when its job is deleted: a full clone goes with its presentation, an
// incremental one is retired out of every LUN group, so that no host sees it resynchronised for the
// next job.
TEST(CloneLife, DeleteOfAStillPresentedCloneLeavesNoHostSeeingIt) {
    for (const DeleteCase& c : {DeleteCase{false, false}, DeleteCase{false, true}, DeleteCase{true, false},
                                DeleteCase{true, true}}) {
        SCOPED_TRACE(std::string(c.rest ? "REST" : "CLI") + (c.incremental ? " incremental" : " full"));
        CloneLife life;
        BedArray& a = life.cloned(1, c.rest, c.incremental ? "HW_USE_INCREMENTAL_CLONE=1\n" : "");
        const uint32_t clone = life.clone(0);
        MountBed::presentDirectly(a, {clone}, kMountWwn, "admin_view");
        life.mount->host->sync();
        ASSERT_FALSE(life.mount->device(a, clone).empty());

        EXPECT_EQ(0, life.run(tavso_deleteSnaps));
        EXPECT_EQ(20, life.volume(0).status());
        EXPECT_TRUE(a.model().lunGroupsOf(clone).empty());
        const std::vector<std::string> left = c.incremental
                                                  ? std::vector<std::string>{"TAV_DEL_clone_0", "lun_0"}
                                                  : std::vector<std::string>{"lun_0"};
        EXPECT_EQ(left, lunNames(a));
        life.mount->host->sync();
        EXPECT_TRUE(life.mount->device(a, clone).empty());
    }
}

// A refused deletion is tried once more after the clone LUN was withdrawn (through the array's
// management address, which finds only a configured view); refused twice, the volume keeps its
// clone and says why.
TEST(CloneLife, DeleteIsTriedOnceMoreAfterTheWithdrawal) {
    for (bool rest : {false, true}) {
        for (int refusals : {1, 2}) {
            SCOPED_TRACE(std::string(rest ? "REST " : "CLI ") + std::to_string(refusals));
            CloneLife life;
            BedArray& a = life.cloned(1, rest);
            const std::string c = std::to_string(life.clone(0));
            a.sim->setFaultPlan({{RefusedCommand("^delete lun lun_id_list=" + c, refusals)}});
            a.rest->addFault({"DELETE /lun/" + c, kSystemBusy, "The system is busy.", refusals});
            const std::string failed = std::string("HUAWEI-RESULT [ERROR] ") +
                                       (rest ? "Delete clone" : "DeleteSnap") + " failed for " + c;

            EXPECT_EQ(refusals == 1 ? 0 : 1, life.run(tavso_deleteSnaps));
            EXPECT_TRUE(life.volume(0).logged(failed + " retrying after unmap if any...", 1));
            if (refusals == 1) {
                EXPECT_EQ(20, life.volume(0).status());
                EXPECT_EQ((std::vector<std::string>{"lun_0"}), lunNames(a));
                continue;
            }
            EXPECT_EQ(21, life.volume(0).status());
            const std::string error = rest ? std::to_string(kSystemBusy) + ":The system is busy."
                                           : "[ERROR] Delete-Clone failed [ERROR]Error: The operation "
                                             "failed.\r\nSuggestion: Check the "
                                             "input and try again.\r\n" +
                                                 c;
            EXPECT_EQ((std::vector<ErrorReport>{{60004, error}}), life.volume(0).errors());
            EXPECT_TRUE(life.volume(0).loggedContaining(failed)) << life.volume(0).logText();
            EXPECT_EQ((std::vector<std::string>{"clone_0", "lun_0"}), lunNames(a));
        }
    }
}

// An incremental clone that cannot take its retirement name, or cannot leave the LUN group of a
// view that still presents it, is neither retired nor reusable (a retired clone is resynchronised
// for the next job, under a host's eyes): the delete fails, and a repeated one retires it.
TEST(CloneLife, IncrementalDeleteFailsWhenTheCloneCannotBeRetired) {
    struct Case {
        bool rest;
        bool inLunGroup;  // false: the renaming is refused
    };
    for (const Case& c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
        SCOPED_TRACE(std::string(c.rest ? "REST" : "CLI") + (c.inLunGroup ? " LUN group" : " rename"));
        CloneLife life;
        BedArray& a = life.cloned(1, c.rest, "HW_USE_INCREMENTAL_CLONE=1\n");
        const uint32_t clone = life.clone(0);
        const std::string id = std::to_string(clone);
        if (c.inLunGroup) {
            MountBed::presentDirectly(a, {clone}, kMountWwn, "admin_view");
        }
        const sim::CliFault refused = RefusedCommand(
            c.inLunGroup ? "^remove lun_group lun" : "^change lun lun_id=" + id + " name=TAV_DEL_", 10);
        if (c.rest) {
            a.rest->addFault(c.inLunGroup
                                 ? sim::RestFault{"DELETE /lungroup/associate", 50331651, "Refused.", 10}
                                 : sim::RestFault{"PUT /lun/" + id, kSystemBusy, "The system is busy.", 2});
        } else {
            a.sim->setFaultPlan({{refused}});
        }

        EXPECT_EQ(1, life.run(tavso_deleteSnaps));
        EXPECT_EQ(21, life.volume(0).status());
        ASSERT_EQ(1u, life.volume(0).errors().size());
        EXPECT_EQ(60004, life.volume(0).errors()[0].code);
        EXPECT_EQ((std::vector<std::string>{"clone_0", "lun_0"}), lunNames(a));
        EXPECT_EQ(c.inLunGroup, !a.model().lunGroupsOf(clone).empty());

        a.sim->setFaultPlan({});
        a.rest->clearFaults();
        EXPECT_EQ(0, life.run(tavso_deleteSnaps));
        EXPECT_EQ(20, life.volume(0).status());
        EXPECT_EQ((std::vector<std::string>{"TAV_DEL_clone_0", "lun_0"}), lunNames(a));
        EXPECT_TRUE(a.model().lunGroupsOf(clone).empty());
    }
}

// An array that cannot be reached keeps the clone; the volume says why. A CLI array that does
// not answer its CLI is tried over REST.
TEST(CloneLife, DeleteOfAnUnreachableArrayKeepsTheClone) {
    for (bool rest : {false, true}) {
        SCOPED_TRACE(rest ? "REST" : "CLI");
        CloneLife life;
        BedArray& a = life.cloned(1, rest);
        a.sim->stop();

        EXPECT_EQ(1, life.run(tavso_deleteSnaps));
        EXPECT_EQ(21, life.volume(0).status());
        ASSERT_EQ(1u, life.volume(0).errors().size());
        EXPECT_EQ(60004, life.volume(0).errors()[0].code);
        EXPECT_NE(std::string::npos,
                  life.volume(0).errors()[0].text.find("Failed to create session with host"))
            << life.volume(0).errors()[0].text;
        EXPECT_TRUE(life.volume(0).logged(
            std::string("HUAWEI-RESULT [ERROR] Failed to connect to array [") + kCloneArray + "]", 2));
        EXPECT_EQ((std::vector<std::string>{"clone_0", "lun_0"}), lunNames(a));
    }
}

// ---- map, is-mapped, unmap over REST

// The whole mount side of two clone volumes to an FC and to an iSCSI host: each clone LUN gets a
// LUN group and a view of its own beside the host's host group; unmap takes the LUN groups and
// views away and leaves the host side for the next mapping; delete then removes the clone LUNs.
TEST(CloneLife, MapAndUnmapOverRestToAnFcOrAnIscsiHost) {
    const tavso::host::InitiatorConfig hosts[] = {{kMountWwn, false}, {kMountIqn, true}};
    for (const auto& initiator : hosts) {
        SCOPED_TRACE(initiator.name);
        CloneLife life;
        BedArray& a = life.cloned(2, true, "", {{initiator}, {}});
        const uint32_t c0 = life.clone(0), c1 = life.clone(1);

        ASSERT_EQ(0, life.run(tavso_mapSnaps)) << life.volume(0).logText();
        const std::vector<std::string> hostSide = {"host group mount01", "host mount01",
                                                   "initiator " + initiator.name + " of mount01"};
        std::vector<std::string> objects = hostSide;
        for (size_t i = 0; i < 2; ++i) {
            const uint32_t c = life.clone(i);
            EXPECT_EQ(12, life.volume(i).status());
            EXPECT_TRUE(life.volume(i).errors().empty());
            EXPECT_EQ(life.mount->device(a, c), life.volume(i).snapDevice());
            EXPECT_EQ(std::vector<uint32_t>{c}, MountBed::viewMembers(a, viewOf(c)));
            objects.push_back("LUN group clone_" + std::to_string(i));
            objects.push_back("view " + viewOf(c));
        }
        std::sort(objects.begin(), objects.end());
        EXPECT_EQ(objects, MountBed::mappingObjects(a));
        EXPECT_TRUE(life.volume(0).logged(
            "HUAWEI-RESULT [SUCCESS] Mapping Cloned-LunSucceeded [" + std::to_string(c1) + "][clone_1] to [" +
                initiator.name + "] [iscsi - " + (initiator.iscsi ? "yes" : "No") + "] [Hostname - mount01]",
            1));
        EXPECT_TRUE(a.commandsStarting("create").empty()) << "presented over REST alone";

        EXPECT_EQ(0, life.run(tavso_isMapped));
        EXPECT_EQ(9, life.volume(0).status());
        EXPECT_EQ(9, life.volume(1).status());

        const std::string device0 = life.mount->device(a, c0);
        ASSERT_EQ(0, life.run(tavso_unmapSnaps));
        EXPECT_EQ(14, life.volume(0).status());
        EXPECT_EQ(14, life.volume(1).status());
        EXPECT_EQ(hostSide, MountBed::mappingObjects(a));
        EXPECT_TRUE(life.mount->devices().empty());
        const auto rescans = life.mount->os->rescans();
        ASSERT_FALSE(rescans.empty());
        EXPECT_NE(rescans.back().call.devicesToRemove.end(),
                  std::find(rescans.back().call.devicesToRemove.begin(),
                            rescans.back().call.devicesToRemove.end(), device0));

        EXPECT_EQ(0, life.run(tavso_isMapped));
        EXPECT_EQ(11, life.volume(0).status());
        EXPECT_EQ(0, life.run(tavso_reconcileSnaps)) << "both clone LUNs are still there";
        EXPECT_EQ(0, life.run(tavso_deleteSnaps));
        EXPECT_EQ((std::vector<std::string>{"lun_0", "lun_1"}), lunNames(a));
        EXPECT_EQ(hostSide, MountBed::mappingObjects(a));
    }
}

// A VMware mount host: the clone LUN goes to the ESX server and, as an extra, to this machine, both
// through the LUN group of the clone; unmap withdraws both and leaves no group or view.
TEST(CloneLife, VmwareHostGetsTheCloneOnTheEsxServerAndThisMachine) {
    MountOptions options;
    options.esx = {"esx01.lab", "Esx@pass1", {{"iqn.1998-01.com.vmware:esx01", true}}};
    CloneLife life;
    BedArray& a = life.cloned(1, true, "", options);
    FakeVolume& v = life.volume(0);
    v.sourceDevice = "{idatype:vmware,vendor:HUAWEI,type:vmfs,lunuuid:02000000006}";
    v.hostId = tavso::host::esxHostIdentifier(options.esx);
    v.valueInt = {{TAVSO::GET_VALUE_VOL_KORVL_ID, 1}, {TAVSO::GET_VALUE_SUBCLINET_ID, 2}};
    v.valueString = {{TAVSO::GET_VALUE_VOL_SOURCE_PATH, "/vmfs/volumes/ds1"}};
    const uint32_t c = life.clone(0);

    ASSERT_EQ(0, life.run(tavso_mapSnaps)) << v.logText();
    EXPECT_EQ(12, v.status());
    EXPECT_EQ(std::vector<uint32_t>{c}, MountBed::viewMembers(a, std::to_string(c) + "_esx01.labVU"));
    EXPECT_EQ(std::vector<uint32_t>{c}, MountBed::viewMembers(a, viewOf(c)));
    EXPECT_NE("", life.mount->device(a, c)) << "this machine sees the clone too";
    EXPECT_TRUE(
        v.logged("HUAWEI-RESULT [SUCCESS] Local Mapping device[" + std::to_string(c) + "] succeeded", 1));

    ASSERT_EQ(0, life.run(tavso_unmapSnaps));
    EXPECT_EQ(14, v.status());
    for (const std::string& o : MountBed::mappingObjects(a)) {
        EXPECT_EQ(std::string::npos, o.find("view")) << o;
        EXPECT_EQ(std::string::npos, o.find("LUN group")) << o;
    }
    EXPECT_TRUE(life.mount->host->esxDeviceTexts().empty());
}

TEST(CloneLife, ConfiguredViewTakesTheCloneLunAndGivesItBack) {
    CloneLife life;
    BedArray& a = life.cloned(1, true);
    MountBed::presentDirectly(a, {}, kMountWwn, "backup_mv");
    life.volume(0).configString["SMCONFIG_NAME_USE_ONLY_THIS_MAPPING_VIEW"] = "backup_mv";
    const auto objects = MountBed::mappingObjects(a);

    ASSERT_EQ(0, life.run(tavso_mapSnaps));
    EXPECT_EQ(std::vector<uint32_t>{life.clone(0)}, MountBed::viewMembers(a, "backup_mv"));
    EXPECT_EQ(objects, MountBed::mappingObjects(a)) << "no host, group or view of its own";
    EXPECT_EQ(life.mount->device(a, life.clone(0)), life.volume(0).snapDevice());
    ASSERT_EQ(0, life.run(tavso_mapSnaps)) << "mapping again finds the device there";
    EXPECT_EQ(std::vector<uint32_t>{life.clone(0)}, MountBed::viewMembers(a, "backup_mv"));

    ASSERT_EQ(0, life.run(tavso_unmapSnaps));
    EXPECT_TRUE(MountBed::viewMembers(a, "backup_mv").empty());
    EXPECT_EQ(objects, MountBed::mappingObjects(a)) << "the administrator's view stays";
}

struct BrokenMapCase {
    const char* name;
    sim::RestFault fault;
};

// A map that stops part-way leaves what it made; mapping again finds it and completes the view.
TEST(CloneLife, MapStoppedPartWayIsCompletedByARepeat) {
    const BrokenMapCase cases[] = {
        {"association refused", {"POST /lungroup/associate", kSystemBusy, "The system is busy.", 1, {}}},
        {"LUN group removed before the association",
         {"POST /lungroup/associate", 0, "", 1, {"lungroup clone_0"}}},
    };
    for (const BrokenMapCase& c : cases) {
        SCOPED_TRACE(c.name);
        CloneLife life;
        BedArray& a = life.cloned(1, true);
        a.rest->addFault(c.fault);
        const uint32_t clone = life.clone(0);

        EXPECT_EQ(1, life.run(tavso_mapSnaps));
        EXPECT_EQ(11, life.volume(0).status());
        ASSERT_EQ(1u, life.volume(0).errors().size());
        EXPECT_EQ(62009, life.volume(0).errors()[0].code);
        EXPECT_TRUE(life.volume(0).loggedContaining("HUAWEI-RESULT [ERROR] Mapping Device failed ["));
        const auto objects = MountBed::mappingObjects(a);
        EXPECT_NE(objects.end(), std::find(objects.begin(), objects.end(), "host group mount01"));
        EXPECT_EQ(objects.end(), std::find(objects.begin(), objects.end(), "view " + viewOf(clone)));
        EXPECT_TRUE(life.mount->devices().empty());

        EXPECT_EQ(0, life.run(tavso_mapSnaps));
        EXPECT_EQ(12, life.volume(0).status());
        EXPECT_EQ(std::vector<uint32_t>{clone}, MountBed::viewMembers(a, viewOf(clone)));
        EXPECT_EQ(life.mount->device(a, clone), life.volume(0).snapDevice());
    }
}

// The mount host's initiator already belongs to a host of the administrator's: that host joins the
// host group named after the mount host, and no second host is made.
TEST(CloneLife, InitiatorOfAnotherHostIsUsedAsItIs) {
    CloneLife life;
    BedArray& a = life.cloned(1, true);
    sim::ArrayModel& m = a.model();
    const uint32_t admins = std::stoul(m.createHost("admin_host", "Linux").id);
    m.createInitiator(false, kMountWwn);
    m.addInitiatorToHost(admins, false, kMountWwn);

    ASSERT_EQ(0, life.run(tavso_mapSnaps));
    const uint32_t c = life.clone(0);
    EXPECT_EQ((std::vector<std::string>{"LUN group clone_0", "host admin_host", "host group mount01",
                                        std::string("initiator ") + kMountWwn + " of admin_host",
                                        "view " + viewOf(c)}),
              MountBed::mappingObjects(a));
    EXPECT_EQ(std::set<uint32_t>{admins}, m.copy().hostGroups.begin()->second.hosts);
    EXPECT_EQ(life.mount->device(a, c), life.volume(0).snapDevice());
}

// A clone LUN whose ID now names a LUN of another name is neither presented nor withdrawn.
TEST(CloneLife, LunOfAnotherNameIsLeftAlone) {
    CloneLife life;
    BedArray& a = life.cloned(1, true);
    a.model().renameLun(life.clone(0), "someone_elses");

    EXPECT_EQ(1, life.run(tavso_mapSnaps));
    EXPECT_EQ(11, life.volume(0).status());
    EXPECT_EQ((std::vector<ErrorReport>{
                  {62009, "1:Lun Name mismatch [someone_elses], [clone_0]. Considering as not found"}}),
              life.volume(0).errors());
    EXPECT_TRUE(MountBed::mappingObjects(a).empty());

    EXPECT_EQ(1, life.run(tavso_unmapSnaps));
    EXPECT_EQ(15, life.volume(0).status());
    EXPECT_EQ(62010, life.volume(0).errors().back().code);
}

// What goes missing: before the unmap on the array's model, or while it runs (a REST fault).
struct GoneCase {
    const char* name;
    void (*before)(sim::ArrayModel& model, const std::string& view);
    bool viewGoesWhileItRuns;
};

uint32_t idOf(sim::ArrayModel& model, const std::string& view) {
    for (const auto& [id, v] : model.copy().mappingViews) {
        if (v.name == view) {
            return id;
        }
    }
    return 0;
}

// Withdrawing what is partly gone already: whatever is left of the presentation goes, and the
// volume counts as withdrawn.
TEST(CloneLife, UnmapWhenPartsAreAlreadyGone) {
    const GoneCase cases[] = {
        {"LUN group gone",
         [](sim::ArrayModel& m, const std::string&) { m.dropObject("lungroup", "clone_0"); }, false},
        {"view gone", [](sim::ArrayModel& m, const std::string& v) { m.dropObject("mappingview", v); },
         false},
        {"LUN group out of the view already",
         [](sim::ArrayModel& m, const std::string& v) {
             const uint32_t view = idOf(m, v);
             m.removeLunGroupFromView(view, *m.copy().mappingViews.at(view).lunGroups.begin());
         },
         false},
        {"view removed while its LUN group is taken out", [](sim::ArrayModel&, const std::string&) {}, true},
    };
    for (const GoneCase& c : cases) {
        SCOPED_TRACE(c.name);
        CloneLife life;
        BedArray& a = life.cloned(1, true);
        ASSERT_EQ(0, life.run(tavso_mapSnaps));
        const std::string view = viewOf(life.clone(0));
        c.before(a.model(), view);
        if (c.viewGoesWhileItRuns) {
            a.rest->addFault({"PUT /mappingview/remove_associate", 0, "", 1, {"mappingview " + view}});
        }

        EXPECT_EQ(0, life.run(tavso_unmapSnaps));
        EXPECT_EQ(14, life.volume(0).status());
        EXPECT_TRUE(life.volume(0).errors().empty());
        const auto objects = MountBed::mappingObjects(a);
        EXPECT_EQ(objects.end(), std::find(objects.begin(), objects.end(), "view " + view));
        EXPECT_TRUE(life.mount->devices().empty());
        EXPECT_EQ(0, life.run(tavso_deleteSnaps));
        EXPECT_EQ((std::vector<std::string>{"lun_0"}), lunNames(a));
    }
}

// The array will not say whether the view is there, or will let go neither of the LUN group nor of
// the LUN in it: the LUN may still be presented, and unmap says so; a repeat completes it.
TEST(CloneLife, UnmapThatCannotTakeTheLunOutOfItsViewFails) {
    const std::vector<sim::RestFault> cases[] = {
        {{"GET /mappingview", kSystemBusy, "The system is busy.", 1}},
        // Busy through every try: one busy answer alone is tried again.
        {{"PUT /mappingview/remove_associate", kSystemBusy, "The system is busy.", 3},
         {"DELETE /lungroup/associate", kSystemBusy, "The system is busy.", 3}},
    };
    for (const auto& faults : cases) {
        SCOPED_TRACE(faults[0].prefix);
        CloneLife life;
        BedArray& a = life.cloned(1, true);
        ASSERT_EQ(0, life.run(tavso_mapSnaps));
        for (const sim::RestFault& f : faults) {
            a.rest->addFault(f);
        }

        EXPECT_EQ(1, life.run(tavso_unmapSnaps));
        EXPECT_EQ(15, life.volume(0).status());
        ASSERT_EQ(1u, life.volume(0).errors().size());
        EXPECT_EQ(62010, life.volume(0).errors()[0].code);
        EXPECT_NE(std::string::npos, life.volume(0).errors()[0].text.find("The system is busy."));
        EXPECT_EQ(std::vector<uint32_t>{life.clone(0)}, MountBed::viewMembers(a, viewOf(life.clone(0))));
        EXPECT_FALSE(life.mount->device(a, life.clone(0)).empty());

        a.rest->clearFaults();
        EXPECT_EQ(0, life.run(tavso_unmapSnaps));
        EXPECT_EQ(14, life.volume(0).status());
        EXPECT_TRUE(MountBed::viewMembers(a, viewOf(life.clone(0))).empty());
    }
}

TEST(CloneLife, CloneVolumeWithTheSnapshotCopyFlag) {
    CloneLife life;
    BedArray& a = life.cloned(1, true);
    life.volume(0).flags = TAVSO::SNAP_FLAG_SNAPSHOT_COPY;

    EXPECT_EQ(1, life.run(tavso_mapSnaps));
    EXPECT_EQ(11, life.volume(0).status());
    EXPECT_TRUE(life.volume(0).errors().empty());
    EXPECT_TRUE(MountBed::mappingObjects(a).empty());
    EXPECT_EQ(1, life.run(tavso_unmapSnaps)) << "nothing to withdraw: not counted";
    EXPECT_EQ(14, life.volume(0).status());
}

}  // namespace
}  // namespace tavso::test
