/*
 * Drives one SSH connection from key exchange to disconnect. run performs the key exchange, then
 * authenticate, openShell and shell in that order, and finally closes the channel before
 * disconnecting. The shell loop reads lines, echoes them, records them in the transcript and
 * consults the fault plan. It asks for confirmation when a command's form needs it, runs the
 * command and writes a possibly paged reply. Reading and writing share m_pending, m_closed and
 * m_lastInput. read polls in 20 ms steps so that stopping and the idle timeout are noticed, and a
 * failed write sets m_closed so that later reads end.
 */
#include "sim/cli/CliSession.h"

#include <chrono>
#include <sstream>

#include "sim/cli/CliInterpreter.h"

namespace tavso::sim {

namespace {

// Once a line plus unread input exceeds this many bytes, readLine stops keeping the rest of that
// line.
constexpr size_t kMaxPending = 65536;
constexpr int kPollMs = 20;
constexpr int kCloseWaitMs = 2000;

// Trims spaces only; tabs are kept. "  exit  " gives "exit", and a line of spaces gives an empty
// string.
std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) {
        return {};
    }
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// What the shell echoes of a line: its printable characters.
std::string echoOf(const std::string& line) {
    // Drops control characters below 0x20 and DEL; bytes at or above 0x80 are kept.
    std::string out;
    for (unsigned char c : line) {
        if (c >= 0x20 && c != 0x7f) {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Splits canned text into lines and strips a trailing '\r' from each. A final newline adds no
// empty line.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream in(text);
    for (std::string l; std::getline(in, l);) {
        if (!l.empty() && l.back() == '\r') {
            l.pop_back();
        }
        out.push_back(l);
    }
    return out;
}

// Counts this session among the array's open shells while it lives.
class ActiveCount {
  public:
    explicit ActiveCount(std::atomic<int>& n) : m_n(n), m_value(++n) {}
    ~ActiveCount() { --m_n; }
    int value() const { return m_value; }
    ActiveCount(const ActiveCount&) = delete;
    ActiveCount& operator=(const ActiveCount&) = delete;

  private:
    std::atomic<int>& m_n;
    int m_value;
};

}  // namespace

CliSession::CliSession(CliBackend backend, const CliOptions& options, SessionPtr session, int number,
                       const std::atomic<bool>& stopping, std::atomic<int>& active)
    : m_backend(backend),
      m_options(options),
      m_session(std::move(session)),
      m_number(number),
      m_stopping(stopping),
      m_active(active) {}

void CliSession::run() {
    try {
        // A failed key exchange returns before any channel exists, so nothing is closed.
        if (ssh_handle_key_exchange(m_session.get()) != SSH_OK) {
            return;
        }
        if (authenticate() && openShell()) {
            shell();
        }
        if (m_channel && !m_closed) {
            closeChannel();
        }
        // libssh frees a session's channels on disconnect: let go of ours first.
        m_channel.reset();
        ssh_disconnect(m_session.get());
    } catch (...) {
        // A session's failure must not take the server down.
    }
}

// Waits at most kCloseWaitMs for the client's EOF or close, reading in kPollMs steps and
// discarding whatever arrives.
void CliSession::closeChannel() {
    // Send end of file, then let the client close its side before the connection goes: a client
    // that sees the connection drop may lose the last reply it had not read yet.
    ssh_channel c = m_channel.get();
    ssh_channel_send_eof(c);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kCloseWaitMs);
    char buf[256];
    while (!m_stopping && ssh_channel_is_open(c) && !ssh_channel_is_eof(c) &&
           std::chrono::steady_clock::now() < deadline) {
        if (ssh_channel_read_timeout(c, buf, sizeof buf, 0, kPollMs) < 0) {
            break;
        }
    }
    ssh_channel_close(c);
}

// Only answered attempts count toward the limit of 20. Non-auth messages, other auth methods and
// the first keyboard-interactive step do not count. The loop also ends on stopping or when no
// message can be read.
bool CliSession::authenticate() {
    ssh_session s = m_session.get();
    const bool kbdint = m_options.keyboardInteractive;
    const bool offerPassword = !kbdint || m_options.alsoPassword;
    const int methods =
        (kbdint ? SSH_AUTH_METHOD_INTERACTIVE : 0) | (offerPassword ? SSH_AUTH_METHOD_PASSWORD : 0);
    ssh_set_auth_methods(s, methods);
    std::string kbdUser;
    for (int attempts = 0; attempts < 20 && !m_stopping;) {
        MessagePtr msg(ssh_message_get(s));
        if (!msg) {
            return false;
        }
        if (ssh_message_type(msg.get()) != SSH_REQUEST_AUTH) {
            ssh_message_reply_default(msg.get());
            continue;
        }
        const char* userText = ssh_message_auth_user(msg.get());
        std::string user = userText ? userText : "";
        std::string password;
        bool answered = false;
        int sub = ssh_message_subtype(msg.get());
        if (sub == SSH_AUTH_METHOD_PASSWORD || sub == SSH_AUTH_METHOD_INTERACTIVE) {
            // Each password or keyboard-interactive message is logged, including the first
            // keyboard-interactive step, which carries no answer.
            m_backend.transcript.addLogin(sub == SSH_AUTH_METHOD_PASSWORD ? "password"
                                                                          : "keyboard-interactive");
        }
        if (offerPassword && sub == SSH_AUTH_METHOD_PASSWORD) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
            const char* pw = ssh_message_auth_password(msg.get());
#pragma GCC diagnostic pop
            password = pw ? pw : "";
            answered = true;
        } else if (kbdint && sub == SSH_AUTH_METHOD_INTERACTIVE) {
            // The first step carries no answer. The server sends one prompt with echo off and
            // remembers the user, because the later response is checked against this user.
            if (!ssh_message_auth_kbdint_is_response(msg.get())) {
                const char* prompts[] = {m_options.kbdintPrompt.c_str()};
                char echo[] = {0};
                kbdUser = user;
                ssh_message_auth_interactive_request(msg.get(), "", "", 1, prompts, echo);
                continue;
            }
            user = kbdUser;
            if (ssh_userauth_kbdint_getnanswers(s) == 1) {
                const char* a = ssh_userauth_kbdint_getanswer(s, 0);
                password = a ? a : "";
                answered = true;
            }
        }
        // The refused-login fault is only consumed after the credentials pass, so a refusal with a
        // correct password still counts as an attempt.
        if (answered && m_backend.model.authenticate(user, password) &&
            !m_backend.faults.takeRefusedLogin()) {
            m_settings.user = user;
            ssh_message_auth_reply_success(msg.get(), 0);
            return true;
        }
        attempts += answered ? 1 : 0;
        // The failure reply lists the methods again so the client can retry with them.
        ssh_message_auth_set_methods(msg.get(), methods);
        ssh_message_reply_default(msg.get());
    }
    return false;
}

