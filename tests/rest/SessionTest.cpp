/*
 * Drives the client against the fixture's plain-HTTP simulated array, which refuses calls without
 * the session cookie and keeps an idle session for 60 s of its fake clock. The tests cover login
 * and logout, the cookie rule, a wrong password, re-login after expiry, a refused re-login, a
 * vStore-scoped user and an unreachable port. The request and cookie logs kept by the server show
 * what the client sent and in what order.
 */
#include "tests/rest/RestFixture.h"

using namespace tavso::test;

namespace {

// Uses RestTest's server unchanged: plain HTTP, cookie required, 60 s session lifetime on a fake
// clock.
class SessionTest : public RestTest {};

TEST_F(SessionTest, LoginReadsTheSystemAndLogoutEndsTheSession) {
    ASSERT_TRUE(login(client));
    // An array-wide administrator reports this value as its vStore.
    EXPECT_EQ(client.getvStoreId(), kNoVStore);
    _HuaweiSystemInformation info;
    ASSERT_FALSE(!client.getSystemInformation(info));
    EXPECT_EQ(info.serialNumber, array.model().system().serial);

    client.closeSession();
    // Logout is a DELETE of the session, sent with the session cookie.
    EXPECT_EQ(rest->requests().back(), "DELETE /sessions");
    EXPECT_NE(rest->requestCookies().back(), "");
    HuaweiApi::ResultStatus after = client.getSystemInformation(info);
    // A call after logout fails rather than logging in again on its own.
    EXPECT_TRUE(after.IsError());
    // The closed session's cookies went with it.
    ASSERT_TRUE(login(client));
    // The new login's request carries no cookie at all.
    EXPECT_EQ(rest->requestCookies().back(), "");
}

TEST_F(SessionTest, TheArrayRefusesACallWithoutItsSessionCookie) {
    RawSession raw(rest->port());
    ASSERT_TRUE(raw.login());
    EXPECT_EQ(raw.cookie().rfind("session=", 0), 0u) << raw.cookie();
    // Without the cookie the array answers -401, the same code as an expired session.
    EXPECT_EQ(raw.get("system/", false)["error"]["code"], -401);
    EXPECT_EQ(raw.get("system/")["error"]["code"], 0);
}

TEST_F(SessionTest, WrongPasswordFailsWithoutTheSecretInAnyText) {
    EXPECT_FALSE(login(client, kUser, "Secret#Wrong1"));
    EXPECT_NE(client.lastSessionError().find("incorrect"), std::string::npos);
    // The wrong password must appear neither in the error text nor in any logged request line.
    EXPECT_EQ(client.lastSessionError().find("Secret#Wrong1"), std::string::npos);
    for (const auto& r : rest->requests()) {
        EXPECT_EQ(r.find("Secret#Wrong1"), std::string::npos) << r;
    }
}

TEST_F(SessionTest, ExpiredSessionLogsInOnceAndRepeatsTheCall) {
    uint32_t lun = array.model().addLun("lun_a", 10 * tavso::sim::kSectorsPerGb);
    ASSERT_TRUE(login(client));
    // Moves only the fake clock past the fixture's 60000 ms lifetime, so the test does not wait.
    arrayClock.advance(120000);  // longer than the array keeps an idle session
    _HuaweiLUNInfo info;
    HuaweiApi::ResultStatus st = client.getLUNInfo(info, std::to_string(lun), kNoVStore);
    ASSERT_FALSE(st.IsError()) << st.AsString();
    EXPECT_EQ(info.name, "lun_a");
    EXPECT_EQ(rest->logins(), 2);
    auto req = rest->requests();
    // The expected order is login, GET that meets the expired session, re-login, the same GET
    // repeated.
    ASSERT_EQ(req.size(), 4u);
    EXPECT_EQ(req[1], "GET /lun/" + std::to_string(lun));
    EXPECT_EQ(req[2], "POST /sessions");
    EXPECT_EQ(req[3], req[1]);
    // The new login starts a new jar: the expired session's cookie is not sent again.
    auto cookies = rest->requestCookies();
    ASSERT_NE(cookies[1], "");
    // The re-login is sent with no cookie.
    EXPECT_EQ(cookies[2], "");
    EXPECT_NE(cookies[3], "");
    // The new cookie must not contain the expired one.
    EXPECT_EQ(cookies[3].find(cookies[1]), std::string::npos) << cookies[3];
}

TEST_F(SessionTest, ARefusedReloginEndsTheCallWithTheExpiryCode) {
    ASSERT_TRUE(login(client));
    // With the password changed and every session expired, the client's one re-login is refused.
    array.model().with([](tavso::sim::ArrayState& s) { s.users[0].password = "Changed@1"; });
    rest->expireSessions();
    _HuaweiSystemInformation info;
    HuaweiApi::ResultStatus st = client.getSystemInformation(info);
    // The call reports the expiry code rather than the login failure, and `logins` of 2 shows only
    // one retry.
    EXPECT_EQ(st.GetCode(), static_cast<uint64_t>(-401));
    EXPECT_EQ(rest->logins(), 2);
}

TEST_F(SessionTest, VStoreUserGetsItsScope) {
    uint32_t vs = array.model().addVStore("vstore1");
    // The user's scope is the vStore ID as a string, which the login then reports through
    // getvStoreId.
    array.model().addUser({"vsuser", "Vs@12345", "Admin", "", std::to_string(vs)});
    ASSERT_TRUE(login(client, "vsuser", "Vs@12345"));
    EXPECT_EQ(client.getvStoreId(), std::to_string(vs));
    std::string name;
    ASSERT_FALSE(client.getVStoreNameFromId(client.getvStoreId(), name).IsError());
    EXPECT_EQ(name, "vstore1");
}

TEST_F(SessionTest, UnreachableArrayFailsClearly) {
    // Points the client at port 1 of loopback, where the test expects no listener.
    ScopedSettings closed("[~Dravel]\nHW_REST_SCHEME=http\nHW_REST_PORT=1\n");
    EXPECT_FALSE(login(client));
    EXPECT_NE(client.lastSessionError().find("REST call failed"), std::string::npos);
}

}  // namespace
