// A simulated array serving REST over plain HTTP on loopback, refusing calls without the session
// cookie as some arrays do, and a client pointed at it.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/TavClock.h"
#include "platform/TavPlatformInfo.h"
#include "rest/TavManageHuawei.h"
#include "sim/SimArray.h"
#include "sim/rest/RestServer.h"

namespace tavso::test {

constexpr const char* kUser = "admin";
constexpr const char* kPassword = "Admin@123";
constexpr const char* kNoVStore = "-12345";

// Codes the array answers with, as a failed call carries them. Callers act on them (a withdrawal
// takes "not found" as done), so the tests pin them.
constexpr uint64_t kObjectNotFound = 1077948996;
constexpr uint64_t kNotUnique = 1077948997;
constexpr uint64_t kNameExists = 1077948993;
constexpr uint64_t kLunNotFound = 1077936859;
constexpr uint64_t kSnapshotNotFound = 1077937880;
constexpr uint64_t kLunGroupNotFound = 1077936861;
constexpr uint64_t kMappingViewNotFound = 1077951819;
constexpr uint64_t kParameterIncorrect = 50331651;

inline tavso::sim::SimArrayOptions restOnly(tavso::Clock* clock) {
    tavso::sim::SimArrayOptions o;
    o.startCli = false;
    o.clock = clock;
    return o;
}

// The array's REST interface spoken directly over plain HTTP, for requests the client never makes.
class RawSession {
  public:
    explicit RawSession(uint16_t port) : m_http("127.0.0.1", port) {}
    bool login() {
        nlohmann::json body = {{"username", kUser}, {"password", kPassword}, {"scope", "0"}};
        auto res = m_http.Post("/deviceManager/rest/xx/sessions", body.dump(), "application/json");
        if (!res) {
            return false;
        }
        nlohmann::json data = nlohmann::json::parse(res->body)["data"];
        m_base = "/deviceManager/rest/" + data.value("deviceid", "") + "/";
        m_token = data.value("iBaseToken", "");
        const std::string setCookie = res->get_header_value("Set-Cookie");
        m_cookie = setCookie.substr(0, setCookie.find(';'));
        return !m_token.empty();
    }
    // The reply envelope of GET <resource>, with the session's token and, if asked, its cookie.
    nlohmann::json get(const std::string& resource, bool withCookie = true) {
        httplib::Headers headers = {{"iBaseToken", m_token}};
        if (withCookie) {
            headers.emplace("Cookie", m_cookie);
        }
        auto res = m_http.Get((m_base + resource).c_str(), headers);
        return res ? nlohmann::json::parse(res->body, nullptr, false) : nlohmann::json();
    }
    const std::string& cookie() const { return m_cookie; }

  private:
    httplib::Client m_http;
    std::string m_base, m_token, m_cookie;
};

class RestTest : public ::testing::Test {
  protected:
    void SetUp() override {
        tavso::sim::RestOptions options;
        options.sessionTtlMs = 60000;
        options.plainHttp = true;
        options.requireCookie = true;
        auto server = std::make_unique<tavso::sim::RestServer>(array.model(), array.clock(), options);
        std::string error;
        ASSERT_TRUE(server->start(error)) << error;
        rest = server.get();
        array.addFrontEnd(std::move(server));
        settings = std::make_unique<ScopedSettings>(
            "[~Dravel]\nHW_REST_SCHEME=http\nHW_REST_PORT=" + std::to_string(rest->port()) + "\n");
    }
    bool login(TavManageHuawei& c, const std::string& user = kUser, const std::string& password = kPassword) {
        return c.createSession(user, password, "127.0.0.1");
    }

    tavso::FakeClock arrayClock;
    tavso::sim::SimArray array{restOnly(&arrayClock)};
    tavso::sim::RestServer* rest = nullptr;
    std::unique_ptr<ScopedSettings> settings;
    TavManageHuawei client{0};
};

}  // namespace tavso::test
