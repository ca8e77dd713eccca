/*
 * Serves the CLI over SSH. start makes sure a host key exists, binds an IPv4 TCP socket (port 0
 * lets the kernel choose) and starts the accept thread. The accept loop loads the key into a
 * libssh bind and polls every 20 ms so it notices m_stopping. It hands each accepted connection to
 * a CliSession on its own worker thread and joins finished workers on each pass. Workers, stop and
 * reapFinished share the worker list under m_workersMutex. A worker marks itself done under that
 * mutex, and both stop and reapFinished join threads only after releasing it.
 */
#include "sim/cli/CliServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "sim/cli/CliSession.h"
#include "sim/cli/SshHandles.h"

namespace tavso::sim {

namespace {

// One host key per process: generating it costs more than starting an array should.
const std::string& processHostKey() {
    // The static is initialised once per process. A failed generation caches the empty string, so
    // every later start fails the same way without trying again.
    static const std::string key = [] {
        ssh_init();
        ssh_key raw = nullptr;
        if (ssh_pki_generate(SSH_KEYTYPE_ECDSA_P256, 0, &raw) != SSH_OK) {
            return std::string();
        }
        KeyPtr k(raw);
        char* b64 = nullptr;
        if (ssh_pki_export_privkey_base64(k.get(), nullptr, nullptr, nullptr, &b64) != SSH_OK) {
            return std::string();
        }
        std::string out = b64;
        ssh_string_free_char(b64);
        return out;
    }();
    return key;
}

}  // namespace

struct CliServer::Worker {
    std::thread thread;
    // Kept so stop can shut down the socket of a session that is still running.
    int fd = -1;
    bool done = false;  // under m_workersMutex; the socket stays open until it is set
};

CliServer::CliServer(CliBackend backend, CliOptions options)
    : m_backend(backend), m_options(std::move(options)) {}

CliServer::~CliServer() {
    stop();
}

// The host key must be non-empty before any socket is made. getsockname reads back the bound port,
// so with port 0 m_port holds the port the kernel chose.
bool CliServer::start(std::string& error) {
    m_hostKey = processHostKey();
    if (m_hostKey.empty()) {
        error = "cannot generate the SSH host key";
        return false;
    }
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listenFd < 0) {
        error = std::string("socket: ") + std::strerror(errno);
        return false;
    }
    int one = 1;
    ::setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(m_options.port);
    if (::inet_pton(AF_INET, m_options.address.c_str(), &addr.sin_addr) != 1) {
        error = "not an IPv4 address: " + m_options.address;
        ::close(m_listenFd);
        m_listenFd = -1;
        return false;
    }
    socklen_t len = sizeof addr;
    // Any of the three calls can fail; errno then comes from whichever failed.
    if (::bind(m_listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(m_listenFd, 64) != 0 ||
        ::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        error = "cannot listen on " + m_options.address + ":" + std::to_string(m_options.port) + ": " +
                std::strerror(errno);
        ::close(m_listenFd);
        m_listenFd = -1;
        return false;
    }
    m_port = ntohs(addr.sin_port);
    m_stopping = false;
    m_acceptThread = std::thread([this] { acceptLoop(); });
    return true;
}

// Order matters. Joining the accept thread first means no worker is added after the list is taken.
// Workers are joined after the lock is released because each takes m_workersMutex to set done, so
// joining under the lock would wait forever.
void CliServer::stop() {
    m_stopping = true;
    if (m_acceptThread.joinable()) {
        m_acceptThread.join();
    }
    if (m_listenFd >= 0) {
        ::close(m_listenFd);
        m_listenFd = -1;
    }
    std::list<std::unique_ptr<Worker>> workers;
    {
        std::lock_guard<std::mutex> lock(m_workersMutex);
        for (auto& w : m_workers) {
            if (!w->done) {
                ::shutdown(w->fd, SHUT_RDWR);  // wakes a session blocked on its client
            }
        }
        workers.swap(m_workers);
    }
    for (auto& w : workers) {
        w->thread.join();
    }
}

// Joins outside the lock for the same reason as stop. A worker sets done before destroying its
// CliSession, so the join also waits for that teardown.
void CliServer::reapFinished() {
    std::list<std::unique_ptr<Worker>> finished;
    {
        std::lock_guard<std::mutex> lock(m_workersMutex);
        for (auto it = m_workers.begin(); it != m_workers.end();) {
            if ((*it)->done) {
                finished.push_back(std::move(*it));
                it = m_workers.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& w : finished) {
        w->thread.join();
    }
}

void CliServer::acceptLoop() {
    BindPtr bind(ssh_bind_new());
    ssh_key raw = nullptr;
    // If the bind or the key cannot be had, the thread ends and no connection is ever accepted,
    // though start has already returned true.
    if (!bind ||
        ssh_pki_import_privkey_base64(m_hostKey.c_str(), nullptr, nullptr, nullptr, &raw) != SSH_OK) {
        return;
    }
    // The bind takes the key over.
    if (ssh_bind_options_set(bind.get(), SSH_BIND_OPTIONS_IMPORT_KEY, raw) != SSH_OK) {
        // The key was not taken over, so it is still ours to free.
        ssh_key_free(raw);
        return;
    }
    while (!m_stopping) {
        reapFinished();
        pollfd p{m_listenFd, POLLIN, 0};
        // The 20 ms timeout bounds how long stop waits for the loop; timeouts and poll errors both
        // just go round again.
        if (::poll(&p, 1, 20) <= 0) {
            continue;
        }
        int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);  // prompts are small writes
        SessionPtr session(ssh_new());
        // On failure the socket is closed here and the session is freed by SessionPtr.
        if (!session || ssh_bind_accept_fd(bind.get(), session.get(), fd) != SSH_OK) {
            ::close(fd);
            continue;
        }
        auto worker = std::make_unique<Worker>();
        Worker* w = worker.get();
        w->fd = fd;
        int number = ++m_sessionCounter;
        // The lock is held until the worker is in m_workers, so the new thread cannot set done on
        // a worker that is not yet listed.
        std::lock_guard<std::mutex> lock(m_workersMutex);
        // The session leaves its SessionPtr as a raw pointer and is wrapped again inside the
        // thread, where CliSession owns it.
        w->thread = std::thread([this, w, number, s = session.release()]() mutable {
            auto cli = std::make_unique<CliSession>(m_backend, m_options, SessionPtr(s), number, m_stopping,
                                                    m_active);
            cli->run();
            {
                std::lock_guard<std::mutex> done(m_workersMutex);
                w->done = true;
            }
            cli.reset();
        });
        m_workers.push_back(std::move(worker));
    }
}

}  // namespace tavso::sim
