// Lists longer than a page: the array answers the range asked for, in the order of the IDs, and the
// client asks page by page until a short one.
#include "tests/rest/RestFixture.h"

using namespace tavso::test;

namespace {

// Each test starts with one host group and a logged-in client; `hosts` keeps host IDs in creation
// order, which the tests take to be the order the array lists them in.
class PagingTest : public RestTest {
  protected:
    void SetUp() override {
        RestTest::SetUp();
        // The group ID is a decimal string; `hostsUpTo` parses it with stoul for the model call.
        group = array.model().createHostGroup("big_group").id;
        ASSERT_TRUE(login(client));
    }
    // Hosts up to `count` in all, each in the group.
    void hostsUpTo(size_t count) {
        // Only ever adds hosts, so cases in rising order reuse the earlier ones: for 100, 101,
        // 101, 250 it adds 100, then 1, then none, then 149.
        while (hosts.size() < count) {
            // Names come from the current count ("h0", "h1", ...), so each new host's name is
            // unique.
            hosts.push_back(array.model().createHost("h" + std::to_string(hosts.size()), "Linux").id);
            ASSERT_TRUE(array.model().addHostToHostGroup(std::stoul(group), std::stoul(hosts.back())).ok());
        }
    }
    std::string members(const std::string& range) const {
        // The parameter order here need not match the client's own query, which the page-by-page
        // test pins separately.
        return "host/associate?ASSOCIATEOBJTYPE=14&ASSOCIATEOBJID=" + group + "&range=" + range;
    }

    std::string group;
    std::vector<std::string> hosts;
};

TEST_F(PagingTest, TheArrayAnswersTheRangeAskedForInIdOrder) {
    struct Case {
        size_t hosts;
        bool ofGroup;  // the association query instead of the list
        const char* range;
        // `first` indexes `hosts` for the page's first entry and `count` is the expected page
        // length. With 101 hosts, "[100-200]" gives one entry, hosts[100], so a range takes from
        // its lower bound up to but not including its upper one.
        size_t first, count;
    } cases[] = {
        {100, false, "[0-100]", 0, 100},   {101, false, "[0-100]", 0, 100},
        {101, false, "[100-200]", 100, 1}, {250, false, "[200-300]", 200, 50},
        {250, true, "[200-300]", 200, 50}, {250, true, "[300-400]", 0, 0},
    };
    RawSession raw(rest->port());
    ASSERT_TRUE(raw.login());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.hosts) + (c.ofGroup ? " in the group " : " hosts ") + c.range);
        hostsUpTo(c.hosts);
        nlohmann::json reply = raw.get(c.ofGroup ? members(c.range) : std::string("host?range=") + c.range);
        // A range past the end is still a success: "[300-400]" over 250 members gives code 0 and
        // empty data.
        ASSERT_EQ(reply["error"]["code"], 0) << reply.dump();
        const nlohmann::json& page = reply["data"];
        ASSERT_EQ(page.size(), c.count);
        // front() and back() of an empty page would not name a host, so the ID checks are skipped.
        if (c.count > 0) {
            EXPECT_EQ(page.front()["ID"], hosts[c.first]);
            EXPECT_EQ(page.back()["ID"], hosts[c.first + c.count - 1]);
        }
    }
}

TEST_F(PagingTest, AnAssociationQueryIsReadPageByPage) {
    hostsUpTo(250);
    // Only requests made from here on are compared below.
    rest->clearRequests();
    // The host sought is the last of 250, so the client has to read pages of 100, 100 and 50,
    // stopping at the short third.
    EXPECT_FALSE(client.isHostAssociatedToHostGroup(group, hosts.back(), kNoVStore).IsError());
    const std::string query = "GET /host/associate?ASSOCIATEOBJID=" + group + "&ASSOCIATEOBJTYPE=14&range=";
    EXPECT_EQ(rest->requests(),
              (std::vector<std::string>{query + "[0-100]", query + "[100-200]", query + "[200-300]"}));
}

TEST_F(PagingTest, AListIsReadPageByPage) {
    tavso::sim::ArrayModel& model = array.model();
    uint32_t fs = model.addFileSystem("fs1", 0);
    const std::string share = model.createNfsShare(fs, "/fs1", "fs1").id;
    std::vector<std::string> made;
    // 200 permissions fill exactly two pages, so no page is short, and the client needs an empty
    // third page to know the list has ended.
    for (int i = 0; i < 200; ++i) {
        tavso::sim::NfsPermission p;
        p.shareId = std::stoul(share);
        p.accessName = "10.0.0." + std::to_string(i);
        made.push_back(model.createNfsPermission(p).id);
    }
    rest->clearRequests();
    std::vector<_HuaweiNFSSharePermissionInfo> list;
    ASSERT_TRUE(client.getNFSSharePermissionsFromParentId(list, share, kNoVStore));
    std::vector<std::string> listed;
    for (const auto& p : list) {
        listed.push_back(p.id);
    }
    // Comparing whole vectors checks order as well as membership.
    EXPECT_EQ(listed, made);
    // Two full pages, and the empty third that ends the list.
    EXPECT_EQ(rest->requests().size(), 3u);
}

}  // namespace