// Accepts the first session channel and ignores any later one. PTY, env and window-change requests
// succeed, and the shell request ends the wait. Channel requests that arrive before a channel is
// open get the default reply.
bool CliSession::openShell() {
    ssh_session s = m_session.get();
    while (!m_stopping) {
        MessagePtr msg(ssh_message_get(s));
        if (!msg) {
            return false;
        }
        int type = ssh_message_type(msg.get());
        int sub = ssh_message_subtype(msg.get());
        if (type == SSH_REQUEST_CHANNEL_OPEN && sub == SSH_CHANNEL_SESSION && !m_channel) {
            m_channel.reset(ssh_message_channel_request_open_reply_accept(msg.get()));
            continue;
        }
        if (type == SSH_REQUEST_CHANNEL && m_channel &&
            (sub == SSH_CHANNEL_REQUEST_PTY || sub == SSH_CHANNEL_REQUEST_ENV ||
             sub == SSH_CHANNEL_REQUEST_WINDOW_CHANGE || sub == SSH_CHANNEL_REQUEST_SHELL)) {
            ssh_message_channel_request_reply_success(msg.get());
            if (sub == SSH_CHANNEL_REQUEST_SHELL) {
                return true;
            }
            continue;
        }
        ssh_message_reply_default(msg.get());
    }
    return false;
}

uint64_t CliSession::idleTimeout() const {
    // A negative session setting means it was never set, so the option applies. A value of 0
    // disables the idle check in read.
    return m_settings.idleTimeoutMs < 0 ? m_options.idleTimeoutMs
                                        : static_cast<uint64_t>(m_settings.idleTimeoutMs);
}

