/*
 * Runs an interactive CLI shell on a storage array over SSH through libssh2. Connect resolves and
 * connects the TCP socket, then runs the handshake, host-key check, authentication, PTY and shell
 * requests and the welcome read; the non-blocking libssh2 steps are retried by Await against one
 * shared connect budget. ExecuteCommand writes one command line, and Read collects output until
 * the prompt built from the user name, answering paging and y/n questions on the way; the echo and
 * prompt are then trimmed from the result. A Stage value moves up one step at a time or jumps to
 * Closed, so Disconnect undoes only the setup that was reached, and the receive hook uses it to
 * decide whether libssh2 sees a closed socket. The password is kept for keyboard-interactive
 * answers and Reconnect, and Masked replaces it with asterisks in log and error texts.
 */
#include "cli/HuaweiTavSsh2.h"

#include <openssl/evp.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "cli/HuaeiParser.h"
#include "cli/Ssh2Library.h"
#include "common/HuaweiSettings.h"
#include "platform/TavClock.h"
#include "platform/UboUtils.h"

namespace {

// Log tags passed to LogVia, each naming the method whose messages it marks.
const char* const kTagConnect = "TavHuaweiSSHChannel::TavHuaweiSSHChannel";
const char* const kTagRead = "TavHuaweiSSHChannel::read";
const char* const kTagWrite = "TavHuaweiSSHChannel::write";
const char* const kTagExecute = "TavHuaweiSSHChannel::executeCommand";
const char* const kTagDisconnect = "TavHuaweiSSHChannel::Disconnect";
const char* const kTagKbd = "TavHuaweiSSHChannel::kbd_callback";

// Longest a single wait for the socket may take; the waited time is charged to the budget.
constexpr uint64_t kPollQuantumMs = 50;
// The connection phase waits in shorter slices: a wait the installed clock counts in full then
// costs no more real time than it counts.
constexpr uint64_t kConnectQuantumMs = 10;
// Connect budget in seconds used when the HW_CLI_CONNECT_TIMEOUT_SECS setting is missing or not
// positive.
constexpr int kDefaultConnectTimeoutSecs = 30;
// Most bytes asked of one channel read; the read buffers hold kChunkBuffer, 8 bytes more, and are
// zero-filled.
constexpr size_t kChunk = 2048;
// Limit on each libssh2 call in Disconnect once the session has been switched to blocking mode.
constexpr long kCloseTimeoutMs = 2000;
constexpr size_t kChunkBuffer = 2056;

// Allocation hooks handed to libssh2_session_init_ex; the abstract pointer, set to the channel
// object, is not used by them.
void* my_libssh2_malloc(size_t count, void** /*abstract*/) {
    return std::malloc(count);
}
void* my_libssh2_realloc(void* ptr, size_t count, void** /*abstract*/) {
    return std::realloc(ptr, count);
}
void my_libssh2_free(void* ptr, void** /*abstract*/) {
    std::free(ptr);
}

// True when text ends with pattern; false when the pattern is longer than the text. "ab" against
// "xab" compares from index 1.
bool endsWith(const std::string& text, const char* pattern) {
    size_t n = std::strlen(pattern);
    return text.size() >= n && text.compare(text.size() - n, n, pattern) == 0;
}

// EVP_EncodeBlock writes 4 characters per 3 input bytes plus a NUL. A 32-byte SHA256 hash needs 45
// bytes, yields 44 characters ending in one '=', and is returned as 43 characters.
std::string base64(const unsigned char* data, size_t length) {
    std::string out(4 * ((length + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&out[0]), data, static_cast<int>(length));
    // A non-positive return from the encoder leaves an empty string.
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    while (!out.empty() && out.back() == '=') {
        out.pop_back();  // OpenSSH prints SHA256 fingerprints without padding
    }
    return out;
}

// Whole seconds print as seconds, anything else as milliseconds: 30000 gives "30 s", 2500 gives
// "2500 ms".
std::string durationText(uint64_t ms) {
    return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

// Rewrites bytes below 32 and DEL as \xNN so a refused command shows on one log line; a newline
// becomes "\x0a".
std::string printable(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (c < 32 || c == 127) {
            out += UboFormat("\\x%02x", c);
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

}  // namespace

TavHuaweiSSHChannel::TavHuaweiSSHChannel()
    : m_pSession(nullptr), m_pChannel(nullptr), m_nTimeoutMs(0), m_pfnLog(nullptr), m_pLogContext(nullptr) {}

// Releases the channel, session, library reference and socket through the same path as an explicit
// disconnect.
TavHuaweiSSHChannel::~TavHuaweiSSHChannel() {
    Disconnect();
}

// Builds the " [code:message]" suffix from libssh2's last error, with the password masked. Without
// a session it gives " [0:]".
std::string TavHuaweiSSHChannel::SessionError() const {
    char* message = nullptr;
    int length = 0;
    int code = m_pSession ? libssh2_session_last_error(m_pSession, &message, &length, 0) : 0;
    return " [" + std::to_string(code) + ":" + Masked(message ? message : "") + "]";
}

// Uses the same byte set as printable: anything below 32, and 127.
bool TavHuaweiSSHChannel::HasControlCharacter(const std::string& text) {
    for (unsigned char c : text) {
        if (c < 32 || c == 127) {
            return true;
        }
    }
    return false;
}

// Replaces each occurrence of the password with six asterisks. The search resumes after the
// inserted asterisks so they are never matched again. An empty password returns the text
// unchanged, because an empty pattern would match at every position.
std::string TavHuaweiSSHChannel::Masked(const std::string& text) const {
    if (m_strPassword.empty()) {
        return text;
    }
    std::string out = text;
    size_t pos = 0;
    while ((pos = out.find(m_strPassword, pos)) != std::string::npos) {
        out.replace(pos, m_strPassword.size(), "******");
        pos += 6;
    }
    return out;
}

// Allows only the stage one above the current one, or Closed. From SocketConnected, LibraryReady
// is accepted and ChannelOpen refused. ReadWelcome relies on this: after a disconnect inside Read
// the stage is Closed, so Connected is refused.
bool TavHuaweiSSHChannel::MoveTo(Stage next) {
    const bool stepUp = static_cast<int>(next) == static_cast<int>(m_stage) + 1;
    if (!stepUp && next != Stage::Closed) {
        return false;
    }
    m_stage = next;
    return true;
}

// Stores the log sink, timeout and credentials before anything else, so Reconnect reuses them even
// when this attempt fails. The steps short-circuit in order. A failure after the socket is up goes
// through Disconnect, which undoes only the stages reached; ConnectSocket cleans up its own
// failures.
bool TavHuaweiSSHChannel::Connect(HuaweiLogFunc log, void* logContext, const std::string& host,
                                  const std::string& user, const std::string& password, uint32_t timeoutMs,
                                  std::string& version, std::string& error) {
    m_pfnLog = log;
    m_pLogContext = logContext;
    m_nTimeoutMs = timeoutMs;
    m_strHost = host;
    m_strUser = user;
    m_strPassword = password;

    // The stored host and credentials have already been replaced when a live connection causes
    // this refusal.
    if (IsConnected()) {
        error = "[Huawei-Array connection found alive] trying to reconnect";
        return false;
    }
    LogVia(m_pfnLog, m_pLogContext, kTagConnect, TAVSO::LOG_DETAIL, "connecting...[this - %x]",
           static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)));
    // Every Await in the steps from handshake to shell start charges this one budget. The welcome
    // read is limited by the CLI time-out instead.
    m_nConnectBudgetMs = ConnectBudgetMs(timeoutMs);
    m_nConnectSpentMs = 0;
    if (!ConnectSocket(host, error)) {
        return false;
    }
    if (!StartSession(error) || !CheckHostKey(error) || !Authenticate(user, password, error) ||
        !StartShell(user, error) || !ReadWelcome(host, version, error)) {
        Disconnect();
        return false;
    }
    return true;
}

// Uses the HW_CLI_PORT setting when it lies in 1..65535, otherwise 22.
uint16_t TavHuaweiSSHChannel::ConfiguredPort() {
    int port = 22;
    if (GetRegInt(nullptr, "HW_CLI_PORT", &port) && port > 0 && port < 65536) {
        return static_cast<uint16_t>(port);
    }
    return 22;
}

// The budget is the smaller of the CLI time-out and the configured seconds, or the configured
// seconds alone when the CLI time-out is 0. With 10000 ms and 30 s it gives 10000; with 0 it gives
// 30000.
uint32_t TavHuaweiSSHChannel::ConnectBudgetMs(uint32_t cliTimeoutMs) {
    int secs = kDefaultConnectTimeoutSecs;
    if (!GetRegInt(nullptr, "HW_CLI_CONNECT_TIMEOUT_SECS", &secs) || secs <= 0) {
        secs = kDefaultConnectTimeoutSecs;
    }
    const uint64_t configuredMs = static_cast<uint64_t>(secs) * 1000;
    const uint64_t budget = cliTimeoutMs > 0 ? std::min<uint64_t>(cliTimeoutMs, configuredMs) : configuredMs;
    return static_cast<uint32_t>(std::min<uint64_t>(budget, UINT32_MAX));
}

// Repeats step while it answers LIBSSH2_ERROR_EAGAIN and returns true with any other code, which
// the caller must check. It returns false only when the budget ran out, in which case rc holds
// EAGAIN. With 25 ms left, the waits are 10, 10 and 5 ms.
bool TavHuaweiSSHChannel::Await(const std::function<int()>& step, int& rc) {
    for (;;) {
        rc = step();
        if (rc != LIBSSH2_ERROR_EAGAIN) {
            return true;
        }
        if (m_nConnectSpentMs >= m_nConnectBudgetMs) {
            return false;
        }
        const uint64_t slice = std::min(kConnectQuantumMs, m_nConnectBudgetMs - m_nConnectSpentMs);
        const uint64_t waited = WaitSocket(false, slice);
        // Counted between 1 ms (a wait that returned at once, so the budget always runs out) and
        // the slice asked for (a shared clock may have been moved on by other threads' sleeps).
        m_nConnectSpentMs += std::min<uint64_t>(std::max<uint64_t>(waited, 1), slice);
    }
}

// Forms " [peer what within budget]", for example "... did not open a channel within 30 s", using
// the address recorded by ConnectSocket.
std::string TavHuaweiSSHChannel::Stalled(const std::string& what) const {
    return " [" + m_strPeer + " " + what + " within " + durationText(m_nConnectBudgetMs) + "]";
}

// Picks the message from the byte count the receive hook kept and from whether libssh2 has parsed
// a banner.
std::string TavHuaweiSSHChannel::HandshakeStall() const {
    if (m_nReceived == 0) {
        return "accepted the connection but sent no SSH banner";
    }
    if (!libssh2_session_banner_get(m_pSession)) {
        return "sent only part of an SSH banner";
    }
    return "sent its SSH banner but did not complete the key exchange";
}

// Resolves the host, applies the configured port and connects within the connect budget. The peer
// text is recorded for the stall messages. The stage moves to SocketConnected only on success, so
// Disconnect closes the socket only when it was connected.
bool TavHuaweiSSHChannel::ConnectSocket(const std::string& host, std::string& error) {
    CUboIPAddr addr;
    CUboError netError;
    if (!CUboIPAddr::GetByName(host, 0, addr, netError)) {
        error = "[Huawei-Array connection] Failed to get IP address for server [" + host + "]. " +
                netError.AsString();
        return false;
    }
    m_nPort = ConfiguredPort();
    addr.SetPort(m_nPort);
    std::string printableAddr = addr.ToString();
    m_strPeer = printableAddr;
    if (!Socket(addr, netError)) {
        error = "[Huawei-Array connection] Failed to get a socket." + netError.AsString();
        return false;
    }
    if (!CUboSocket::Connect(addr, m_nConnectBudgetMs, netError)) {
        error = "[Huawei-Array connection] Failed to connect to server [" + printableAddr + "]. " +
                netError.AsString();
        Clear();
        return false;
    }
    MoveTo(Stage::SocketConnected);
    return true;
}

// LibraryReady is set right after Init succeeds, so every Init is balanced by Ssh2Library::Exit in
// Disconnect, even if the session allocation below fails.
bool TavHuaweiSSHChannel::StartSession(std::string& error) {
    int rc = Ssh2Library::Init();
    if (rc != 0) {
        error = UboFormat("[Huawei-Array connection] Failed to Initialize libssh2. [errpr %d]", rc);
        return false;
    }
    MoveTo(Stage::LibraryReady);
    // Passing this as the abstract pointer is what lets ReceiveHook and kbd_callback reach this
    // object.
    m_pSession = libssh2_session_init_ex(my_libssh2_malloc, my_libssh2_free, my_libssh2_realloc, this);
    if (!m_pSession) {
        error = "[Huawei-Array connection] Failed to start ssh2 session. [0:session could not be allocated]";
        return false;
    }
    // Per-session peer state that the receive hook fills; it is reset so a reconnect starts clean.
    m_bPeerClosed = false;
    m_nPeerErrno = 0;
    m_nReceived = 0;
    // Installed before the handshake so that banner bytes are counted for HandshakeStall.
    libssh2_session_callback_set(m_pSession, LIBSSH2_CALLBACK_RECV, reinterpret_cast<void*>(&ReceiveHook));
    // Non-blocking from the start: a blocking libssh2 call waits without limit for a server that
    // accepted the connection and then says nothing.
    libssh2_session_set_blocking(m_pSession, 0);
    rc = 0;
    // A false Await means the budget ran out mid-handshake. A non-zero rc below is a libssh2
    // failure reported with its own error text.
    if (!Await([&] { return libssh2_session_handshake(m_pSession, GetDescriptor()); }, rc)) {
        error = "[Huawei-Array connection] Failed to start ssh2 session." + Stalled(HandshakeStall());
        return false;
    }
    if (rc != 0) {
        error = "[Huawei-Array connection] Failed to start ssh2 session." + SessionError();
        return false;
    }
    return true;
}

// Connect calls this after CheckHostKey, so with a known hosts file the password goes only to a
// matching key. libssh2_userauth_list returns null both for "try again" and when the server
// accepts the user outright. The lambda maps null to the last errno so that only EAGAIN keeps
// Await looping. Methods are matched as substrings, and password is preferred when both are
// listed.
bool TavHuaweiSSHChannel::Authenticate(const std::string& user, const std::string& password,
                                       std::string& error) {
    const unsigned userLength = static_cast<unsigned>(user.size());
    char* methods = nullptr;
    int rc = 0;
    const bool answered = Await(
        [&] {
            methods = libssh2_userauth_list(m_pSession, user.c_str(), userLength);
            return methods ? 0 : libssh2_session_last_errno(m_pSession);
        },
        rc);
    if (!answered) {
        error = "[Huawei-Array connection] Couldnt find suitable authentication methods." +
                Stalled("did not list its authentication methods");
        return false;
    }
    // A null list with a non-EAGAIN code counts as success only if libssh2 reports the session
    // already authenticated.
    if (!methods) {
        // The server accepted the user without authentication, or refused to list methods.
        if (!libssh2_userauth_authenticated(m_pSession)) {
            error =
                "[Huawei-Array connection] Couldnt find suitable authentication methods. []" + SessionError();
            return false;
        }
    } else if (std::strstr(methods, "password")) {
        const char* failed = "[Huawei-Array connection] Failed to authenticate with username and password.";
        if (!Await(
                [&] {
                    return libssh2_userauth_password_ex(m_pSession, user.c_str(), userLength,
                                                        password.c_str(),
                                                        static_cast<unsigned>(password.size()), nullptr);
                },
                rc)) {
            error = failed + Stalled("did not answer the password");
            return false;
        }
        if (rc != 0) {
            error = failed + SessionError();
            return false;
        }
    } else if (std::strstr(methods, "keyboard-interactive")) {
        const char* failed = "[Huawei-Array connection] Failed to authenticate with keyboard interaction.";
        if (!Await(
                [&] {
                    return libssh2_userauth_keyboard_interactive_ex(m_pSession, user.c_str(), userLength,
                                                                    kbd_callback);
                },
                rc)) {
            error = failed + Stalled("did not answer the keyboard-interactive login");
            return false;
        }
        if (rc != 0) {
            error = failed + SessionError();
            return false;
        }
    } else {
        error = "[Huawei-Array connection] Couldnt find suitable authentication methods. [" +
                std::string(methods) + "]";
        return false;
    }
    return true;
}

// Opens a session channel with a 2097152-byte window and 32768-byte packets. A null channel is
// mapped to the last errno, as in Authenticate, so that only EAGAIN is retried.
bool TavHuaweiSSHChannel::StartShell(const std::string& user, std::string& error) {
    int rc = 0;
    if (!Await(
            [&] {
                m_pChannel = libssh2_channel_open_ex(m_pSession, "session", sizeof("session") - 1, 2097152,
                                                     32768, nullptr, 0);
                return m_pChannel ? 0 : libssh2_session_last_errno(m_pSession);
            },
            rc)) {
        error = "[Huawei-Array connection] Failed to open channel." + Stalled("did not open a channel");
        return false;
    }
    if (!m_pChannel) {
        error = "[Huawei-Array connection] Failed to open channel." + SessionError();
        return false;
    }
    // Set as soon as a channel exists, so Disconnect also sends the SSH disconnect message if the
    // PTY or shell request fails.
    MoveTo(Stage::ChannelOpen);
    if (!Await(
            [&] { return libssh2_channel_request_pty_ex(m_pChannel, "vt100", 5, nullptr, 0, 80, 24, 0, 0); },
            rc) ||
        rc != 0) {
        // An rc of EAGAIN here can only mean Await ran out of budget; any other value is the
        // libssh2 code itself.
        error = "[Huawei-Array connection] REQUEST_PTY_FAILED:" + (rc == LIBSSH2_ERROR_EAGAIN
                                                                       ? Stalled("did not grant a terminal")
                                                                       : " [" + std::to_string(rc) + "]");
        return false;
    }
    if (!Await([&] { return libssh2_channel_process_startup(m_pChannel, "shell", 5, nullptr, 0); }, rc) ||
        rc != 0) {
        error = "[Huawei-Array connection] SSH_REQUEST_SHELL_FAILED:" +
                (rc == LIBSSH2_ERROR_EAGAIN ? Stalled("did not start the shell")
                                            : " [" + std::to_string(rc) + "]");
        return false;
    }
    MoveTo(Stage::ShellRunning);
    // The reply end marker: for user "admin" the prompt is "admin:/>".
    m_strPrompt = user + ":/>";
    return true;
}

// Passes welcome=true so that Read fails on a y/n question rather than answering it. Version and
// serial are taken from the parsed banner properties and left untouched if parsing fails.
bool TavHuaweiSSHChannel::ReadWelcome(const std::string& host, std::string& version, std::string& error) {
    // The welcome is read like any reply, within the CLI time-out: the shell is open by now.
    std::string welcome;
    if (!Read(welcome, error, true)) {
        // Matches the exact time-out text set by BudgetSpent; only that case gets the peer and
        // time-out suffix.
        if (error == "Error Timeout reading.") {
            error +=
                " [" + m_strPeer + " did not show the CLI prompt within " + durationText(m_nTimeoutMs) + "]";
        }
        return false;
    }
    if (!MoveTo(Stage::Connected)) {
        // Read met "cli exit." and closed the session: there is no shell to work with.
        error = "[Huawei-Array connection] The array closed the CLI (cli exit.) before its prompt";
        return false;
    }
    error.clear();
    std::vector<_ObjectProp> props;
    if (HuaeiParser::ParseObjectProps(welcome.c_str(), props)) {
        HuaeiParser::GetObjProp(props, "Product Version", version);
        HuaeiParser::GetObjProp(props, "SN", m_strSerial);
    }
    LogVia(m_pfnLog, m_pLogContext, kTagConnect, TAVSO::LOG_DETAIL,
           "[ %s - CLI connected successfully] [Version - %s] [SN - %s]", host.c_str(), version.c_str(),
           m_strSerial.c_str());
    return true;
}

// Always logs the SHA256 fingerprint. Without the HW_SSH_KNOWN_HOSTS setting any key is accepted.
// With it, the key must match an entry for the host name and port, and an unreadable file, a
// mismatch or a missing entry all fail the connect. m_strHostKeyPinnedBy records the file only on
// a match.
bool TavHuaweiSSHChannel::CheckHostKey(std::string& error) {
    const char* hash = libssh2_hostkey_hash(m_pSession, LIBSSH2_HOSTKEY_HASH_SHA256);
    std::string fingerprint = hash ? "SHA256:" + base64(reinterpret_cast<const unsigned char*>(hash), 32)
                                   : std::string("SHA256:unknown");
    m_strHostKeyFingerprint = fingerprint;
    m_strHostKeyPinnedBy.clear();
    LogVia(m_pfnLog, m_pLogContext, kTagConnect, TAVSO::LOG_INFO, "[%s] host key fingerprint [%s]",
           m_strHost.c_str(), fingerprint.c_str());

    std::string file;
    if (!GetRegString(nullptr, "HW_SSH_KNOWN_HOSTS", &file) || file.empty()) {
        return true;
    }
    size_t keyLength = 0;
    int keyType = 0;
    const char* key = libssh2_session_hostkey(m_pSession, &keyLength, &keyType);
    std::unique_ptr<LIBSSH2_KNOWNHOSTS, decltype(&libssh2_knownhost_free)> known(
        libssh2_knownhost_init(m_pSession), libssh2_knownhost_free);
    if (!known || libssh2_knownhost_readfile(known.get(), file.c_str(), LIBSSH2_KNOWNHOST_FILE_OPENSSH) < 0) {
        error = "[Huawei-Array connection] Failed to read known hosts file [" + file + "]." + SessionError();
        return false;
    }
    libssh2_knownhost* found = nullptr;
    // A session without a key is treated as a check failure, which the message reports as "is not
    // listed in".
    int check =
        key ? libssh2_knownhost_checkp(known.get(), m_strHost.c_str(), m_nPort, key, keyLength,
                                       LIBSSH2_KNOWNHOST_TYPE_PLAIN | LIBSSH2_KNOWNHOST_KEYENC_RAW, &found)
            : LIBSSH2_KNOWNHOST_CHECK_FAILURE;
    if (check == LIBSSH2_KNOWNHOST_CHECK_MATCH) {
        m_strHostKeyPinnedBy = file;
        return true;
    }
    error = "[Huawei-Array connection] Host key of server [" + m_strHost + "] " +
            (check == LIBSSH2_KNOWNHOST_CHECK_MISMATCH ? "does not match" : "is not listed in") +
            " known hosts file [" + file + "]. [" + fingerprint + "]";
    LogVia(m_pfnLog, m_pLogContext, kTagConnect, TAVSO::LOG_ERROR, "%s", error.c_str());
    return false;
}

// Wraps recv for libssh2: it counts received bytes and maps EAGAIN, EWOULDBLOCK and EINTR to
// -EAGAIN. Before the shell runs, a close or error is passed through so a blocking libssh2 call
// stops waiting. Once the shell runs, it is recorded in m_bPeerClosed and reported as "try again",
// which lets libssh2 keep handing out already queued data; Read then learns of the close through
// EndedBeforePrompt.
ssize_t TavHuaweiSSHChannel::ReceiveHook(libssh2_socket_t socket, void* buffer, size_t length, int flags,
                                         void** abstract) {
    auto* self = abstract ? static_cast<TavHuaweiSSHChannel*>(*abstract) : nullptr;
    ssize_t n = ::recv(socket, buffer, length, flags);
    if (n > 0) {
        if (self) {
            self->m_nReceived += static_cast<uint64_t>(n);
        }
        // The shell echoes a command before it answers; a delayed acknowledgement of the echo
        // would hold the answer back at a sender that batches small segments.
        int one = 1;
        ::setsockopt(socket, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
        return n;
    }
    int err = n == 0 ? 0 : errno;
    if (n < 0 && (err == EAGAIN || err == EWOULDBLOCK || err == EINTR)) {
        return -EAGAIN;
    }
    // Disconnect moves the stage to Closed before freeing, so that the close is passed through to
    // libssh2 while it frees.
    if (!self || self->m_stage < Stage::ShellRunning) {
        return n == 0 ? 0 : -err;  // while blocking, libssh2 must see the close to stop waiting
    }
    self->m_bPeerClosed = true;
    self->m_nPeerErrno = err;
    return -EAGAIN;
}

// Waits for the direction libssh2 says it is blocked on, else for defaultWrite's direction, for at
// most maxMs on the installed clock. It returns the time waited, and 0 at once when there is no
// descriptor or the peer has already closed.
uint64_t TavHuaweiSSHChannel::WaitSocket(bool defaultWrite, uint64_t maxMs) {
    int fd = GetDescriptor();
    if (fd < 0 || m_bPeerClosed) {
        return 0;
    }
    int directions = m_pSession ? libssh2_session_block_directions(m_pSession) : 0;
    bool forWrite = defaultWrite;
    if (directions & LIBSSH2_SESSION_BLOCK_OUTBOUND) {
        forWrite = true;
    } else if (directions & LIBSSH2_SESSION_BLOCK_INBOUND) {
        forWrite = false;
    }
    return tavso::clock().waitReadyMs(fd, forWrite, maxMs);
}

// Answers only a single prompt whose text starts with "password:", case-sensitive and as a prefix.
// The answer is malloc'd because libssh2 frees response texts through the session's free hook,
// which is std::free here. Other prompts, and more than one prompt, are logged and left
// unanswered, so authentication fails.
void TavHuaweiSSHChannel::kbd_callback(const char* /*name*/, int /*nameLength*/, const char* /*instruction*/,
                                       int /*instructionLength*/, int numPrompts,
                                       const LIBSSH2_USERAUTH_KBDINT_PROMPT* prompts,
                                       LIBSSH2_USERAUTH_KBDINT_RESPONSE* responses, void** abstract) {
    auto* self = abstract ? static_cast<TavHuaweiSSHChannel*>(*abstract) : nullptr;
    if (!self || numPrompts <= 0) {
        return;
    }
    if (numPrompts > 1) {
        LogVia(self->m_pfnLog, self->m_pLogContext, kTagKbd, TAVSO::LOG_INFO,
               "[Error] Encountered more than one challange for Keryboard interactive authentication [prompt "
               "count - %u]",
               static_cast<unsigned>(numPrompts));
        return;
    }
    const char* text = reinterpret_cast<const char*>(prompts[0].text);
    size_t length = prompts[0].length;
    if (text && length >= 9 && std::strncmp(text, "password:", 9) == 0) {
        const std::string& password = self->m_strPassword;
        char* answer = static_cast<char*>(std::malloc(password.size() + 1));
        if (!answer) {
            return;
        }
        std::memcpy(answer, password.data(), password.size());
        answer[password.size()] = '\0';
        responses[0].text = answer;
        responses[0].length = static_cast<unsigned>(password.size());
        return;
    }
    // Shows at most 127 prompt bytes; the zeroed array supplies the terminator.
    char shown[128] = {};
    if (text) {
        std::memcpy(shown, text, length < 127 ? length : 127);
    }
    LogVia(self->m_pfnLog, self->m_pLogContext, kTagKbd, TAVSO::LOG_INFO,
           "[Error] unknown keyboard interactive authentication Propmpt - [%s]", shown);
}

// Each pass reads one chunk, waits if nothing came, checks the budget, appends and then tests for
// the end of the reply. The budget runs from the start of the call, so with a 5000 ms time-out a
// reply that keeps streaming for 6 s still fails.
bool TavHuaweiSSHChannel::Read(std::string& text, std::string& error, bool welcome) {
    text.clear();
    error.clear();
    // The budget is the time this read has taken on the installed clock: data that arrives does
    // not reset it, and every wait for the socket is charged as it happens.
    const uint64_t startMs = tavso::clock().nowMs();
    if (!m_pChannel) {
        error = "Error reading stdout channel. [no channel]";
        return false;
    }
    for (;;) {
        char buffer[kChunkBuffer] = {};
        ssize_t n = 0;
        if (!ReadChunk(buffer, n, text, error)) {
            return false;
        }
        // The wait comes before the budget check so that the time just waited is charged on this
        // pass.
        const bool atEof = WaitForOutput(n);
        if (BudgetSpent(startMs, text, error)) {
            return false;
        }
        if (n > 0) {
            // strnlen stops at the first NUL, so bytes after a NUL in a chunk are dropped.
            text.append(buffer, ::strnlen(buffer, static_cast<size_t>(n)));
        }
        ReplyEnd end = CheckReplyEnd(text, welcome, error);
        if (end == ReplyEnd::Complete) {
            break;
        }
        // End-of-stream checks run only when the text gathered so far has no reply end.
        if (end == ReplyEnd::Failed || EndedBeforePrompt(atEof, n, text, error)) {
            return false;
        }
    }
    // Only a reply ending in the prompt or "cli exit." reaches here.
    return FinishReply(text, error);
}

// Reads stdout, stream 0. EAGAIN counts as no data rather than an error. The error detail includes
// the text gathered so far, with the password masked.
bool TavHuaweiSSHChannel::ReadChunk(char* buffer, ssize_t& bytes, const std::string& text,
                                    std::string& error) {
    bytes = libssh2_channel_read_ex(m_pChannel, 0, buffer, kChunk);
    if (bytes >= 0 || bytes == LIBSSH2_ERROR_EAGAIN) {
        return true;
    }
    char* message = nullptr;
    int length = 0;
    int code = libssh2_session_last_error(m_pSession, &message, &length, 0);
    std::string detail = UboFormat("[bytes - %lld ] [error - %d] [%s]", static_cast<long long>(bytes), code,
                                   Masked(text).c_str());
    error = "Error reading stdout channel. [" + detail + ":" + (message ? message : "") + "]";
    return false;
}

// EAGAIN always waits. Zero bytes waits only when the channel is not at EOF. Data returns at once
// so the next read follows directly. The result is the EOF state.
bool TavHuaweiSSHChannel::WaitForOutput(ssize_t bytes) {
    bool atEof = false;
    if (bytes == LIBSSH2_ERROR_EAGAIN) {
        WaitSocket(false, kPollQuantumMs);
    } else if (bytes == 0) {
        atEof = libssh2_channel_eof(m_pChannel) != 0;
        if (!atEof) {
            WaitSocket(false, kPollQuantumMs);
        }
    }
    return atEof;
}

// Elapsed time equal to the time-out still passes; only more than m_nTimeoutMs fails.
bool TavHuaweiSSHChannel::BudgetSpent(uint64_t startMs, const std::string& text, std::string& error) {
    const uint64_t idleMs = tavso::clock().nowMs() - startMs;
    if (idleMs <= m_nTimeoutMs) {
        return false;
    }
    error = "Error Timeout reading.";
    LogVia(m_pfnLog, m_pLogContext, kTagRead, TAVSO::LOG_ERROR,
           "[Error timeout][elapsed - %d] [ time-out - %d] %s", static_cast<int>(idleMs),
           static_cast<int>(m_nTimeoutMs), Masked(text).c_str());
    return true;
}

// The prompt is tested first, so a prompt ends the reply even if text before it resembles the
// markers below. On "cli exit." the connection is torn down and m_pChannel becomes null, which
// makes FinishReply skip its drain. Each marker is tested only at the very end of the text.
TavHuaweiSSHChannel::ReplyEnd TavHuaweiSSHChannel::CheckReplyEnd(std::string& text, bool welcome,
                                                                 std::string& error) {
    if (endsWith(text, m_strPrompt.c_str())) {
        return ReplyEnd::Complete;
    }
    if (endsWith(text, "cli exit.\n") || endsWith(text, "cli exit.\r\n")) {
        Disconnect();
        return ReplyEnd::Complete;
    }
    // A space asks for the next page; the 8-character marker is cut so the pages join.
    if (endsWith(text, "--More--")) {
        if (!Write(" ", error)) {
            return ReplyEnd::Failed;
        }
        text.resize(text.size() - 8);
    } else if (endsWith(text, "?(y/n)")) {
        if (welcome) {
            error = "Unexpected message found while reading welcome message[" + Masked(text) + "]";
            LogVia(m_pfnLog, m_pLogContext, kTagRead, TAVSO::LOG_ERROR, "[Error - %s]", error.c_str());
            return ReplyEnd::Failed;
        }
        if (!Write("y\n", error)) {
            return ReplyEnd::Failed;
        }
        text.clear();
    } else if (endsWith(text, "try again later.\r\n")) {
        error = "Too many connections found . Unable to process the request now.";
        LogVia(m_pfnLog, m_pLogContext, kTagRead, TAVSO::LOG_ERROR, "[Error - %s] %s", error.c_str(),
               Masked(text).c_str());
        return ReplyEnd::Failed;
    }
    return ReplyEnd::Open;
}

// Two endings are failures: queued data exhausted after the peer closed, or channel EOF. In both,
// no prompt came. Otherwise it returns false and reading continues.
bool TavHuaweiSSHChannel::EndedBeforePrompt(bool atEof, ssize_t bytes, const std::string& text,
                                            std::string& error) {
    if (!atEof && bytes == LIBSSH2_ERROR_EAGAIN && m_bPeerClosed) {
        // Everything queued has been handed out and the connection is gone.
        error = "Error reading stdout channel. [connection closed by the array before the prompt" +
                (m_nPeerErrno ? std::string(": ") + std::strerror(m_nPeerErrno) : std::string()) + "] [" +
                Masked(text) + "]";
    } else if (atEof) {
        // The array closed the shell without a prompt: nothing more will come.
        error =
            "Error reading stdout channel. [end of stream reached before the prompt] [" + Masked(text) + "]";
    } else {
        return false;
    }
    LogVia(m_pfnLog, m_pLogContext, kTagRead, TAVSO::LOG_ERROR, "[Error - %s]", error.c_str());
    return true;
}

// After normalising, reads stderr, stream 1, once and discards it, keeping it from piling up
// between commands; the read's result is ignored.
bool TavHuaweiSSHChannel::FinishReply(std::string& text, std::string& error) {
    if (!NormalizeResultString(text, error)) {
        return false;
    }
    if (m_pChannel) {
        char discard[kChunkBuffer];
        libssh2_channel_read_ex(m_pChannel, 1, discard, sizeof discard);
    }
    return true;
}

// Applies backspaces and keeps only printable ASCII, CR and LF. A backspace never removes a line
// end: "ab\bc\r\n" becomes "ac\r\n". Bytes above 126 are dropped.
bool TavHuaweiSSHChannel::NormalizeResultString(std::string& text, std::string& error) {
    if (text.empty()) {
        return true;
    }
    std::string out;
    try {
        // reserve may throw std::bad_alloc for a very large reply; this is reported as an error
        // instead of propagating.
        out.reserve(text.size() + 1);
    } catch (const std::bad_alloc&) {
        error =
            "TavHuaweiSSHChannel::NormalizeResultString" + std::string("[ERROR] memory allocation failure");
        return false;
    }
    for (unsigned char c : text) {
        if (c == 8) {
            if (!out.empty() && out.back() != '\r' && out.back() != '\n') {
                out.pop_back();
            }
        } else if ((c >= 32 && c <= 126) || c == '\r' || c == '\n') {
            out += static_cast<char>(c);
        }
    }
    text.swap(out);
    return true;
}

// Sends up to the first NUL. A zero or EAGAIN result waits for the socket to become writable. The
// whole write is limited by m_nTimeoutMs from its start, checked after every attempt.
bool TavHuaweiSSHChannel::Write(const std::string& data, std::string& error) {
    if (!m_pChannel) {
        error = "Error writing stdin channel. [no channel]";
        return false;
    }
    size_t length = ::strnlen(data.c_str(), data.size());
    size_t sent = 0;
    const uint64_t startMs = tavso::clock().nowMs();
    while (sent < length) {
        ssize_t n = libssh2_channel_write_ex(m_pChannel, 0, data.c_str() + sent, length - sent);
        if (n == LIBSSH2_ERROR_EAGAIN || n == 0) {
            WaitSocket(true, kPollQuantumMs);
        } else if (n < 0) {
            // A broken channel will not recover: waiting out the budget would only hide it.
            error = "Error writing stdin channel." + SessionError();
            LogVia(m_pfnLog, m_pLogContext, kTagWrite, TAVSO::LOG_ERROR, "[Error] %s", Masked(data).c_str());
            return false;
        }
        if (tavso::clock().nowMs() - startMs > m_nTimeoutMs) {
            error = "Error Timeout reading.";
            LogVia(m_pfnLog, m_pLogContext, kTagWrite, TAVSO::LOG_ERROR, "[Error timeout] %s",
                   Masked(data).c_str());
            return false;
        }
        if (n > 0) {
            sent += static_cast<size_t>(n);
        }
    }
    return true;
}

// Refusing control characters keeps each call to one command line, since the trailing newline is
// the only one written. A write or read failure tears the connection down, so the next call finds
// it disconnected.
bool TavHuaweiSSHChannel::ExecuteCommand(const std::string& command, std::string& result,
                                         std::string& error) {
    if (!IsConnected()) {
        LogVia(m_pfnLog, m_pLogContext, kTagExecute, TAVSO::LOG_INFO, "[CLI found disconnected. ...]");
        return false;
    }
    if (HasControlCharacter(command)) {
        error = "[ERROR] Command refused: it holds a line break or another control character [" +
                printable(Masked(command)) + "]";
        LogVia(m_pfnLog, m_pLogContext, kTagExecute, TAVSO::LOG_ERROR, "%s", error.c_str());
        return false;
    }
    std::string shown = Masked(command);
    LogVia(m_pfnLog, m_pLogContext, kTagExecute, TAVSO::LOG_DETAIL, "[CLICOMMAND] %s", shown.c_str());
    if (!Write(command + "\n", error)) {
        LogVia(m_pfnLog, m_pLogContext, kTagExecute, TAVSO::LOG_ERROR, "[Write ERROR] %s [%s]", shown.c_str(),
               error.c_str());
        Disconnect();
        return false;
    }
    std::string raw;
    if (!Read(raw, error, false)) {
        LogVia(m_pfnLog, m_pLogContext, kTagExecute, TAVSO::LOG_ERROR, "[Read ERROR] %s [%s]", shown.c_str(),
               error.c_str());
        Disconnect();
        return false;
    }
    size_t start;
    // The reply must begin with the echoed command, or with the 'y' left by an answered
    // confirmation; anything else is returned as an error.
    if (raw.compare(0, command.size(), command) == 0) {
        start = command.size();
    } else if (!raw.empty() && raw[0] == 'y') {
        start = 1;
    } else {
        error = shown + " [ERROR output] " + Masked(raw);
        LogVia(m_pfnLog, m_pLogContext, kTagExecute, TAVSO::LOG_ERROR, "[Read ERROR2] [%s]", error.c_str());
        return false;
    }
    // Skips the line end that follows the echo.
    while (start < raw.size() && (raw[start] == '\r' || raw[start] == '\n')) {
        ++start;
    }
    // The reply ends with the prompt, or with "cli exit." when the array closed the CLI; cutting the
    // prompt's length off the latter would eat the end of the reply.
    size_t tail = m_strPrompt.size();
    if (endsWith(raw, "cli exit.\r\n")) {
        tail = 11;
    } else if (endsWith(raw, "cli exit.\n")) {
        tail = 10;
    }
    // With raw "show x\r\nresult\r\nadmin:/>", start is 8 and the 8-character prompt is cut,
    // giving "result\r\n". A reply shorter than the tail gives end 0 and an empty result.
    size_t end = raw.size() >= tail ? raw.size() - tail : 0;
    result = end > start ? raw.substr(start, end - start) : std::string();
    // Output of commands containing "user" is not logged.
    if (command.find("user") == std::string::npos) {
        LogVia(m_pfnLog, m_pLogContext, kTagExecute, TAVSO::LOG_DETAIL, "[CLIOUTPUT] %s",
               Masked(result).c_str());
    }
    return true;
}

// Each release depends on the stage reached before this call: the disconnect message needs an open
// channel, Exit a successful Init, and Close a connected socket. The channel is freed before its
// session. The pointers are reset afterwards so a later Connect starts fresh.
bool TavHuaweiSSHChannel::Disconnect() {
    LogVia(m_pfnLog, m_pLogContext, kTagDisconnect, TAVSO::LOG_DETAIL, "disconnecting [this - %x]...",
           static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)));
    // Closed from here on, so that the receive hook lets libssh2 see a close while it frees.
    const Stage reached = m_stage;
    MoveTo(Stage::Closed);
    if (m_pSession) {
        // In non-blocking mode the frees below may answer "try again" and keep their memory;
        // closing runs blocking, bounded so that a stalled array cannot hold us.
        libssh2_session_set_timeout(m_pSession, kCloseTimeoutMs);
        libssh2_session_set_blocking(m_pSession, 1);
    }
    if (m_pChannel) {
        libssh2_channel_free(m_pChannel);
    }
    if (m_pSession) {
        if (reached >= Stage::ChannelOpen) {
            libssh2_session_disconnect_ex(m_pSession, SSH_DISCONNECT_BY_APPLICATION, "Good Bye", "");
        }
        libssh2_session_free(m_pSession);
    }
    if (reached >= Stage::LibraryReady) {
        Ssh2Library::Exit();
    }
    if (reached >= Stage::SocketConnected) {
        Close();
    }
    Clear();
    m_pChannel = nullptr;
    m_pSession = nullptr;
    return true;
}

// Reuses the stored host, credentials, time-out and log sink and discards the version. Connect
// refuses while still connected, so a live connection must be disconnected first.
bool TavHuaweiSSHChannel::Reconnect(std::string& error) {
    std::string version;
    std::string host = m_strHost, user = m_strUser, password = m_strPassword;
    return Connect(m_pfnLog, m_pLogContext, host, user, password, m_nTimeoutMs, version, error);
}

// No channel counts as success. Otherwise it retries every 10 ms, with no time limit, while
// libssh2 answers EAGAIN; any other result also returns true.
bool TavHuaweiSSHChannel::SendEOF() {
    if (!m_pChannel) {
        return true;
    }
    while (libssh2_channel_send_eof(m_pChannel) == LIBSSH2_ERROR_EAGAIN) {
        UboSleepMs(10);
    }
    return true;
}
