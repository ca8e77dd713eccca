// Clones over REST: the session, and the clone flow (common/CloneFlow) over it.
#include "rest/HuaweiRestManager.h"

#include <cstdarg>
#include <cstdlib>
#include <vector>

#include "common/CloneFlow.h"
#include "rest/HuaweiRestCleanUp.h"
#include "rest/HuaweiRestCloneDialogue.h"

using HuaweiApi::ResultStatus;

namespace {

// The tag under which Init's failure is logged.
const char kInitTag[] = "virtual HuaweiApiStatus CHuaweiRestManager::Init()";

}  // namespace

// The REST client and m_jobId both take the job ID from osUtil, or 0 when there is none; the
// critical section is ignored.
CHuaweiRestManager::CHuaweiRestManager(TAVSO::TAVOSUtil* osUtil, TavCriticalSection*,
                                       const _HuaweiCliParams& parameters, HuaweiLogFunc log,
                                       void* logContext)
    : m_rest(osUtil ? osUtil->getJobId() : 0),
      m_params(parameters),
      m_log(log),
      m_logContext(logContext),
      m_jobId(osUtil ? osUtil->getJobId() : 0) {}

CHuaweiRestManager::~CHuaweiRestManager() {
    // Closes the session if Init left it open.
    Uninitialize();
}

void CHuaweiRestManager::MLog(const char* tag, TAVSO::LogLevel level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    LogViaV(m_log, m_logContext, tag, level, format, args);
    va_end(args);
}

// The same text goes to the log at error level and into the returned status with code 1.
ResultStatus CHuaweiRestManager::Fail(const char* tag, const std::string& text) {
    MLog(tag, TAVSO::LOG_ERROR, "%s", text.c_str());
    return ResultStatus(1, text);
}

ResultStatus CHuaweiRestManager::Init() {
    // Once the flag is set, Init returns success without contacting the array.
    if (m_sessionOpen) {
        return {};
    }
    // A failed log-in leaves the flag false, so the next Init tries again.
    if (!m_rest.createSession(m_params.userName, m_params.password, m_params.hostName)) {
        return Fail(kInitTag, "Failed to create session with host [" + m_params.hostName + "]");
    }
    m_sessionOpen = true;
    return {};
}

void CHuaweiRestManager::Uninitialize() {
    // exchange lets only the caller that finds the flag true close the session, so a second call
    // does nothing, such as the destructor's after an explicit Uninitialize.
    if (m_sessionOpen.exchange(false)) {
        m_rest.closeSession();
    }
}

ResultStatus CHuaweiRestManager::CreateClone(unsigned int& cloneLunId, const unsigned int& sourceLunId,
                                             const std::string& name) {
    ResultStatus s = Init();
    if (s.IsError()) {
        return s;
    }
    CloneTarget target;
    // The dialogue writes the failing step's status into s, so a false result returns that status
    // instead of Init's success.
    const bool created =
        CloneFlow(*MakeRestCloneDialogue(*this, s), m_params).Create({sourceLunId, name}, target);
    // The clone LUN's ID is passed back even when Create failed; strtoul reads it as decimal, so
    // "1234" gives 1234.
    if (!target.id.empty()) {
        cloneLunId = static_cast<unsigned int>(std::strtoul(target.id.c_str(), nullptr, 10));
    }
    return created ? ResultStatus() : s;
}

ResultStatus CHuaweiRestManager::CompleteClone(const unsigned int& lunId, const std::string& name) {
    ResultStatus s = Init();
    if (s.IsError()) {
        return s;
    }
    // The LUN ID goes in as decimal text, so 57 becomes "57", along with the configured full-clone
    // setting.
    const bool completed = CloneFlow(*MakeRestCloneDialogue(*this, s), m_params)
                               .Complete({"", std::to_string(lunId), name, m_params.fullClone});
    return completed ? ResultStatus() : s;
}

ResultStatus CHuaweiRestManager::DeleteClone(const std::string& lunId, const std::string& name,
                                             const bool& force) {
    ResultStatus s = Init();
    if (s.IsError()) {
        return s;
    }
    m_debugLog.PrintJob(m_jobId, "DeleteClone", -1,
                        "Request to Delete clone with target lun id [%s], target lun name [%s]",
                        lunId.c_str(), name.c_str());
    // This check runs after Init and the debug-log line, so even a rejected request opens the
    // session; this failure is not logged through Fail.
    if (lunId.empty() || name.empty()) {
        return ResultStatus(1, "Invalid input paramters. Missing Lun id or Lun name");
    }
    return CloneFlow(*MakeRestCloneDialogue(*this, s), m_params).Delete(lunId, name, force) ? ResultStatus()
                                                                                            : s;
}

ResultStatus CHuaweiRestManager::RemoveFromLunGroup(const std::string& lunId) {
    // Does not call Init itself; it works on the session as it stands.
    const std::string vstore = m_rest.getvStoreId();
    std::vector<_HuaweiLunGroupInfo> groups;
    ResultStatus s =
        RestRemoveRetrying([&] { return m_rest.getLunGroupsAssociatedToLun(groups, lunId, vstore); });
    for (const _HuaweiLunGroupInfo& g : groups) {
        const ResultStatus removed =
            RestRemoveRetrying([&] { return m_rest.removeLunFromLunGroup(g.id, lunId, vstore); });
        // Keeps the first error while still trying every group. For example, if the lookup
        // succeeds, group A fails and group B succeeds, A's error is returned.
        s = s.IsError() ? s : removed;
    }
    return s;
}
