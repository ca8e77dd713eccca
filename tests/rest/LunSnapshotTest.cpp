/*
 * Tests the REST client's LUN and snapshot calls against a simulated array, checking each result
 * both in the record the client fills and in the array model itself. Every test starts from a
 * fixture that adds one 10 GB LUN and logs the client in. The fixture's request log lets a test
 * count or read the requests that reached the array. A `cli` helper runs array CLI commands on the
 * same model, so objects made through one front end can be looked up through the other. The tests
 * cover field mapping, IDs refused before sending, array codes passed through, vStore scope, an
 * injected fault and sixteen threads sharing one client.
 */
#include <thread>

#include "sim/cli/CliInterpreter.h"
#include "tests/rest/RestFixture.h"

using namespace tavso::test;
using tavso::sim::kSectorsPerGb;

namespace {

class LunSnapshotTest : public RestTest {
  protected:
    // The base SetUp runs first so the array model and client it prepares exist before the LUN is
    // added. A failed ASSERT here ends the test before its body runs.
    void SetUp() override {
        RestTest::SetUp();
        // Capacity is given in sectors; tests compare the client's capacity string against this
        // same product.
        lun = array.model().addLun("lun_a", 10 * kSectorsPerGb);
        ASSERT_TRUE(login(client));
    }
    // Client calls take IDs as decimal strings, so an id of 0 becomes "0".
    std::string lunText() const { return std::to_string(lun); }
    // A command line as the array's CLI runs it, on the same model.
    std::vector<std::string> cli(const std::string& line) {
        tavso::sim::CliSessionSettings session;
        session.user = "admin";
        // The command runs in an admin session; its output comes back as one string per line.
        return tavso::sim::runCommand(tavso::sim::parseCommand(line), array.model(), session);
    }
    // Set in SetUp to the id of "lun_a".
    uint32_t lun = 0;
};

TEST_F(LunSnapshotTest, LunRecordIsFilledFromTheArray) {
    uint32_t clone = 0;
    // `with` gives direct access to the array state; the owner is set here so the test can check
    // that owningController is copied from it.
    array.model().with([&](tavso::sim::ArrayState& s) { s.luns[lun].owner = "0B"; });
    uint32_t target = array.model().addLun("lun_b", 10 * kSectorsPerGb);
    // The clone's id comes back as a string and is turned into a number for the model's own calls.
    clone = std::stoul(array.model().createClone("TAV_Clone_1", lun).id);
    // With a secondary LUN attached, the clone is listed in the source LUN's cloneIds.
    ASSERT_TRUE(array.model().addCloneSecondary(clone, target, "medium", false).ok());

    _HuaweiLUNInfo info;
    ASSERT_FALSE(client.getLUNInfo(info, lunText(), kNoVStore).IsError());
    EXPECT_EQ(info.id, lunText());
    EXPECT_EQ(info.name, "lun_a");
    EXPECT_EQ(info.storagePoolId, "0");
    EXPECT_EQ(info.cloneIds, std::vector<std::string>{std::to_string(clone)});
    EXPECT_EQ(info.allocType, HuaweiApi::AllocType("1"));
    EXPECT_EQ(info.capacity, std::to_string(10 * kSectorsPerGb));
    // The status values expected here and below are the ones the simulator reports for a new LUN.
    // A query without a vStore leaves vstoreId empty.
    EXPECT_EQ(info.runningStatus.getValue(), "27");
    EXPECT_EQ(info.owningController, "0B");
    EXPECT_TRUE(info.vstoreId.empty());
}

// An ID that is no array ID is refused before a request is built: an empty one would name the whole
// collection, one with a path in it another object.
TEST_F(LunSnapshotTest, IdsThatAreNoArrayIdsAreNotSent) {
    // Casting -2 to uint64_t wraps to 2^64 - 2. Every refused call in the loop returns this same
    // code.
    constexpr uint64_t kInvalidId = static_cast<uint64_t>(-2);
    _HuaweiLUNInfo info;
    _HuaweiLUNSnapshotInfo snapshot;
    bool notFound = false;
    // The five IDs are empty, non-numeric, holding a path, starting with a space, and holding a
    // query. Each one goes to all seven calls.
    for (const std::string id : {"", "abc", "1/../2", " 1", "1?x=2"}) {
        SCOPED_TRACE("[" + id + "]");
        // The request count is taken before the calls so the check at the end of the round proves
        // that none of them sent anything.
        const size_t sent = rest->requests().size();
        HuaweiApi::ResultStatus st = client.deleteLun(id, kNoVStore);
        EXPECT_EQ(st.GetCode(), kInvalidId);
        // The refused ID is shown inside brackets, so the empty ID gives "Invalid lun ID []: not
        // sent to the array".
        EXPECT_EQ(st.GetErrorString(), "Invalid lun ID [" + id + "]: not sent to the array");
        EXPECT_EQ(client.getLUNInfo(info, id, kNoVStore).GetCode(), kInvalidId);
        EXPECT_EQ(client.deleteLUNSnapshot(id, kNoVStore).GetCode(), kInvalidId);
        EXPECT_EQ(client.getLUNSnapshotInfo(snapshot, id, notFound, kNoVStore).GetCode(), kInvalidId);
        // A refused ID must not be reported as a missing snapshot.
        EXPECT_FALSE(notFound);
        EXPECT_EQ(client.deleteLunGroup(id, kNoVStore).GetCode(), kInvalidId);
        EXPECT_EQ(client.deleteMappingView(id, kNoVStore).GetCode(), kInvalidId);
        EXPECT_EQ(client.deleteClone(id).GetCode(), kInvalidId);
        EXPECT_EQ(rest->requests().size(), sent);
    }
    // Only the fixture's LUN is left, so none of the deletes reached the model.
    EXPECT_EQ(array.model().with([&](tavso::sim::ArrayState& s) { return s.luns.size(); }), 1u);
}

TEST_F(LunSnapshotTest, MissingLunFailsWithTheArrayCode) {
    _HuaweiLUNInfo info;
    // No LUN 999 was ever made; the array's code and text must come back unchanged.
    HuaweiApi::ResultStatus st = client.getLUNInfo(info, "999", kNoVStore);
    EXPECT_EQ(st.GetCode(), 1077936859u);
    EXPECT_EQ(st.GetErrorString(), "The specified LUN is unavailable.");
}

TEST_F(LunSnapshotTest, SnapshotLifeCycle) {
    _HuaweiLUNSnapshotInfo snap;
    ASSERT_FALSE(client.createLUNSnapshot(snap, lunText(), "TAVsnap1", kNoVStore).IsError());
    EXPECT_EQ(snap.name, "TAVsnap1");
    EXPECT_EQ(snap.parentId, lunText());
    // This is the running status that create reports for a snapshot that is not yet activated.
    EXPECT_EQ(snap.runningStatus, "45");
    ASSERT_FALSE(client.activateLUNSnapshot({snap.id}, kNoVStore).IsError());
    // observeSnapshot reads the model directly, so this checks the array's state and not just the
    // client's reply.
    EXPECT_EQ(array.model().observeSnapshot(std::stoul(snap.id))->running, "Activated");

    _HuaweiLUNSnapshotInfo copy;
    // The copy's name is built from the source id, so source "1" gives "TAVCL1_1".
    ASSERT_FALSE(client.createLUNSnapshotCopy(copy, snap.id, "TAVCL" + snap.id + "_1", kNoVStore).IsError());
    EXPECT_EQ(copy.sourceSnapshotId, snap.id);
    EXPECT_EQ(copy.runningStatus, "43");

    ASSERT_FALSE(client.revertLUNSnapshot(snap.id, "2", kNoVStore).IsError());
    // The speed string given to revert is stored on the source snapshot as restoreSpeed.
    EXPECT_EQ(array.model().copy().snapshots.at(std::stoul(snap.id)).restoreSpeed, "2");

    // skip starts true, so the check after the call proves that the call cleared it.
    bool skip = true;
    ASSERT_FALSE(client.deActivateLUNSnapshot(copy.id, skip, kNoVStore).IsError());
    EXPECT_FALSE(skip);
    EXPECT_EQ(array.model().observeSnapshot(std::stoul(copy.id))->running, "Unactivated");
    // Stopping what is already stopped is what the caller wanted.
    ASSERT_FALSE(client.deActivateLUNSnapshot(copy.id, skip, kNoVStore).IsError());
    ASSERT_FALSE(client.deleteLUNSnapshot(copy.id, kNoVStore).IsError());
    // After the delete, observeSnapshot returns an empty result.
    EXPECT_FALSE(array.model().observeSnapshot(std::stoul(copy.id)));

    // Gone: lookups say so, a stop is skipped, a delete fails with the array's code.
    bool notFound = false;
    _HuaweiLUNSnapshotInfo gone;
    // The lookup fails with the array's code and also raises notFound, so callers can tell "gone"
    // from other errors.
    EXPECT_EQ(client.getLUNSnapshotInfo(gone, copy.id, notFound, kNoVStore).GetCode(), 1077937880u);
    EXPECT_TRUE(notFound);
    ASSERT_FALSE(client.deActivateLUNSnapshot(copy.id, skip, kNoVStore).IsError());
    // A stop of a snapshot that no longer exists succeeds and reports that it was skipped.
    EXPECT_TRUE(skip);
    EXPECT_EQ(client.deleteLUNSnapshot(copy.id, kNoVStore).GetCode(), 1077937880u);
}

TEST_F(LunSnapshotTest, ExistingNameIsRefused) {
    _HuaweiLUNSnapshotInfo snap;
    ASSERT_FALSE(client.createLUNSnapshot(snap, lunText(), "dup", kNoVStore).IsError());
    // Creating a second snapshot with the same name is refused by the array, and the model keeps
    // only the first.
    HuaweiApi::ResultStatus st = client.createLUNSnapshot(snap, lunText(), "dup", kNoVStore);
    EXPECT_EQ(st.GetCode(), 1077948993u);
    EXPECT_EQ(array.model().copy().snapshots.size(), 1u);
}

TEST_F(LunSnapshotTest, LookupByNameIsExactAndEscapesColons) {
    _HuaweiLUNSnapshotInfo snap;
    ASSERT_FALSE(client.createLUNSnapshot(snap, lunText(), "a:b", kNoVStore).IsError());
    // "a:bc" starts with "a:b", so only an exact name match can pick out the first one.
    ASSERT_FALSE(client.createLUNSnapshot(snap, lunText(), "a:bc", kNoVStore).IsError());
    // notFound starts true so a successful lookup must clear it.
    bool notFound = true;
    _HuaweiLUNSnapshotInfo found;
    ASSERT_FALSE(client.getLUNSnapshotInfoByName(found, "a:b", notFound, kNoVStore).IsError());
    EXPECT_FALSE(notFound);
    EXPECT_EQ(found.name, "a:b");
    // "a" is a prefix of both names and must still not be found.
    EXPECT_EQ(client.getLUNSnapshotInfoByName(found, "a", notFound, kNoVStore).GetCode(), kSnapshotNotFound);
    EXPECT_TRUE(notFound);
}

TEST_F(LunSnapshotTest, SnapshotsCrossFrontEnds) {
    // The CLI output is ignored; the REST lookup below proves the snapshot was made.
    cli("create snapshot general lun_id_list=" + lunText() + " name=from_cli");
    bool notFound = true;
    _HuaweiLUNSnapshotInfo found;
    ASSERT_FALSE(client.getLUNSnapshotInfoByName(found, "from_cli", notFound, kNoVStore).IsError());
    EXPECT_EQ(found.parentId, lunText());

    _HuaweiLUNSnapshotInfo snap;
    ASSERT_FALSE(client.createLUNSnapshot(snap, lunText(), "from_rest", kNoVStore).IsError());
    std::string listing;
    for (const auto& line : cli("show snapshot general")) {
        listing += line + "\n";
    }
    // The full listing is printed if the name is missing from it.
    EXPECT_NE(listing.find("from_rest"), std::string::npos) << listing;
}

TEST_F(LunSnapshotTest, VStoreScopeIsSentAndKeepsOtherObjectsOut) {
    uint32_t vs = array.model().addVStore("vstore1");
    tavso::sim::LunSpec spec;
    spec.name = "vs_lun";
    spec.capacity = kSectorsPerGb;
    spec.vstoreId = std::to_string(vs);
    uint32_t vsLun = array.model().addLun(spec);
    // The log is cleared after setup so that back() is the request made by the following lookup.
    rest->clearRequests();

    _HuaweiLUNInfo info;
    ASSERT_FALSE(client.getLUNInfo(info, std::to_string(vsLun), std::to_string(vs)).IsError());
    EXPECT_EQ(info.vstoreId, std::to_string(vs));
    EXPECT_EQ(info.vstoreName, "vstore1");
    // A vStore scope is sent as a vstoreId query parameter on the request path.
    EXPECT_EQ(rest->requests().back(),
              "GET /lun/" + std::to_string(vsLun) + "?vstoreId=" + std::to_string(vs));
    // The array's own LUN is not in that vStore.
    EXPECT_EQ(client.getLUNInfo(info, lunText(), std::to_string(vs)).GetCode(), kLunNotFound);
    ASSERT_FALSE(client.getLUNInfo(info, lunText(), kNoVStore).IsError());
    // Without a scope the path carries no query at all.
    EXPECT_EQ(rest->requests().back(), "GET /lun/" + lunText());

    // The user is bound to the new vStore through the last field of the record.
    array.model().addUser({"vsuser", "Vs@12345", "Admin", "", std::to_string(vs)});
    TavManageHuawei vsClient(0);
    ASSERT_TRUE(login(vsClient, "vsuser", "Vs@12345"));
    // The second client takes its scope from its own login, and with that scope the array's LUN is
    // not found.
    EXPECT_EQ(vsClient.getLUNInfo(info, lunText(), vsClient.getvStoreId()).GetCode(), kLunNotFound);
    _HuaweiLUNSnapshotInfo snap;
    EXPECT_EQ(vsClient.createLUNSnapshot(snap, lunText(), "outside", vsClient.getvStoreId()).GetCode(),
              kLunNotFound);
    // The refused create left no snapshot in the model.
    EXPECT_TRUE(array.model().copy().snapshots.empty());
}

TEST_F(LunSnapshotTest, BusyArrayFailsTheCallWithItsText) {
    // The fault hits "POST /snapshot/activate" with this code and text. The trailing 1 matches a
    // single failing call, since the second activate below succeeds.
    rest->addFault({"POST /snapshot/activate", 1077949006, "The system is busy.", 1});
    _HuaweiLUNSnapshotInfo snap;
    ASSERT_FALSE(client.createLUNSnapshot(snap, lunText(), "s", kNoVStore).IsError());
    HuaweiApi::ResultStatus st = client.activateLUNSnapshot({snap.id}, kNoVStore);
    // AsString joins the code and the array's text with a colon.
    EXPECT_EQ(st.AsString(), "1077949006:The system is busy.");
    // The failed call left the snapshot unactivated in the model.
    EXPECT_EQ(array.model().observeSnapshot(std::stoul(snap.id))->running, "Unactivated");
    EXPECT_FALSE(client.activateLUNSnapshot({snap.id}, kNoVStore).IsError());
}

TEST_F(LunSnapshotTest, LunCreateRenameDelete) {
    _HuaweiLUNInfo spec;
    spec.name = "TAV_target";
    spec.storagePoolId = "0";
    spec.capacity = std::to_string(2 * kSectorsPerGb);
    // A thick allocation shows in the model as thin being false.
    spec.allocType = HuaweiApiValue::ALLOC_TYPE_THICK;
    spec.owningController = "0B";
    std::string id;
    ASSERT_FALSE(client.createLUN(id, spec).IsError());
    auto made = array.model().observeLun(std::stoul(id));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->name, "TAV_target");
    EXPECT_FALSE(made->thin);
    EXPECT_EQ(made->capacity, 2 * kSectorsPerGb);
    EXPECT_EQ(made->owner, "0B");
    std::string again;
    // A second LUN with the same name fails with the same code as a duplicate snapshot name.
    EXPECT_EQ(client.createLUN(again, spec).GetCode(), 1077948993u);

