// A REST port that accepts the connection and then says nothing, or stops half-way through the TLS
// handshake or the reply: the login fails within the connect or call time-out with a text that
// names the address and the step the array did not answer.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/TavPlatformInfo.h"
#include "rest/TavManageHuawei.h"
#include "tests/support/QuietPeer.h"

namespace {

using tavso::test::QuietPeer;

TEST(RestQuietPeer, LoginGivesUpWithinItsTimeOutAndSaysWhatWasMissing) {
    struct Case {
        const char* what;
        const char* says;
        const char* scheme;
        const char* expected;  // after "REST call failed: 127.0.0.1:<port> "
    };
    const Case cases[] = {
        {"silent, HTTPS", "", "https",
         "accepted the connection but did not complete the TLS handshake within 1 s ["},
        // The first bytes of a TLS record header, and no more.
        {"half a TLS record, HTTPS", "\x16\x03\x03", "https",
         "accepted the connection but did not complete the TLS handshake within 1 s ["},
        {"silent, HTTP", "", "http", "did not answer the request within 2 s ["},
        {"a status line and no more, HTTP", "HTTP/1.1 200 OK\r\n", "http",
         "sent only part of its reply within 2 s ["},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QuietPeer peer(c.says);
        ScopedSettings settings("[~Dravel]\nHW_REST_PORT=" + std::to_string(peer.port()) +
                                "\nHW_REST_SCHEME=" + c.scheme +
                                "\nHW_REST_CONNECT_TIMEOUT_SECS=1\nHW_REST_TIMEOUT_SECS=2\n");
        TavManageHuawei client(0);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(client.createSession("admin", "Adm1n-S3cret!", "127.0.0.1"));
        const auto spent = std::chrono::steady_clock::now() - start;
        const std::string prefix = "REST call failed: 127.0.0.1:" + std::to_string(peer.port()) + " ";
        EXPECT_EQ(client.lastSessionError().rfind(prefix + c.expected, 0), 0u) << client.lastSessionError();
        EXPECT_LT(spent, std::chrono::seconds(10));
    }
}

}  // namespace
