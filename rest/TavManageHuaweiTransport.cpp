#include "rest/TavManageHuaweiTransport.h"

#include "common/HuaweiSettings.h"

namespace tavrest {

using namespace code;

namespace {

constexpr int kDefaultConnectTimeoutSecs = 10;
constexpr int kDefaultCallTimeoutSecs = 60;

struct CurlGlobal {
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

void ensureCurlGlobal() {
    // Once per process, before the first handle, whichever thread gets here first.
    static CurlGlobal global;
    (void)global;
}

struct SlistFree {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using SlistPtr = std::unique_ptr<curl_slist, SlistFree>;

struct Settings {
    long connectTimeoutMs = 0;
    long callTimeoutMs = 0;
    std::string caFile;  // "": no peer verification
};

long millisecondsSetting(const char* key, int defaultSecs) {
    int secs = defaultSecs;
    // Zero would mean "no limit" to the transport, and no call can finish in negative time.
    if (!GetRegInt(nullptr, key, &secs) || secs <= 0) {
        secs = defaultSecs;
    }
    return static_cast<long>(secs) * 1000;
}

Settings readSettings() {
    Settings s;
    s.connectTimeoutMs = millisecondsSetting("HW_REST_CONNECT_TIMEOUT_SECS", kDefaultConnectTimeoutSecs);
    s.callTimeoutMs = millisecondsSetting("HW_REST_TIMEOUT_SECS", kDefaultCallTimeoutSecs);
    GetRegString(nullptr, "HW_REST_CA_FILE", &s.caFile);
    return s;
}

// What one transfer needs kept alive while it runs, and what it brings back.
struct Exchange {
    std::string url;
    std::string payload;
    SlistPtr headers;
    std::string received;
    // curl's own account of a failure names the cause (the certificate problem, the refused
    // address) where its code alone does not.
    char detail[CURL_ERROR_SIZE] = "";
    CURLcode rc = CURLE_OK;
    long status = 0;
};

size_t appendBody(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

std::string withQuery(CURL* h, const std::string& url, const Query* query) {
    std::string out = url;
    char separator = '?';
    for (const auto& [key, value] : query ? *query : Query()) {
        char* escaped = curl_easy_escape(h, value.c_str(), static_cast<int>(value.size()));
        out += separator + key + "=" + (escaped ? escaped : "");
        curl_free(escaped);
        separator = '&';
    }
    return out;
}

void setVerification(CURL* h, const std::string& caFile) {
    if (caFile.empty()) {
        // Arrays ship self-signed certificates: verification only against a CA we are given.
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 0L);
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 0L);
        return;
    }
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(h, CURLOPT_CAINFO, caFile.c_str());
}

void prepare(CURL* h, const Request& request, const Settings& settings, Exchange& ex) {
    ex.url = withQuery(h, request.url, request.query);
    curl_easy_setopt(h, CURLOPT_URL, ex.url.c_str());
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // The connect phase includes the TLS handshake: a peer that never completes it is given up on
    // after this, not after the whole call's time.
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, settings.connectTimeoutMs);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, settings.callTimeoutMs);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &ex.received);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, ex.detail);
    setVerification(h, settings.caFile);
}

void attachHeadersAndBody(CURL* h, const Request& request, Exchange& ex) {
    ex.headers.reset(curl_slist_append(nullptr, "Content-Type: application/json"));
    if (!request.token.empty()) {
        ex.headers.reset(curl_slist_append(ex.headers.release(), ("iBaseToken: " + request.token).c_str()));
    }
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, ex.headers.get());
    if (request.body) {
        ex.payload = request.body->dump();
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, ex.payload.c_str());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, static_cast<long>(ex.payload.size()));
    }
}

void perform(CURL* h, Exchange& ex) {
    ex.rc = curl_easy_perform(h);
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &ex.status);
    // The buffer ends with this call; the pooled handle must not write to it later.
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
}

Reply transportFailure(const Exchange& ex) {
    return failedReply(kTransportFailure,
                       kCallFailed + std::string(ex.detail[0] ? ex.detail : curl_easy_strerror(ex.rc)));
}

}  // namespace

class Transport::Lease {
  public:
    explicit Lease(Transport& transport) : m_transport(transport), m_handle(transport.take()) {}
    ~Lease() {
        if (m_handle) {
            // With its connection open for the next call.
            m_transport.giveBack(std::move(m_handle));
        }
    }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    CURL* get() const { return m_handle.get(); }

  private:
    Transport& m_transport;
    Handle m_handle;
};

Transport::Transport() {
    ensureCurlGlobal();
}

Reply Transport::send(const Request& request) {
    Exchange ex;
    {
        Lease handle(*this);
        if (!handle.get()) {
            return failedReply(kTransportFailure,
                               kCallFailed + std::string("unable to create a connection handle"));
        }
        prepare(handle.get(), request, readSettings(), ex);
        attachHeadersAndBody(handle.get(), request, ex);
        CookieJar::Use cookies(request.jar, handle.get());
        perform(handle.get(), ex);
    }
    if (ex.rc != CURLE_OK) {
        return transportFailure(ex);
    }
    return readReply(ex.status, ex.received);
}

Transport::Handle Transport::take() {
    Handle h;
    {
        std::lock_guard<std::mutex> lock(m_poolMutex);
        if (!m_idle.empty()) {
            h = std::move(m_idle.back());
            m_idle.pop_back();
        }
    }
    if (!h) {
        return Handle(curl_easy_init());
    }
    // Nothing of the last call's options stays; its connection does.
    curl_easy_reset(h.get());
    return h;
}

void Transport::giveBack(Handle h) {
    std::lock_guard<std::mutex> lock(m_poolMutex);
    m_idle.push_back(std::move(h));
}

}  // namespace tavrest
