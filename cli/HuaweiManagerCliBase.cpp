/*
 * Prepares a CLI session for work and wraps the ways callers query the array. Init connects
 * through the CHuaweiCli base, then rejects unsupported firmware and Guest users, switches off
 * paging, sets time-outs, and reads an optional wait from the registry. ReopenSession reapplies
 * the session options on a new connection. Every command goes through RunCommand, which fills the
 * reply, sets m_bLastCommandPassed and stores the session's error; the query helpers then check
 * the reply for "Error:" and parse it with HuaeiParser. Failures leave their text in
 * m_strLastError, and Fail logs a masked copy through the manager's log function.
 */
#include "cli/HuaweiManagerCliBase.h"

#include <cstdarg>
#include <cstring>

#include "cli/HuaeiParser.h"
#include "common/HuaweiObjectNames.h"
#include "common/HuaweiSettings.h"
#include "platform/UboUtils.h"

namespace {
// Log tags: each names the method under whose tag its failures are logged.
const char* const kTagInit = "Init";
const char* const kTagGeneral = "CHuaweiManager::ExecuteCommandGeneral";
const char* const kTagGeneral2 = "CHuaweiManager::ExecuteCommandGeneral2";
const char* const kTagValue = "CHuaweiManager::GetValueByCommand";
const char* const kTagValueList = "CHuaweiManager::GetValueListByCommand";
const char* const kTagColumns = "CHuaweiManager::GetColumnsOfaRow";

// Default upper bound, in milliseconds of pauses, for GetValueByCommand's retries;
// HW_WAIT_REPEAT_MS replaces it when that value is set and not negative.
constexpr int32_t kDefaultWaitRepeatMs = 500;
// Pause between two tries of a retried look-up; the loop adds it to its waited total after each
// miss.
constexpr int32_t kRetryPauseMs = 5;

// A reply counts as success when it holds any of these three sentences anywhere;
// ExecuteCommandGeneral2 may accept one more text besides.
bool hasSuccessSentence(const std::string& reply) {
    return reply.find("successfully.") != std::string::npos ||
           reply.find("has been added to") != std::string::npos ||
           reply.find("The pair is in the normal state.") != std::string::npos;
}

// Releases a session result buffer on every path.
class CommandOutput {
  public:
    CommandOutput() = default;
    ~CommandOutput() { CHuaweiCli::freeCommandOutput(&m_text); }
    CommandOutput(const CommandOutput&) = delete;
    CommandOutput& operator=(const CommandOutput&) = delete;
    // Frees any text left from an earlier call before handing out the slot, so one object can be
    // filled more than once without leaking.
    char** Slot() {
        CHuaweiCli::freeCommandOutput(&m_text);
        return &m_text;
    }
    // A null buffer reads as an empty reply, which RunCommand then counts as a failed command.
    std::string Text() const { return m_text ? m_text : ""; }

  private:
    char* m_text = nullptr;
};
}  // namespace

CHuaweiManagerCliBase::CHuaweiManagerCliBase()
    : m_pfnMgrLog(nullptr),
      m_pMgrLogContext(nullptr),
      m_bInitialized(false),
      m_nWaitRepeatMs(kDefaultWaitRepeatMs),
      m_bNewFirmware(false) {}

// Closes the session through Uninitialize when the manager is destroyed.
CHuaweiManagerCliBase::~CHuaweiManagerCliBase() {
    Uninitialize();
}

void CHuaweiManagerCliBase::Uninitialize() {
    CHuaweiCli::Uninitialize();
}

// Keeps the unmasked text as the last error for GetLastErrorString but logs only the masked copy;
// with no log function nothing is logged.
void CHuaweiManagerCliBase::Fail(const char* tag, const std::string& error) {
    m_strLastError = error;
    if (m_pfnMgrLog) {
        m_pfnMgrLog(tag, m_pMgrLogContext, TAVSO::LOG_ERROR, "%s", Masked(error).c_str());
    }
}

