// The REST clone manager of one array: one session shared by all clone workers of that array,
// which call it at once (it takes no lock; the REST client accepts concurrent calls). It makes a
// clone LUN (a new LUN, or a retired one reused), completes it, and deletes or retires it, through
// the clone flow (common/CloneFlow); it presents it to hosts and withdraws it
// (HuaweiRestManagerMapping.cpp).
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <string>

#include "common/HuaweiCliParams.h"
#include "common/HuaweiLeftObjects.h"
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
    // cloneLunId names the clone LUN from the moment it is known, also when a later step fails. A
    // failure takes away a clone LUN that already carries the name.
    HuaweiApi::ResultStatus CreateClone(unsigned int& cloneLunId, const unsigned int& sourceLunId,
                                        const std::string& name) override;
    // Synchronises the clone LUN once more and splits it; a full clone also leaves its clone. A clone
    // LUN that fails is deleted, or retired when it is an incremental clone still good.
    HuaweiApi::ResultStatus CompleteClone(const unsigned int& lunId, const std::string& name) override;
    // Presents the clone LUN to the request's host (host, host group, LUN group and view of the
    // LUN's own), or adds it to the configured view. Stops at the first failing step; what was made
    // before it stays, and a repeated call finds and reuses it.
    HuaweiApi::ResultStatus MapDevice(const _MapParams& request) override;
    // Withdraws it through the configured view, or the view built for the LUN and host when none is
    // configured. Fails only when the session cannot be opened, the input is empty, the LUN is not
    // there or carries another name, or the array refuses to take it out of its view; parts already
    // gone count as withdrawn.
    HuaweiApi::ResultStatus UnmapDevice(const std::string& lunId, const std::string& lunName,
                                        const std::string& hostName) override;
    // The same through `mappingView` instead of the configured view; empty: through the view built
    // for the LUN and host.
    HuaweiApi::ResultStatus UnmapDevice(const std::string& lunId, const std::string& lunName,
                                        const std::string& hostName, const std::string& mappingView);
    // The LUN groups and views the withdrawals since the last call could not take away.
    LeftObjects TakeLeftObjects() { return m_left.take(); }
    // Success also when the LUN is gone or its ID now carries another name.
    HuaweiApi::ResultStatus DeleteClone(const std::string& lunId, const std::string& name,
                                        const bool& force) override;

    // Takes the LUN out of every LUN group it is in; the first failing answer, or success.
    HuaweiApi::ResultStatus RemoveFromLunGroup(const std::string& lunId);

    // The array host of the initiator: the one it is bound to (also another host's), else the
    // host of that name, else a new one; with createIfMissing false an unknown initiator gives
    // success and an empty ID.
    HuaweiApi::ResultStatus GetHostIDForInitiator(std::string& hostId, const _MapHostHBA& hba,
                                                  const bool& isVMware, const std::string& hostName,
                                                  const bool& createIfMissing);
    // Finds or creates the host group and adds the host (already a member is success).
    HuaweiApi::ResultStatus AssociateHostToHostGroup(std::string& hostGroupId, std::string hostId,
                                                     std::string hostGroupName);
    HuaweiApi::ResultStatus AssociateToLunGroup(const std::string& lunGroupId, const std::string& lunId);

  private:
    // The clone flow's requests on this session.
    friend class CHuaweiRestCloneDialogue;

    // The presenting phases of MapDevice and UnmapDevice.
    HuaweiApi::ResultStatus CheckCloneLun(const char* tag, const std::string& lunId,
                                          const std::string& lunName);
    HuaweiApi::ResultStatus MapThroughOwnView(const _MapParams& request, const std::string& lunId);
    HuaweiApi::ResultStatus MapThroughConfiguredView(const _MapParams& request, const std::string& lunId);
    // Logs "[ERROR: [<error>]] <what>" to the debug log and returns code 1 with the error's text.
    HuaweiApi::ResultStatus DebugFail(const char* tag, const HuaweiApi::ResultStatus& error,
                                      const std::string& what);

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
    LeftObjects m_left;
    uint64_t m_jobId;
};
