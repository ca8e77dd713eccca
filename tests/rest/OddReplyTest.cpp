// Replies that are not the envelope the interface promises: the call fails with a code and a reason
// the host can be given, and nothing is thrown through the caller.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <string>
#include <thread>

#include "platform/TavPlatformInfo.h"
#include "rest/TavManageHuawei.h"

namespace {

constexpr uint64_t kFailed = static_cast<uint64_t>(-1);
constexpr uint64_t kExpired = static_cast<uint64_t>(-401);
constexpr const char* kUnreadable = "REST call failed: the array sent an unreadable reply";

struct Case {
    int status;
    const char* body;
    uint64_t code;
    const char* reason;
};

// An array that logs anyone in and answers every GET with the case in force.
class OddArray {
  public:
    OddArray() {
        m_server.Post(".*/sessions", [this](const httplib::Request&, httplib::Response& res) {
            ++logins;
            res.set_content(R"({"data":{"deviceid":"odd","iBaseToken":"t1"},"error":{"code":0}})",
                            "application/json");
        });
        const auto answer = [this](const httplib::Request&, httplib::Response& res) {
            const Case* c = current.load();
            res.status = c->status;
            res.set_content(c->body, "application/json");
        };
        m_server.Get(".*", answer);
        m_server.Post(".*", answer);
        port = m_server.bind_to_any_port("127.0.0.1");
        m_loop = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running()) {
            std::this_thread::yield();
        }
    }
    ~OddArray() {
        m_server.stop();
        m_loop.join();
    }

    int port = 0;
    std::atomic<int> logins{0};
    std::atomic<const Case*> current{nullptr};

  private:
    httplib::Server m_server;
    std::thread m_loop;
};

TEST(OddReply, EachShapeFailsTheCallWithTheCodeAndTextItMeans) {
    const Case cases[] = {
        {200, R"({"data":{},"error":{"code":1077949006,"description":null}})", 1077949006,
         "The array answered error 1077949006"},
        {200, R"({"data":{},"error":{"code":1077949006,"description":""}})", 1077949006,
         "The array answered error 1077949006"},
        {200, R"({"data":{},"error":{"code":"1077949006","description":"busy"}})", 1077949006, "busy"},
        {200, R"({"data":{},"error":{"code":"12abc","description":"odd"}})", kFailed, kUnreadable},
        {200, R"({"data":{},"error":{"code":null}})", kFailed, kUnreadable},
        {200, R"({"data":{},"error":null})", kFailed, kUnreadable},
        {200, R"({"data":{},"error":[1,2]})", kFailed, kUnreadable},
        {200, R"({"data":{"ID":"1"}})", kFailed, kUnreadable},
        {200, "<html>Service Unavailable</html>", kFailed, kUnreadable},
        {200, "", kFailed, kUnreadable},
        {500, "Internal Server Error", kFailed, "REST call failed: HTTP 500"},
        // A success code on a failed status is no success.
        {503, R"({"data":{},"error":{"code":0}})", kFailed, "REST call failed: HTTP 503"},
        // The array's own code stands whatever the status.
        {404, R"({"data":{},"error":{"code":1077948996,"description":"gone"}})", 1077948996, "gone"},
        // Counts as an expired session: one more login, then the same answer.
        {401, "", kExpired, "REST call failed: HTTP 401"},
    };
    OddArray array;
    ASSERT_GT(array.port, 0);
    ScopedSettings settings("[~Dravel]\nHW_REST_SCHEME=http\nHW_REST_PORT=" + std::to_string(array.port) +
                            "\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
        array.current = &c;
        array.logins = 0;
        TavManageHuawei client(1);
        ASSERT_TRUE(client.createSession("admin", "Odd#Secret9", "127.0.0.1")) << client.lastSessionError();
        _HuaweiSystemInformation info;
        HuaweiApi::ResultStatus st = client.getSystemInformation(info);
        EXPECT_EQ(st.GetCode(), c.code);
        EXPECT_EQ(st.GetErrorString(), c.reason);
        EXPECT_EQ(array.logins, c.code == kExpired ? 2 : 1);
    }
}

// A create the array answers without an ID for the new object fails: a later request built on the
// empty ID would name the whole collection (GET lun/, DELETE lun/).
TEST(OddReply, ACreateWhoseReplyNamesNoIdFails) {
    constexpr uint64_t kInvalidId = static_cast<uint64_t>(-2);
    struct Create {
        const char* body;
        const char* reason;
    };
    const Create creates[] = {
        {R"({"data":{"NAME":"c1"},"error":{"code":0}})", "The array made a LUN but named no ID for it []"},
        {R"({"data":{"ID":"","NAME":"c1"},"error":{"code":0}})",
         "The array made a LUN but named no ID for it []"},
        {R"({"data":{"ID":"../7","NAME":"c1"},"error":{"code":0}})",
         "The array made a LUN but named no ID for it [../7]"},
    };
    OddArray array;
    ScopedSettings settings("[~Dravel]\nHW_REST_SCHEME=http\nHW_REST_PORT=" + std::to_string(array.port) +
                            "\n");
    for (const Create& c : creates) {
        SCOPED_TRACE(c.body);
        const Case answer{200, c.body, 0, ""};
        array.current = &answer;
        TavManageHuawei client(1);
        ASSERT_TRUE(client.createSession("admin", "Odd#Secret9", "127.0.0.1")) << client.lastSessionError();
        _HuaweiLUNInfo lun;
        lun.name = "c1";
        std::string newId = "stale";
        HuaweiApi::ResultStatus st = client.createLUN(newId, lun);
        EXPECT_EQ(st.GetCode(), kInvalidId);
        EXPECT_EQ(st.GetErrorString(), c.reason);
    }
}

}  // namespace
