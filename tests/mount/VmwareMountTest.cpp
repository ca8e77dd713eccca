// A VMware mount host: the snapshots go to the ESX server's initiator (and, as an extra, to this
// machine's), its devices are VMware device texts, and its identifier's password reaches no log.
#include <gtest/gtest.h>

#include "api/exports/TAVSOHuaweiAPI.h"
#include "tests/mount/MountBed.h"
#include "tests/support/DebugLogCapture.h"

using namespace tavso::test;

namespace {

const char kEsxPassword[] = "Esx@pass1";

void expectNoPassword(const std::vector<std::string>& lines, const std::string& where) {
    for (const std::string& l : lines) {
        EXPECT_EQ(std::string::npos, l.find(kEsxPassword)) << where << ": " << l;
    }
}

TEST(VmwareMountHost, MapsToTheEsxServerAndThisMachineThenWithdrawsBoth) {
    DebugLogCapture moduleLog;
    SnapJobBed job;
    BedArray& a = snappedArray(job, 2);
    MountOptions options;
    options.esx = {"esx01.lab", kEsxPassword, {{"iqn.1998-01.com.vmware:esx01", true}}};
    MountBed mount(job, options);
    for (auto& v : job.volumes) {
        v->sourceDevice = "{idatype:vmware,vendor:HUAWEI,type:vmfs,lunuuid:02000000006}";
        v->hostId = tavso::host::esxHostIdentifier(options.esx);
        v->valueInt = {{TAVSO::GET_VALUE_VOL_KORVL_ID, 1}, {TAVSO::GET_VALUE_SUBCLINET_ID, 2}};
        v->valueString = {{TAVSO::GET_VALUE_VOL_SOURCE_PATH, "/vmfs/volumes/ds1"}};
    }

    ASSERT_EQ(0, mount.map());
    const std::vector<std::string> esxDevices = mount.host->esxDeviceTexts();
    ASSERT_EQ(2u, esxDevices.size());
    std::vector<std::string> views;
    for (auto& v : job.volumes) {
        const uint32_t snap = snapOf(*v);
        EXPECT_EQ(12, v->status());
        EXPECT_TRUE(v->errors().empty());
        EXPECT_NE(std::string::npos, v->snapDevice().find("{idatype:vmware")) << v->snapDevice();
        EXPECT_NE(std::string::npos, v->snapDevice().find(a.model().copy().snapshots.at(snap).wwn));
        views.push_back("view " + std::to_string(snap) + "_esx01.labVU");
        views.push_back("view " + std::to_string(snap) + "_mount01VU");
        EXPECT_NE("", mount.device(a, snap)) << "this machine sees the snapshot too";
    }
    const auto objects = MountBed::mappingObjects(a);
    for (const std::string& v : views) {
        EXPECT_NE(objects.end(), std::find(objects.begin(), objects.end(), v)) << v;
    }
    const auto hosts = a.model().copy().hosts;
    std::map<std::string, std::string> systems;
    for (const auto& [id, h] : hosts) {
        systems[h.name] = h.operatingSystem;
    }
    EXPECT_EQ("Vmware_ESX", systems["esx01.lab"].substr(0, 10));
    EXPECT_EQ("Linux", systems["mount01"].substr(0, 5));
    EXPECT_EQ(std::vector<std::string>{"iqn.1998-01.com.vmware:esx01"},
              mount.os->rescans()[0].call.initiators);
    EXPECT_TRUE(job.volumes[0]->logged(
        "hostIdentifier [{hostid:1,esxname:esx01.lab,user:root,********:*********}]", 0));
    mount.os->clear();

    ASSERT_EQ(0, mount.unmap());
    for (auto& v : job.volumes) {
        EXPECT_EQ(14, v->status());
    }
    for (const std::string& o : MountBed::mappingObjects(a)) {
        EXPECT_EQ(std::string::npos, o.find("view")) << o;
        EXPECT_EQ(std::string::npos, o.find("LUN group")) << o;
    }
    ASSERT_EQ(1u, mount.os->rescans().size());
    EXPECT_EQ(std::vector<std::string>{"iqn.1998-01.com.vmware:esx01"},
              mount.os->rescans()[0].call.initiators);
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

}  // namespace
