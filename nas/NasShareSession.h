// One array session of a share-mapping call, over the CLI or REST, and the per-volume steps the
// mapping operations share whichever way the array is reached.
#pragma once

#include <functional>
#include <string>

#include "common/HuaweiCliParams.h"
#include "common/HuaweiMetaData.h"
#include "common/TavCriticalSection.h"
#include "nas/NasCliManager.h"
#include "nas/NasSnapEngine.h"
#include "platform/TavsoHost.h"
#include "rest/TavManageHuawei.h"

class NasShareSession {
  public:
    NasShareSession(bool rest, uint64_t jobId) : m_rest(rest), m_jobId(jobId), m_client(jobId) {}
    ~NasShareSession() { close(); }
    NasShareSession(const NasShareSession&) = delete;
    NasShareSession& operator=(const NasShareSession&) = delete;

    // A CLI manager logging through `logVolume`, or a REST session of the job.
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
    Failed,     // the volume was told why; the call goes on
    StopsCall,  // the volume was told why; the volumes after it are not looked at
};

// Maps each volume in turn through `map`, counting those mapped; false when one stops the call.
bool MapEachVolume(TAVSO::SnapInfo** volumes, short count,
                   const std::function<VolumeMapping(TAVSO::SnapInfo* volume)>& map, unsigned& mapped);

// Opens the session of a map operation; false (logged, reported with 62009 and status 11 on the
// first volume) when the array cannot be reached. Over the CLI the manager's error is the text.
bool OpenMapSession(const char* tag, TAVSO::SnapInfo* first, TavCriticalSection* cs,
                    const _HuaweiCliParams& parameters, const char* restFailure, const char* restError,
                    NasShareSession& session);

// What an unmap operation says when it cannot reach the array over REST.
struct UnmapWording {
    const char* tag;
    const char* restFailure;  // logged
    const char* restError;    // reported with 62010
};

// The start of every unmap: status 15 (unmap failed) on each volume until its work succeeds, the
// parameters of the array the job's metadata names, and the session. False (logged, reported on
// the first volume) when the call ends there.
bool OpenUnmapSession(const UnmapWording& wording, TAVSO::SnapInfo** volumes, short count,
                      TavCriticalSection* cs, const std::string& arrayName, const NasMountAccess& access,
                      NasShareSession& session);

// Every volume withdrawn in turn through `withdraw`, which reports its own failure; one that
// succeeds gets status 14 (unmapped). 0 when every volume was withdrawn, 1 otherwise (also when the
// call ends before the volumes).
int UnmapEachVolume(const UnmapWording& wording, TAVSO::SnapInfo** volumes, short count,
                    TavCriticalSection* cs, const std::string& arrayName, const NasMountAccess& access,
                    NasShareSession& session,
                    const std::function<bool(TAVSO::SnapInfo* volume, _MetaDataParams& record)>& withdraw);
