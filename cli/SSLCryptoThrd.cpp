/*
 * Installs the crypto library's locking and thread-id callbacks, each only when none is set yet,
 * under one process-wide mutex, and clears them at clean-up only if this installer set one of
 * them. The lock array and its count are static state shared by all three parts: set-up sizes the
 * array from the library's lock count, the locking callback indexes into it, and clean-up frees
 * it. The global installer at the end of the file runs set-up when it is built and clean-up when
 * it is destroyed.
 */
#include "cli/SSLCryptoThrd.h"

#include <openssl/crypto.h>
#include <pthread.h>

#include <atomic>
#include <mutex>
#include <new>

#include "common/HuaweiLog.h"

TavCriticalSection* CSSLCryptoThrd::m_pCryptoCS = nullptr;
uint32_t CSSLCryptoThrd::m_LockCount = 0;

namespace {
const TavDebugLog* g_cryptoDebugLog = nullptr;

// Sessions on several threads may find the callbacks missing at once; set-up must not overlap.
std::mutex& setupMutex() {
    static std::mutex m;
    return m;
}

// OpenSSL 3 keeps the 1.0 locking interface only as macros that may not use their arguments.
template <typename T>
void unused(T&&) {}
}  // namespace

CSSLCryptoThrd::CSSLCryptoThrd(const TavDebugLog* debugLog) : m_pDebugLog(debugLog) {
    g_cryptoDebugLog = debugLog;
    // Set-up runs when the object is built, so the global instance below installs the callbacks at
    // load.
    MultiThreadSetup();
}

CSSLCryptoThrd::~CSSLCryptoThrd() {
    MultiThreadCleanup();
}

void CSSLCryptoThrd::MultiThreadSetup() {
    std::lock_guard<std::mutex> lock(setupMutex());
    // A locking callback set by another component is left in place, and this installer does not
    // take it as its own.
    if (!CRYPTO_get_locking_callback()) {
        // An array left from an earlier set-up is reused rather than allocated again.
        if (!m_pCryptoCS) {
            m_LockCount = static_cast<uint32_t>(CRYPTO_num_locks());
            try {
                m_pCryptoCS = new (std::nothrow) TavCriticalSection[m_LockCount];
            } catch (...) {
                m_pCryptoCS = nullptr;
            }
            if (!m_pCryptoCS) {
                // Without the array the callback would touch locks that do not exist.
                m_LockCount = 0;
                if (m_pDebugLog) {
                    m_pDebugLog->Print("CSSLCryptoThrd::MultiThreadSetup()", 1,
                                       "unable to initialize TavCriticalSection object");
                }
                return;
            }
        }
        CRYPTO_set_locking_callback(CryptoLockingCallback);
        if (m_pDebugLog) {
            m_pDebugLog->Print("CSSLCryptoThrd::MultiThreadSetup()", 1,
                               "initialized TavCriticalSection object [count - %u]", m_LockCount);
        }
        // Marks that clean-up must clear the callbacks.
        m_bInstalled = true;
    }
    if (!CRYPTO_get_id_callback()) {
        CRYPTO_set_id_callback(ssl_id_callback);
        m_bInstalled = true;
    }
    // Taking the callbacks' addresses counts them as used where the setter macros drop their
    // arguments.
    unused(&CryptoLockingCallback);
    unused(&ssl_id_callback);
}

void CSSLCryptoThrd::MultiThreadCleanup() {
    std::lock_guard<std::mutex> lock(setupMutex());
    if (m_pDebugLog) {
        m_pDebugLog->Print("CSSLCryptoThrd::MultiThreadCleanup()", 1,
                           "un-initialized TavCriticalSection object [count - %u]", m_LockCount);
    }
    // The count goes to zero before the array is freed, so from then on the callback's bounds
    // check turns every index away.
    if (m_pCryptoCS) {
        m_LockCount = 0;
        delete[] m_pCryptoCS;
        m_pCryptoCS = nullptr;
    }
    // When this installer set either callback, both are cleared.
    if (m_bInstalled) {
        CRYPTO_set_locking_callback(nullptr);
        CRYPTO_set_id_callback(nullptr);
        m_bInstalled = false;
    }
}

void CSSLCryptoThrd::CryptoLockingCallback(int mode, int n, const char* /*file*/, int /*line*/) {
    // An index outside the array, or any index while no array exists, is ignored.
    if (n < 0 || static_cast<uint32_t>(n) >= m_LockCount || !m_pCryptoCS) {
        return;
    }
    // Bit 1 of mode asks for the lock and bit 2 for its release; with both set, the lock is taken.
    if (mode & 1) {
        m_pCryptoCS[n].enter(true);
    } else if (mode & 2) {
        m_pCryptoCS[n].leave();
    }
}

bool CSSLCryptoThrd::FirstSelfLockingNote() {
    static std::atomic<bool> noted{false};
    // exchange returns the earlier value, so across all threads exactly one caller sees false and
    // answers true.
    return !noted.exchange(true);
}

unsigned long CSSLCryptoThrd::ssl_id_callback() {
    // The calling thread's id is what the library uses to tell threads apart.
    return static_cast<unsigned long>(pthread_self());
}

// Installed at load; the module log it writes to is built before it.
CSSLCryptoThrd g_HuaweiCryptoThread(&g_HuaweiLog);
