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
    s.connectTimeoutMs = connectTimeoutMs();
    s.callTimeoutMs = millisecondsSetting("HW_REST_TIMEOUT_SECS", kDefaultCallTimeoutSecs);
    GetRegString(nullptr, "HW_REST_CA_FILE", &s.caFile);
    return s;
}

}  // namespace

long connectTimeoutMs() {
    return millisecondsSetting("HW_REST_CONNECT_TIMEOUT_SECS", kDefaultConnectTimeoutSecs);
}

namespace {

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
    // How far a timed-out exchange came, to say which step the array did not answer.
    std::string peer;  // "address:port"
    bool connected = false;
    bool requestSent = false;
    bool replyBegun = false;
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

// "host:port" of the URL, for a failure that came before curl knew the address.
std::string urlAuthority(const std::string& url) {
    const size_t start = url.find("://");
    const size_t from = start == std::string::npos ? 0 : start + 3;
    return url.substr(from, url.find('/', from) - from);
}

// curl's trace of the exchange, by kind only: how far it came. Nothing of the data is kept.
int noteProgress(CURL* /*h*/, curl_infotype type, char* /*data*/, size_t /*size*/, void* out) {
    Exchange& ex = *static_cast<Exchange*>(out);
    if (type == CURLINFO_SSL_DATA_OUT) {
        ex.connected = true;  // the TLS hello went out
    } else if (type == CURLINFO_HEADER_OUT) {
        ex.connected = ex.requestSent = true;  // also on a connection kept from an earlier call
    } else if (type == CURLINFO_HEADER_IN || type == CURLINFO_DATA_IN) {
        ex.replyBegun = true;
    }
    return 0;
}

void traceProgress(CURL* h, Exchange& ex) {
    curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, noteProgress);
    curl_easy_setopt(h, CURLOPT_DEBUGDATA, &ex);
    curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);
}

void notePeer(CURL* h, Exchange& ex) {
    char* ip = nullptr;
    long port = 0;
    curl_easy_getinfo(h, CURLINFO_PRIMARY_IP, &ip);
    curl_easy_getinfo(h, CURLINFO_PRIMARY_PORT, &port);
    ex.peer = ip && *ip && port > 0 ? std::string(ip) + ":" + std::to_string(port) : urlAuthority(ex.url);
}

void perform(CURL* h, Exchange& ex) {
    traceProgress(h, ex);
    ex.rc = curl_easy_perform(h);
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &ex.status);
    if (ex.rc != CURLE_OK) {
        notePeer(h, ex);
    }
    // The exchange ends with this call; the pooled handle must not trace into it later.
    curl_easy_setopt(h, CURLOPT_VERBOSE, 0L);
    curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, nullptr);
    curl_easy_setopt(h, CURLOPT_DEBUGDATA, nullptr);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
}

std::string secondsText(long ms) {
    return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

// A time-out says which step the array left unanswered; curl's own text follows in brackets.
std::string timeoutText(const Exchange& ex, const Settings& settings) {
    if (ex.requestSent) {
        return ex.peer + (ex.replyBegun ? " sent only part of its reply" : " did not answer the request") +
               " within " + secondsText(settings.callTimeoutMs);
    }
    if (ex.connected) {
        return ex.peer + " accepted the connection but did not complete the TLS handshake within " +
               secondsText(settings.connectTimeoutMs);
    }
    return ex.peer + " did not accept the connection within " + secondsText(settings.connectTimeoutMs);
}

Reply transportFailure(const Exchange& ex, const Settings& settings) {
    const std::string detail = ex.detail[0] ? ex.detail : curl_easy_strerror(ex.rc);
    if (ex.rc == CURLE_OPERATION_TIMEDOUT) {
        return failedReply(kTransportFailure, kCallFailed + timeoutText(ex, settings) + " [" + detail + "]");
    }
    return failedReply(kTransportFailure, kCallFailed + detail);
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
    const Settings settings = readSettings();
    {
        Lease handle(*this);
        if (!handle.get()) {
            return failedReply(kTransportFailure,
                               kCallFailed + std::string("unable to create a connection handle"));
        }
        prepare(handle.get(), request, settings, ex);
        attachHeadersAndBody(handle.get(), request, ex);
        CookieJar::Use cookies(request.jar, handle.get());
        perform(handle.get(), ex);
    }
    if (ex.rc != CURLE_OK) {
        return transportFailure(ex, settings);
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
