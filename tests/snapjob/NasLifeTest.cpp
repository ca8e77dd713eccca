// The life of NAS snapshots after they are made, through the exported functions: presented to the
// mount host through NFS permissions or a CIFS share, withdrawn, checked and deleted, over the CLI
// and REST, asserting on the array's shares and permissions and on what the host was told.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "api/exports/TAVSOHuaweiAPI.h"
#include "platform/TavHostNetwork.h"
#include "tests/support/CliFaults.h"
#include "tests/support/NasBed.h"

using namespace tavso::test;

namespace {

const char kHere[] = "192.0.2.10";
const char kHereToo[] = "192.0.2.11";

// The mount host: loopback and two addresses of its own.
struct NasLife : NasBed {
    explicit NasLife(const char* firmware, const std::string& settings = "")
        : NasBed(firmware, settings),
          machine("mount01", {{"lo", true, "127.0.0.1"}, {"eth0", true, kHere}, {"eth1", true, kHereToo}}),
          useMachine(machine) {
        tavso::sim::CifsPermission everyone;
        everyone.shareId = shareNamed("docs");
        everyone.accessName = "Everyone";
        EXPECT_TRUE(array.model().createCifsPermission(everyone).ok());
    }

    int call(int (*operation)(TAVSO::SnapInfo**, short, TAVSO::TAVOSUtil*)) {
        auto b = bed.batch();
        return operation(b.data(), static_cast<short>(b.size()), &bed.os);
    }
    void snapped() {
        ASSERT_EQ(0, bed.prepare());
        ASSERT_EQ(0, bed.snap());
    }
    tavso::sim::ArrayState state() { return array.model().copy(); }
    uint32_t shareNamed(const std::string& name) {
        for (const auto& [id, share] : state().cifsShares) {
            if (share.name == name) {
                return id;
            }
        }
        return 0;
    }
    // The NFS permissions of the file system's exports, as access name -> access type.
    std::map<std::string, std::string> nfsPermissions() {
        const auto s = state();
        std::map<std::string, std::string> out;
        for (const auto& [id, p] : s.nfsPermissions) {
            if (s.nfsShares.at(p.shareId).fsId == fsId) {
                out[p.accessName] = p.accessType;
            }
        }
        return out;
    }
    // The CIFS permissions of a share, as access name -> permission. (The CLI names no user or group
    // when it adds one: the type is not compared.)
    std::map<std::string, std::string> cifsPermissions(uint32_t shareId) {
        std::map<std::string, std::string> out;
        for (const auto& [id, p] : state().cifsPermissions) {
            if (p.shareId == shareId) {
                out[p.accessName] = p.permission;
            }
        }
        return out;
    }
    // What the snapshot's share grants for the original's permissions: nobody may write through it.
    static std::map<std::string, std::string> readOnly(std::map<std::string, std::string> permissions) {
        for (auto& [name, permission] : permissions) {
            if (permission != "No Access") {
                permission = "Read Only";
            }
        }
        return permissions;
    }
    void permit(const std::string& address) {
        const auto shares = state().nfsShares;
        tavso::sim::NfsPermission p;
        p.shareId = shares.begin()->first;
        p.accessName = address;
        p.accessType = "read_only";
        ASSERT_TRUE(array.model().createNfsPermission(p).ok());
    }

