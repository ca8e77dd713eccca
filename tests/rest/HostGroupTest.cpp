/*
 * Tests the client's host and host group calls on the simulated array: creating a host, finding it
 * by exact name, creating a host group, joining the host to it and checking membership. The
 * fixture only logs the client in. Each object is made through the client and checked in the
 * model, along with the codes for duplicate names and missing objects.
 */
#include "tests/rest/RestFixture.h"

using namespace tavso::test;

namespace {

class HostGroupTest : public RestTest {
  protected:
    void SetUp() override {
        RestTest::SetUp();
        ASSERT_TRUE(login(client));
    }
};

TEST_F(HostGroupTest, HostAndGroupAreMadeFoundAndJoinedOnce) {
    _HuaweiLUNHostInfo host;
    ASSERT_FALSE(client.createHost(host, "mounthost", kNoVStore, true).IsError());
    EXPECT_EQ(array.model().copy().hosts.at(std::stoul(host.id)).operatingSystem, "7");
    std::string id;
    ASSERT_FALSE(client.getHostIDFromHostName("mounthost", id, kNoVStore).IsError());
    EXPECT_EQ(id, host.id);
    // Lookup by name is exact, so a prefix of the host's name is not found, and a second host of
    // the same name is refused.
    EXPECT_EQ(client.getHostIDFromHostName("mount", id, kNoVStore).GetCode(), kObjectNotFound);
    EXPECT_EQ(client.createHost(host, "mounthost", kNoVStore, false).GetCode(), kNameExists);

    _HuaweiHostGroupInfo group;
    ASSERT_FALSE(client.createHostGroup(group, "mounthost", kNoVStore).IsError());
    std::string groupId;
    ASSERT_FALSE(client.getHostGroupIDFromName("mounthost", groupId, kNoVStore).IsError());
    EXPECT_EQ(groupId, group.id);

    EXPECT_EQ(client.isHostAssociatedToHostGroup(group.id, host.id, kNoVStore).GetCode(), kObjectNotFound);
    ASSERT_FALSE(client.addHostToHostGroup(group.id, host.id, kNoVStore).IsError());
    // A second add of the same member is the state the caller asked for.
    ASSERT_FALSE(client.addHostToHostGroup(group.id, host.id, kNoVStore).IsError());
    EXPECT_FALSE(client.isHostAssociatedToHostGroup(group.id, host.id, kNoVStore).IsError());
    EXPECT_EQ(array.model().copy().hostGroups.at(std::stoul(group.id)).hosts.size(), 1u);

    // A missing host and a missing group each give their own array code, and the membership check
    // gives the same code as an add.
    EXPECT_EQ(client.addHostToHostGroup(group.id, "999", kNoVStore).GetCode(), 1077937498u);
    EXPECT_EQ(client.addHostToHostGroup("999", host.id, kNoVStore).GetCode(), 1077937500u);
    EXPECT_EQ(client.isHostAssociatedToHostGroup("999", host.id, kNoVStore).GetCode(), 1077937500u);
}

}  // namespace
