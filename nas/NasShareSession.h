// The array sessions of a share-mapping call, over the CLI or REST, and the per-volume steps the
// mapping operations share whichever way the array is reached.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "common/HuaweiCliParams.h"
#include "common/HuaweiMetaData.h"
#include "common/TavCriticalSection.h"
#include "nas/NasCliManager.h"
#include "nas/NasSnapEngine.h"
#include "platform/TavsoHost.h"
#include "rest/TavManageHuawei.h"

// One array's session: a CLI manager, or a REST session of the job.
class NasShareSession {
  public:
    NasShareSession(bool rest, uint64_t jobId) : m_rest(rest), m_jobId(jobId), m_client(jobId) {}
    ~NasShareSession() { close(); }
    NasShareSession(const NasShareSession&) = delete;
    NasShareSession& operator=(const NasShareSession&) = delete;

    // Logs through `logVolume` over the CLI.
    bool open(TavCriticalSection* cs, const _HuaweiCliParams& parameters, TAVSO::SnapInfo* logVolume);
    void close();

    bool rest() const { return m_rest; }
    uint64_t jobId() const { return m_jobId; }
    CHuaweiManagerFS& cli() { return m_manager; }
    TavManageHuawei& client() { return m_client; }
    std::string cliError() const { return m_manager.GetLastErrorString(); }

  private:
    const bool m_rest;
    const uint64_t m_jobId;
    bool m_open = false;
    CHuaweiManagerFS m_manager;
    TavManageHuawei m_client;
};

// What a map or unmap operation says when it cannot reach an array.
struct SessionWording {
    const char* tag;
    const char* restFailure;  // logged over REST; over the CLI the manager's error is logged
    const char* restError;    // reported over REST; over the CLI the manager's error is reported
    int code;                 // the operation's error code
};

// The sessions of one call: one per array the volumes' metadata names, each over the transport
// chosen for its array, opened at the array's first volume and closed with the call.
class NasShareSessions {
  public:
    NasShareSessions(TavCriticalSection* cs, const NasMountAccess& access, uint64_t jobId,
                     const SessionWording& wording)
        : m_cs(cs), m_access(access), m_jobId(jobId), m_wording(wording) {}

    enum class Failure {
        None,
        NoParameters,  // the array's parameters cannot be had (asked again for each volume)
        Unreachable,   // the session could not be opened: this volume was told why
        PassedOver,    // an earlier volume found the array unreachable
    };
    // The session of the array `arrayId`, over REST whatever was chosen when `forceRest`; null with
    // the failure when there is none.
    NasShareSession* of(TAVSO::SnapInfo* volume, const std::string& arrayId, bool forceRest,
                        Failure& failure);
    void closeAll() { m_sessions.clear(); }

  private:
    TavCriticalSection* m_cs;
    const NasMountAccess& m_access;
    const uint64_t m_jobId;
    const SessionWording m_wording;
    std::map<std::string, std::unique_ptr<NasShareSession>> m_sessions;  // null: unreachable
};

// Metadata 1 of the volume, parsed. On false the failure is logged, reported (62033) and the volume
// has `failedStatus`.
bool ReadMappedRecord(const char* tag, TAVSO::SnapInfo* volume, int failedStatus, _MetaDataParams& record);
// Writes the record back as metadata 1; false (logged) when it could not be stored.
bool StoreMappedRecord(const char* tag, TAVSO::SnapInfo* volume, _MetaDataParams& record);
// 0 when every volume succeeded, 1 when none did, 2 otherwise.
int MappingResult(unsigned succeeded, short count);

// What became of one volume of a map call.
enum class VolumeMapping {
    Mapped,
    Failed,     // the volume was told why (or its array was found unreachable before); the call goes on
    StopsCall,  // the volume was told why; the volumes after it are not looked at
};

// Maps each volume in turn through `map`, counting those mapped; false when one stops the call.
bool MapEachVolume(TAVSO::SnapInfo** volumes, short count,
                   const std::function<VolumeMapping(TAVSO::SnapInfo* volume)>& map, unsigned& mapped);

// The session a volume is mapped in: that of the array its record names. Null when there is none:
// the volume has status 11 (map failed) and was told why, unless an earlier volume found its array
// unreachable.
NasShareSession* MapSessionFor(const char* tag, NasShareSessions& sessions, TAVSO::SnapInfo* volume,
                               const _MetaDataParams& record, bool forceRest);

// Every volume withdrawn in turn, each on the array its metadata names, through `withdraw`, which
// reports its own failure; one that succeeds gets status 14 (unmapped). Every volume has status 15
// (unmap failed) until its work succeeds. 0 when every volume was withdrawn, 1 otherwise.
int UnmapEachVolume(const SessionWording& wording, TAVSO::SnapInfo** volumes, short count,
                    TavCriticalSection* cs, uint64_t jobId, const NasMountAccess& access,
                    const std::function<bool(NasShareSession& session, TAVSO::SnapInfo* volume,
                                             _MetaDataParams& record)>& withdraw);