    // The rename shows up in the model under the same id.
    ASSERT_FALSE(client.modifyLun(id, "TAV_DEL_TAV_target").IsError());
    EXPECT_EQ(array.model().observeLun(std::stoul(id))->name, "TAV_DEL_TAV_target");
    ASSERT_FALSE(client.deleteLun(id, kNoVStore).IsError());
    EXPECT_FALSE(array.model().observeLun(std::stoul(id)));
    // Deleting again gives the same missing-LUN code that a lookup of a missing LUN gives.
    EXPECT_EQ(client.deleteLun(id, kNoVStore).GetCode(), 1077936859u);
}

// Sixteen threads on one client: every result must be the thread's own.
TEST_F(LunSnapshotTest, SixteenThreadsShareOneClient) {
    constexpr int kThreads = 16;
    std::vector<uint32_t> luns;
    for (int i = 0; i < kThreads; ++i) {
        // Sixteen LUNs of one GB each, named t0 to t15, one for each thread.
        luns.push_back(array.model().addLun("t" + std::to_string(i), kSectorsPerGb));
    }
    // Each thread writes only its own slot, so the vector needs no lock. An empty slot means the
    // thread finished cleanly.
    std::vector<std::string> errors(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        // i is captured by value; client, luns and errors are captured by reference and outlive
        // the threads because of the join below.
        threads.emplace_back([&, i] {
            for (int round = 0; round < 5; ++round) {
                _HuaweiLUNInfo info;
                // Checking the name catches a reply that was meant for another thread's LUN.
                if (client.getLUNInfo(info, std::to_string(luns[i]), kNoVStore).IsError() ||
                    info.name != "t" + std::to_string(i)) {
                    errors[i] = "lun " + info.name;
                    return;
                }
                // Names are unique per thread and round; thread 3 in round 4 uses "s3_4".
                std::string name = "s" + std::to_string(i) + "_" + std::to_string(round);
                _HuaweiLUNSnapshotInfo snap, found;
                bool notFound = false;
                if (client.createLUNSnapshot(snap, std::to_string(luns[i]), name, kNoVStore).IsError() ||
                    client.activateLUNSnapshot({snap.id}, kNoVStore).IsError() ||
                    client.getLUNSnapshotInfoByName(found, name, notFound, kNoVStore).IsError() ||
                    found.id != snap.id || found.runningStatus != "43") {
                    errors[i] = "snapshot " + name;
                    return;
                }
            }
        });
    }
    // Every thread is joined before errors is read.
    for (auto& t : threads) {
        t.join();
    }
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_EQ(errors[i], "") << i;
    }
    // 16 threads times 5 rounds must leave exactly 80 snapshots.
    EXPECT_EQ(array.model().copy().snapshots.size(), static_cast<size_t>(kThreads * 5));
}

}  // namespace