// Returns Data once bytes have been appended to buffer. It returns Closed on stopping, on a closed
// channel, or after the idle time elapses on the backend clock; in the idle case it first writes
// "cli exit.".
CliSession::Input CliSession::read(std::string& buffer) {
    char buf[4096];
    while (!m_stopping && !m_closed) {
        uint64_t timeout = idleTimeout();
        if (timeout > 0 && m_backend.clock.nowMs() - m_lastInput >= timeout) {
            write("cli exit.\r\n");
            return Input::Closed;
        }
        int n = ssh_channel_read_timeout(m_channel.get(), buf, sizeof buf, 0, kPollMs);
        if (n > 0) {
            buffer.append(buf, static_cast<size_t>(n));
            m_lastInput = m_backend.clock.nowMs();
            return Input::Data;
        }
        if (n < 0 || ssh_channel_is_eof(m_channel.get()) || !ssh_channel_is_open(m_channel.get())) {
            m_closed = true;
        }
    }
    return Input::Closed;
}

// Builds the line across reads; input after the line end stays in m_pending for the next call. A
// lone '\r' or '\n' ends a line, so a "\r\n" split across two reads yields an extra empty line,
// which the shell answers with a prompt. On a closed session it returns false, leaving any partial
// text in line.
bool CliSession::readLine(std::string& line) {
    bool discarding = false;
    for (;;) {
        size_t end = m_pending.find_first_of("\r\n");
        if (end != std::string::npos) {
            if (!discarding) {
                line += m_pending.substr(0, end);
            }
            // "\r\n" is one line end.
            size_t skip =
                m_pending[end] == '\r' && end + 1 < m_pending.size() && m_pending[end + 1] == '\n' ? 2 : 1;
            m_pending.erase(0, end + skip);
            return true;
        }
        // Keeps at most kMaxCommandLine + 1 characters so the parser still sees the line as too
        // long and refuses it.
        if (!discarding && line.size() + m_pending.size() > kMaxPending) {
            // Keep enough to be refused as overlong; drop the rest of the line.
            line += m_pending.substr(0, kMaxCommandLine + 1 - std::min(line.size(), kMaxCommandLine + 1));
            discarding = true;
        } else if (!discarding) {
            line += m_pending;
        }
        m_pending.clear();
        if (read(m_pending) != Input::Data) {
            return false;
        }
    }
}

bool CliSession::write(const std::string& text, const CliFault* fault) {
    // Without a fault, or with chunkSize 0, the text goes out in one write. Otherwise it is split
    // into chunkSize pieces with chunkPauseMs between them. Empty text writes nothing and
    // succeeds.
    size_t chunk = fault && fault->chunkSize > 0 ? fault->chunkSize : text.size();
    for (size_t pos = 0; pos < text.size(); pos += chunk) {
        if (pos > 0 && fault->chunkPauseMs > 0) {
            m_backend.clock.sleepMs(fault->chunkPauseMs);
        }
        size_t n = std::min(chunk, text.size() - pos);
        // A short write is treated as a closed session.
        if (ssh_channel_write(m_channel.get(), text.data() + pos, static_cast<uint32_t>(n)) !=
            static_cast<int>(n)) {
            m_closed = true;
            return false;
        }
    }
    return true;
}

bool CliSession::writeReply(const std::vector<std::string>& lines, const CliFault* fault) {
    const size_t page = static_cast<size_t>(std::max(1, m_options.pageLines));
    bool paging = (m_settings.moreEnabled || (fault && fault->forcePaging)) && lines.size() > page;
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        text += lines[i] + "\r\n";
        if (paging && (i + 1) % page == 0 && i + 1 < lines.size()) {
            if (!write(text + "--More--", fault)) {
                return false;
            }
            text.clear();
            char key = 0;
            // Keys come from m_pending, so typed-ahead characters are consumed here. Keys other
            // than space and 'q' are read and ignored.
            while (key != ' ' && key != 'q') {
                if (m_pending.empty() && read(m_pending) != Input::Data) {
                    return false;
                }
                key = m_pending[0];
                m_pending.erase(0, 1);
            }
            if (key == 'q') {
                // 'q' drops the remaining lines and ends the "--More--" line before the prompt.
                text = "\r\n";
                break;
            }
        }
    }
    return write(text + m_settings.user + ":/>", fault);
}

