// The SSH shell channel to an array's CLI: one interactive shell, played like a person at a vt100.
#pragma once

#include <libssh2.h>

#include <cstdint>
#include <functional>
#include <string>

#include "common/HuaweiLog.h"
#include "platform/UboNetwork.h"

class TavHuaweiSSHChannel : public CUboSocket {
  public:
    TavHuaweiSSHChannel();
    ~TavHuaweiSSHChannel();
    TavHuaweiSSHChannel(const TavHuaweiSSHChannel&) = delete;
    TavHuaweiSSHChannel& operator=(const TavHuaweiSSHChannel&) = delete;

    bool Connect(HuaweiLogFunc log, void* logContext, const std::string& host, const std::string& user,
                 const std::string& password, uint32_t timeoutMs, std::string& version, std::string& error);
    bool ExecuteCommand(const std::string& command, std::string& result, std::string& error);
    bool Read(std::string& text, std::string& error, bool welcome);
    bool Write(const std::string& data, std::string& error);
    static bool NormalizeResultString(std::string& text, std::string& error);
    bool Disconnect();
    bool Reconnect(std::string& error);
    bool SendEOF();

    static void kbd_callback(const char* name, int nameLength, const char* instruction, int instructionLength,
                             int numPrompts, const LIBSSH2_USERAUTH_KBDINT_PROMPT* prompts,
                             LIBSSH2_USERAUTH_KBDINT_RESPONSE* responses, void** abstract);

    // A command line must not carry a line end or another control byte: one would run a second
    // command on the array.
    static bool HasControlCharacter(const std::string& text);
    // The text with every occurrence of the password replaced, for logs and error texts.
    std::string Masked(const std::string& text) const;
    // The arrays' SSH port: "HW_CLI_PORT" when it is a port number, else 22.
    static uint16_t ConfiguredPort();
    // How long Connect may take in all, from the TCP connect to the CLI prompt: the CLI time-out,
    // but no more than "HW_CLI_CONNECT_TIMEOUT_SECS" (30 s unless set), since the CLI time-out is
    // sized for long commands and a peer that never answers must not hold a job that long.
    static uint32_t ConnectBudgetMs(uint32_t cliTimeoutMs);
    // Serial number read from the welcome text.
    const std::string& SerialNumber() const { return m_strSerial; }
    // The server's host key as "SHA256:<base64>", and the known-hosts file that pinned it (empty
    // when no file is configured), from the last Connect that came as far as the key.
    const std::string& HostKeyFingerprint() const { return m_strHostKeyFingerprint; }
    const std::string& HostKeyPinnedBy() const { return m_strHostKeyPinnedBy; }
    // True from a successful Connect until Disconnect; Connect refuses to run while it holds and
    // ExecuteCommand refuses to run while it does not.
    bool IsConnected() const { return m_stage == Stage::Connected; }

  protected:
    LIBSSH2_SESSION* m_pSession;
    LIBSSH2_CHANNEL* m_pChannel;
    uint32_t m_nTimeoutMs;
    std::string m_strPrompt;
    std::string m_strHost;
    std::string m_strUser;
    std::string m_strPassword;
    HuaweiLogFunc m_pfnLog;
    void* m_pLogContext;

  private:
    // How far Connect has come. Each stage holds what the stages below it hold and one thing more,
    // which Disconnect gives back: the TCP connection (closed), libssh2's process-wide set-up
    // (exited), the opened channel (an orderly SSH disconnect is sent), the running shell (the
    // session is non-blocking). The session and channel handles are released by their pointers.
    enum class Stage { Closed, SocketConnected, LibraryReady, ChannelOpen, ShellRunning, Connected };
    // The only writer of the stage: Connect moves it up one stage at a time, Disconnect back to
    // Closed. Any other move is refused (false), so that nothing is given back that was not taken.
    bool MoveTo(Stage next);

    // Connect's phases; each fails with the error text set, and after the socket phase the caller
    // disconnects.
    bool ConnectSocket(const std::string& host, std::string& error);
    bool StartSession(std::string& error);
    bool CheckHostKey(std::string& error);
    bool Authenticate(const std::string& user, const std::string& password, std::string& error);
    bool StartShell(const std::string& user, std::string& error);
    bool ReadWelcome(const std::string& host, std::string& version, std::string& error);

    // Runs one libssh2 step of Connect until it answers something other than "try again", waiting
    // for the socket in between; false when the connect budget ran out first.
    bool Await(const std::function<int()>& step, int& rc);
    // "[<address> <what> within <budget>]": the text of a step that ran out of the connect budget.
    std::string Stalled(const std::string& what) const;
    // What the server had sent when the SSH handshake ran out of time.
    std::string HandshakeStall() const;

    // Read's phases.
    enum class ReplyEnd { Open, Complete, Failed };
    // One poll of the shell's output into buffer; false (error set) when libssh2 reports a fault.
    bool ReadChunk(char* buffer, ssize_t& bytes, const std::string& text, std::string& error);
    // Waits for the socket when the poll gave nothing; true when the shell's stream has ended.
    bool WaitForOutput(ssize_t bytes);
    bool BudgetSpent(uint64_t startMs, const std::string& text, std::string& error);
    // Looks at how the text ends: the prompt, "cli exit.", a page or a question to answer, or the
    // array's refusal.
    ReplyEnd CheckReplyEnd(std::string& text, bool welcome, std::string& error);
    // The array went away before the prompt: nothing more will come.
    bool EndedBeforePrompt(bool atEof, ssize_t bytes, const std::string& text, std::string& error);
    bool FinishReply(std::string& text, std::string& error);

    // Waits at most maxMs for the socket, in the direction libssh2 is blocked on.
    // The time waited, on the platform clock.
    uint64_t WaitSocket(bool defaultWrite, uint64_t maxMs);
    std::string SessionError() const;

    // libssh2 reports a closed socket before it hands out data it has already queued, so the
    // receive hook turns the close into "nothing yet" once the shell runs and remembers it.
    static ssize_t ReceiveHook(libssh2_socket_t socket, void* buffer, size_t length, int flags,
                               void** abstract);
    bool m_bPeerClosed = false;
    int m_nPeerErrno = 0;
    // Bytes received since the session started: tells a silent server from one that stopped.
    uint64_t m_nReceived = 0;

    // The connect budget of the running Connect, its end on the platform clock, and the address
    // it connects to ("a.b.c.d:port").
    uint32_t m_nConnectBudgetMs = 0;
    // The connect budget spent so far: the time this channel itself waited. A deadline on the
    // clock would be spent by other threads' sleeps on a shared test clock.
    uint64_t m_nConnectSpentMs = 0;
    std::string m_strPeer;

    Stage m_stage = Stage::Closed;
    std::string m_strSerial;
    std::string m_strHostKeyFingerprint;
    std::string m_strHostKeyPinnedBy;
    uint16_t m_nPort = 22;
};
