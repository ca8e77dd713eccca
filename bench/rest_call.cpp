// One getLUNInfo through TavManageHuawei against the embedded simulator over HTTPS, beside a bare
// libcurl GET of the same resource on one reused connection with the same headers, in the same
// run; prints the ratio of their medians.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/TavPlatformInfo.h"
#include "rest/TavManageHuawei.h"
#include "sim/SimArray.h"

namespace {

constexpr const char* kUser = "admin";
constexpr const char* kPassword = "Admin@123";

// Where both clients find the LUN: main fills this in from the running simulator before any
// benchmark runs, and the benchmarks only read it.
struct Target {
    uint16_t port = 0;
    std::string lunId;
};
Target g_target;

// libcurl's write callback appends each chunk to the string given as CURLOPT_WRITEDATA; returning
// the full size tells libcurl that all of it was taken, and any other count would abort the
// transfer.
size_t collect(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

// One deleter type with an overload per libcurl object, so both smart pointers in BareGet free
// through the matching libcurl call.
struct CurlFree {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// The least a client can do: one handle, one connection, the request set up once.
class BareGet {
  public:
    // Logs in with a POST to the sessions resource, then turns the same handle into the GET of the
    // target LUN, so each later get() repeats only that request on the connection libcurl keeps
    // open.
    bool open(std::string& error) {
        m_curl.reset(curl_easy_init());
        const std::string base =
            "https://127.0.0.1:" + std::to_string(g_target.port) + "/deviceManager/rest/";
        std::string login =
            nlohmann::json{{"username", kUser}, {"password", kPassword}, {"scope", "0"}}.dump();
        // The header list is built once: the token line is appended to it after login, and
        // setCommon hands the list to the handle again.
        m_headers.reset(curl_slist_append(nullptr, "Content-Type: application/json"));
        setCommon(base + "xx/sessions");
        // libcurl reads the body from login's buffer during perform, which runs before login goes
        // out of scope.
        curl_easy_setopt(m_curl.get(), CURLOPT_POSTFIELDS, login.c_str());
        if (!perform(error)) {
            return false;
        }
        nlohmann::json data = nlohmann::json::parse(m_body, nullptr, false)["data"];
        // The reply's data object must carry the token; otherwise the whole body goes into the
        // error.
        if (!data.is_object() || !data.contains("iBaseToken")) {
            error = "login refused: " + m_body;
            return false;
        }
        std::string token = "iBaseToken: " + data["iBaseToken"].get<std::string>();
        m_headers.reset(curl_slist_append(m_headers.release(), token.c_str()));
        // Without this the handle would keep POSTing the login body, since the post fields set
        // above stay on it.
        curl_easy_setopt(m_curl.get(), CURLOPT_HTTPGET, 1L);
        // The LUN URL needs the device id from the login reply, so it can only be set after login.
        setCommon(base + data["deviceid"].get<std::string>() + "/lun/" + g_target.lunId);
        return true;
    }
    // A finished transfer is not enough: the body must also contain "code":0 in compact form, and
    // when it does not, error is left as it was.
    bool get(std::string& error) { return perform(error) && m_body.find("\"code\":0") != std::string::npos; }

  private:
    void setCommon(const std::string& url) {
        CURL* h = m_curl.get();
        curl_easy_setopt(h, CURLOPT_URL, url.c_str());
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, m_headers.get());
        // Keeps libcurl from raising signals for its timeouts.
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        // Peer and host checks are off, so the connection is made whatever certificate the
        // simulator presents.
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 0L);
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 0L);
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &m_body);
    }
    bool perform(std::string& error) {
        // Cleared first so the body holds only this transfer's reply.
        m_body.clear();
        CURLcode rc = curl_easy_perform(m_curl.get());
        if (rc != CURLE_OK) {
            error = curl_easy_strerror(rc);
            return false;
        }
        return true;
    }
    std::unique_ptr<CURL, CurlFree> m_curl;
    std::unique_ptr<curl_slist, CurlFree> m_headers;
    std::string m_body;
};

// A logged-in client, or the error that stopped it.
bool openClient(TavManageHuawei& client, std::string& error) {
    if (!client.createSession(kUser, kPassword, "127.0.0.1")) {
        error = client.lastSessionError();
        return false;
    }
    return true;
}