// Caution asks one question and any other form asks two. Each answer must trim to exactly "y"; "Y"
// or "yes" cancel. sessionOpen turns false only when a read or write failed.
bool CliSession::confirm(Confirm form, bool& sessionOpen) {
    std::vector<std::string> questions;
    std::string warning;
    if (form == Confirm::Caution) {
        warning = "CAUTION: You are about to perform this operation.";
        questions = {"Do you wish to continue?(y/n)"};
    } else {
        warning = "WARNING: This operation may cause data loss or service interruption.";
        questions = {"Have you read warning message carefully?(y/n)",
                     "Are you sure you really want to perform the operation?(y/n)"};
    }
    std::string text = warning + "\r\n";
    for (const auto& q : questions) {
        std::string answer;
        if (!write(text + q) || !readLine(answer)) {
            sessionOpen = false;
            return false;
        }
        m_backend.transcript.add(m_number, answer, true);
        text.clear();
        if (!write(echoOf(answer) + "\r\n")) {
            sessionOpen = false;
            return false;
        }
        if (trim(answer) != "y") {
            return false;
        }
    }
    return true;
}

void CliSession::shell() {
    // Held for the whole shell, so the count drops whichever way the shell returns.
    ActiveCount active(m_active);
    if (m_backend.faults.tooManySessions() || active.value() > m_options.sessionLimit) {
        write("Too many users have logged in. Please try again later.\r\n");
        return;
    }
    m_lastInput = m_backend.clock.nowMs();
    std::string welcome = m_options.warning + "\r\n\r\n";
    for (const auto& l : renderProperties(systemProperties(m_backend.model.system()), false)) {
        welcome += l + "\r\n";
    }
    if (!m_options.welcomeQuestion.empty()) {
        // A question at log-in: a client that takes it for the prompt would answer it blindly.
        if (!write(welcome + m_options.welcomeQuestion)) {
            return;
        }
        std::string answer;
        // Anything but "y" ends the session. On "y" the welcome is cleared so that only the prompt
        // follows.
        if (!readLine(answer) || !write(echoOf(answer) + "\r\n") || trim(answer) != "y") {
            return;
        }
        welcome.clear();
    }
    if (!write(welcome + m_settings.user + ":/>")) {
        return;
    }
    int commands = 0;
    for (;;) {
        std::string line;
        if (!readLine(line)) {
            return;
        }
        // The fault plan may replace the echo of a line.
        std::optional<std::string> echo = m_backend.faults.echoFor(line);
        if (!write((echo ? *echo : echoOf(line)) + "\r\n")) {
            return;
        }
        std::string cmd = trim(line);
        if (cmd.empty()) {
            if (!write(m_settings.user + ":/>")) {
                return;
            }
            continue;
        }
        // Only non-empty lines reach the transcript.
        m_backend.transcript.add(m_number, line);
        int exitAfter = m_backend.faults.exitAfterCommands();
        // With exitAfter 3, the fourth command closes the session instead of running. The counter
        // only advances while the fault is active.
        if (cmd == "exit" || (exitAfter > 0 && ++commands > exitAfter)) {
            write("cli exit.\r\n");
            return;
        }
        std::optional<CliFault> fault = m_backend.faults.match(cmd);
        std::vector<std::string> reply;
        // Fault precedence is busy, then canned text, then refusal, and otherwise the command is
        // parsed and run.
        if (fault && fault->busy) {
            reply = errorReply("The system is busy. Please try again later.", "Wait a moment and try again.")
                        .lines;
        } else if (fault && fault->canned) {
            reply = splitLines(*fault->canned);
        } else if (fault && fault->refuse) {
            reply = errorReply(*fault->refuse).lines;
        } else {
            // An overlong line is passed untrimmed so the parser sees its full length and refuses
            // it.
            ParsedCommand parsed = parseCommand(line.size() > kMaxCommandLine ? line : cmd);
            Confirm form = parsed.def ? parsed.def->confirm : Confirm::None;
            // A fault's confirmation form replaces the command's own only when the command was
            // recognised.
            if (parsed.def && fault && fault->confirm) {
                form = *fault->confirm;
            }
            bool open = true;
            // The silent setting skips confirmation entirely.
            if (form != Confirm::None && !m_settings.silent && !confirm(form, open)) {
                if (!open) {
                    return;
                }
                reply = {"Command canceled."};
            } else {
                reply = runCommand(parsed, m_backend.model, m_settings);
            }
        }
        // The delay comes after the command has already run, so it only holds back the reply.
        if (fault && fault->delayMs > 0) {
            m_backend.clock.sleepMs(fault->delayMs);
        }
        // The command's effects stand even though no reply or prompt is sent.
        if (fault && fault->dropBeforeReply) {
            return;
        }
        if (!writeReply(reply, fault ? &*fault : nullptr) || (fault && fault->dropAfterReply)) {
            return;
        }
    }
}

}  // namespace tavso::sim
