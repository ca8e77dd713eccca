// One CLI session with one array: connects (with failover) under the connection critical section,
// runs commands with a busy retry and remembers the last exchange for dumps.
#pragma once

#include <cstdint>
#include <string>

#include "cli/HuaweiTavSsh2.h"
#include "common/HuaweiCliParams.h"
#include "common/HuaweiLog.h"
#include "common/TavCriticalSection.h"

class CHuaweiCli : public TavHuaweiSSHChannel {
  public:
    CHuaweiCli();
    ~CHuaweiCli();

    bool init(const _HuaweiCliParams& params, HuaweiLogFunc log, void* logContext, std::string& version,
              std::string& error, TavCriticalSection* criticalSection);
    bool ExecuteCommand(const char* command, char** result, uint32_t* size, std::string& error);
    bool ExecuteCommandSSH(const char* command, char** result, uint32_t* size, std::string& error);
    static void freeCommandOutput(char** result);
    void DumpLastCLIActivity();
    void Uninitialize();
    // Connects again, with the same failover, after the array dropped the session; true at once
    // when the session still stands.
    bool Reopen(std::string& error);

    const std::string& LastResult() const { return m_strLastResult; }

  protected:
    // init's phases.
    void CheckCryptoLocks();
    bool ConnectWithFailover(std::string& version, std::string& error, TavCriticalSection* criticalSection);

    _HuaweiCliParams m_CliParams;
    HuaweiLogFunc m_pfnCliLog;
    void* m_pCliLogContext;
    bool m_bCliInitialized;
    TavCriticalSection* m_pCriticalSection = nullptr;
    std::string m_strLastCommand;
    std::string m_strLastResult;
};