// One timed call: a failed status puts its error string in error, and the LUN name goes to
// DoNotOptimize so the call's result counts as used.
bool clientGet(TavManageHuawei& client, std::string& error) {
    _HuaweiLUNInfo info;
    HuaweiApi::ResultStatus st = client.getLUNInfo(info, g_target.lunId, TavManageHuawei::kNoVStore);
    if (st.IsError()) {
        error = st.GetErrorString();
        return false;
    }
    benchmark::DoNotOptimize(info.name);
    return true;
}

// Logs in once outside the timed loop, so only getLUNInfo calls are measured; the first failed
// call skips the benchmark, and the session is closed either way.
void BM_TavManageHuaweiGetLunInfo(benchmark::State& state) {
    TavManageHuawei client(0);
    std::string error;
    if (!openClient(client, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state) {
        if (!clientGet(client, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    client.closeSession();
}

void BM_BareCurlGet(benchmark::State& state) {
    BareGet bare;
    std::string error;
    if (!bare.open(error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state) {
        if (!bare.get(error)) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
}

// One call of each per iteration, timed apart: both see the same moment's machine load, which on
// a shared machine moves more between two separate runs than the difference being measured.
std::vector<double> g_bareUs, g_clientUs;

// Times the bare GET and then the client's call in each iteration with the steady clock, and keeps
// a sample of each only when both succeed, so the two vectors stay the same length and pair up.
void BM_Interleaved(benchmark::State& state) {
    TavManageHuawei client(0);
    BareGet bare;
    std::string error;
    if (!openClient(client, error) || !bare.open(error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    using Steady = std::chrono::steady_clock;
    for (auto _ : state) {
        auto t0 = Steady::now();
        bool ok = bare.get(error);
        auto t1 = Steady::now();
        ok = ok && clientGet(client, error);
        auto t2 = Steady::now();
        if (!ok) {
            state.SkipWithError(error.c_str());
            break;
        }
        // The global vectors are never cleared, so any further run of this benchmark adds to the
        // same samples.
        g_bareUs.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        g_clientUs.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
    }
    client.closeSession();
}

BENCHMARK(BM_BareCurlGet)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TavManageHuaweiGetLunInfo)->Unit(benchmark::kMicrosecond);
// Fixed at 4000 iterations, so the interleaved run yields at most 4000 pairs for main's medians.
BENCHMARK(BM_Interleaved)->Unit(benchmark::kMicrosecond)->Iterations(4000);

// Takes a copy so sorting leaves the caller's samples alone; with an even count it takes the upper
// middle, so 4000 samples give index 2000, and no samples give 0.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    // Done once, before any libcurl handle exists.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    tavso::sim::SimArrayOptions options;
    // Only the REST service is started; nothing here uses the CLI.
    options.startCli = false;
    tavso::sim::SimArray array(options);
    std::string error;
    if (!array.startRest(&error)) {
        std::fprintf(stderr, "simulator did not start: %s\n", error.c_str());
        return 1;
    }
    g_target.port = array.restPort();
    // A 10 GB LUN in the simulator's model; its id becomes the resource both clients read.
    g_target.lunId = std::to_string(array.model().addLun("bench_lun", 10 * tavso::sim::kSectorsPerGb));
    // Settings text carrying the simulator's port as HW_REST_PORT; the object lives until main
    // returns, so it is in place for every benchmark.
    ScopedSettings settings("[~Dravel]\nHW_REST_PORT=" + std::to_string(g_target.port) + "\n");

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_bareUs.empty()) {
        return 0;  // the interleaved run was filtered out or failed
    }
    double bare = median(g_bareUs), client = median(g_clientUs);
    std::printf("rest_call: %zu interleaved GET /lun/%s over HTTPS on one kept-alive connection each\n",
                g_bareUs.size(), g_target.lunId.c_str());
    std::printf("  bare libcurl GET                  median %8.1f us\n", bare);
    std::printf("  TavManageHuawei::getLUNInfo       median %8.1f us\n", client);
    // Above 1 means the client's call costs more than the bare GET; medians of 200 and 240 us give
    // 1.20.
    std::printf("  ratio (median)                    %.2f   (target <= 1.30)\n", client / bare);
    return 0;
}
