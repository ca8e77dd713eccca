// A VMware mount host: the snapshots go to the ESX server's initiator (and, as an extra, to this
// machine's), its devices are VMware device texts, and its identifier's password reaches no log.
#include <gtest/gtest.h>

#include "api/exports/TAVSOHuaweiAPI.h"
#include "tests/mount/MountBed.h"
#include "tests/support/DebugLogCapture.h"

using namespace tavso::test;

namespace {

// Used by expectNoPassword, which searches every log line for it.
const char kEsxPassword[] = "Esx@pass1";

const char kEsxIqn[] = "iqn.1998-01.com.vmware:esx01";

// Fails once for each line that contains the password, tagged with `where` and the line itself.
void expectNoPassword(const std::vector<std::string>& lines, const std::string& where) {
    for (const std::string& l : lines) {
        EXPECT_EQ(std::string::npos, l.find(kEsxPassword)) << where << ": " << l;
    }
}

// The mount host plays the ESX server esx01.lab; this machine has `initiators`.
MountOptions esxHost(std::vector<tavso::host::InitiatorConfig> initiators = {{kMountWwn, false}}) {
    // Holds this machine's initiators, which default to kMountWwn, and the ESX server's name,
    // password and IQN.
    MountOptions options;
    options.initiators = std::move(initiators);
    options.esx = {"esx01.lab", kEsxPassword, {{kEsxIqn, true}}};
    return options;
}

// The job's volumes are datastores of that ESX server.
void onEsx(SnapJobBed& job, const MountOptions& options) {
    for (auto& v : job.volumes) {
        v->sourceDevice = "{idatype:vmware,vendor:HUAWEI,type:vmfs,lunuuid:02000000006}";
        // The host identifier comes from options.esx, so onEsx must get the same options the
        // MountBed was built with.
        v->hostId = tavso::host::esxHostIdentifier(options.esx);
        v->valueInt = {{TAVSO::GET_VALUE_VOL_KORVL_ID, 1}, {TAVSO::GET_VALUE_SUBCLINET_ID, 2}};
        v->valueString = {{TAVSO::GET_VALUE_VOL_SOURCE_PATH, "/vmfs/volumes/ds1"}};
    }
}

// One volume of the engine (39: LUN snapshots, 40: clone LUNs) on an array of its own, snapped.
BedArray& snappedOne(SnapJobBed& job, const std::string& serial, const std::string& firmware, int engineId) {
    // The credentials call takes engineId, so each array is snapped by the engine chosen for it;
    // prepare and snap must both return 0.
    BedArray& a = job.addArray(serial, firmware);
    job.setVolumeCredentials(serial, a, kArrayUser, kArrayPassword, engineId);
    job.addVolume(a, "lun_a");
    EXPECT_EQ(0, job.prepare());
    EXPECT_EQ(0, job.snap());
    return a;
}

struct Subject {
    const char* serial;
    const char* firmware;
    int engineId;
};

// Every transport with each engine: four runs per test.
const Subject kSubjects[] = {
    {kArrayA, kCliFirmware, 39},
    {kArrayA, kCliFirmware, 40},
    {kArrayB, kRestFirmware, 39},
    {kArrayB, kRestFirmware, 40},
};

// Labels each run in SCOPED_TRACE, for example "<firmware>, engine 40".
std::string traceOf(const Subject& s) {
    return std::string(s.firmware) + ", engine " + std::to_string(s.engineId);
}

TEST(VmwareMountHost, MapsToTheEsxServerAndThisMachineThenWithdrawsBoth) {
    // Capture starts before the map, so the module log checked at the end covers both the map and
    // the unmap.
    DebugLogCapture moduleLog;
    SnapJobBed job;
    BedArray& a = snappedArray(job, 2);
    const MountOptions options = esxHost();
    MountBed mount(job, options);
    onEsx(job, options);

    ASSERT_EQ(0, mount.map());
    // One ESX device text per snapshot; its count is checked against the unmap's removal list
    // later.
    const std::vector<std::string> esxDevices = mount.host->esxDeviceTexts();
    ASSERT_EQ(2u, esxDevices.size());
    std::vector<std::string> views;
    for (auto& v : job.volumes) {
        const uint32_t snap = snapOf(*v);
        EXPECT_EQ(12, v->status());
        EXPECT_TRUE(v->errors().empty());
        EXPECT_NE(std::string::npos, v->snapDevice().find("{idatype:vmware")) << v->snapDevice();
        // Each device text carries the snapshot's WWN from the array model.
        EXPECT_NE(std::string::npos, v->snapDevice().find(a.model().copy().snapshots.at(snap).wwn));
        // Each snapshot gets two views: one named after the ESX server and one named after this
        // machine.
        views.push_back("view " + std::to_string(snap) + "_esx01.labVU");
        views.push_back("view " + std::to_string(snap) + "_mount01VU");
        EXPECT_NE("", mount.device(a, snap)) << "this machine sees the snapshot too";
    }
    const auto objects = MountBed::mappingObjects(a);
    for (const std::string& v : views) {
        EXPECT_NE(objects.end(), std::find(objects.begin(), objects.end(), v)) << v;
    }
    // The array records each host's operating system; only the prefixes are compared.
    const auto hosts = a.model().copy().hosts;
    std::map<std::string, std::string> systems;
    for (const auto& [id, h] : hosts) {
        systems[h.name] = h.operatingSystem;
    }
    EXPECT_EQ("Vmware_ESX", systems["esx01.lab"].substr(0, 10));
    EXPECT_EQ("Linux", systems["mount01"].substr(0, 5));
    // The map's rescan goes to the ESX IQN, not to this machine's WWN.
    EXPECT_EQ(std::vector<std::string>{kEsxIqn}, mount.os->rescans()[0].call.initiators);
    // The host identifier is logged with the password field masked by asterisks.
    EXPECT_TRUE(job.volumes[0]->logged(
        "hostIdentifier [{hostid:1,esxname:esx01.lab,user:root,********:*********}]", 0));
    // Clearing the records here makes rescans()[0] below the unmap's.
    mount.os->clear();

    ASSERT_EQ(0, mount.unmap());
    for (auto& v : job.volumes) {
        EXPECT_EQ(14, v->status());
    }
    // After the unmap, no view or LUN group object remains on the array.
    for (const std::string& o : MountBed::mappingObjects(a)) {
        EXPECT_EQ(std::string::npos, o.find("view")) << o;
        EXPECT_EQ(std::string::npos, o.find("LUN group")) << o;
    }
    ASSERT_EQ(1u, mount.os->rescans().size());
    EXPECT_EQ(std::vector<std::string>{kEsxIqn}, mount.os->rescans()[0].call.initiators);
    EXPECT_EQ(esxDevices.size(), mount.os->rescans()[0].call.devicesToRemove.size());
    EXPECT_TRUE(mount.host->esxDeviceTexts().empty());
    EXPECT_TRUE(mount.devices().empty());

    for (auto& v : job.volumes) {
        expectNoPassword(v->messages(), "volume log");
    }
    std::vector<std::string> module;
    for (const auto& l : moduleLog.lines()) {
        module.push_back(l.text);
    }
    expectNoPassword(module, "module log");
}

// With a configured view the ESX server gets the LUN through that view, and this machine through
// the view built for the LUN and this machine: unmap withdraws each through the view it went
// through, and after unmap and delete nothing of the job is left, the administrator's view as it
// was.
TEST(VmwareMountHost, ConfiguredViewForTheEsxServerLeavesNothingOfTheJob) {
    for (const Subject& subject : kSubjects) {
        SCOPED_TRACE(traceOf(subject));
        SnapJobBed job;
        BedArray& a = snappedOne(job, subject.serial, subject.firmware, subject.engineId);
        FakeVolume& v = *job.volumes[0];
        MountBed::presentDirectly(a, {}, kEsxIqn, "backup_mv");
        // Groups and views that exist before the map; they must match again after the unmap and
        // after the delete.
        const std::vector<std::string> adminObjects = MountBed::groupsAndViews(a);
        v.configString["SMCONFIG_NAME_USE_ONLY_THIS_MAPPING_VIEW"] = "backup_mv";
        const MountOptions options = esxHost();
        MountBed mount(job, options);
        onEsx(job, options);
        const uint32_t lun = snapOf(v);
        // The local view's name is the LUN id, an underscore, the mount host and "VU".
        const std::string localView = std::to_string(lun) + "_" + kMountHost + "VU";

        ASSERT_EQ(0, mount.map()) << v.logText();
        // The LUN is a member of both the configured view and the local view.
        EXPECT_EQ(std::vector<uint32_t>{lun}, MountBed::viewMembers(a, "backup_mv"));
        EXPECT_EQ(std::vector<uint32_t>{lun}, MountBed::viewMembers(a, localView));
        EXPECT_NE("", mount.device(a, lun)) << "this machine sees it too";

        // Clearing the records leaves only the unmap's messages in errors() and logText().
        v.clearRecords();
        ASSERT_EQ(0, mount.unmap());
        EXPECT_EQ(14, v.status());
        EXPECT_TRUE(v.errors().empty()) << v.logText();
        EXPECT_EQ(adminObjects, MountBed::groupsAndViews(a)) << "the job's own group and view are gone";
        EXPECT_TRUE(MountBed::viewMembers(a, "backup_mv").empty());
        // No LUN group holds the LUN any longer.
        EXPECT_TRUE(a.model().lunGroupsOf(lun).empty());
        EXPECT_TRUE(mount.devices().empty());
        EXPECT_TRUE(mount.host->esxDeviceTexts().empty());

        // Deleting after the unmap gives status 20, leaves no snapshots, and removes the LUN from
        // the model's LUN table.
        EXPECT_EQ(0, mount.call(tavso_deleteSnaps, {&v}));
        EXPECT_EQ(20, v.status());
        EXPECT_TRUE(a.snapshots().empty());
        EXPECT_EQ(0u, a.model().copy().luns.count(lun));
        EXPECT_EQ(adminObjects, MountBed::groupsAndViews(a));
    }
}

// The presentation to this machine is an extra: a machine without an initiator of its own gets
// none from the map, and the unmap withdraws the ESX server's all the same.
TEST(VmwareMountHost, ThisMachineWithoutAnInitiator) {
    for (const Subject& subject : kSubjects) {
        SCOPED_TRACE(traceOf(subject));
        SnapJobBed job;
        BedArray& a = snappedOne(job, subject.serial, subject.firmware, subject.engineId);
        FakeVolume& v = *job.volumes[0];
        // Called with no initiators for this machine.
        const MountOptions options = esxHost({});
        MountBed mount(job, options);
        onEsx(job, options);
        const uint32_t lun = snapOf(v);

        ASSERT_EQ(0, mount.map()) << v.logText();
        EXPECT_EQ(12, v.status());
        // The map still returns 0 with status 12; only this log line shows that the local
        // presentation was skipped.
        EXPECT_TRUE(v.logged("Huawei-tavso_mapSnaps: Unable to detect initiator info for local host.", 2));
        const tavso::sim::ArrayState s = a.model().copy();
        // With engine 39 the group is named after the snapshot record; otherwise it is named after
        // the LUN record.
        const std::string name = subject.engineId == 39 ? s.snapshots.at(lun).name : s.luns.at(lun).name;
        // Only the ESX server's group and view exist, and there is no view for mount01.
        EXPECT_EQ(
            (std::vector<std::string>{"LUN group " + name, "view " + std::to_string(lun) + "_esx01.labVU"}),
            MountBed::groupsAndViews(a));

        v.clearRecords();
        mount.os->clear();
        EXPECT_EQ(0, mount.unmap()) << v.logText();
        EXPECT_EQ(14, v.status());
        EXPECT_TRUE(v.errors().empty()) << v.logText();
        EXPECT_TRUE(MountBed::groupsAndViews(a).empty());
        EXPECT_TRUE(mount.host->esxDeviceTexts().empty());
        ASSERT_EQ(1u, mount.os->rescans().size());
        // The unmap's single rescan goes to the ESX IQN.
        EXPECT_EQ(std::vector<std::string>{kEsxIqn}, mount.os->rescans()[0].call.initiators);
    }
}

}  // namespace
