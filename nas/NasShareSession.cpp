/*
 * Backs the share-mapping operations with per-array sessions and the per-volume steps they share.
 * NasShareSession wraps either a CLI manager or a REST client, chosen at construction and torn
 * down by close or the destructor. NasShareSessions opens one session per array ID at that array's
 * first volume and keeps an unreachable array as a null entry. Map and unmap loops read each
 * volume's record with ReadMappedRecord and get the session of the array it names. MappingResult
 * and UnmapEachVolume turn the outcomes into a call result.
 */
#include "nas/NasShareSession.h"

#include <vector>

#include "common/HuaweiLog.h"
#include "common/HuaweiOperationCodes.h"

namespace {

const size_t kMetadataSize = 4096;

}  // namespace

// m_open records whether opening succeeded, so close tears down only a session that actually
// opened.
bool NasShareSession::open(TavCriticalSection* cs, const _HuaweiCliParams& parameters,
                           TAVSO::SnapInfo* logVolume) {
    m_open = m_rest ? m_client.createSession(parameters.userName, parameters.password, parameters.hostName)
                    : m_manager.Init(cs, parameters, Log, logVolume);
    return m_open;
}

// A second call does nothing. The destructor calls it, so clearing the session map closes every
// open session.
void NasShareSession::close() {
    if (!m_open) {
        return;
    }
    m_open = false;
    if (m_rest) {
        m_client.closeSession();
    } else {
        m_manager.Uninitialize();
    }
}

bool ReadMappedRecord(const char* tag, TAVSO::SnapInfo* volume, int failedStatus, _MetaDataParams& record) {
    std::vector<char> buffer(kMetadataSize, '\0');
    // Passed as the buffer's size; a getMetadata result of 1 counts as failure.
    short length = static_cast<short>(kMetadataSize);
    if (volume->getMetadata(TAVSO::METADATA_SNAP, buffer.data(), &length) == 1) {
        Log(tag, volume, TAVSO::LOG_ERROR, "%s: Failed to get Metadata", tag);
        setError(volume, ErrorCode::kMetadata, "Failed to get Metedata");
        volume->setStatus(failedStatus);
        return false;
    }
    // The last byte is forced to NUL so the parser sees terminated text even when the metadata
    // fills all 4096 bytes.
    buffer.back() = '\0';
    if (!GetMetaDataParams(volume, buffer.data(), &record)) {
        Log(tag, volume, TAVSO::LOG_ERROR, "%s:[ERROR] GetMetaDataParams failed", tag);
        setError(volume, ErrorCode::kMetadata, "Get-MetaData Parameters failed");
        volume->setStatus(failedStatus);
        return false;
    }
    return true;
}

bool StoreMappedRecord(const char* tag, TAVSO::SnapInfo* volume, _MetaDataParams& record) {
    char text[kMetadataSize];
    if (!ConstructMetaData(text, sizeof text, &record) ||
        volume->setMetadata(TAVSO::METADATA_SNAP, text) == 1) {
        Log(tag, volume, TAVSO::LOG_ERROR, "[ERROR]Failed to set metadata ");
        return false;
    }
    return true;
}

// Of five volumes, 3 succeeded gives 2, 5 gives 0 and 0 gives 1; zero volumes also give 1.
int MappingResult(unsigned succeeded, short count) {
    if (succeeded == 0) {
        return 1;
    }
    return succeeded < static_cast<unsigned>(count) ? 2 : 0;
}

// mapped is added to, not reset. The first StopsCall returns false at once; later volumes are not
// passed to map, and the count so far stands.
bool MapEachVolume(TAVSO::SnapInfo** volumes, short count,
                   const std::function<VolumeMapping(TAVSO::SnapInfo* volume)>& map, unsigned& mapped) {
    for (short i = 0; i < count; ++i) {
        const VolumeMapping outcome = map(volumes[i]);
        if (outcome == VolumeMapping::StopsCall) {
            return false;
        }
        mapped += outcome == VolumeMapping::Mapped ? 1 : 0;
    }
    return true;
}

