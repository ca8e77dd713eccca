/*
 * Runs one CLI session on top of the SSH channel. init stores the parameters and log callback,
 * marks the object initialized, holds the "TAV_SSH2_Snap_Mutex" named mutex, checks OpenSSL's lock
 * callbacks and connects, falling back to the failover host under the caller's critical section.
 * ExecuteCommand refuses until init has run, then ExecuteCommandSSH sends the command, retries
 * while the reply carries the busy text, and keeps the last command and reply for
 * DumpLastCLIActivity. The caller gets a NUL-terminated heap copy of the reply, which it releases
 * with freeCommandOutput. Reopen reconnects the same way init did, and destruction disconnects.
 */
#include "cli/HuaweiCli.h"

#include <openssl/crypto.h>

#include <cstdlib>
#include <cstring>

#include "cli/SSLCryptoThrd.h"
#include "platform/TavNamedMutex.h"
#include "platform/UboUtils.h"

namespace {
const char* const kTagInit = "CHuaweiCli::init";
const char* const kBusy = "Error: The system is busy. Please try again later";
// Busy replies are retried for up to this many tries in all, with a pause of kBusyPauseMs after
// each busy reply, so five busy replies in a row cost about five seconds before the busy text
// becomes the error.
constexpr int kBusyAttempts = 5;
constexpr uint64_t kBusyPauseMs = 1000;
}  // namespace

CHuaweiCli::CHuaweiCli() : m_pfnCliLog(nullptr), m_pCliLogContext(nullptr), m_bCliInitialized(false) {}

CHuaweiCli::~CHuaweiCli() {
    Uninitialize();
}

bool CHuaweiCli::init(const _HuaweiCliParams& params, HuaweiLogFunc log, void* logContext,
                      std::string& version, std::string& error, TavCriticalSection* criticalSection) {
    m_CliParams = params;
    m_pfnCliLog = log;
    m_pCliLogContext = logContext;
    // Set before connecting, so an object whose first connection failed still counts as
    // initialized, and Reopen may retry with the stored parameters.
    m_bCliInitialized = true;
    // Held for the whole set-up, as the platform expects of every SSH user in the process.
    CUboError mutexError;
    TavNamedMutex sshMutex("TAV_SSH2_Snap_Mutex", &mutexError, false);

    CheckCryptoLocks();
    // Kept for Reopen, which reconnects under the same critical section init was given.
    m_pCriticalSection = criticalSection;
    bool connected = ConnectWithFailover(version, error, criticalSection);
    if (!connected && log) {
        log(kTagInit, logContext, TAVSO::LOG_ERROR, "[error] Connection attempt failed for [%s]. Error [%s] ",
            m_CliParams.hostName.c_str(), error.c_str());
    }
    return connected;
}

bool CHuaweiCli::Reopen(std::string& error) {
    if (IsConnected()) {
        return true;
    }
    if (!m_bCliInitialized) {
        error = "CHuaweiCli::Reopen [ERROR] uninitialized object";
        return false;
    }
    CUboError mutexError;
    // The same named mutex as init, held until Reopen returns.
    TavNamedMutex sshMutex("TAV_SSH2_Snap_Mutex", &mutexError, false);
    std::string version;
    if (!ConnectWithFailover(version, error, m_pCriticalSection)) {
        if (m_pfnCliLog) {
            m_pfnCliLog(kTagInit, m_pCliLogContext, TAVSO::LOG_ERROR,
                        "[error] Reconnection attempt failed for [%s]. Error [%s] ",
                        m_CliParams.hostName.c_str(), error.c_str());
        }
        return false;
    }
    return true;
}

void CHuaweiCli::CheckCryptoLocks() {
    if (CSSLCryptoThrd::LibraryLocksItself()) {
        // Nothing to install, and missing callbacks are no fault: say so once, not per session.
        if (m_pfnCliLog && CSSLCryptoThrd::FirstSelfLockingNote()) {
            m_pfnCliLog(kTagInit, m_pCliLogContext, TAVSO::LOG_DETAIL,
                        "Open SSL Crypto lib locks itself [%s]; no lock callbacks to install",
                        OPENSSL_VERSION_TEXT);
        }
        return;
    }
    // Installs the library's locking and thread-id callbacks when either one is missing; when both
    // are present, it only logs their addresses.
    if (!CRYPTO_get_locking_callback() || !CRYPTO_get_id_callback()) {
        if (m_pfnCliLog) {
            m_pfnCliLog(kTagInit, m_pCliLogContext, TAVSO::LOG_ERROR,
                        "[Open SSL Crypto lib Lock-callback found NULL...] ");
        }
        g_HuaweiCryptoThread.MultiThreadSetup();
    } else if (m_pfnCliLog) {
        m_pfnCliLog(kTagInit, m_pCliLogContext, TAVSO::LOG_DETAIL,
                    "Open SSL Crypto lib [Lock-callback - %x] [id-callback - %x]",
                    static_cast<unsigned>((uintptr_t)(CRYPTO_get_locking_callback())),
                    static_cast<unsigned>((uintptr_t)(CRYPTO_get_id_callback())));
    }
}