// Resets every flag before connecting so a repeated Init starts clean. m_bInitialized turns true
// only after all phases pass, so ReopenSession refuses to reconnect after a failed Init. The order
// matters: the firmware string comes from init, CheckUserLevel needs a working session, and any
// failure after connecting disconnects again.
bool CHuaweiManagerCliBase::Init(TavCriticalSection* criticalSection, const _HuaweiCliParams& params,
                                 HuaweiLogFunc log, void* logContext) {
    m_Params = params;
    m_pfnMgrLog = log;
    m_pMgrLogContext = logContext;
    m_bInitialized = false;
    m_nWaitRepeatMs = kDefaultWaitRepeatMs;
    m_bNewFirmware = false;

    if (!init(m_Params, log, logContext, m_strFirmwareVersion, m_strLastError, criticalSection)) {
        return false;
    }
    if (!CheckFirmware() || !CheckUserLevel() || !ApplySessionOptions()) {
        Disconnect();
        return false;
    }
    // Runs last and cannot fail: a missing registry value keeps the default.
    ReadWaitRepeat();
    m_bInitialized = true;
    return true;
}

// Does nothing while the session is still connected. Otherwise it reconnects only for a manager
// that finished Init, then reapplies the session options, because a new session starts without
// them.
bool CHuaweiManagerCliBase::ReopenSession() {
    if (IsConnected()) {
        return true;
    }
    std::string error;
    if (!m_bInitialized || !Reopen(error)) {
        // Reopen may fail without text; the fixed message then becomes the last error.
        Fail(kTagInit, error.empty() ? std::string("[ERROR] The CLI session cannot be opened again") : error);
        return false;
    }
    if (!ApplySessionOptions()) {
        Disconnect();
        return false;
    }
    MLog(kTagInit, TAVSO::LOG_INFO, "The CLI session to [%s] was lost and is open again",
         m_Params.hostName.c_str());
    return true;
}

bool CHuaweiManagerCliBase::CheckFirmware() {
    // Unless the check is switched off, only the exact version string "V200R002C00" passes.
    if (m_Params.ignoreFirmwareCheck) {
        if (m_pfnMgrLog) {
            m_pfnMgrLog("CHuaweiManager::Init", m_pMgrLogContext, TAVSO::LOG_DETAIL,
                        "Ingnoring firmware check [%s] ", m_strFirmwareVersion.c_str());
        }
    } else if (m_strFirmwareVersion != "V200R002C00") {
        Fail(kTagInit, "[ERROR] Unsupported Huawei Firmware version [ " + m_strFirmwareVersion + "]");
        return false;
    }
    // A plain string comparison: characters are compared left to right and the first one that
    // differs decides, whatever the widths of the numbers in the version.
    m_bNewFirmware = m_strFirmwareVersion >= "V300R003C00";
    return true;
}

bool CHuaweiManagerCliBase::CheckUserLevel() {
    std::string level;
    // Lists only the row whose Name equals the login user; the level is read from column 1 of the
    // row whose column 0 equals the user name, with no retries.
    std::string userQuery = "show user |filterRow column=Name predict=equal_to value=" + m_Params.userName;
    if (!GetValueByCommand(userQuery.c_str(), 0, m_Params.userName.c_str(), 1, level, false)) {
        // GetValueByCommand has already stored its error; Fail logs it again under the Init tag.
        Fail(kTagInit, m_strLastError);
        return false;
    }
    m_strUserLevel = level;
    // Only "Guest" is refused; every other level passes, including one this code does not name.
    if (level == "Guest") {
        Fail(kTagInit, "[ERROR] User privileges insufficient [ " + m_Params.userName + "]");
        return false;
    }
    return true;
}

// Runs the three commands in order and stops at the first whose reply lacks a success sentence;
// that option's own message then replaces the last error.
bool CHuaweiManagerCliBase::ApplySessionOptions() {
    static const struct {
        const char* command;
        const char* error;
    } kSessionOptions[] = {
        {"change safe_strategy session_expired_time=100", "[ERROR] Changing Max-timeout"},
        {"change cli timeout=100", "[ERROR] Setting timeout"},
        {"change cli more_enabled=no", "[ERROR] Disabling 'more'."},
    };
    for (const auto& option : kSessionOptions) {
        if (!ExecuteCommandGeneral(option.command)) {
            Fail(kTagInit, option.error);
            return false;
        }
    }
    return true;
}