    tavso::FixedHostNetwork machine;
    tavso::ScopedHostNetwork useMachine;
};

std::string snapshotIdOf(const FakeVolume& v) {
    return recordOf(v).snapIdText;
}

// The array refuses the first command that matches.
void refuseOnce(BedArray& a, const char* pattern) {
    a.sim->setFaultPlan({{RefusedCommand(pattern, 1)}});
}

// Over REST the array refuses the first reads of an export's permissions, then loses the reply to
// the first permission add (which it makes).
void refuseReadsThenLoseAdd(BedArray& a, int refusals) {
    if (refusals > 0) {
        a.rest->addFault({"GET /NFS_SHARE_AUTH_CLIENT", 1077936859, "refused", refusals});
    }
    tavso::sim::RestFault lost;
    lost.prefix = "POST /NFS_SHARE_AUTH_CLIENT";
    lost.lostReply = true;
    a.rest->addFault(lost);
}

const char* const kFirmwares[] = {kCliFirmware, kRestFirmware};

TEST(NasLife, NfsJobFromMapToDelete) {
    for (const char* firmware : kFirmwares) {
        SCOPED_TRACE(firmware);
        NasLife nas(firmware);
        FakeVolume& v = nas.add(nfsDevice("\\/exp1\\/"));
        nas.snapped();
        const std::string snapshot = snapshotIdOf(v);

        ASSERT_EQ(0, nas.call(tavso_mapSnaps));
        EXPECT_EQ(12, v.status());
        EXPECT_TRUE(v.errors().empty());
        // The export as the host mounted it, leading to the snapshot's directory.
        EXPECT_EQ(std::string("{idatype:nfsagent,vendor:Huawei,type:nfs,lunuuid:\\/exp1\\/.snapshot/job_snap,"
                              "targethostname:") +
                      kNasSerial + "}",
                  v.snapDevice());
        const std::map<std::string, std::string> granted = {{kHere, "read_write"}, {kHereToo, "read_write"}};
        EXPECT_EQ(granted, nas.nfsPermissions());
        EXPECT_EQ((std::list<std::string>{kHere, kHereToo}), recordOf(v).sharedIps);
        // Asked again, the host is told nothing is presented through a LUN and the status stays.
        EXPECT_EQ(0, nas.call(tavso_isMapped));
        EXPECT_EQ(12, v.status());

        ASSERT_EQ(0, nas.call(tavso_unmapSnaps));
        EXPECT_EQ(14, v.status());
        EXPECT_TRUE(nas.nfsPermissions().empty());
        EXPECT_TRUE(recordOf(v).sharedIps.empty());
        EXPECT_EQ(1u, nas.state().nfsShares.size());  // the user's export stays

        ASSERT_EQ(0, nas.call(tavso_deleteSnaps));
        EXPECT_EQ(20, v.status());
        EXPECT_EQ(0u, nas.state().fsSnapshots.count(snapshot));
    }
}

TEST(NasLife, CifsJobFromMapToDelete) {
    for (const char* firmware : kFirmwares) {
        SCOPED_TRACE(firmware);
        NasLife nas(firmware);
        const uint32_t docs = nas.shareNamed("docs");
        tavso::sim::CifsPermission group;
        group.shareId = docs;
        group.accessName = "DOM\\grp";
        group.type = "group";
        group.permission = "Read Only";
        ASSERT_TRUE(nas.array.model().createCifsPermission(group).ok());
        tavso::sim::CifsPermission user;
        user.shareId = docs;
        user.accessName = "alice";
        user.permission = "All Control";
        ASSERT_TRUE(nas.array.model().createCifsPermission(user).ok());
        user.accessName = "bob";
        user.permission = "No Access";
        ASSERT_TRUE(nas.array.model().createCifsPermission(user).ok());
        FakeVolume& v = nas.add(uncDevice("docs\\\\dir"));
        nas.snapped();
        const std::string snapshot = snapshotIdOf(v);
        const std::string shareName = "TAV_" + std::to_string(nas.fsId) + "_" + snapshot;

        ASSERT_EQ(0, nas.call(tavso_mapSnaps));
        EXPECT_EQ(12, v.status());
        EXPECT_TRUE(v.errors().empty());
        // A share on the file-system root; the snapshot, the share's quota tree and the folder below.
        EXPECT_EQ("{idatype:cifsagent,vendor:Huawei,type:unc,lunuuid:\\\\UNC-NT_" + std::string(kNasSerial) +
                      "\\\\" + shareName +
                      "\\\\.snapshot\\\\job_snap\\\\qt1\\\\dir,targethostname:" + kNasSerial + "}",
                  v.snapDevice());
        const uint32_t made = nas.shareNamed(shareName);
        ASSERT_NE(0u, made);
        EXPECT_EQ("/fs1/", nas.state().cifsShares.at(made).localPath);
        // The share on the live file system's root lets nobody write; a denial stays one.
        const std::map<std::string, std::string> copied = {{"DOM\\grp", "Read Only"},
                                                           {"Everyone", "Read Only"},
                                                           {"alice", "Read Only"},
                                                           {"bob", "No Access"}};
        EXPECT_EQ(copied, nas.cifsPermissions(made));

        ASSERT_EQ(0, nas.call(tavso_unmapSnaps));
        EXPECT_EQ(14, v.status());
        EXPECT_EQ(0u, nas.shareNamed(shareName));
        EXPECT_EQ(4u, nas.cifsPermissions(docs).size());

        ASSERT_EQ(0, nas.call(tavso_deleteSnaps));
        EXPECT_EQ(20, v.status());
        EXPECT_EQ(0u, nas.state().fsSnapshots.count(snapshot));
    }
}

// Mapping records only the permissions it added; a second volume on the same file system adds none.
TEST(NasLife, UnmapLeavesPermissionsThatExistedBefore) {
    for (const char* firmware : kFirmwares) {
        SCOPED_TRACE(firmware);
        NasLife nas(firmware);
        FakeVolume& first = nas.add(nfsDevice("\\/fs1\\/"));
        FakeVolume& second = nas.add(nfsDevice("\\/exp1"));
        nas.snapped();
        nas.permit(kHere);

        ASSERT_EQ(0, nas.call(tavso_mapSnaps));
        EXPECT_EQ((std::list<std::string>{kHereToo}), recordOf(first).sharedIps);
        EXPECT_TRUE(recordOf(second).sharedIps.empty());
        const std::map<std::string, std::string> granted = {{kHere, "read_only"}, {kHereToo, "read_write"}};
        EXPECT_EQ(granted, nas.nfsPermissions());

        ASSERT_EQ(0, nas.call(tavso_unmapSnaps));
        EXPECT_EQ(14, first.status());
        EXPECT_EQ(14, second.status());
        EXPECT_EQ((std::map<std::string, std::string>{{kHere, "read_only"}}), nas.nfsPermissions());
    }
}

// Without an export of its file system, mapping makes one, and unmapping takes it back.
TEST(NasLife, ExportMadeByMappingGoesWithTheUnmap) {
    for (const char* firmware : kFirmwares) {
        SCOPED_TRACE(firmware);
        NasLife nas(firmware);
        FakeVolume& v = nas.add(nfsDevice("\\/exp1\\/"));
        nas.snapped();
        nas.array.model().with([](tavso::sim::ArrayState& s) { s.nfsShares.clear(); });

        ASSERT_EQ(0, nas.call(tavso_mapSnaps));
        EXPECT_EQ(12, v.status());
        const auto shares = nas.state().nfsShares;
        ASSERT_EQ(1u, shares.size());
        EXPECT_EQ("/fs1/", shares.begin()->second.localPath);
        EXPECT_EQ("/TAV_NFSSHARE_" + std::to_string(nas.fsId), shares.begin()->second.alias);
        EXPECT_EQ(2u, nas.nfsPermissions().size());

        ASSERT_EQ(0, nas.call(tavso_unmapSnaps));
        EXPECT_TRUE(nas.state().nfsShares.empty());
        EXPECT_TRUE(nas.state().nfsPermissions.empty());
    }
}

TEST(NasLife, NdmpFileSystemOnlyWhenEnabledAndAlwaysPresentedOverRest) {
    {
        NasLife nas(kCliFirmware);
        FakeVolume& v =
            nas.add("{type:native_huawei,path:\\/fs1\\/,targethostname:" + std::string(kNasSerial) + "}");
        EXPECT_EQ(1, nas.bed.prepare());
        EXPECT_EQ(
            (std::vector<ErrorReport>{{62008, "Brisko operations for Huawei NDMP DRV is not supported."}}),
            v.errors());
    }
    for (const char* firmware : kFirmwares) {
        SCOPED_TRACE(firmware);
        NasLife nas(firmware, "EnableHuaweiNDMPSnap=1\n");
        const std::string fs = std::to_string(nas.fsId);
        FakeVolume& v =
            nas.add("{type:native_huawei,path:\\/fs" + fs + "\\/a,targethostname:" + kNasSerial + "}");
        nas.snapped();
        const size_t restBefore = nas.array.requests().size();

        ASSERT_EQ(0, nas.call(tavso_mapSnaps));
        EXPECT_EQ(12, v.status());
        EXPECT_GT(nas.array.requests().size(), restBefore);
        EXPECT_EQ("{type:native_huawei,path:/fs" + fs + "/.snapshot/job_snap/a,targethostname:" + kNasSerial +
                      ",exportpath:/exp1/.snapshot/job_snap,fspath:/fs" + fs + "/.snapshot/job_snap}",
                  v.snapDevice());
        EXPECT_EQ(2u, nas.nfsPermissions().size());

        ASSERT_EQ(0, nas.call(tavso_unmapSnaps));
        EXPECT_TRUE(nas.nfsPermissions().empty());
    }
}

// A vStore's file system is mapped in the vStore's session, its permissions made in the vStore.
TEST(NasLife, VStoreFileSystemOverRest) {
    NasLife nas(kRestFirmware);
    const std::string vstore = std::to_string(nas.array.model().addVStore("vs_finance"));
    nas.array.model().addUser({"vsadmin", "Vs@12345", "Admin", "", vstore});
    const uint32_t fs = nas.array.model().addFileSystem("fin", 0, vstore);
    ASSERT_TRUE(nas.array.model().createNfsShare(fs, "/fin/", "/finexp").ok());
    nas.bed.setAccessDetails("vs_finance", nas.array, 8, "vsadmin", "Vs@12345");
    nas.bed.setVolumeCredentials("vs_finance", nas.array, "vsadmin", "Vs@12345");
    FakeVolume& v = nas.add(nfsDevice("\\/fin\\/", "vs_finance"));
    nas.snapped();
    EXPECT_EQ(fs, recordOf(v).sourceId);

    ASSERT_EQ(0, nas.call(tavso_mapSnaps));
    EXPECT_EQ(12, v.status());
    EXPECT_TRUE(v.errors().empty());
    EXPECT_EQ((std::list<std::string>{kHere, kHereToo}), recordOf(v).sharedIps);
    EXPECT_EQ(2u, nas.state().nfsPermissions.size());

    ASSERT_EQ(0, nas.call(tavso_unmapSnaps));
    EXPECT_TRUE(nas.state().nfsPermissions.empty());
    ASSERT_EQ(0, nas.call(tavso_deleteSnaps));
    EXPECT_TRUE(nas.state().fsSnapshots.empty());
}

// Someone else's doing between the plug-in's look-up and its change: a permission added for this
// machine is someone else's to keep, a share deleted first is withdrawn all the same.
TEST(NasLife, OthersChangesMeanwhileAreNotFailures) {
    for (const char* firmware : kFirmwares) {
        SCOPED_TRACE(firmware);
        NasLife nas(firmware);
        FakeVolume& nfs = nas.add(nfsDevice("\\/fs1\\/"));
        nas.snapped();
        tavso::sim::ModelFaults faults;
        faults.takenPermissions = {kHere};
        nas.array.model().setFaults(faults);
        ASSERT_EQ(0, nas.call(tavso_mapSnaps));
        EXPECT_EQ(12, nfs.status());
        EXPECT_EQ((std::list<std::string>{kHereToo}), recordOf(nfs).sharedIps);
        ASSERT_EQ(0, nas.call(tavso_unmapSnaps));
        EXPECT_EQ((std::map<std::string, std::string>{{kHere, "read_write"}}), nas.nfsPermissions());
    }
    for (const char* firmware : kFirmwares) {
        SCOPED_TRACE(firmware);
        NasLife nas(firmware);
        FakeVolume& cifs = nas.add(uncDevice("docs"));
        nas.snapped();
        ASSERT_EQ(0, nas.call(tavso_mapSnaps));
        tavso::sim::ModelFaults faults;
        faults.vanishingShares = {"TAV_" + std::to_string(nas.fsId) + "_" + snapshotIdOf(cifs)};
        nas.array.model().setFaults(faults);
        EXPECT_EQ(0, nas.call(tavso_unmapSnaps));
        EXPECT_EQ(14, cifs.status());
        EXPECT_TRUE(cifs.errors().empty());
    }
}

// An unmap that cannot withdraw what mapping made, or cannot tell whether it is still there, fails;
// repeated without the fault it completes.
TEST(NasLife, UnmapThatCannotWithdrawFailsUntilARepeatCompletes) {
    struct Case {
        const char* what;
        const char* firmware;
        bool cifs;
        void (*arrange)(BedArray&);
        std::string error;
    };
    const Case cases[] = {
        {"CLI permission delete refused", kCliFirmware, false,
         [](BedArray& a) { refuseOnce(a, "^delete share_permission nfs"); },
         std::string("[ERROR]") + kRefusedReply},
        {"REST permission delete busy", kRestFirmware, false,
         [](BedArray& a) {
             a.rest->addFault({"DELETE /NFS_SHARE_AUTH_CLIENT", 1077949006, "busy", 1});
         },
         "UnmapShare failed"},
        {"CLI share look-up refused", kCliFirmware, true,
         [](BedArray& a) { refuseOnce(a, "^show share cifs"); }, std::string("[ERROR]") + kRefusedReply},
        {"CLI share delete refused", kCliFirmware, true,
         [](BedArray& a) { refuseOnce(a, "^delete share cifs"); }, std::string("[ERROR]") + kRefusedReply},
        {"REST share look-ups busy", kRestFirmware, true,
         [](BedArray& a) {
             a.rest->addFault({"GET /CIFSHARE", 1077949006, "busy", 2});
         },
         "[ERROR] UnmapShare failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NasLife nas(c.firmware);
        FakeVolume& v = nas.add(c.cifs ? uncDevice("docs") : nfsDevice("\\/fs1\\/"));
        nas.snapped();
        ASSERT_EQ(0, nas.call(tavso_mapSnaps));
        const size_t shares = nas.state().cifsShares.size();
        c.arrange(nas.array);

        EXPECT_EQ(1, nas.call(tavso_unmapSnaps));
        EXPECT_EQ(15, v.status());
        EXPECT_EQ((std::vector<ErrorReport>{{62010, c.error}}), v.errors());
        EXPECT_TRUE(c.cifs ? nas.state().cifsShares.size() == shares : !nas.nfsPermissions().empty());

        nas.array.sim->setFaultPlan({});
        nas.array.rest->clearFaults();
        EXPECT_EQ(0, nas.call(tavso_unmapSnaps));
        EXPECT_EQ(14, v.status());
        EXPECT_TRUE(nas.nfsPermissions().empty());
        EXPECT_EQ(1u, nas.state().cifsShares.size());
    }
}

// Permissions a failed NFS mapping added, or an add whose answer was lost may have made, are the
// volume's: recorded, so that the unmap takes them back.
TEST(NasLife, PermissionsOfAFailedOrUnansweredAddAreTakenBack) {
    // The error of a first mapping cut off at its add: "%s" stands for the add command.
    const std::string cutOff =
        "Error reading stdout channel. [end of stream reached before the prompt] [%s\r\n]";
    struct Case {
        const char* what;
        const char* firmware;
        void (*arrange)(BedArray&);
        std::vector<ErrorReport> firstErrors;  // none: the first mapping succeeded
    };
    const Case cases[] = {
        // today: the refusal is reported with a look-up's stale text, not the array's words.
        {"CLI second add refused",
         kCliFirmware,
         [](BedArray& a) {
             refuseOnce(a, (std::string("^create share_permission nfs access_name=") + kHereToo).c_str());
         },
         {{62009, " Unable to find value"}}},
        {"CLI first add cut off",
         kCliFirmware,
         [](BedArray& a) { a.sim->setFaultPlan({{CutOffCommand("^create share_permission nfs")}}); },
         {{62009, cutOff}}},
        {"CLI permissions read refused once, then first add cut off",
         kCliFirmware,
         [](BedArray& a) {
             a.sim->setFaultPlan({{RefusedCommand("^show share_permission nfs share_id=", 1),
                                   CutOffCommand("^create share_permission nfs")}});
         },
         {{62009, cutOff}}},
        {"REST first add reply lost", kRestFirmware, [](BedArray& a) { refuseReadsThenLoseAdd(a, 0); }, {}},
        {"REST permissions read refused once, then first add reply lost",
         kRestFirmware,
         [](BedArray& a) { refuseReadsThenLoseAdd(a, 1); },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NasLife nas(c.firmware);
        FakeVolume& v = nas.add(nfsDevice("\\/fs1\\/"));
        nas.snapped();
        const std::string add = "create share_permission nfs access_name=" + std::string(kHere) +
                                " share_id=" + std::to_string(nas.state().nfsShares.begin()->first) +
                                " access_type=read_write sync_enabled=yes all_squash_enabled=no "
                                "root_squash_enabled=no";
        std::vector<ErrorReport> firstErrors = c.firstErrors;
        for (ErrorReport& e : firstErrors) {
            if (const size_t at = e.text.find("%s"); at != std::string::npos) {
                e.text.replace(at, 2, add);
            }
        }
        c.arrange(nas.array);

        // A mapping stopped at the second client's add has made (and recorded) the first's.
        const bool stopped = !c.firstErrors.empty();
        EXPECT_EQ(stopped ? 1 : 0, nas.call(tavso_mapSnaps));
        EXPECT_EQ(stopped ? 11 : 12, v.status());
        EXPECT_EQ(firstErrors, v.errors());
        const std::map<std::string, std::string> first =
            stopped ? std::map<std::string, std::string>{{kHere, "read_write"}}
                    : std::map<std::string, std::string>{{kHere, "read_write"}, {kHereToo, "read_write"}};
        EXPECT_EQ(first, nas.nfsPermissions());
        const std::list<std::string> recorded =
            stopped ? std::list<std::string>{kHere} : std::list<std::string>{kHere, kHereToo};
        EXPECT_EQ(recorded, recordOf(v).sharedIps);
        if (stopped) {
            ASSERT_EQ(0, nas.call(tavso_mapSnaps));
            EXPECT_EQ(12, v.status());
        }
        EXPECT_EQ((std::list<std::string>{kHere, kHereToo}), recordOf(v).sharedIps);
        ASSERT_EQ(0, nas.call(tavso_unmapSnaps));
        EXPECT_TRUE(nas.nfsPermissions().empty());
    }
}

// When the array will not tell which clients it let in before, a permission an unanswered add may
// have made is not taken back (it may be someone else's): the volume names it as left behind.
TEST(NasLife, PermissionNoReadCanClaimIsNamedOnTheVolume) {
    NasLife nas(kRestFirmware);
    FakeVolume& v = nas.add(nfsDevice("\\/fs1\\/"));
    nas.snapped();
    refuseReadsThenLoseAdd(nas.array, 2);
    ASSERT_EQ(0, nas.call(tavso_mapSnaps));
    EXPECT_EQ((std::list<std::string>{kHereToo}), recordOf(v).sharedIps);
    const auto logs = v.logs();
    EXPECT_TRUE(std::any_of(logs.begin(), logs.end(), [](const LogLine& l) {
        return l.text.find(std::string("[") + kHere + "]") != std::string::npos &&
               l.text.find("may be left on the array") != std::string::npos;
    }));
    ASSERT_EQ(0, nas.call(tavso_unmapSnaps));
    EXPECT_EQ((std::map<std::string, std::string>{{kHere, "read_write"}}), nas.nfsPermissions());
}

// A share whose permissions could not all be copied goes with the failure, and the next mapping
// makes it whole; the export made for a file system whose own export is gone serves later volumes.
TEST(NasLife, MappingAgainUsesWhatAnEarlierMappingMade) {
    for (const char* firmware : kFirmwares) {
        SCOPED_TRACE(firmware);
        NasLife nas(firmware);
        FakeVolume& cifs = nas.add(uncDevice("docs"));
        nas.snapped();
        nas.array.rest->addFault({"POST /CIFS_SHARE_AUTH_CLIENT", 1077949006, "busy", 1});
        refuseOnce(nas.array, "^create share_permission cifs");
        const std::string name = "TAV_" + std::to_string(nas.fsId) + "_" + snapshotIdOf(cifs);
        // The first mapping fails at the permission and takes its new share away again; the
        // second makes it whole.
        EXPECT_EQ(1, nas.call(tavso_mapSnaps));
        EXPECT_EQ(11, cifs.status());
        // today: over the CLI a look-up's stale text is reported.
        const ErrorReport firstError = firmware == kCliFirmware ? ErrorReport{62009, " Unable to find value"}
                                                                : ErrorReport{62009, "Share creation failed"};
        EXPECT_EQ(std::vector<ErrorReport>{firstError}, cifs.errors());
        EXPECT_EQ(0u, nas.shareNamed(name));
        nas.array.sim->setFaultPlan({});
        ASSERT_EQ(0, nas.call(tavso_mapSnaps));
        EXPECT_EQ(12, cifs.status());
        EXPECT_EQ(NasLife::readOnly(nas.cifsPermissions(nas.shareNamed("docs"))),
                  nas.cifsPermissions(nas.shareNamed(name)));
    }
    for (const char* firmware : kFirmwares) {
        SCOPED_TRACE(firmware);
        NasLife nas(firmware);
        FakeVolume& byPath = nas.add(nfsDevice("\\/fs1\\/"));
        FakeVolume& byAlias = nas.add(nfsDevice("\\/exp1"));
        nas.snapped();
        nas.array.model().with([](tavso::sim::ArrayState& s) { s.nfsShares.clear(); });
        ASSERT_EQ(0, nas.call(tavso_mapSnaps));
        EXPECT_EQ(12, byPath.status());
        EXPECT_EQ(12, byAlias.status());
        EXPECT_EQ(1u, nas.state().nfsShares.size());
    }
}

TEST(NasLife, ShareMappingFailuresFailTheVolume) {
    struct Case {
        const char* firmware;
        bool cifs;
        ErrorReport error;
    } cases[] = {
        {kCliFirmware, true, {62009, "Create Share failed"}},
        {kRestFirmware, true, {62009, "Share creation failed"}},
        {kRestFirmware, false, {62033, "Failed to  local IP-Address"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.firmware) + c.error.text);
        NasLife nas(c.firmware);
        FakeVolume& v = nas.add(c.cifs ? uncDevice("docs") : nfsDevice("\\/fs1\\/"));
        nas.snapped();
        // A permission the array does not know the copy of; a machine without readable interfaces.
        tavso::sim::CifsPermission odd;
        odd.shareId = nas.shareNamed("docs");
        odd.accessName = "bob";
        odd.permission = "Full";
        nas.array.model().with([&](tavso::sim::ArrayState& s) { s.cifsPermissions[99] = odd; });
        nas.machine.socketOpens = c.cifs;
        EXPECT_EQ(1, nas.call(tavso_mapSnaps));
        EXPECT_EQ(c.cifs ? 11 : 5, v.status());
        EXPECT_EQ(std::vector<ErrorReport>{c.error}, v.errors());
    }
}

TEST(NasLife, ReconcileMarksSnapshotsDeletedOutsideTheJob) {
    for (const char* firmware : kFirmwares) {
        SCOPED_TRACE(firmware);
        NasLife nas(firmware);
        FakeVolume& kept = nas.add(nfsDevice("\\/fs1\\/"));
        nas.snapped();
        const uint32_t other = nas.array.model().addFileSystem("fs2", 0);
        ASSERT_TRUE(nas.array.model().createNfsShare(other, "/fs2/", "").ok());
        FakeVolume& gone = nas.add(nfsDevice("\\/fs2\\/"));
        auto b = nas.bed.batch();
        TAVSO::SnapInfo* later[] = {b[1]};
        ASSERT_EQ(0, tavso_prepareDevices(later, 1, &nas.bed.os));
        ASSERT_EQ(0, tavso_snapDevices(later, 1, &nas.bed.os));
        const std::string snapshot = snapshotIdOf(gone);
        nas.array.model().with([&](tavso::sim::ArrayState& s) { s.fsSnapshots.erase(snapshot); });

        EXPECT_EQ(0, nas.call(tavso_reconcileSnaps));
        EXPECT_EQ(5, kept.status());
        EXPECT_EQ(24, gone.status());
        // Deleting what is gone already is done.
        EXPECT_EQ(0, nas.call(tavso_deleteSnaps));
        EXPECT_EQ(20, gone.status());
        EXPECT_TRUE(nas.state().fsSnapshots.empty());
    }
}

TEST(NasLife, DeleteTakesTheShareLeftByAMissedUnmapAndRevertIsRefused) {
    for (const char* firmware : kFirmwares) {
        SCOPED_TRACE(firmware);
        NasLife nas(firmware);
        FakeVolume& v = nas.add(uncDevice("docs"));
        nas.snapped();
        ASSERT_EQ(0, nas.call(tavso_mapSnaps));
        ASSERT_EQ(2u, nas.state().cifsShares.size());

        EXPECT_EQ(1, nas.call(tavso_revertSnaps));
        EXPECT_EQ(23, v.status());
        EXPECT_EQ(
            (std::vector<ErrorReport>{
                {62003, "Snap Revert operation is not supported for NDMP DRV, UNC Paths and NFS Exports."}}),
            v.errors());
        v.clearRecords();

        ASSERT_EQ(0, nas.call(tavso_deleteSnaps));
        EXPECT_EQ(20, v.status());
        EXPECT_TRUE(nas.state().fsSnapshots.empty());
        EXPECT_EQ(1u, nas.state().cifsShares.size());
        EXPECT_NE(0u, nas.shareNamed("docs"));
    }
}

}  // namespace

namespace {

TEST(NasLife, ArrayOutOfReachEndsTheCall) {
    struct Case {
        const char* firmware;
        ErrorReport error;
    } cases[] = {
        {kRestFirmware, {62009, "Failed to connect Array."}},
        // The refused login already at the firmware check sends the call over REST.
        {kCliFirmware, {62009, "Failed to connect Array."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firmware);
        NasLife nas(c.firmware);
        FakeVolume& first = nas.add(nfsDevice("\\/fs1\\/"));
        FakeVolume& second = nas.add(nfsDevice("\\/fs1\\/"));
        nas.snapped();
        nas.bed.setVolumeCredentials(kNasSerial, nas.array, kArrayUser, "wrong");
        EXPECT_EQ(1, nas.call(tavso_mapSnaps));
        EXPECT_EQ(11, first.status());
        EXPECT_EQ(std::vector<ErrorReport>{c.error}, first.errors());
        EXPECT_EQ(5, second.status());
        EXPECT_TRUE(second.errors().empty());
        EXPECT_TRUE(nas.nfsPermissions().empty());

        // Without the array's parameters nothing is withdrawn and every volume says so.
        for (auto& v : nas.bed.volumes) {
            v->credentials.clear();
        }
        EXPECT_EQ(1, nas.call(tavso_unmapSnaps));
        EXPECT_EQ(15, first.status());
        EXPECT_EQ(15, second.status());
        // Each volume of the array says so.
        EXPECT_EQ((std::vector<ErrorReport>{c.error, {62005, "Failed to get array info"}}), first.errors());
        EXPECT_EQ((std::vector<ErrorReport>{{62005, "Failed to get array info"}}), second.errors());
    }
}

}  // namespace
