// The REST clone manager of one array: one session shared by all clone workers of that array,
// which call it at once (it takes no lock; the REST client accepts concurrent calls). It makes a
// clone LUN (a new LUN, or a retired one reused), completes it and deletes or retires it.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <string>

#include "common/HuaweiCliParams.h"
#include "common/HuaweiLog.h"
#include "common/TavCriticalSection.h"
#include "platform/TavDebugLog.h"
#include "platform/TavsoHost.h"
#include "rest/HuaweiManageBase.h"
#include "rest/HuaweiRestRecords.h"
#include "rest/TavManageHuawei.h"

class CHuaweiRestManager final : public CHuaweiManagerBase {
  public:
    // The critical section is not used: REST sessions need no serialised log-in.
    CHuaweiRestManager(TAVSO::TAVOSUtil* osUtil, TavCriticalSection* criticalSection,
                       const _HuaweiCliParams& parameters, HuaweiLogFunc log, void* logContext);
    ~CHuaweiRestManager();
    CHuaweiRestManager(const CHuaweiRestManager&) = delete;
    CHuaweiRestManager& operator=(const CHuaweiRestManager&) = delete;

    // Opens the session once.
    HuaweiApi::ResultStatus Init() override;
    void Uninitialize() override;
    // cloneLunId names the clone LUN from the moment it is known, also when a later step fails.
    HuaweiApi::ResultStatus CreateClone(unsigned int& cloneLunId, const unsigned int& sourceLunId,
                                        const std::string& name) override;
    HuaweiApi::ResultStatus CompleteClone(const unsigned int& lunId, const std::string& name) override;
    // Presenting clone LUNs over REST is not part of this build: these fail with a clear text.
    HuaweiApi::ResultStatus MapDevice(const _MapParams& request) override;
    HuaweiApi::ResultStatus UnmapDevice(const std::string& lunId, const std::string& lunName,
                                        const std::string& hostName) override;
    // Success also when the LUN is gone or its ID now carries another name.
    HuaweiApi::ResultStatus DeleteClone(const std::string& lunId, const std::string& name,
                                        const bool& force) override;

    HuaweiApi::ResultStatus VerifyLunOnlineCheck(bool& online, const std::string& lunId, const int& polls,
                                                 const int& pauseMs);
    HuaweiApi::ResultStatus WaitForSyncJobCompletion(const std::string& cloneId, const std::string& secLunId,
                                                     const int& polls, const int& pauseMs);
    HuaweiApi::ResultStatus GetOlderDeletedLUN(_HuaweiCloneSecondaryLUN& oldest, unsigned int& count,
                                               std::list<_HuaweiCloneSecondaryLUN> secondaries);
    // Always success: what could not be done is logged.
    HuaweiApi::ResultStatus MarkForDeletion(const std::string& cloneId, const std::string& lunId,
                                            const std::string& lunName);
    HuaweiApi::ResultStatus RemoveFromLunGroup(const std::string& lunId);

  private:
    struct CloneTarget;
    // CreateClone's phases.
    HuaweiApi::ResultStatus ChooseTarget(const std::string& cloneId, CloneTarget& target);
    HuaweiApi::ResultStatus CreateTargetLun(const _HuaweiLUNInfo& source, const std::string& name,
                                            CloneTarget& target);
    HuaweiApi::ResultStatus JoinClone(const unsigned int& sourceLunId, const std::string& name,
                                      const CloneTarget& target, std::string& cloneId);
    // Takes the LUN out of its clone for good; a failure is logged under the tag.
    HuaweiApi::ResultStatus LeaveClone(const char* tag, const std::string& lunId, const std::string& cloneId);
    HuaweiApi::ResultStatus DeleteTargetLun(const std::string& lunId, const std::string& cloneId);
    void PruneRetired(const std::string& cloneId, const _HuaweiCloneSecondaryLUN& oldest);

    // The text logged (level 2 unless said) and returned with code 1.
    HuaweiApi::ResultStatus Fail(const char* tag, const std::string& text);
    void MLog(const char* tag, TAVSO::LogLevel level, const char* format, ...)
        __attribute__((format(printf, 4, 5)));

    TavManageHuawei m_rest;
    _HuaweiCliParams m_params;
    HuaweiLogFunc m_log;
    std::atomic<bool> m_sessionOpen{false};
    void* m_logContext;
    TavDebugLog m_debugLog;
    uint64_t m_jobId;
};
