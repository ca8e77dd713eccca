// File systems over the CLI against the simulated array: resolution of exports and shares,
// file-system snapshots, CIFS shares for a snapshot and NFS permissions for mapping.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nas/NasCliManager.h"
#include "platform/TavClock.h"
#include "sim/model/ArrayModel.h"
#include "tests/cli/CliSimFixture.h"
#include "tests/cli/CliTestLog.h"
#include "tests/support/CliFaults.h"

namespace {

using tavso::sim::ArrayState;
using tavso::sim::CifsPermission;
using tavso::sim::ModelFaults;
using tavso::sim::NfsPermission;
using tavso::test::CaptureLog;
using tavso::test::SimCli;

// Each test gets its own simulated array with fs1 and fs2, an NFS export of fs1 with an alias, and
// a CIFS share "docs" on a quota tree of fs1 that carries two permissions. The manager is
// connected to that array before the test body runs.
class HuaweiManagerFSTest : public ::testing::Test {
  protected:
    void SetUp() override {
        tavso::test::NotePassword(tavso::test::kPassword);
        tavso::test::ClearLines();
        auto& model = m_sim.Model();
        m_fs1 = model.addFileSystem("fs1", 0);
        m_fs2 = model.addFileSystem("fs2", 0);
        ASSERT_TRUE(model.createNfsShare(m_fs1, "/fs1/", "/exp1").ok());
        ASSERT_TRUE(model.createCifsShare("docs", "/fs1/qt1", m_fs1).ok());
        m_docs = ShareIdOf("docs");
        for (auto [name, permission] :
             {std::pair<const char*, const char*>{"DOM\\grp", "Read Only"}, {"alice", "All Control"}}) {
            CifsPermission p;
            p.accessName = name;
            p.shareId = m_docs;
            p.permission = permission;
            ASSERT_TRUE(model.createCifsPermission(p).ok());
        }
        // Init runs last so the manager connects to an array that is already seeded.
        ASSERT_TRUE(m_manager.Init(&m_cs, m_sim.Params(), CaptureLog, nullptr))
            << m_manager.GetLastErrorString();
    }
    // Works on a copy of the model state, so later changes to the array do not alter a state a
    // test already took.
    ArrayState State() { return m_sim.Model().copy(); }
    // Returns 0 when no share has the name, and the tests read 0 as "absent".
    uint32_t ShareIdOf(const std::string& cifsName) {
        for (const auto& [id, share] : State().cifsShares) {
            if (share.name == cifsName) {
                return id;
            }
        }
        return 0;
    }
    // Joins each NFS permission to its share to find the file system it belongs to. A permission
    // whose share is missing is skipped.
    std::vector<std::string> NfsClients(uint32_t fsId) {
        ArrayState s = State();
        std::vector<std::string> names;
        for (const auto& [id, p] : s.nfsPermissions) {
            if (s.nfsShares.count(p.shareId) && s.nfsShares.at(p.shareId).fsId == fsId) {
                names.push_back(p.accessName);
            }
        }
        return names;
    }
    // rfind at position 0 is a starts-with test, and the bool adds 0 or 1.
    int CountPrefix(const std::string& prefix) {
        int n = 0;
        for (const auto& c : m_sim.Commands()) {
            n += c.rfind(prefix, 0) == 0;
        }
        return n;
    }
    std::string Serial() { return m_sim.Model().system().serial; }

