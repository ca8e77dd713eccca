// Internal to the REST client: the session behind one TavManageHuawei (the array's address, the
// login's token and cookie jar) and the calls made in it. Calls may come from several threads at
// once; threads that meet an expired session log in again once between them.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "platform/TavDebugLog.h"
#include "rest/TavManageHuawei.h"
#include "rest/TavManageHuaweiCall.h"
#include "rest/TavManageHuaweiCookieJar.h"
#include "rest/TavManageHuaweiTransport.h"

class TavManageHuawei::Impl {
  public:
    explicit Impl(uint64_t jobId) : m_jobId(jobId) {}

    // One REST call; on an expired session one more login and the call once more.
    tavrest::Reply call(const char* method, const std::string& resource, const tavrest::Query& query,
                        const tavrest::json* body);

    bool login(const std::string& user, const std::string& password, const std::string& host);
    void logout();
    std::string vstoreId() const;
    std::string lastError() const;
    uint64_t jobId() const { return m_jobId; }

  private:
    // What one call needs of the session, taken together.
    struct Current {
        std::string deviceBase;
        std::string token;
        std::shared_ptr<const tavrest::CookieJar> jar;
        uint64_t generation = 0;
    };

    Current current() const;
    tavrest::Reply send(const char* method, const Current& session, const std::string& resource,
                        const tavrest::Query& query, const tavrest::json* body);
    bool loginNow();
    bool relogin(uint64_t seenGeneration);

    uint64_t m_jobId;
    TavDebugLog m_log;
    tavrest::Transport m_transport;
    mutable std::shared_mutex m_sessionMutex;
    std::string m_base, m_user, m_password, m_token, m_deviceId, m_vstoreId, m_lastError;
    std::shared_ptr<const tavrest::CookieJar> m_jar;
    uint64_t m_generation = 0;
    std::mutex m_reloginMutex;
};
