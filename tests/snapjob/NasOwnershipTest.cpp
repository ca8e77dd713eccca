// NAS mapping touches only what is its own, through the exported functions against simulated
// arrays: each volume on the array its metadata names, permissions on the export the host mounted,
// a mapping export kept while another job's permissions are on it.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "api/exports/TAVSOHuaweiAPI.h"
#include "platform/TavHostNetwork.h"
#include "tests/support/NasBed.h"

using namespace tavso::test;

namespace {

const char kHere[] = "192.0.2.10";
const char kHereToo[] = "192.0.2.11";
const char kOtherHost[] = "192.0.2.20";
const char kSerialB[] = "2102359876WXYZ000002";

using Permissions = std::map<std::string, std::string>;  // access name -> access type

int call(int (*operation)(TAVSO::SnapInfo**, short, TAVSO::TAVOSUtil*), std::vector<FakeVolume*> volumes,
         FakeOsUtil& os) {
    std::vector<TAVSO::SnapInfo*> b(volumes.begin(), volumes.end());
    return operation(b.data(), static_cast<short>(b.size()), &os);
}

// The NFS permissions on one export, or (share 0) on every export of the array.
Permissions nfsPermissions(BedArray& array, uint32_t share = 0) {
    Permissions out;
    for (const auto& [id, p] : array.model().copy().nfsPermissions) {
        if (share == 0 || p.shareId == share) {
            out[p.accessName] = p.accessType;
        }
    }
    return out;
}

uint32_t exportAt(BedArray& array, const std::string& localPath) {
    for (const auto& [id, share] : array.model().copy().nfsShares) {
        if (share.localPath == localPath) {
            return id;
        }
    }
    return 0;
}

// The machine the mapping runs on: loopback and the given addresses.
struct Machine {
    explicit Machine(const std::vector<std::string>& addresses) : network("mount01") {
        network.interfaces.push_back({"lo", true, "127.0.0.1"});
        for (const auto& a : addresses) {
            network.interfaces.push_back({"eth" + std::to_string(network.interfaces.size()), true, a});
        }
    }
    tavso::FixedHostNetwork network;
    tavso::ScopedHostNetwork use{network};
};

const Permissions kBothHere = {{kHere, "read_write"}, {kHereToo, "read_write"}};
const char* const kFirmwares[] = {kCliFirmware, kRestFirmware};

// Two arrays number their file systems alike: each volume's permissions go to its own array, over
// the transport chosen for that array.
TEST(NasOwnership, EachVolumeIsMappedOnItsOwnArray) {
    const std::pair<const char*, const char*> transports[] = {{kCliFirmware, kRestFirmware},
                                                              {kRestFirmware, kCliFirmware}};
    for (const auto& [firmwareA, firmwareB] : transports) {
        SCOPED_TRACE(std::string(firmwareA) + " + " + firmwareB);
        SnapJobBed bed;
        BedArray& a = bed.addArray(kNasSerial, firmwareA);
        BedArray& b = bed.addArray(kSerialB, firmwareB);
        for (BedArray* array : {&a, &b}) {
            const uint32_t fs = array->model().addFileSystem("fs1", 0);
            ASSERT_EQ(1u, fs);
            ASSERT_TRUE(array->model().createNfsShare(fs, "/fs1/", "").ok());
        }
        FakeVolume& va = bed.addVolumeWithDevice(nfsDevice("\\/fs1\\/", kNasSerial));
        FakeVolume& vb = bed.addVolumeWithDevice(nfsDevice("\\/fs1\\/", kSerialB));
        va.snapName = vb.snapName = "job_snap";
        ASSERT_EQ(0, bed.prepare());
        ASSERT_EQ(0, bed.snap());
        Machine machine({kHere, kHereToo});

        ASSERT_EQ(0, call(tavso_mapSnaps, {&va, &vb}, bed.os));
        EXPECT_EQ(kBothHere, nfsPermissions(a));
        EXPECT_EQ(kBothHere, nfsPermissions(b));
        EXPECT_EQ((std::list<std::string>{kHere, kHereToo}), recordOf(va).sharedIps);
        EXPECT_EQ((std::list<std::string>{kHere, kHereToo}), recordOf(vb).sharedIps);

        ASSERT_EQ(0, call(tavso_unmapSnaps, {&va, &vb}, bed.os));
        EXPECT_EQ(14, va.status());
        EXPECT_EQ(14, vb.status());
        EXPECT_TRUE(nfsPermissions(a).empty());
        EXPECT_TRUE(nfsPermissions(b).empty());
    }
}

// Two jobs of two mount hosts map the same file system, whose own export is gone, through the
// export mapping made: the first unmap takes only its own permissions and leaves the export to the
// second, whose unmap takes the export away.
TEST(NasOwnership, MappingExportStaysWhileAnotherJobsPermissionsAreOnIt) {
    for (const char* firmware : kFirmwares) {
        SCOPED_TRACE(firmware);
        NasBed nas(firmware);
        FakeVolume& first = nas.add(nfsDevice("\\/fs1\\/"));
        FakeVolume& second = nas.add(nfsDevice("\\/fs1\\/"));
        ASSERT_EQ(0, nas.bed.prepare());
        ASSERT_EQ(0, nas.bed.snap());
        nas.array.model().with([](tavso::sim::ArrayState& s) { s.nfsShares.clear(); });
        {
            Machine machine({kHere});
            ASSERT_EQ(0, call(tavso_mapSnaps, {&first}, nas.bed.os));
        }
        {
            Machine machine({kOtherHost});
            ASSERT_EQ(0, call(tavso_mapSnaps, {&second}, nas.bed.os));
        }
        const std::string alias = "/TAV_NFSSHARE_" + std::to_string(nas.fsId);
        ASSERT_EQ(1u, nas.array.model().copy().nfsShares.size());
        EXPECT_EQ(alias, nas.array.model().copy().nfsShares.begin()->second.alias);
        EXPECT_EQ((Permissions{{kHere, "read_write"}, {kOtherHost, "read_write"}}),
                  nfsPermissions(nas.array));

        ASSERT_EQ(0, call(tavso_unmapSnaps, {&first}, nas.bed.os));
        EXPECT_EQ(14, first.status());
        EXPECT_EQ(1u, nas.array.model().copy().nfsShares.size());
        EXPECT_EQ((Permissions{{kOtherHost, "read_write"}}), nfsPermissions(nas.array));

        ASSERT_EQ(0, call(tavso_unmapSnaps, {&second}, nas.bed.os));
        EXPECT_EQ(14, second.status());
        EXPECT_TRUE(nas.array.model().copy().nfsShares.empty());
        EXPECT_TRUE(nfsPermissions(nas.array).empty());
    }
}

// A volume that recorded no address (its host had permissions there already) takes nothing back,
// and leaves the mapping export to the permissions on it.
TEST(NasOwnership, UnmapOfAVolumeThatAddedNothingKeepsTheMappingExport) {
    for (const char* firmware : kFirmwares) {
        SCOPED_TRACE(firmware);
        NasBed nas(firmware);
        FakeVolume& v = nas.add(nfsDevice("\\/fs1\\/"));
        ASSERT_EQ(0, nas.bed.prepare());
        ASSERT_EQ(0, nas.bed.snap());
        nas.array.model().with([](tavso::sim::ArrayState& s) { s.nfsShares.clear(); });
        Machine machine({kHere});
        ASSERT_EQ(0, call(tavso_mapSnaps, {&v}, nas.bed.os));
        // Another job of this host took the permission over (its record names it, this one not).
        _MetaDataParams record = recordOf(v);
        record.sharedIps.clear();
        char text[4096];
        ASSERT_TRUE(ConstructMetaData(text, sizeof text, &record));
        v.storeMetadata(1, text);

        ASSERT_EQ(0, call(tavso_unmapSnaps, {&v}, nas.bed.os));
        EXPECT_EQ(1u, nas.array.model().copy().nfsShares.size());
        EXPECT_EQ((Permissions{{kHere, "read_write"}}), nfsPermissions(nas.array));
    }
}

// The host mounted the second export of a file system: the permissions go there, where the
// device string leads, and come off there again.
TEST(NasOwnership, PermissionsGoOnTheExportTheHostMounted) {
    for (const char* firmware : kFirmwares) {
        SCOPED_TRACE(firmware);
        NasBed nas(firmware);
        ASSERT_TRUE(nas.array.model().createNfsShare(nas.fsId, "/fs1/qt1", "/projects").ok());
        const uint32_t root = exportAt(nas.array, "/fs1/");
        const uint32_t mounted = exportAt(nas.array, "/fs1/qt1");
        FakeVolume& v = nas.add(nfsDevice("\\/fs1\\/qt1"));
        ASSERT_EQ(0, nas.bed.prepare());
        ASSERT_EQ(0, nas.bed.snap());
        Machine machine({kHere, kHereToo});

        ASSERT_EQ(0, call(tavso_mapSnaps, {&v}, nas.bed.os));
        EXPECT_EQ(12, v.status());
        EXPECT_EQ(kBothHere, nfsPermissions(nas.array, mounted));
        EXPECT_TRUE(nfsPermissions(nas.array, root).empty());
        EXPECT_NE(std::string::npos, v.snapDevice().find("lunuuid:\\/fs1\\/qt1\\/.snapshot/job_snap"));

        ASSERT_EQ(0, call(tavso_unmapSnaps, {&v}, nas.bed.os));
        EXPECT_TRUE(nfsPermissions(nas.array).empty());
        EXPECT_EQ(2u, nas.array.model().copy().nfsShares.size());
    }
}

Permissions cifsPermissions(BedArray& array, const std::string& shareName) {
    const auto s = array.model().copy();
    uint32_t share = 0;
    for (const auto& [id, sh] : s.cifsShares) {
        share = sh.name == shareName ? id : share;
    }
    Permissions out;
    for (const auto& [id, p] : s.cifsPermissions) {
        if (share != 0 && p.shareId == share) {
            out[p.accessName] = p.permission;
        }
    }
    return out;
}

void addCifsPermission(BedArray& array, const std::string& shareName, const std::string& accessName,
                       const std::string& permission) {
    tavso::sim::CifsPermission p;
    for (const auto& [id, sh] : array.model().copy().cifsShares) {
        p.shareId = sh.name == shareName ? id : p.shareId;
    }
    p.accessName = accessName;
    p.permission = permission;
    ASSERT_TRUE(array.model().createCifsPermission(p).ok());
}

// A share name and access names holding a blank or "|" go into the CLI's command lines quoted, as
// administrators type them, and the snapshot's share grants them what it should.
TEST(NasNames, BlanksAndBarsReachTheArrayWhole) {
    for (const char* firmware : kFirmwares) {
        SCOPED_TRACE(firmware);
        NasBed nas(firmware);
        ASSERT_TRUE(nas.array.model().createCifsShare("team docs", "/fs1/qt1", nas.fsId).ok());
        addCifsPermission(nas.array, "team docs", "DOM\\Domain Users", "All Control");
        addCifsPermission(nas.array, "team docs", "a|b", "Read Only");
        FakeVolume& v = nas.add(uncDevice("team docs\\\\dir"));
        ASSERT_EQ(0, nas.bed.prepare());
        ASSERT_EQ(0, nas.bed.snap());

        ASSERT_EQ(0, call(tavso_mapSnaps, {&v}, nas.bed.os));
        EXPECT_EQ(12, v.status());
        const std::string made = "TAV_" + std::to_string(nas.fsId) + "_" + recordOf(v).snapIdText;
        EXPECT_EQ((Permissions{{"DOM\\Domain Users", "Read Only"}, {"a|b", "Read Only"}}),
                  cifsPermissions(nas.array, made));
        if (firmware == kCliFirmware) {
            EXPECT_EQ(1u, nas.array
                              .commandsStarting("create share_permission cifs access_name=\"DOM\\\\Domain "
                                                "Users\" share_id=")
                              .size());
        }
        ASSERT_EQ(0, call(tavso_unmapSnaps, {&v}, nas.bed.os));
        EXPECT_TRUE(cifsPermissions(nas.array, made).empty());
    }
}

// A value no command line can carry fails the volume before anything is made on the array.
TEST(NasNames, ValueNoCommandLineCanCarryIsRefusedFirst) {
    struct Case {
        const char* what;
        bool cifs;
        std::string text;
    } cases[] = {
        {"access name with a double quote", true,
         "[ERROR] The access name [DOM\\\"x] holds a double quote, which the array's command line cannot "
         "take"},
        {"export path with a control character", false,
         "[ERROR] The export path holds a control character, which the array's command line cannot take"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NasBed nas(kCliFirmware);
        FakeVolume& v = nas.add(c.cifs ? uncDevice("docs") : nfsDevice("\\/fs1\\/"));
        ASSERT_EQ(0, nas.bed.prepare());
        ASSERT_EQ(0, nas.bed.snap());
        if (c.cifs) {
            addCifsPermission(nas.array, "docs", "DOM\\\"x", "Read Only");
        } else {
            v.sourceDevice = nfsDevice("\\/fs1\\/\tx");
        }
        const auto before = nas.array.model().copy();
        const size_t sent = nas.array.commands().size();
        Machine machine({kHere});

        EXPECT_EQ(1, call(tavso_mapSnaps, {&v}, nas.bed.os));
        EXPECT_EQ(11, v.status());
        EXPECT_EQ((std::vector<ErrorReport>{{62009, c.text}}), v.errors());
        const auto after = nas.array.model().copy();
        EXPECT_EQ(before.cifsShares.size(), after.cifsShares.size());
        EXPECT_EQ(before.nfsShares.size(), after.nfsShares.size());
        EXPECT_TRUE(after.nfsPermissions.empty());
        const auto commands = nas.array.commands();
        for (size_t i = sent; i < commands.size(); ++i) {
            EXPECT_NE(0u, commands[i].rfind("create ", 0)) << commands[i];
        }
    }
}

}  // namespace