// A missing value keeps the current wait. Zero is allowed: GetValueByCommand then tries twice, at
// waited 0 and 5, before it gives up. A negative value falls back to the default and is logged.
void CHuaweiManagerCliBase::ReadWaitRepeat() {
    int waitRepeat = 0;
    if (!GetRegInt(nullptr, "HW_WAIT_REPEAT_MS", &waitRepeat)) {
        return;
    }
    m_nWaitRepeatMs = waitRepeat;
    if (m_pfnMgrLog) {
        m_pfnMgrLog(kTagInit, m_pMgrLogContext, TAVSO::LOG_INFO, "found reg-key HW_WAIT_REPEAT_MS %d MS",
                    m_nWaitRepeatMs);
    }
    if (m_nWaitRepeatMs < 0) {
        m_nWaitRepeatMs = kDefaultWaitRepeatMs;
        if (m_pfnMgrLog) {
            m_pfnMgrLog(kTagInit, m_pMgrLogContext, TAVSO::LOG_INFO,
                        "Invalid HW_WAIT_REPEAT_MS adjusted to %d", m_nWaitRepeatMs);
        }
    }
}

// Passes only when the session call succeeded, the reply is non-empty and the session reported no
// error text. The last error is overwritten only on failure and may then be empty, as when the
// call succeeded but returned no text.
bool CHuaweiManagerCliBase::RunCommand(const char* command, std::string& reply) {
    CommandOutput output;
    uint32_t size = 0;
    std::string error;
    bool ok = ExecuteCommand(command, output.Slot(), &size, error);
    reply = output.Text();
    // This flag is what LastCommandPassed reports; ReplyHasError clears it again for a refused
    // query.
    m_bLastCommandPassed = ok && !reply.empty() && error.empty();
    if (!m_bLastCommandPassed) {
        m_strLastError = error;
    }
    return m_bLastCommandPassed;
}

// Unlike Fail, logs the error together with the masked command that found nothing.
void CHuaweiManagerCliBase::FailMissing(const char* tag, const char* error, const char* command) {
    m_strLastError = error;
    if (m_pfnMgrLog) {
        m_pfnMgrLog(tag, m_pMgrLogContext, TAVSO::LOG_ERROR, "[%s] [%s]", error, Masked(command).c_str());
    }
}

bool CHuaweiManagerCliBase::ReplyHasError(const std::string& reply, const char* tag) {
    // The first "Error:" anywhere in the reply decides; the whole reply, prefixed with "[ERROR]",
    // becomes the last error.
    if (reply.find("Error:") == std::string::npos) {
        return false;
    }
    // A refused query is no answer: what it looked for may well be there.
    m_bLastCommandPassed = false;
    Fail(tag, "[ERROR]" + reply);
    return true;
}

bool CHuaweiManagerCliBase::ExecuteCommandGeneral(const char* command) {
    return ExecuteCommandGeneral2(command, nullptr);
}

// An answered command passes when its reply holds a shared success sentence or, if accepted is
// non-null, that text. Otherwise the reply becomes the error, logged under the
// ExecuteCommandGeneral2 tag when accepted was given.
bool CHuaweiManagerCliBase::ExecuteCommandGeneral2(const char* command, const char* accepted) {
    std::string reply;
    if (!RunCommand(command, reply)) {
        return false;
    }
    if (hasSuccessSentence(reply) || (accepted && reply.find(accepted) != std::string::npos)) {
        return true;
    }
    Fail(accepted ? kTagGeneral2 : kTagGeneral, "[ERROR]" + reply);
    return false;
}

