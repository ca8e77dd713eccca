// Internal to the REST client: one HTTP exchange with the array and its reply envelope read into a
// Reply. Connections are pooled per session object and kept open between calls; the settings are
// read on every call, so a change applies to the next one.
#pragma once

#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "rest/TavManageHuaweiCall.h"
#include "rest/TavManageHuaweiCookieJar.h"

namespace tavrest {

// The connect time-out the next call will use, in milliseconds.
long connectTimeoutMs();

struct Request {
    const char* method = "GET";
    std::string url;  // without its query
    const Query* query = nullptr;
    const json* body = nullptr;  // none: no body at all
    std::string token;           // "": no iBaseToken header (the login)
    const CookieJar* jar = nullptr;
};

class Transport {
  public:
    Transport();

    Reply send(const Request& request);

  private:
    struct HandleFree {
        void operator()(CURL* c) const { curl_easy_cleanup(c); }
    };
    using Handle = std::unique_ptr<CURL, HandleFree>;
    // A pooled handle, back in the pool when the call is done with it.
    class Lease;

    Handle take();
    void giveBack(Handle h);

    std::mutex m_poolMutex;
    std::vector<Handle> m_idle;
};

}  // namespace tavrest
