// Command families over a real SSH session: layouts, errors and state transitions.
#include <gtest/gtest.h>

#include "sim/model/Inquiry.h"
#include "tests/sim/SimFixture.h"

namespace tavso::test {
namespace {

using namespace tavso::sim;

// Each test gets a logged-in session with paging off, so long tables arrive whole. Silent mode is
// on because the tests send commands without answering any question.
class SimCommandTest : public SimTest {
  protected:
    void SetUp() override {
        SimTest::SetUp();
        c = login();
        c->command("change cli more_enabled=no");
        c->command("change cli silent_enabled=yes");
    }
    // run sends one line and returns what body() keeps of the reply. The expectations compare that
    // text whole.
    std::string run(const std::string& line) { return body(c->command(line)); }
    std::unique_ptr<SshTestClient> c;
};

// The reply to a command that succeeds and has nothing to show.
const std::string kOk = "Command executed successfully.\r\n";

// The whole reply to a refused command: the reason, then the array's standing suggestion.
std::string refusal(const std::string& reason) {
    // Every refusal ends with the same suggestion line, whatever the reason.
    return "Error: " + reason + "\r\nSuggestion: Check the input and try again.\r\n";
}

TEST_F(SimCommandTest, LunTableAndPropertiesLayout) {
    // LUNs take ids 1 and 2 in the order they are created.
    EXPECT_EQ(run("create lun name=lun_a pool_id=0 capacity=10GB owner_controller=0B lun_type=thick"), kOk);
    EXPECT_EQ(run("create lun name=lun_b1 pool_id=0 capacity=1TB owner_controller=0A lun_type=thin"), kOk);
    // Each column is as wide as its longest cell. "Thick" is five wide, so the four-letter "Type"
    // header and "Thin" are padded with a trailing blank.
    EXPECT_EQ(run("show lun general"),
              "\r\n"
              "  ID  Name    Pool ID  Capacity  Health Status  Running Status  Type \r\n"
              "  --  ------  -------  --------  -------------  --------------  -----\r\n"
              "  1   lun_a   0        10.000GB  Normal         Online          Thick\r\n"
              "  2   lun_b1  0        1.000TB   Normal         Online          Thin \r\n");
    // Only the Thin row is left after the filter, so the Type column shrinks to four and loses its
    // trailing blank.
    EXPECT_EQ(run("show lun general |filterRow column=Name predict=equal_to value=lun_b1"),
              "\r\n"
              "  ID  Name    Pool ID  Capacity  Health Status  Running Status  Type\r\n"
              "  --  ------  -------  --------  -------------  --------------  ----\r\n"
              "  2   lun_b1  0        1.000TB   Normal         Online          Thin\r\n");
    // "\s" stands for a blank in a column name. The bar works with or without a space before it,
    // and a filter that matches nothing still reports success before "No matching records."
    EXPECT_EQ(run("show lun general|filterRow column=Running\\sStatus predict=equal_to value=Offline"),
              "Command executed successfully.\r\nNo matching records.\r\n");
    // The WWN is generated, so it is read back from the model: 32 characters, with the last eight
    // carrying the LUN id, 1 as 00000001.
    std::string wwn = array.model().copy().luns.at(1).wwn;
    EXPECT_EQ(wwn.size(), 32u);
    EXPECT_EQ(wwn.substr(24), "00000001");
    // Capacity(Sectors) 20971520 is 10 GB times 2097152 sectors per GB.
    EXPECT_EQ(run("show lun general lun_id=1"),
              "  ID                : 1\r\n"
              "  Name              : lun_a\r\n"
              "  Pool ID           : 0\r\n"
              "  Capacity          : 10.000GB\r\n"
              "  Capacity(Sectors) : 20971520\r\n"
              "  Type              : Thick\r\n"
              "  Owner Controller  : 0B\r\n"
              "  Running Status    : Online\r\n"
              "  Health Status     : Normal\r\n"
              "  WWN               : " +
                  wwn +
                  "\r\n"
                  "  Split Clone ID(s) : --\r\n");
}

TEST_F(SimCommandTest, ErrorsForUnknownTakenAndInUseObjects) {
    // Objects are made directly on the model, and their ids are then spliced into the commands.
    uint32_t lun = array.model().addLun("lun_a", kSectorsPerGb);
    uint32_t group = std::stoul(array.model().createLunGroup("lg").id);
    const std::string snap = array.model().createSnapshots({lun}, "s").front().result.id;
    // The snapshot is activated so that the deactivate case further down meets the in-use check.
    array.model().activateSnapshots({static_cast<uint32_t>(std::stoul(snap))});
    // The cases run in order on one shared model, so each depends on the ones before it. The same
    // add or remove is sent twice: the first succeeds and the second is refused. The group still
    // holds the snapshot when deleting it is refused.
    struct Case {
        std::string command;
        std::string error;
    } cases[] = {
        {"show lun general lun_id=99", "The specified LUN is unavailable."},
        {"show snapshot general snapshot_id=99", "The specified snapshot does not exist."},
        {"show lun_group lun lun_group_id=99", "The specified LUN group does not exist."},
        {"show clone secondary_lun clone_id=9", "The specified clone does not exist."},
        {"show fs_snapshot general snapshot_id=1@x", "The specified snapshot does not exist."},
        {"delete share_permission cifs share_permission_id=4",
         "The specified share permission does not exist."},
        {"create lun name=lun_a pool_id=0 capacity=1GB owner_controller=0A lun_type=thin",
         "The object name already exists."},
        {"add lun_group lun lun_group_id=" + std::to_string(group) + " lun_id_list=" + std::to_string(lun),
         ""},
        {"add lun_group lun lun_group_id=" + std::to_string(group) + " lun_id_list=" + std::to_string(lun),
         "The LUN has been added to the LUN group."},
        {"delete lun lun_id_list=" + std::to_string(lun), "The LUN is in use."},
        // A snapshot presented through a LUN group stays active.
        {"add lun_group lun lun_group_id=" + std::to_string(group) + " lun_id_list=" + snap, ""},
        {"change snapshot deactivate snapshot_id=" + snap, "The snapshot is in use."},
        {"delete lun_group lun_group_id=" + std::to_string(group), "The LUN group contains LUNs."},
        {"remove lun_group lun lun_group_id=" + std::to_string(group) + " lun_id_list=" + std::to_string(lun),
         ""},
        {"remove lun_group lun lun_group_id=" + std::to_string(group) + " lun_id_list=" + std::to_string(lun),
         "The LUN has not been added to the LUN group."},
    };
    for (const auto& k : cases) {
        std::string reply = run(k.command);
        // An empty error means the command must succeed with kOk.
        if (k.error.empty()) {
            EXPECT_EQ(reply, kOk) << k.command;
        } else {
            EXPECT_EQ(reply, refusal(k.error)) << k.command;
        }
    }
}

// A roll-back whose progress stops rising stays "Rolling back" without the source holding the
// snapshot's content, and goes on where it stopped once the fault is lifted.
TEST_F(SimCommandTest, RollBackThatStallsGoesOnOnceTheFaultIsLifted) {
    uint32_t a = array.model().addLun("lun_a", kSectorsPerGb);
    // The snapshot takes id 2 after the LUN's 1, as the activate and restore commands assume.
    EXPECT_EQ(run("create snapshot general lun_id_list=" + std::to_string(a) + " name=snap"),
              "Create snapshot of LUN 1 successfully.\r\n");
    EXPECT_EQ(run("change snapshot activate snapshot_id_list=2"), kOk);
    ModelFaults f;
    // The roll-back is meant to finish over four shows, 25 points each. Once two shows have
    // passed, restoreStallShows keeps progress from rising any further.
    f.restoreShows = 4;
    f.restoreStallShows = 2;
    array.setModelFaults(f);
    EXPECT_EQ(run("change snapshot restore snapshot_id=2 restore_speed=High"), kOk);
    auto progress = [&] {
        std::string r = run("show snapshot general snapshot_id=2");
        size_t at = r.find("Restore Progress(%) : ");
        // 22 is the length of the label "Restore Progress(%) : ", so the substring is just the
        // number up to the carriage return.
        return r.substr(at + 22, r.find('\r', at) - at - 22);
    };
    EXPECT_EQ(progress(), "25");
    EXPECT_EQ(progress(), "50");
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(progress(), "50");
    }
    // The roll-back is not applied to the LUN while it is stalled.
    EXPECT_FALSE(array.model().copy().luns.at(a).rolledBackTo);
    // With the stall lifted, progress goes on from 50, and the LUN is marked rolled back only at
    // 100.
    f.restoreStallShows = 0;
    array.setModelFaults(f);
    EXPECT_EQ(progress(), "75");
    EXPECT_EQ(progress(), "100");
    EXPECT_EQ(array.model().copy().luns.at(a).rolledBackTo, 2u);
}

TEST_F(SimCommandTest, SnapshotBatchActivationRestoreAndDuplicate) {
    uint32_t a = array.model().addLun("lun_a", kSectorsPerGb);
    uint32_t b = array.model().addLun("lun_b", kSectorsPerGb);
    ModelFaults f;
    // Snapshots of LUN b fail with this reason. restoreShows of 2 makes a roll-back reach 50 and
    // then 100.
    f.snapshotFailures[b] = "The LUN is faulty.";
    f.restoreShows = 2;
    array.setModelFaults(f);
    // LUN a is listed twice. Each entry is answered in order, and the failed one takes no snapshot
    // id.
    std::string list = std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(a);
    EXPECT_EQ(run("create snapshot general lun_id_list=" + list + " name=snap"),
              "Create snapshot of LUN 1 successfully.\r\n"
              "Create snapshot of LUN 2 failed. Reason: The LUN is faulty.\r\n"
              "Create snapshot of LUN 1 successfully.\r\n");
    auto state = array.model().copy();
    ASSERT_EQ(state.snapshots.size(), 2u);
    // Names get a four-digit suffix from the position in the list, 0 and 2, so the two snapshots
    // of LUN a stay distinct. They take ids 3 and 4.
    EXPECT_EQ(state.snapshots.at(3).name, "snap0000");
    EXPECT_EQ(state.snapshots.at(4).name, "snap0002");

    EXPECT_EQ(run("change snapshot activate snapshot_id_list=3,4"), kOk);
    EXPECT_EQ(run("change snapshot restore snapshot_id=3 restore_speed=High"), kOk);
    auto status = [&] {
        std::string r = run("show snapshot general snapshot_id=3");
        // "Running Status      : " is also 22 characters wide, the same as the progress label.
        size_t at = r.find("Running Status      : ");
        size_t progress = r.find("Restore Progress(%) : ");
        return r.substr(at + 22, r.find('\r', at) - at - 22) + "/" +
               r.substr(progress + 22, r.find('\r', progress) - progress - 22);
    };
    EXPECT_EQ(status(), "Rolling back/50");
    EXPECT_FALSE(array.model().copy().luns.at(a).rolledBackTo);
    EXPECT_EQ(status(), "Rolling back/100");
    EXPECT_EQ(array.model().copy().luns.at(a).rolledBackTo, 3u);
    // The show after progress reaches 100 reports the snapshot as plain Activated with no
    // progress.
    EXPECT_EQ(status(), "Activated/--");

    // A duplicate starts out Activated, records the snapshot it came from, and keeps that
    // snapshot's source LUN.
    EXPECT_EQ(run("create snapshot duplicate snapshot_id=3 name=copy"), kOk);
    auto copy = array.model().copy().snapshots.at(5);
    EXPECT_EQ(copy.running, "Activated");
    EXPECT_EQ(copy.copiedFrom, 3u);
    EXPECT_EQ(copy.sourceLunId, a);

    // An activated snapshot must be deactivated before it can be deleted.
    EXPECT_EQ(run("delete snapshot snapshot_id_list=4"),
              refusal("The snapshot is activated. Deactivate it first."));
    EXPECT_EQ(run("change snapshot deactivate snapshot_id=4"), kOk);
    EXPECT_EQ(run("delete snapshot snapshot_id_list=4"), kOk);

    // refuseActivation blocks activation only: deactivation still succeeds, and the snapshot stays
    // Unactivated.
    f.refuseActivation = true;
    array.setModelFaults(f);
    EXPECT_EQ(run("change snapshot deactivate snapshot_id=5"), kOk);
    EXPECT_EQ(run("change snapshot activate snapshot_id_list=5"), refusal("The snapshot activation failed."));
    EXPECT_EQ(array.model().copy().snapshots.at(5).running, "Unactivated");
}

TEST_F(SimCommandTest, MappingAHostToASnapshot) {
    // The LUN takes id 1 and its snapshot id 2. That snapshot is what the LUN group below
    // presents.
    uint32_t lun = array.model().addLun("lun_a", kSectorsPerGb);
    array.model().createSnapshots({lun}, "s1");
    array.model().activateSnapshots({2});
    // The commands build the chain in order, each taking id 1: host into host group, snapshot into
    // LUN group, both groups into the mapping view, and an iSCSI initiator onto the host.
    for (const char* cmd :
         {"create host name=h1 operating_system=Linux", "create host_group name=hg1",
          "add host_group host host_group_id=1 host_id_list=1", "create lun_group name=lg1",
          "add lun_group lun lun_group_id=1 lun_id_list=2", "create mapping_view name=mv1",
          "add mapping_view host_group mapping_view_id=1 host_group_id=1",
          "add mapping_view lun_group mapping_view_id=1 lun_group_id=1",
          "create initiator iscsi iscsi_iqn_name=iqn.1994-05.com.redhat:abc",
          "add host initiator host_id=1 initiator_type=iSCSI iscsi_iqn_name=iqn.1994-05.com.redhat:abc"}) {
        EXPECT_EQ(run(cmd), kOk) << cmd;
    }
    EXPECT_EQ(
        run("show lun_group snapshot lun_group_id=1|filterRow column=Snapshot\\sID predict=equal_to value=2"),
        "\r\n  Snapshot ID  Snapshot Name\r\n  -----------  -------------\r\n  2            s1           "
        "\r\n");
    EXPECT_EQ(
        run("show mapping_view general|filterRow column=Mapping\\sView\\sName predict=equal_to value=mv1"),
        "\r\n  ID  Mapping View Name\r\n  --  -----------------\r\n  1   mv1              \r\n");
    EXPECT_EQ(run("show initiator initiator_type=iSCSI"),
              "\r\n  iSCSI IQN                   Running Status  Free  Alias  Host ID  Multipath Type\r\n"
              "  --------------------------  --------------  ----  -----  -------  --------------\r\n"
              "  iqn.1994-05.com.redhat:abc  Online          No    --     1        Default       \r\n");
    // Adding the same initiator to its own host again and adding it to a second host are refused
    // with different reasons.
    EXPECT_EQ(
        run("add host initiator host_id=1 initiator_type=iSCSI iscsi_iqn_name=iqn.1994-05.com.redhat:abc"),
        refusal("The specified object ID is not unique."));
    EXPECT_EQ(run("create host name=h2 operating_system=Linux"), kOk);
    EXPECT_EQ(
        run("add host initiator host_id=2 initiator_type=iSCSI iscsi_iqn_name=iqn.1994-05.com.redhat:abc"),
        refusal("The initiator has been added to another host."));
    // A mapping view that still holds groups cannot be deleted. Removing the same LUN group twice
    // refuses the second time.
    EXPECT_EQ(run("delete mapping_view mapping_view_id=1"),
              refusal("The mapping view contains host groups or LUN groups."));
    EXPECT_EQ(run("remove mapping_view lun_group mapping_view_id=1 lun_group_id=1"), kOk);
    EXPECT_EQ(run("remove mapping_view lun_group mapping_view_id=1 lun_group_id=1"),
              refusal("The LUN group has not been added to the mapping view."));

    // Inquiry pages for object 2, the snapshot.
    auto pages = inquiryOf(array.model(), 2);
    ASSERT_TRUE(pages);
    // Bytes 8 to 31 of standard inquiry data hold the space-padded vendor and product fields.
    EXPECT_EQ(std::string(pages->standard.begin() + 8, pages->standard.begin() + 32),
              "HUAWEI  XSG1            ");
    // From byte 4, page 0x80 carries the array serial followed by the object id as four digits.
    EXPECT_EQ(std::string(pages->page80.begin() + 4, pages->page80.end()), "2102351234ABCD0000010002");
    EXPECT_EQ(pages->page83[20], 0x00);
    EXPECT_EQ(pages->page83[23], 0x02);
    EXPECT_EQ(inquiryImage(*pages).rfind("TAVSO-INQUIRY-IMAGE 1\nstd 000006021F000000485541574549", 0), 0u);
}

TEST_F(SimCommandTest, CloneSynchronisationSplitAndNewLunOnline) {
    ModelFaults f;
    // A clone pair needs two shows to go from 50 to 100. A new LUN becomes Online only after it
    // has been shown once.
    f.cloneSyncShows = 2;
    f.lunOnlineShows = 1;
    array.setModelFaults(f);
    uint32_t primary = array.model().addLun("p", kSectorsPerGb);
    EXPECT_EQ(run("create lun name=s pool_id=0 capacity=1GB owner_controller=0A lun_type=thin"), kOk);
    EXPECT_EQ(run("create clone name=c1 lun_id=" + std::to_string(primary)), kOk);
    // The secondary LUN has not yet been shown, so it is not Online and the add is refused. The
    // show that follows brings it Online, and the retry succeeds.
    EXPECT_EQ(run("add clone secondary_lun clone_id=1 lun_id=2 synchronization_rate=high "
                  "initial_synchronization=yes"),
              refusal("The operation is prohibited under the current conflict status of the LUN."));
    EXPECT_NE(run("show lun general lun_id=2").find("Running Status    : Online"), std::string::npos);
    EXPECT_EQ(run("add clone secondary_lun clone_id=1 lun_id=2 synchronization_rate=Middle "
                  "initial_synchronization=yes"),
              kOk);
    // The first show reports the pair halfway, and the next reports it Normal at 100.
    EXPECT_EQ(run("show clone secondary_lun clone_id=1 lun_id=2"),
              "  ID             : 2\r\n  Name           : s\r\n  Running Status : Synchronizing\r\n"
              "  Process        : 50\r\n");
    EXPECT_NE(run("show clone secondary_lun clone_id=1").find("Normal          100"), std::string::npos);
    // A pair that is already Normal cannot be synchronised again.
    EXPECT_EQ(run("change clone synchronize clone_id=1 lun_id=2"),
              refusal("The pair is in the normal state."));
    EXPECT_NE(run("show lun general lun_id=2").find("Split Clone ID(s) : 1"), std::string::npos);
    EXPECT_EQ(run("change clone split clone_id=1 lun_id_list=2"), kOk);
    // The clone can be deleted only after its secondary LUN is removed. Neither LUN is deleted
    // with it, so two remain.
    EXPECT_EQ(run("delete clone clone_id=1"), refusal("The clone still has secondary LUNs."));
    EXPECT_EQ(run("remove clone secondary_lun clone_id=1 lun_id=2"), kOk);
    EXPECT_EQ(run("delete clone clone_id=1"), kOk);
    EXPECT_EQ(array.model().copy().luns.size(), 2u);

    f.cloneSyncFault = true;
    array.setModelFaults(f);
    array.model().createClone("c2", primary);
    array.model().addCloneSecondary(2, 2, "high", true);
    // This show moves the faulted pair along, and the next one reports Fault.
    run("show clone secondary_lun clone_id=2");
    EXPECT_NE(run("show clone secondary_lun clone_id=2").find("Fault"), std::string::npos);

    f.refuseCloneSplit = true;
    array.setModelFaults(f);
    EXPECT_EQ(run("change clone split clone_id=2 lun_id_list=2"), refusal("The clone split failed."));
}

TEST_F(SimCommandTest, FileSystemSnapshotsAndShares) {
    // The file system takes id 1. File system 7 in the list does not exist and is reported on its
    // own line.
    uint32_t fs = array.model().addFileSystem("fs1", 0);
    EXPECT_EQ(
        run("create fs_snapshot general name=s1 file_system_id_list=1,7"),
        "Create snapshot of file system 1 successfully.\r\n"
        "Create snapshot of file system 7 failed. Reason: The specified file system does not exist.\r\n");
    // A file system snapshot's id is the file system id and the snapshot name joined by "@".
    EXPECT_EQ(run("show fs_snapshot general file_system_id=1|filterRow column=Snapshot\\sName "
                  "predict=equal_to value=s1"),
              "\r\n  ID    Snapshot Name  File System ID  Running Status\r\n"
              "  ----  -------------  --------------  --------------\r\n"
              "  1@s1  s1             1               Active        \r\n");
    EXPECT_EQ(run("change fs_snapshot restore snapshot_id=1@s1"),
              "The file system snapshot was restored successfully.\r\n");
    EXPECT_EQ(run("create share nfs local_path=/fs1/ file_system_id=" + std::to_string(fs) + " alias=fs1"),
              kOk);
    EXPECT_EQ(run("create share_permission nfs access_name=10.0.0.1 share_id=1 access_type=read_write "
                  "sync_enabled=yes all_squash_enabled=no root_squash_enabled=no"),
              kOk);
    EXPECT_NE(run("show share_permission nfs share_id=1").find("10.0.0.1     read_write   Yes           No"),
              std::string::npos);
    // The CIFS share gets id 2 after the NFS share's 1, and its permission also gets id 2, as the
    // show below expects.
    EXPECT_EQ(run("create share cifs name=c1 local_path=/fs1/ file_system_id=1"), kOk);
    EXPECT_EQ(run("create share_permission cifs access_name=Everyone share_id=2 permission_type=read_only"),
              kOk);
    EXPECT_EQ(run("show share_permission cifs share_id=2"),
              "\r\n  ID  Access Name  Share ID  Type  Permission\r\n  --  -----------  --------  ----  "
              "----------\r\n"
              "  2   Everyone     2         user  Read Only \r\n");
    // Deleting a share also removes its permissions.
    EXPECT_EQ(run("delete share cifs share_id=2"), kOk);
    EXPECT_TRUE(array.model().copy().cifsPermissions.empty());
    EXPECT_EQ(run("delete fs_snapshot general snapshot_id_list=1@s1"), kOk);
    // The second delete is refused because the first one already removed the snapshot.
    EXPECT_EQ(run("delete fs_snapshot general snapshot_id_list=1@s1"),
              refusal("The specified snapshot does not exist."));
}

// Values with blanks or "|" are quoted, as administrators type them; quotes that do not enclose a
// whole value are refused.
TEST_F(SimCommandTest, QuotedValuesKeepTheirBlanksAndBars) {
    array.model().addFileSystem("fs1", 0);
    EXPECT_EQ(run("create share cifs name=\"team docs\" local_path=\"/fs1/a b\" file_system_id=1"), kOk);
    // The CLI receives two backslashes, which the quoted value stores as one.
    EXPECT_EQ(run("create share_permission cifs access_name=\"DOM\\\\Domain Users\" share_id=1 "
                  "permission_type=read_only"),
              kOk);
    // Inside quotes the bar is part of the value and not the start of a filter.
    EXPECT_EQ(run("create share_permission cifs access_name=\"a|b\" share_id=1 permission_type=no_access"),
              kOk);
    const auto s = array.model().copy();
    EXPECT_EQ("team docs", s.cifsShares.at(1).name);
    EXPECT_EQ("/fs1/a b", s.cifsShares.at(1).localPath);
    EXPECT_EQ("DOM\\Domain Users", s.cifsPermissions.at(1).accessName);
    EXPECT_EQ("a|b", s.cifsPermissions.at(2).accessName);
    EXPECT_EQ(run("show share cifs |filterRow column=Name predict=equal_to value=\"team docs\""),
              "\r\n  ID  Name       File System ID  Local Path\r\n"
              "  --  ---------  --------------  ----------\r\n"
              "  1   team docs  1               /fs1/a b  \r\n");
    EXPECT_EQ(run("show share_permission cifs share_id=1|filterRow column=Access\\sName predict=equal_to "
                  "value=\"a|b\""),
              "\r\n  ID  Access Name  Share ID  Type  Permission\r\n  --  -----------  --------  ----  "
              "----------\r\n"
              "  2   a|b          1         user  No Access \r\n");
    // A quote that is never closed, and a quote that begins in the middle of a value, are both
    // refused with an error that names the parameter.
    for (const char* line : {"create share cifs name=\"x local_path=/fs1/ file_system_id=1",
                             "create share cifs name=a\"b\" local_path=/fs1/ file_system_id=1"}) {
        EXPECT_EQ(run(line), "Error: Invalid parameter: name.\r\nSuggestion: Enter a correct parameter.\r\n");
    }
}

}  // namespace
}  // namespace tavso::test