namespace {

// Over the CLI the failure is the manager's last error; over REST the operation's own words.
void failConnect(const SessionWording& wording, TAVSO::SnapInfo* volume, NasShareSession& session) {
    if (session.rest()) {
        Log(wording.tag, volume, TAVSO::LOG_ERROR, "%s", wording.restFailure);
        setError(volume, wording.code, wording.restError);
        return;
    }
    const std::string error = session.cliError();
    Log(wording.tag, volume, TAVSO::LOG_ERROR, "[ERROR] connecting to array failed [%s]", error.c_str());
    setError(volume, wording.code, error.c_str());
}

}  // namespace

// Outcomes are cached per array ID, failures too: an unreachable array is stored as null, so later
// volumes get PassedOver with no retry and no second report. Missing parameters are not stored and
// are asked for again each time. forceRest counts only when the session is created.
NasShareSession* NasShareSessions::of(TAVSO::SnapInfo* volume, const std::string& arrayId, bool forceRest,
                                      Failure& failure) {
    failure = Failure::None;
    auto known = m_sessions.find(arrayId);
    if (known != m_sessions.end()) {
        failure = known->second ? Failure::None : Failure::PassedOver;
        return known->second.get();
    }
    _HuaweiCliParams parameters;
    bool rest = false;
    if (!m_access.array || !m_access.array(volume, arrayId, parameters, rest)) {
        failure = Failure::NoParameters;
        return nullptr;
    }
    auto session = std::make_unique<NasShareSession>(rest || forceRest, m_jobId);
    if (!session->open(m_cs, parameters, volume)) {
        failConnect(m_wording, volume, *session);
        m_sessions.emplace(arrayId, nullptr);
        failure = Failure::Unreachable;
        return nullptr;
    }
    return m_sessions.emplace(arrayId, std::move(session)).first->second.get();
}

// PassedOver returns the stored null session without changing the volume's status. Only
// NoParameters and Unreachable set kNotMapped, and Unreachable was already reported by
// failConnect.
NasShareSession* MapSessionFor(const char* tag, NasShareSessions& sessions, TAVSO::SnapInfo* volume,
                               const _MetaDataParams& record, bool forceRest) {
    NasShareSessions::Failure failure = NasShareSessions::Failure::None;
    NasShareSession* session = sessions.of(volume, record.arrayId, forceRest, failure);
    switch (failure) {
        case NasShareSessions::Failure::None:
        case NasShareSessions::Failure::PassedOver:
            return session;
        case NasShareSessions::Failure::NoParameters:
            Log(tag, volume, TAVSO::LOG_ERROR, "Failed to get array-info [%s]", record.arrayId.c_str());
            break;
        case NasShareSessions::Failure::Unreachable:
            break;
    }
    volume->setStatus(VolumeStatus::kNotMapped);
    return nullptr;
}

int UnmapEachVolume(const SessionWording& wording, TAVSO::SnapInfo** volumes, short count,
                    TavCriticalSection* cs, uint64_t jobId, const NasMountAccess& access,
                    const std::function<bool(NasShareSession& session, TAVSO::SnapInfo* volume,
                                             _MetaDataParams& record)>& withdraw) {
    // Every volume starts as unmap failed, so any that does not reach the end of its pass keeps
    // that status.
    for (short i = 0; i < count; ++i) {
        volumes[i]->setStatus(VolumeStatus::kUnmapFailed);
    }
    NasShareSessions sessions(cs, access, jobId, wording);
    int result = 0;
    for (short i = 0; i < count; ++i) {
        TAVSO::SnapInfo* volume = volumes[i];
        _MetaDataParams record;
        if (!ReadMappedRecord(wording.tag, volume, VolumeStatus::kUnmapFailed, record)) {
            result = 1;
            continue;
        }
        NasShareSessions::Failure failure = NasShareSessions::Failure::None;
        NasShareSession* session = sessions.of(volume, record.arrayId, false, failure);
        // Only missing parameters are logged here. An unreachable array was reported by
        // failConnect at its first volume, and later volumes on it fail silently.
        if (failure == NasShareSessions::Failure::NoParameters) {
            Log(wording.tag, volume, TAVSO::LOG_ERROR, "%s: Failed to get Huawei Array Prameters [%s]",
                wording.tag, record.arrayId.c_str());
        }
        if (!session || !withdraw(*session, volume, record)) {
            result = 1;
            continue;
        }
        volume->setStatus(VolumeStatus::kUnmapped);
    }
    sessions.closeAll();
    return result;
}
