#include "rest/TavManageHuaweiCookieJar.h"

namespace tavrest {

CookieJar::CookieJar() : m_share(curl_share_init()) {
    if (!m_share) {
        return;
    }
    // Several threads of one session use the jar at once: libcurl takes these locks around it.
    curl_share_setopt(m_share, CURLSHOPT_LOCKFUNC, &CookieJar::lock);
    curl_share_setopt(m_share, CURLSHOPT_UNLOCKFUNC, &CookieJar::unlock);
    curl_share_setopt(m_share, CURLSHOPT_USERDATA, this);
    curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
}

CookieJar::~CookieJar() {
    // Every Use has ended: the session holds the jar for as long as a call borrows it.
    curl_share_cleanup(m_share);
}

void CookieJar::lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    static_cast<CookieJar*>(self)->m_locks[data].lock();
}

void CookieJar::unlock(CURL*, curl_lock_data data, void* self) {
    static_cast<CookieJar*>(self)->m_locks[data].unlock();
}

CookieJar::Use::Use(const CookieJar* jar, CURL* handle) {
    if (!jar || !jar->m_share) {
        return;
    }
    m_handle = handle;
    curl_easy_setopt(handle, CURLOPT_SHARE, jar->m_share);
    // The empty file name turns the engine on without reading a file; cookies land in the share.
    curl_easy_setopt(handle, CURLOPT_COOKIEFILE, "");
}

CookieJar::Use::~Use() {
    if (!m_handle) {
        return;
    }
    // Frees the handle's file list; with a share in place the shared cookies stay.
    curl_easy_setopt(m_handle, CURLOPT_COOKIEFILE, nullptr);
    curl_easy_setopt(m_handle, CURLOPT_SHARE, nullptr);
}

}  // namespace tavrest
