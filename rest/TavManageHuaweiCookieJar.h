// Internal to the REST client: the cookies of one array session, kept by libcurl's cookie engine in
// a share handle. A transfer borrows the jar for one call; every thread's call of the session sees
// the same cookies, and a new login starts a new jar.
#pragma once

#include <curl/curl.h>

#include <mutex>

namespace tavrest {

class CookieJar {
  public:
    CookieJar();
    ~CookieJar();
    CookieJar(const CookieJar&) = delete;
    CookieJar& operator=(const CookieJar&) = delete;

    // The jar lent to one handle for the length of one transfer. A pooled handle keeps no cookie
    // engine of its own between calls: curl_easy_reset would lose its file list (a leak per call).
    class Use {
      public:
        Use(const CookieJar* jar, CURL* handle);
        ~Use();
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;

      private:
        CURL* m_handle = nullptr;
    };

  private:
    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self);
    static void unlock(CURL*, curl_lock_data data, void* self);

    CURLSH* m_share = nullptr;
    std::mutex m_locks[CURL_LOCK_DATA_LAST];
};

}  // namespace tavrest
