/*
 * Keeps one login session with the array and sends every REST call through it. login stores the
 * base URL and credentials, then loginNow posts them and, on a reply with a token, swaps in the
 * token, cookie jar, device and vstore IDs and raises the generation. call takes a snapshot with
 * current and sends in it. On kSessionExpired it passes the snapshot's generation to relogin, so
 * threads that met the same expired session cause one login between them, then retries once.
 * logout ends the session on the array when a token is held, then clears the local state.
 */
#include "rest/TavManageHuaweiSession.h"

#include "common/HuaweiSettings.h"

using namespace tavrest;
using namespace tavrest::code;

Reply TavManageHuawei::Impl::call(const char* method, const std::string& resource, const Query& query,
                                  const json* body) {
    const Current session = current();
    Reply r = send(method, session, resource, query, body);
    if (r.code != kSessionExpired) {
        return r;
    }
    m_log.PrintJob(m_jobId, "TavManageHuawei::call", 1, "Session expired; logging in again");
    // When the new login fails, the first reply with its kSessionExpired code is the answer; a
    // second expiry after the retry is returned as is.
    if (!relogin(session.generation)) {
        return r;
    }
    // current() is read again so the retry carries the new token and jar, not those of the expired
    // snapshot.
    return send(method, current(), resource, query, body);
}

std::string TavManageHuawei::sessionScheme() {
    std::string scheme;
    // https is used when the lookup fails or yields an empty text.
    if (!GetRegString(nullptr, "HW_REST_SCHEME", &scheme) || scheme.empty()) {
        scheme = "https";
    }
    return scheme;
}

int TavManageHuawei::sessionPort() {
    // The result of GetRegInt is not checked: whatever it leaves in port is used.
    int port = 8088;
    GetRegInt(nullptr, "HW_REST_PORT", &port);
    return port;
}

long TavManageHuawei::sessionConnectTimeoutMs() {
    return connectTimeoutMs();
}

bool TavManageHuawei::Impl::login(const std::string& user, const std::string& password,
                                  const std::string& host) {
    {
        std::unique_lock<std::shared_mutex> lock(m_sessionMutex);
        m_base = TavManageHuawei::sessionScheme() + "://" + host + ":" +
                 std::to_string(TavManageHuawei::sessionPort()) + "/deviceManager/rest/";
        m_user = user;
        m_password = password;
    }
    // The write lock is released first: loginNow takes the shared lock on the same non-recursive
    // mutex.
    return loginNow();
}

void TavManageHuawei::Impl::logout() {
    const Current session = current();
    if (!session.token.empty()) {
        // The DELETE goes out before any lock is taken, since send does network I/O; its reply is
        // ignored.
        send("DELETE", session, "sessions", {}, nullptr);
    }
    std::unique_lock<std::shared_mutex> lock(m_sessionMutex);
    m_token.clear();
    m_jar.reset();
    m_deviceId.clear();
    m_vstoreId.clear();
    m_password.clear();
}

std::string TavManageHuawei::Impl::vstoreId() const {
    std::shared_lock<std::shared_mutex> lock(m_sessionMutex);
    // kNoVStore is reported when the login reply named no vstore.
    return m_vstoreId.empty() ? kNoVStore : m_vstoreId;
}

std::string TavManageHuawei::Impl::lastError() const {
    std::shared_lock<std::shared_mutex> lock(m_sessionMutex);
    return m_lastError;
}

TavManageHuawei::Impl::Current TavManageHuawei::Impl::current() const {
    std::shared_lock<std::shared_mutex> lock(m_sessionMutex);
    // All four fields are copied under one lock, so a call never pairs one login's token with
    // another login's jar or device ID.
    return {m_base + m_deviceId + "/", m_token, m_jar, m_generation};
}

Reply TavManageHuawei::Impl::send(const char* method, const Current& session, const std::string& resource,
                                  const Query& query, const json* body) {
    Request request;
    request.method = method;
    request.url = session.deviceBase + resource;
    // The request only points at query and body, which the caller keeps alive for the length of
    // this send.
    request.query = &query;
    request.body = body;
    request.token = session.token;
    request.jar = session.jar.get();
    return m_transport.send(request);
}

bool TavManageHuawei::Impl::loginNow() {
    std::string base, user, password;
    {
        std::shared_lock<std::shared_mutex> lock(m_sessionMutex);
        base = m_base;
        user = m_user;
        password = m_password;
    }
    // Each session has a jar of its own, filled by the login reply.
    auto jar = std::make_shared<const CookieJar>();
    const json body = {{"username", user}, {"password", password}, {"scope", "0"}};
    Request request;
    request.method = "POST";
    // The login path does not use a device ID, which only the login reply supplies.
    request.url = base + "xx/sessions";
    request.body = &body;
    request.jar = jar.get();
    // No lock is held during the exchange, so other threads' calls go on meanwhile.
    const Reply r = m_transport.send(request);
    std::unique_lock<std::shared_mutex> lock(m_sessionMutex);
    if (!r.ok() || !r.data.is_object() || text(r.data, "iBaseToken").empty()) {
        m_lastError = r.ok() ? "The login reply carries no session token" : r.description;
        m_log.PrintJob(m_jobId, "TavManageHuawei::createSession", 2, "Login of user [%s] failed: %lld %s",
                       user.c_str(), static_cast<long long>(r.code), m_lastError.c_str());
        return false;
    }
    m_token = text(r.data, "iBaseToken");
    m_jar = std::move(jar);
    m_deviceId = text(r.data, "deviceid");
    m_vstoreId = text(r.data, "vstoreId");
    m_lastError.clear();
    // The new generation tells relogin that threads holding older snapshots need no further login.
    ++m_generation;
    return true;
}

// The expired session is dropped without a logout (the array no longer knows it), and its cookies
// with it. Threads that met the same expired session log in once between them.
bool TavManageHuawei::Impl::relogin(uint64_t seenGeneration) {
    // One relogin at a time; later threads wait here and then find the generation moved on.
    std::lock_guard<std::mutex> once(m_reloginMutex);
    {
        std::unique_lock<std::shared_mutex> lock(m_sessionMutex);
        if (m_generation != seenGeneration) {
            // Another thread already logged in after this snapshot; its outcome stands, judged by
            // whether a token is now held.
            return !m_token.empty();
        }
        // Until loginNow finishes, calls started meanwhile go out with no token and no jar.
        m_token.clear();
        m_jar.reset();
    }
    return loginNow();
}