    // The fake clock is declared before m_sim so it is installed before the array starts, and the
    // array keeps the clock installed when it starts.
    tavso::FakeClock m_clock;
    tavso::ScopedClock m_useClock{m_clock};
    TavCriticalSection m_cs;
    SimCli m_sim;
    uint32_t m_fs1 = 0;
    uint32_t m_fs2 = 0;
    uint32_t m_docs = 0;
    // Declared last, so it is destroyed first, while the simulated server is still running.
    CHuaweiManagerFS m_manager;
};

TEST_F(HuaweiManagerFSTest, ExportsAndSharesResolveToTheirFileSystem) {
    struct Case {
        unsigned type;
        std::string pathOrName;
        unsigned givenId;
        bool ok;
        std::string fsName;
        std::string quota;
        std::string error;
    };
    // Each row gives the share type, the path or share name, the id passed in (used by NDMP),
    // whether the call should succeed, and either the file system expected or the exact error text
    // expected.
    const std::vector<Case> cases = {
        {HUAWEI_FS_NFS, "/fs1/", 0, true, "fs1", "", ""},
        // Mounted by alias with a trailing "/": found by the alias without it.
        {HUAWEI_FS_NFS, "/exp1/", 0, true, "fs1", "", ""},
        {HUAWEI_FS_NFS, "/nothing/", 0, false, "", "", "No Rows matched. Unable find the record"},
        {HUAWEI_FS_CIFS, "docs", 0, true, "fs1", "", ""},
        {HUAWEI_FS_CIFS, "nothing", 0, false, "", "", "File-system Not Found"},
        {HUAWEI_FS_NDMP, "", m_fs2, true, "fs2", "", ""},
        {HUAWEI_FS_NDMP, "", 999, false, "", "", "FS Not Found"},
        {7, "x", 0, false, "", "", "Invalid FS-Type found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pathOrName + " type " + std::to_string(c.type));
        // fsId goes in as the NDMP lookup key and comes back holding the resolved id.
        unsigned fsId = c.givenId;
        std::string fsName;
        std::string quota = "before";
        EXPECT_EQ(
            m_manager.VerifyArrayAndNFSShare(Serial().c_str(), c.type, c.pathOrName, fsId, fsName, quota),
            c.ok);
        if (c.ok) {
            EXPECT_EQ(fsName, c.fsName);
            // On success the id must belong to the named file system, either fs1 or fs2.
            EXPECT_EQ(fsId, c.fsName == "fs1" ? m_fs1 : m_fs2);
        }
        if (!c.ok) {
            EXPECT_EQ(m_manager.GetLastErrorString(), c.error);
        }
    }
}

TEST_F(HuaweiManagerFSTest, ExportOnAQuotaTreeNamesTheTreeAndAWrongArrayIsRefused) {
    ASSERT_TRUE(m_sim.Model().createNfsShare(m_fs2, "/fs2/qt7", "").ok());
    unsigned fsId = 0;
    std::string fsName;
    std::string quota;
    ASSERT_TRUE(
        m_manager.VerifyArrayAndNFSShare(Serial().c_str(), HUAWEI_FS_NFS, "/fs2/qt7", fsId, fsName, quota));
    EXPECT_EQ(fsId, m_fs2);
    // For an export on a quota tree, the tree's name comes back through quota: "/fs2/qt7" gives
    // "qt7".
    EXPECT_EQ(quota, "qt7");

    // fsId still holds fs2 from the call above, so only the serial check can refuse this call.
    EXPECT_FALSE(
        m_manager.VerifyArrayAndNFSShare("2102350000WRONG00001", HUAWEI_FS_NDMP, "", fsId, fsName, quota));
    EXPECT_EQ(
        std::string(m_manager.GetLastErrorString()),
        "[ERROR] Wrong Array has been configured [ 2102350000WRONG00001]. Connected [ " + Serial() + "].");
}

TEST_F(HuaweiManagerFSTest, SnapshotOfTwoFileSystemsOneCommandSharedIds) {
    std::vector<_HM_SnapParams> snaps(3);
    snaps[0].sourceId = m_fs1;
    snaps[1].sourceId = m_fs2;
    snaps[2].sourceId = m_fs1;  // a second volume on the same file system
    ASSERT_TRUE(m_manager.CreateSnap("job1", snaps)) << m_manager.GetLastErrorString();
    // Three entries over two file systems send one command whose id list holds each file system
    // once, in order of first appearance: fs1 then fs2.
    EXPECT_EQ(m_sim.CountCommand("create fs_snapshot general name=job1 file_system_id_list=" +
                                 std::to_string(m_fs1) + "," + std::to_string(m_fs2)),
              1);
    ArrayState s = State();
    ASSERT_EQ(s.fsSnapshots.size(), 2u);
    for (const auto& snap : snaps) {
        EXPECT_EQ(snap.status, "Snap ID Success");
        EXPECT_EQ(snap.snapName, "job1");
        ASSERT_TRUE(s.fsSnapshots.count(snap.snapIdText)) << snap.snapIdText;
        EXPECT_EQ(s.fsSnapshots.at(snap.snapIdText).fsId, snap.sourceId);
    }
    // Entries on the same file system share one snapshot id.
    EXPECT_EQ(snaps[0].snapIdText, snaps[2].snapIdText);

    bool exists = false;
    ASSERT_TRUE(m_manager.VerifySnapshot(snaps[0].snapIdText, exists));
    EXPECT_TRUE(exists);
    EXPECT_TRUE(m_manager.RevertSnap(snaps[0].snapIdText.c_str())) << m_manager.GetLastErrorString();
    // The simulated array keeps no roll-back state for a file system: the command it ran is its
    // record. The roll-back keeps the snapshot.
    const std::string restore = "change fs_snapshot restore snapshot_id=" + snaps[0].snapIdText;
    EXPECT_EQ(m_sim.CountCommand(restore), 1);
    EXPECT_EQ(CountPrefix("change fs_snapshot restore"), 1);
    // The roll-back leaves both snapshots in place.
    EXPECT_EQ(State().fsSnapshots.size(), 2u);
    bool notFound = true;
    ASSERT_TRUE(m_manager.DeleteSnap(snaps[0].snapIdText.c_str(), notFound))
        << m_manager.GetLastErrorString();
    EXPECT_FALSE(notFound);
    EXPECT_EQ(State().fsSnapshots.count(snaps[0].snapIdText), 0u);
    ASSERT_TRUE(m_manager.VerifySnapshot(snaps[0].snapIdText, exists));
    EXPECT_FALSE(exists);
    // Deleting a snapshot that is already gone still succeeds, and notFound reports it.
    ASSERT_TRUE(m_manager.DeleteSnap(snaps[0].snapIdText.c_str(), notFound));
    EXPECT_TRUE(notFound);
    // Rolling back a deleted snapshot still sends the restore command and then fails on the
    // array's error text.
    EXPECT_FALSE(m_manager.RevertSnap(snaps[0].snapIdText.c_str()));
    EXPECT_EQ(m_sim.CountCommand(restore), 2) << "asked, and refused: the snapshot is gone";
    // The snapshot left is the one on fs2.
    EXPECT_EQ(State().fsSnapshots.size(), 1u);
    EXPECT_STREQ(
        m_manager.GetLastErrorString(),
        "Error: The specified snapshot does not exist.\r\nSuggestion: Check the input and try again.\r\n");
}

TEST_F(HuaweiManagerFSTest, RefusedFileSystemsAreMarkedAndAllRefusedFails) {
    ModelFaults faults;
    faults.fsSnapshotFailures[m_fs1] = "The file system is busy.";
    m_sim.Model().setFaults(faults);
    std::vector<_HM_SnapParams> snaps(2);
    snaps[0].sourceId = m_fs1;
    snaps[1].sourceId = m_fs2;
    // A partial refusal still succeeds: only the refused entry's status reports the failure, and
    // only fs2 gets a snapshot.
    ASSERT_TRUE(m_manager.CreateSnap("job1", snaps)) << m_manager.GetLastErrorString();
    EXPECT_EQ(snaps[0].status, "Snapshot creation failure");
    EXPECT_EQ(snaps[1].status, "Snap ID Success");
    EXPECT_EQ(State().fsSnapshots.size(), 1u);

    std::vector<_HM_SnapParams> one(1);
    one[0].sourceId = m_fs1;
    // When every entry is refused, the call fails with a fixed error text.
    EXPECT_FALSE(m_manager.CreateSnap("job2", one));
    EXPECT_STREQ(m_manager.GetLastErrorString(), "[ERROR - Snapshot creation failure]");
}

TEST_F(HuaweiManagerFSTest, EmptyDeleteListAsksNothing) {
    bool notFound = true;
    size_t before = m_sim.Commands().size();
    // An empty id list sends no command at all and reports notFound as false.
    EXPECT_TRUE(m_manager.DeleteSnap("", notFound));
    EXPECT_FALSE(notFound);
    EXPECT_EQ(m_sim.Commands().size(), before);
}

TEST_F(HuaweiManagerFSTest, CifsShareForASnapshotCopiesPermissionsAndGoesAgain) {
    const std::string fs = std::to_string(m_fs1);
    std::string name;
    std::string quota;
    ASSERT_TRUE(m_manager.CreateCIFSShare(fs, "docs", "51", name, quota)) << m_manager.GetLastErrorString();
    // The new share's name is built from the file system id and the snapshot argument, for example
    // "51" gives "TAV_<fsId>_51".
    EXPECT_EQ(name, "TAV_" + fs + "_51");
    // The share is made at the file system root, while quota reports the quota tree of the "docs"
    // share's path.
    EXPECT_EQ(quota, "qt1");
    uint32_t created = ShareIdOf(name);
    ASSERT_NE(created, 0u);
    ArrayState s = State();
    EXPECT_EQ(s.cifsShares.at(created).localPath, "/fs1/");
    std::vector<std::pair<std::string, std::string>> copied;
    for (const auto& [id, p] : s.cifsPermissions) {
        if (p.shareId == created) {
            copied.push_back({p.accessName, p.permission});
        }
    }
    // No copy lets anyone write: the backup only reads the snapshot.
    EXPECT_EQ(copied, (std::vector<std::pair<std::string, std::string>>{{"DOM\\grp", "Read Only"},
                                                                        {"alice", "Read Only"}}));
    // The C++ literal holds two backslashes, which is how the one backslash in "DOM\grp" appears
    // in the command line the array recorded.
    EXPECT_EQ(CountPrefix("create share_permission cifs access_name=DOM\\\\grp share_id="), 1);

    ASSERT_TRUE(m_manager.DeleteCIFSShare(fs, "51")) << m_manager.GetLastErrorString();
    EXPECT_EQ(ShareIdOf(name), 0u);
    EXPECT_NE(ShareIdOf("docs"), 0u);
    // Deleting a share that is already gone still succeeds.
    EXPECT_TRUE(m_manager.DeleteCIFSShare(fs, "51"));  // already gone
}

// A permission the array refused to copy fails the share; the next attempt copies what is missing.
TEST_F(HuaweiManagerFSTest, CifsShareMissingACopiedPermissionFailsUntilCompleted) {
    // The plan makes the array refuse the permission copy for alice, and the retry below succeeds.
    m_sim.SetPlan({{tavso::test::RefusedCommand("^create share_permission cifs access_name=alice", 1)}});
    const std::string fs = std::to_string(m_fs1);
    std::string name;
    std::string quota;
    EXPECT_FALSE(m_manager.CreateCIFSShare(fs, "docs", "51", name, quota));
    EXPECT_STREQ(m_manager.GetLastErrorString(), "Create Share failed");
    ASSERT_TRUE(m_manager.CreateCIFSShare(fs, "docs", "51", name, quota)) << m_manager.GetLastErrorString();
    std::vector<std::string> copied;
    for (const auto& [id, p] : State().cifsPermissions) {
        if (p.shareId == ShareIdOf(name)) {
            copied.push_back(p.accessName);
        }
    }
    // After the retry both permissions exist on the new share, each once.
    EXPECT_EQ(copied, (std::vector<std::string>{"DOM\\grp", "alice"}));
}

TEST_F(HuaweiManagerFSTest, UnknownCifsPermissionStopsTheCopy) {
    m_sim.Model().with([&](ArrayState& s) {
        for (auto& [id, p] : s.cifsPermissions) {
            // Every permission is given a text the copy does not recognise.
            p.permission = "Full Magic";
        }
    });
    std::string name;
    std::string quota;
    EXPECT_FALSE(m_manager.CreateCIFSShare(std::to_string(m_fs1), "docs", "51", name, quota));
    EXPECT_STREQ(m_manager.GetLastErrorString(), "Create Share failed");
    // After the failure no share can be found under the returned name.
    EXPECT_EQ(ShareIdOf(name), 0u);
}

TEST_F(HuaweiManagerFSTest, MappingOnAUserExportAddsOnlyMissingClientsAndUnmapKeepsTheRest) {
    uint32_t share = State().nfsShares.begin()->first;
    NfsPermission before;
    before.accessName = "10.0.0.1";
    before.shareId = share;
    ASSERT_TRUE(m_sim.Model().createNfsPermission(before).ok());

    std::vector<_HuaweiMapIPs> clients(2);
    clients[0].ipAddress = "10.0.0.1";
    clients[1].ipAddress = "10.0.0.2";
    std::string fsName;
    std::string alias;
    ASSERT_TRUE(m_manager.MapShare(m_fs1, "/fs1/", clients, fsName, alias)) << m_manager.GetLastErrorString();
    // A client that already had access is not marked as added.
    EXPECT_FALSE(clients[0].added);
    EXPECT_TRUE(clients[1].added);
    EXPECT_EQ(fsName, "fs1");
    EXPECT_EQ(alias, "/exp1");
    EXPECT_EQ(NfsClients(m_fs1), (std::vector<std::string>{"10.0.0.1", "10.0.0.2"}));

    clients[1].added = false;
    int creates = CountPrefix("create share_permission nfs");
    ASSERT_TRUE(m_manager.MapShare(m_fs1, "/fs1/", clients, fsName, alias));
    EXPECT_FALSE(clients[0].added || clients[1].added);
    // Mapping the same clients again creates no permission.
    EXPECT_EQ(CountPrefix("create share_permission nfs"), creates);

    ASSERT_TRUE(m_manager.UnmapShare(m_fs1, "/fs1/", {"10.0.0.2"}));
    EXPECT_EQ(NfsClients(m_fs1), (std::vector<std::string>{"10.0.0.1"}));
    // Unmapping one client leaves the export in place while another client still uses it.
    EXPECT_EQ(State().nfsShares.count(share), 1u);
}

TEST_F(HuaweiManagerFSTest, MappingMakesTheExportWhenThereIsNoneAndUnmapTakesItAway) {
    std::vector<_HuaweiMapIPs> clients(1);
    clients[0].ipAddress = "10.0.0.9";
    std::string fsName;
    std::string alias;
    ASSERT_TRUE(m_manager.MapShare(m_fs2, "/fs2/", clients, fsName, alias)) << m_manager.GetLastErrorString();
    EXPECT_TRUE(clients[0].added);
    EXPECT_EQ(fsName, "fs2");
    // With no export on fs2, mapping creates one whose alias is built from the file system id.
    EXPECT_EQ(alias, "/TAV_NFSSHARE_" + std::to_string(m_fs2));
    EXPECT_EQ(NfsClients(m_fs2), (std::vector<std::string>{"10.0.0.9"}));

    ASSERT_TRUE(m_manager.UnmapShare(m_fs2, "/fs2/", {"10.0.0.9"}));
    // Unmapping the last client also removes the export it was using.
    for (const auto& [id, share] : State().nfsShares) {
        EXPECT_NE(share.fsId, m_fs2);
    }
    EXPECT_TRUE(NfsClients(m_fs2).empty());
    // Unmapping again, with no export left, still succeeds.
    EXPECT_TRUE(m_manager.UnmapShare(m_fs2, "/fs2/", {"10.0.0.9"}));  // nothing left: still fine
}

}  // namespace