bool CHuaweiCli::ConnectWithFailover(std::string& version, std::string& error,
                                     TavCriticalSection* criticalSection) {
    // The lock covers both the primary and the failover attempt, so no other holder of this
    // critical section connects in between.
    TavCriticalSectionLock lock(criticalSection);
    const _HuaweiCliParams& p = m_CliParams;
    if (Connect(m_pfnCliLog, m_pCliLogContext, p.hostName, p.userName, p.password, p.cliTimeoutMs, version,
                error)) {
        return true;
    }
    // Without a failover host the primary's error is returned as it is; otherwise the log reports
    // it, and the failover attempt's result decides the return.
    if (p.failoverHostName.empty()) {
        return false;
    }
    if (m_pfnCliLog) {
        m_pfnCliLog(kTagInit, m_pCliLogContext, TAVSO::LOG_ERROR,
                    "Connection attempt failed for [%s]. [%s] trying with failover [%s] ", p.hostName.c_str(),
                    error.c_str(), p.failoverHostName.c_str());
    }
    return Connect(m_pfnCliLog, m_pCliLogContext, p.failoverHostName, p.userName, p.password, p.cliTimeoutMs,
                   version, error);
}

bool CHuaweiCli::ExecuteCommand(const char* command, char** result, uint32_t* size, std::string& error) {
    if (!m_bCliInitialized) {
        error = "CHuaweiCli::ExecuteCommand [ERROR] uninitialized object";
        return false;
    }
    return ExecuteCommandSSH(command, result, size, error);
}

bool CHuaweiCli::ExecuteCommandSSH(const char* command, char** result, uint32_t* size, std::string& error) {
    if (result) {
        *result = nullptr;
    }
    if (!command || !result || !size) {
        error = "CHuaweiCli::ExecuteCommand [ERROR] invalid argument";
        return false;
    }
    m_strLastCommand = command;
    bool busy = false;
    // attempts only grows on a busy reply: a non-busy reply breaks out and a failed or empty one
    // returns, so at most kBusyAttempts commands are sent.
    for (int attempts = 0; attempts < kBusyAttempts;) {
        m_strLastResult.clear();
        // Read before the command so the message can tell a session that was already closed from
        // one the array closed instead of answering.
        const bool wasDisconnected = !IsConnected();
        if (!TavHuaweiSSHChannel::ExecuteCommand(m_strLastCommand, m_strLastResult, error) ||
            m_strLastResult.empty()) {
            // Every failure carries a reason: the operations hand it to the host as the error text.
            if (error.empty()) {
                error = wasDisconnected  ? "The CLI session to the array is closed"
                        : !IsConnected() ? "The array closed the CLI session (cli exit.) instead of answering"
                                         : "The array sent no reply to the command";
            }
            return false;
        }
        busy = m_strLastResult.find(kBusy) != std::string::npos;
        if (!busy) {
            break;
        }
        UboSleepMs(kBusyPauseMs);
        ++attempts;
    }
    if (busy) {
        error = kBusy;
        return false;
    }
    *size = static_cast<uint32_t>(m_strLastResult.size() + 1);
    char* copy = static_cast<char*>(std::calloc(*size, 1));
    if (!copy) {
        error = "Memory allocation error";
        return false;
    }
    std::memcpy(copy, m_strLastResult.data(), m_strLastResult.size());
    *result = copy;
    return true;
}

void CHuaweiCli::freeCommandOutput(char** result) {
    // Clears the caller's pointer, so a second call on the same pointer does nothing.
    if (result && *result) {
        std::free(*result);
        *result = nullptr;
    }
}

void CHuaweiCli::DumpLastCLIActivity() {
    if (!m_pfnCliLog) {
        return;
    }
    m_pfnCliLog("CHuaweiCli", m_pCliLogContext, TAVSO::LOG_ERROR, "[Command] -[%s] ",
                Masked(m_strLastCommand).c_str());
    m_pfnCliLog("CHuaweiCli", m_pCliLogContext, TAVSO::LOG_ERROR, "[Result] -[%s] ",
                Masked(m_strLastResult).c_str());
}

void CHuaweiCli::Uninitialize() {
    Disconnect();
}