// Finds the row whose keyColumn equals keyValue (a null key counts as empty) and returns its
// wantedColumn. A session failure or an "Error:" reply ends the call at once; only a missing or
// empty value is retried, and only when retry is set. With the default 500 ms the command runs at
// waited 0, 5, ..., 505, 102 times in all with 505 ms of pauses, before it fails.
bool CHuaweiManagerCliBase::GetValueByCommand(const char* command, int keyColumn, const char* keyValue,
                                              int wantedColumn, std::string& value, bool retry) {
    if (m_pfnMgrLog) {
        m_pfnMgrLog(kTagValue, m_pMgrLogContext, TAVSO::LOG_DETAIL,
                    "[%s] [Key-column - %u] [Key-Cal - %s] [req-Column - %u]", Masked(command).c_str(),
                    static_cast<unsigned>(keyColumn), keyValue ? keyValue : "",
                    static_cast<unsigned>(wantedColumn));
    }
    int32_t waited = 0;
    for (;;) {
        std::string reply;
        if (!RunCommand(command, reply)) {
            return false;
        }
        if (ReplyHasError(reply, kTagValue)) {
            return false;
        }
        // Cleared on each try so a failed parse never leaves an earlier value behind.
        value.clear();
        if (HuaeiParser::GetValue(reply.c_str(), keyColumn, keyValue ? keyValue : "", wantedColumn, value) &&
            !value.empty()) {
            return true;
        }
        if (!retry || waited > m_nWaitRepeatMs) {
            FailMissing(kTagValue, " Unable to find value", command);
            return false;
        }
        waited += kRetryPauseMs;
        UboSleepMs(kRetryPauseMs);
    }
}

// Collects one column of every row of the reply. An empty result fails, but m_bLastCommandPassed
// stays true, so callers can tell an empty list from a refused or unanswered query.
bool CHuaweiManagerCliBase::GetValueListByCommand(const char* command, int column,
                                                  std::vector<std::string>& list) {
    std::string reply;
    if (!RunCommand(command, reply) || ReplyHasError(reply, kTagValueList)) {
        return false;
    }
    list.clear();
    HuaeiParser::GetValueList(reply.c_str(), column, list);
    if (list.empty()) {
        FailMissing(kTagValueList, " Unable to find value", command);
        return false;
    }
    return true;
}

// Same rules as GetValueListByCommand, but keeps every column of every row the parser finds.
bool CHuaweiManagerCliBase::GetColumnsOfaRow(const char* command,
                                             std::vector<std::vector<std::string>>& rows) {
    std::string reply;
    if (!RunCommand(command, reply) || ReplyHasError(reply, kTagColumns)) {
        return false;
    }
    rows.clear();
    HuaeiParser::GetClumns(reply.c_str(), rows);
    if (rows.empty()) {
        FailMissing(kTagColumns, "No Rows matched. Unable find the record", command);
        return false;
    }
    return true;
}

// Always succeeds; a null LUN ID or host name is treated as an empty string.
bool CHuaweiManagerCliBase::GetHWHostName(const char* lunId, const char* hostName, std::string& name) {
    name = HuaweiHostObjectName(lunId ? lunId : "", hostName ? hostName : "");
    return true;
}

void CHuaweiManagerCliBase::MLog(const char* tag, TAVSO::LogLevel level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    LogViaV(m_pfnMgrLog, m_pMgrLogContext, tag, level, format, args);
    va_end(args);
}

// Reads the array's properties, logs each at detail level, and compares the SN property with
// serial, which must not be null because it is appended to strings. A missing SN and a different
// SN each fail with their own message, logged with the whole reply.
bool CHuaweiManagerCliBase::CheckArraySerial(const char* tag, const char* serial) {
    static const char command[] = "show system general";
    std::string reply;
    if (!RunCommand(command, reply)) {
        MLog(tag, TAVSO::LOG_ERROR, "[%s]", m_strLastError.c_str());
        return false;
    }
    std::vector<_ObjectProp> props;
    HuaeiParser::ParseObjectProps(reply.c_str(), props);
    for (const auto& prop : props) {
        MLog(tag, TAVSO::LOG_DETAIL, "[Sys props] [%s] [%s]", prop.name.c_str(), prop.value.c_str());
    }
    std::string sn;
    if (!HuaeiParser::GetObjProp(props, "SN", sn)) {
        m_strLastError = std::string("Unable to find Serial No.") + serial;
    } else if (sn != serial) {
        m_strLastError = std::string("[ERROR] Wrong Array has been configured [ ") + serial +
                         "]. Connected [ " + sn + "].";
    } else {
        return true;
    }
    MLog(tag, TAVSO::LOG_ERROR, "[ERROR] [%s] [%s] [%s]", m_strLastError.c_str(), serial, reply.c_str());
    return false;
}
