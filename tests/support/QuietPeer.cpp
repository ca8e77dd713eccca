/*
 * Runs a loopback TCP listener on its own thread that accepts connections, sends the configured
 * text once and then holds each socket open without reading. The constructor binds and listens
 * before it starts the thread, and the destructor joins the thread before it closes the sockets
 * that thread collected.
 */
#include "tests/support/QuietPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace tavso::test {

namespace {
// How often the serving thread looks at the stop flag.
constexpr int kStopCheckMs = 20;
}  // namespace

QuietPeer::QuietPeer(std::string says) : m_says(std::move(says)) {
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    // The port is left at zero so the kernel picks one, and getsockname reads the chosen port
    // back.
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&addr), &length) != 0 ||
        ::listen(m_listener, 16) != 0) {
        if (m_listener >= 0) {
            ::close(m_listener);
        }
        throw std::runtime_error("quiet peer: no loopback port");
    }
    m_port = ntohs(addr.sin_port);
    m_thread = std::thread([this] { serve(); });
}

QuietPeer::~QuietPeer() {
    m_stop = true;
    m_thread.join();
    for (int fd : m_connections) {
        ::close(fd);
    }
    ::close(m_listener);
}

void QuietPeer::serve() {
    while (!m_stop) {
        pollfd p{m_listener, POLLIN, 0};
        // The timeout lets the loop see m_stop within about 20 ms even when no one connects, which
        // bounds how long the destructor's join waits.
        if (::poll(&p, 1, kStopCheckMs) <= 0) {
            continue;
        }
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        if (!m_says.empty()) {
            (void)::send(fd, m_says.data(), m_says.size(), MSG_NOSIGNAL);
        }
        m_connections.push_back(fd);  // held open, unread, until the peer goes
        ++m_accepted;
    }
}

}  // namespace tavso::test
