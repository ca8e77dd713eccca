/*
 * Wraps name resolution, socket addresses and TCP client sockets, reporting each failure through a
 * CUboError. GetByName fills a CUboIPAddr and SetPort adds the port. CUboSocket::Socket then opens
 * a descriptor for that address, and Connect connects it; Connect fails with EBADF unless Socket
 * succeeded first. Connect waits for the handshake on the installed tavso clock rather than
 * blocking in the kernel, so a simulated clock governs its time limit. Close and the destructor
 * release the descriptor, and Socket closes any earlier one before opening anew.
 */
#include "platform/UboNetwork.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/TavClock.h"

namespace {
// A connect waits in slices, so a time limit holds on whatever clock is installed.
constexpr uint64_t kConnectSliceMs = 50;

// A zero errno still yields a failing code (-1), so a CUboError built here never reads as success.
CUboError sysError(const char* what, int err) {
    return CUboError(err ? err : -1, std::string(what) + ": " + std::strerror(err));
}
}  // namespace

// Only the first getaddrinfo result is kept, and family 0 lets both IPv4 and IPv6 answers through.
// No service is asked for, so callers set the port afterwards with SetPort.
bool CUboIPAddr::GetByName(const std::string& host, int family, CUboIPAddr& addr, CUboError& error) {
    addrinfo hints{};
    hints.ai_family = family == 0 ? AF_UNSPEC : family;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (rc != 0 || !found) {
        error = CUboError(rc ? rc : -1, std::string("name resolution failed: ") + ::gai_strerror(rc));
        return false;
    }
    std::memcpy(&addr.m_storage, found->ai_addr, found->ai_addrlen);
    addr.m_length = found->ai_addrlen;
    ::freeaddrinfo(found);
    error.Clear();
    return true;
}

void CUboIPAddr::SetPort(uint16_t port) {
    // Addresses of other families are left untouched, and GetPort gives 0 for them.
    if (m_storage.ss_family == AF_INET) {
        reinterpret_cast<sockaddr_in*>(&m_storage)->sin_port = htons(port);
    } else if (m_storage.ss_family == AF_INET6) {
        reinterpret_cast<sockaddr_in6*>(&m_storage)->sin6_port = htons(port);
    }
}

uint16_t CUboIPAddr::GetPort() const {
    if (m_storage.ss_family == AF_INET) {
        return ntohs(reinterpret_cast<const sockaddr_in*>(&m_storage)->sin_port);
    }
    if (m_storage.ss_family == AF_INET6) {
        return ntohs(reinterpret_cast<const sockaddr_in6*>(&m_storage)->sin6_port);
    }
    return 0;
}

std::string CUboIPAddr::ToString() const {
    char text[INET6_ADDRSTRLEN] = "";
    if (m_storage.ss_family == AF_INET) {
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&m_storage)->sin_addr, text, sizeof text);
        return std::string(text) + ":" + std::to_string(GetPort());
    }
    if (m_storage.ss_family == AF_INET6) {
        ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(&m_storage)->sin6_addr, text,
                    sizeof text);
        return "[" + std::string(text) + "]:" + std::to_string(GetPort());
    }
    return "";
}

CUboSocket::~CUboSocket() {
    Close();
}

bool CUboSocket::Socket(const CUboIPAddr& addr, CUboError& error) {
    Close();
    // SOCK_CLOEXEC keeps the descriptor from passing into programs started through exec.
    m_fd = ::socket(addr.Family(), SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0) {
        error = sysError("socket", errno);
        return false;
    }
    // TCP_NODELAY sends small requests at once instead of holding them to coalesce; a failure to
    // set it is ignored.
    int one = 1;
    ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    error.Clear();
    return true;
}

bool CUboSocket::Connect(const CUboIPAddr& addr, uint32_t timeoutMs, CUboError& error) {
    if (m_fd < 0) {
        error = CUboError(EBADF, "connect: no socket");
        return false;
    }
    // The socket is non-blocking only for the connect, and its original flags are restored
    // afterwards whatever the outcome.
    int flags = ::fcntl(m_fd, F_GETFL, 0);
    ::fcntl(m_fd, F_SETFL, flags | O_NONBLOCK);
    int rc = ::connect(m_fd, addr.Raw(), addr.RawLength());
    int err = rc == 0 ? 0 : errno;
    // Only EINPROGRESS leads to the wait; any other error from connect is reported at once.
    if (rc != 0 && err == EINPROGRESS) {
        uint64_t waited = 0;
        err = ETIMEDOUT;
        // Each pass adds what the clock's wait reports. With a 1000 ms budget and 50 ms per pass,
        // the check sees waited at 0, 50, … 1000, so about 21 passes run before the result stays
        // ETIMEDOUT.
        while (waited <= timeoutMs) {
            waited += tavso::clock().waitReadyMs(m_fd, true, kConnectSliceMs);
            int soError = 0;
            socklen_t len = sizeof soError;
            // Completed (either way) once the socket reports writable.
            if (::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &soError, &len) == 0 && soError != 0) {
                err = soError;
                break;
            }
            sockaddr_storage peer{};
            socklen_t peerLen = sizeof peer;
            // A successful getpeername means the connection is established; otherwise the loop
            // waits another slice.
            if (::getpeername(m_fd, reinterpret_cast<sockaddr*>(&peer), &peerLen) == 0) {
                err = 0;
                break;
            }
        }
    }
    ::fcntl(m_fd, F_SETFL, flags);
    if (err == ETIMEDOUT) {
        // Say how long: the caller's budget, not the kernel's.
        error = CUboError(err, "connect: " + std::string(std::strerror(err)) + " (no answer within " +
                                   std::to_string(timeoutMs) + " ms)");
        return false;
    }
    if (err != 0) {
        error = sysError("connect", err);
        return false;
    }
    error.Clear();
    return true;
}

void CUboSocket::Close() {
    if (m_fd >= 0) {
        ::close(m_fd);
        // Resetting to -1 makes a second Close, or the destructor after a Close, do nothing.
        m_fd = -1;
    }
}

// Clear is the same as Close.
void CUboSocket::Clear() {
    Close();
}
