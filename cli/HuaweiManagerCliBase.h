// The common base of the CLI managers: a CLI session made ready for work (firmware and privilege
// checked, paging off, time-outs set) and the four ways operations query the array.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/HuaweiCli.h"
#include "common/HuaweiCliParams.h"
#include "common/HuaweiLog.h"
#include "common/TavCriticalSection.h"

class CHuaweiManagerCliBase : public CHuaweiCli {
  public:
    CHuaweiManagerCliBase();
    ~CHuaweiManagerCliBase();

    bool Init(TavCriticalSection* criticalSection, const _HuaweiCliParams& params, HuaweiLogFunc log,
              void* logContext);
    void Uninitialize();
    const char* GetLastErrorString() const { return m_strLastError.c_str(); }
    std::string GetFirmwareVersion() const { return m_strFirmwareVersion; }
    // The login user's level on the array ("Super_admin", "Admin", ...), read while Init runs.
    const std::string& GetUserLevel() const { return m_strUserLevel; }
    void DumpLastCLIActivity() { CHuaweiCli::DumpLastCLIActivity(); }
    // After the array dropped the session: connects again and makes the new session ready for work
    // as Init did. False, with the last error set, when the array cannot be reached again.
    bool ReopenSession();

    bool ExecuteCommandGeneral(const char* command);
    bool ExecuteCommandGeneral2(const char* command, const char* accepted);
    bool GetValueByCommand(const char* command, int keyColumn, const char* keyValue, int wantedColumn,
                           std::string& value, bool retry);
    bool GetValueListByCommand(const char* command, int column, std::vector<std::string>& list);
    bool GetColumnsOfaRow(const char* command, std::vector<std::vector<std::string>>& rows);

    static bool GetHWHostName(const char* lunId, const char* hostName, std::string& name);

    bool IsInitialized() const { return m_bInitialized; }
    bool IsNewFirmware() const { return m_bNewFirmware; }
    int WaitRepeatMs() const { return m_nWaitRepeatMs; }

  protected:
    // Init's phases once the session is connected; a failing check leaves its error as the last error.
    bool CheckFirmware();
    bool CheckUserLevel();
    bool ApplySessionOptions();
    void ReadWaitRepeat();

    // Whether the connected array is the one of serial number `serial` ("show system general"); a
    // failure is logged under `tag` and left as the last error.
    bool CheckArraySerial(const char* tag, const char* serial);
    // Runs the command; true when it passed (a result and no error text). On failure the session's
    // error text is the last error.
    bool RunCommand(const char* command, std::string& reply);
    // Whether the last command run got an answer from the array that tells something: a look-up
    // that found nothing is told apart from a session that stopped answering, and from a query or
    // step the array refused.
    bool LastCommandPassed() const { return m_bLastCommandPassed; }
    // A reply holding "Error:" fails a query; the reply becomes the last error.
    bool ReplyHasError(const std::string& reply, const char* tag);
    void Fail(const char* tag, const std::string& error);
    // Missing data: the error text, logged with the command.
    void FailMissing(const char* tag, const char* error, const char* command);

    // Logs through the manager's log function and context; nothing when it has none.
    void MLog(const char* tag, TAVSO::LogLevel level, const char* format, ...)
        __attribute__((format(printf, 4, 5)));

    HuaweiLogFunc m_pfnMgrLog;
    void* m_pMgrLogContext;
    std::string m_strLastError;
    std::string m_strFirmwareVersion;
    std::string m_strUserLevel;
    _HuaweiCliParams m_Params;
    bool m_bInitialized;
    int32_t m_nWaitRepeatMs;
    bool m_bNewFirmware;
    bool m_bLastCommandPassed = false;
};
