// The simulator's REST front end: the array management interface over HTTPS, or plain HTTP on
// request (cpp-httplib), on the same ArrayModel as the CLI server, with session tokens that expire, vStore
// users, session cookies, the array's error codes, a small fault plan and a transcript of the requests
// received.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/TavClock.h"
#include "sim/FrontEnd.h"
#include "sim/model/ArrayModel.h"
#include "sim/rest/TestCertificate.h"

namespace tavso::sim {

// What the array does wrong on requests whose "METHOD /resource" begins with `prefix`, `times`
// times: it loses some objects first, then answers an error code or serves the request.
struct RestFault {
    std::string prefix;  // for instance "GET /lun/"
    int64_t code = 0;    // 0: the request is served as usual (after the removals below)
    std::string description;
    int times = 1;
    // Objects ("<kind> <name>", kinds as ArrayModel::dropObject takes them) the array loses just
    // before the request, as if someone else removed them between two steps of the client.
    std::vector<std::string> removeFirst = {};
    // Run the request, then answer HTTP 502 as a gateway does when the array's reply is lost: the
    // caller cannot tell whether the call took effect.
    bool lostReply = false;
    // Any other change the array undergoes just before the request (the request is then served
    // as usual when `code` is 0).
    std::function<void(ArrayModel&)> before = nullptr;
};

struct RestOptions {
    uint16_t port = 0;                          // 0: any free port
    std::string address = "127.0.0.1";          // a loopback address of the array's own
    uint64_t sessionTtlMs = 30ull * 60 * 1000;  // idle time after which a token is refused
    bool plainHttp = false;                     // true: no TLS
    // true: a call without the session cookie of its token's login is answered -401, as some
    // arrays do.
    bool requireCookie = false;
    // PEM files of the server certificate (with any chain) and its key; both empty: a certificate
    // made at start by an authority of its own (certificate()).
    std::string certFile;
    std::string keyFile;
    std::vector<RestFault> faults = {};  // planned from the start, as addFault() plans them later
};

class RestServer : public FrontEnd {
  public:
    RestServer(ArrayModel& model, Clock& clock, RestOptions options = {});
    ~RestServer() override;
    RestServer(const RestServer&) = delete;
    RestServer& operator=(const RestServer&) = delete;

    bool start(std::string& error);
    std::string kind() const override { return "rest"; }
    uint16_t port() const override;
    void stop() override;

    // Every session's token is refused from now on, as after a long pause.
    void expireSessions();
    void addFault(RestFault fault);
    // Drops every planned fault that has not fired yet.
    void clearFaults();
    // "METHOD /resource?query" of each request after login, in order (login shows as "POST /sessions").
    std::vector<std::string> requests() const;
    // The body of each request of requests(), "" when it had none (a login's is never kept).
    std::vector<std::string> requestBodies() const;
    // The Cookie header of each request of requests(), "" when it had none.
    std::vector<std::string> requestCookies() const;
    void clearRequests();
    int logins() const;
    // The certificate made at start; null over plain HTTP or with given certificate files.
    const TestCertificate* certificate() const;

    class Impl;

  private:
    std::unique_ptr<Impl> m_impl;
};

}  // namespace tavso::sim
