/*
 * Runs the simulated array over HTTPS and checks the client's transport handling. It checks that a
 * session works with no CA setting and with the server's own authority, that one verified client
 * serves eight threads at once, and that a CA changed mid-session applies to the next call. Bad
 * certificate files fail the server's start, while a foreign authority, a missing CA file or HTTPS
 * against plain HTTP fail the login with curl's own text. LoopbackPort sockets give a refused port
 * and one that never answers, to time how quickly a login gives up.
 */
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

#include "sim/rest/TestCertificate.h"
#include "tests/rest/RestFixture.h"
#include "tests/support/InquiryImage.h"

using namespace tavso::test;
using tavso::sim::RestOptions;
using tavso::sim::TestCertificate;

namespace {

// Each call makes a fresh authority and certificate, so a CA from one call never signed a
// certificate from another; a failure is recorded and the test goes on.
TestCertificate generated() {
    TestCertificate c;
    std::string error;
    EXPECT_TRUE(TestCertificate::generate(c, error)) << error;
    return c;
}

// A socket on a loopback port: bound only (the port is closed, and no one else can take it
// meanwhile), or listening (the kernel completes each connection and nothing ever answers).
class LoopbackPort {
  public:
    // The zeroed address has port 0, so bind lets the kernel pick a free port, which getsockname
    // then reads back.
    explicit LoopbackPort(bool listening) : m_fd(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        // Failures are only recorded, so construction finishes and port() may read 0.
        EXPECT_EQ(::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        EXPECT_EQ(::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
        // The socket listens but never accepts, so the kernel completes the TCP connection and the
        // client then waits for a TLS or HTTP reply that never comes.
        EXPECT_TRUE(!listening || ::listen(m_fd, 4) == 0);
        m_port = ntohs(addr.sin_port);
    }
    // Closing the descriptor releases the port; copying is deleted so it is closed only once.
    ~LoopbackPort() { ::close(m_fd); }
    LoopbackPort(const LoopbackPort&) = delete;
    LoopbackPort& operator=(const LoopbackPort&) = delete;
    uint16_t port() const { return m_port; }

  private:
    int m_fd;
    uint16_t m_port = 0;
};

// A simulated array serving REST over HTTPS, and the settings that point the client at it.
class TlsTest : public ::testing::Test {
  protected:
    // Every server here requires the session cookie. plainHttp is left as given, so the default
    // options serve HTTPS.
    void startServer(RestOptions options = {}) {
        options.requireCookie = true;
        auto server = std::make_unique<tavso::sim::RestServer>(array.model(), array.clock(), options);
        std::string error;
        ASSERT_TRUE(server->start(error)) << error;
        // The pointer must be taken before the move; afterwards the array owns the server and
        // `rest` only observes it.
        rest = server.get();
        array.addFrontEnd(std::move(server));
    }
    // The authority of the server's own certificate, as a file.
    std::string ownCaFile() {
        std::string path = dir.file("own-ca.pem"), error;
        // certificate() is null when the server was given certificate files, so this works only
        // for a generated certificate.
        EXPECT_TRUE(rest->certificate() && rest->certificate()->writeCaPem(path, error)) << error;
        return path;
    }
    std::string otherCaFile() { return dir.write("other-ca.pem", generated().caPem()); }
    // A port of 0 means the started server's own port.
    void use(const std::string& lines, uint16_t port = 0) {
        // unique_ptr assignment would build the new settings before destroying the old, so without
        // this reset the old object's teardown would run after the new settings were in place.
        settings.reset();
        settings = std::make_unique<ScopedSettings>(
            "[~Dravel]\nHW_REST_PORT=" + std::to_string(port ? port : rest->port()) + "\n" + lines);
    }

    tavso::FakeClock arrayClock;
    tavso::sim::SimArray array{restOnly(&arrayClock)};
    tavso::sim::RestServer* rest = nullptr;
    tavso::test::TempDir dir;
    std::unique_ptr<ScopedSettings> settings;
    TavManageHuawei client{0};
};

TEST_F(TlsTest, HttpsSessionsSucceedWithoutVerificationAndWithTheServersAuthority) {
    startServer();
    uint32_t lun = array.model().addLun("lun_a", 10 * tavso::sim::kSectorsPerGb);
    struct Case {
        const char* what;
        bool trustOwnCa;
        const char* host;
    } cases[] = {
        {"no CA setting: the peer is not verified", false, "127.0.0.1"},
        {"the server's CA, by address", true, "127.0.0.1"},
        {"the server's CA, by name", true, "localhost"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An empty string leaves out HW_REST_CA_FILE, so the peer goes unverified.
        use(c.trustOwnCa ? "HW_REST_CA_FILE=" + ownCaFile() + "\n" : "");
        TavManageHuawei session(0);
        // The case by name requires the generated certificate to cover "localhost" as well as
        // 127.0.0.1.
        ASSERT_TRUE(session.createSession(kUser, kPassword, c.host)) << session.lastSessionError();
        _HuaweiLUNInfo info;
        ASSERT_FALSE(session.getLUNInfo(info, std::to_string(lun), kNoVStore).IsError());
        EXPECT_EQ(info.name, "lun_a");
        session.closeSession();
    }
}

TEST_F(TlsTest, ConcurrentVerifiedCallsShareOneClient) {
    // Each thread's call takes a pooled handle with a TLS connection of its own.
    startServer();
    uint32_t lun = array.model().addLun("lun_a", 10 * tavso::sim::kSectorsPerGb);
    use("HW_REST_CA_FILE=" + ownCaFile() + "\n");
    ASSERT_TRUE(client.createSession(kUser, kPassword, "127.0.0.1")) << client.lastSessionError();
    constexpr int kThreads = 8;
    std::vector<std::string> errors(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            // A thread stops after its first failure, and each writes only its own slot of
            // `errors`, so the threads share no written state.
            for (int round = 0; round < 5 && errors[i].empty(); ++round) {
                _HuaweiLUNInfo info;
                HuaweiApi::ResultStatus st = client.getLUNInfo(info, std::to_string(lun), kNoVStore);
                if (st.IsError() || info.name != "lun_a") {
                    errors[i] = st.GetErrorString() + " [" + info.name + "]";
                }
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    for (int i = 0; i < kThreads; ++i) {
        // The index in the message names the thread that failed.
        EXPECT_EQ(errors[i], "") << i;
    }
}

TEST_F(TlsTest, GivenCertificateFilesAreServed) {
    TestCertificate files = generated();
    RestOptions options;
    options.certFile = dir.write("server.pem", files.certPem());
    options.keyFile = dir.write("server.key", files.keyPem());
    startServer(options);
    // No certificate was generated because the server serves the given files.
    EXPECT_EQ(rest->certificate(), nullptr);
    use("HW_REST_CA_FILE=" + dir.write("ca.pem", files.caPem()) + "\n");
    EXPECT_TRUE(client.createSession(kUser, kPassword, "127.0.0.1")) << client.lastSessionError();
}

TEST_F(TlsTest, UnusableCertificateFilesFailTheStartClearly) {
    TestCertificate files = generated(), other = generated();
    struct Case {
        const char* what;
        std::string cert, key, expected;
    } cases[] = {
        {"no such file", dir.file("missing.pem"), dir.write("a.key", files.keyPem()),
         "Unable to use the certificate"},
        {"a key of another certificate", dir.write("b.pem", files.certPem()),
         dir.write("b.key", other.keyPem()), "Unable to use the certificate"},
        {"a key without its certificate", "", dir.write("c.key", files.keyPem()), "needs its key file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RestOptions options;
        options.certFile = c.cert;
        options.keyFile = c.key;
        // Each server is local to its case and never handed to the array; only the failed start is
        // checked.
        tavso::sim::RestServer server(array.model(), array.clock(), options);
        std::string error;
        EXPECT_FALSE(server.start(error));
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    }
}

TEST_F(TlsTest, UntrustedOrMismatchedTransportFailsTheLoginWithCurlsReason) {
    struct Case {
        const char* what;
        bool plainServer;
        std::string lines;
        const char* expected;  // part of curl's own text
    } cases[] = {
        {"another authority", false, "HW_REST_CA_FILE=" + otherCaFile() + "\n",
         "unable to get local issuer certificate"},
        {"a CA file that is not there", false, "HW_REST_CA_FILE=" + dir.file("none.pem") + "\n",
         "certificate file"},
        {"HTTPS to a plain HTTP server", true, "", "wrong version number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own array and server on its own port, sharing the fixture's fake
        // clock.
        tavso::sim::SimArray other{restOnly(&arrayClock)};
        RestOptions options;
        options.plainHttp = c.plainServer;
        auto server = std::make_unique<tavso::sim::RestServer>(other.model(), other.clock(), options);
        std::string error;
        ASSERT_TRUE(server->start(error)) << error;
        use(c.lines, server->port());
        TavManageHuawei session(0);
        EXPECT_FALSE(session.createSession(kUser, kPassword, "127.0.0.1"));
        EXPECT_NE(session.lastSessionError().find("REST call failed: "), std::string::npos)
            << session.lastSessionError();
        EXPECT_NE(session.lastSessionError().find(c.expected), std::string::npos)
            << session.lastSessionError();
        // No login reached the server, so the failure happened in the transport.
        EXPECT_EQ(server->logins(), 0);
    }
}

TEST_F(TlsTest, ACaSetMidSessionIsHonouredOnTheNextCall) {
    // The open connection was never verified; it must not carry a call that now asks for it.
    startServer();
    use("");
    ASSERT_TRUE(client.createSession(kUser, kPassword, "127.0.0.1")) << client.lastSessionError();
    // After logging in without verification, a foreign CA must make the very next call fail, even
    // over the connection already open.
    use("HW_REST_CA_FILE=" + otherCaFile() + "\n");
    _HuaweiSystemInformation info;
    HuaweiApi::ResultStatus st = client.getSystemInformation(info);
    ASSERT_TRUE(st.IsError());
    EXPECT_NE(st.GetErrorString().find("certificate"), std::string::npos) << st.GetErrorString();
    use("HW_REST_CA_FILE=" + ownCaFile() + "\n");
    // Setting the right authority makes the same session work again without a new login.
    EXPECT_FALSE(client.getSystemInformation(info).IsError());
}

TEST_F(TlsTest, RefusedPortFailsAtOnce) {
    // Connect and call limits of a minute: a refusal that were waited out would take that long,
    // one answered at once stays far below half of it however loaded the machine.
    LoopbackPort closed(false);
    // A bound port that is not listening refuses the connection, and the text should name the
    // connect step.
    use("HW_REST_CONNECT_TIMEOUT_SECS=60\nHW_REST_TIMEOUT_SECS=60\n", closed.port());
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(client.createSession(kUser, kPassword, "127.0.0.1"));
    auto spent = std::chrono::steady_clock::now() - t0;
    EXPECT_NE(client.lastSessionError().find("REST call failed: "), std::string::npos);
    EXPECT_NE(client.lastSessionError().find("connect"), std::string::npos) << client.lastSessionError();
    EXPECT_LT(spent, std::chrono::seconds(30));
}

TEST_F(TlsTest, AHandshakeThatNeverCompletesFailsWithinTheConnectTimeout) {
    LoopbackPort silent(true);
    // Only the connect limit should govern a TLS handshake that never finishes.
    use("HW_REST_CONNECT_TIMEOUT_SECS=1\nHW_REST_TIMEOUT_SECS=60\n", silent.port());
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(client.createSession(kUser, kPassword, "127.0.0.1"));
    auto spent = std::chrono::steady_clock::now() - t0;
    // rfind from position 0 checks that the text starts with the prefix.
    EXPECT_EQ(client.lastSessionError().rfind("REST call failed: ", 0), 0u) << client.lastSessionError();
    EXPECT_NE(client.lastSessionError().find("time"), std::string::npos) << client.lastSessionError();
    // The one-second connect limit, not the call's sixty: half a minute is a generous bound for
    // the first, even under a sanitizer on a loaded machine, and still well below the second.
    EXPECT_LT(spent, std::chrono::seconds(30));
}

}  // namespace
