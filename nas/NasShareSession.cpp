#include "nas/NasShareSession.h"

#include <vector>

#include "common/HuaweiLog.h"
#include "common/HuaweiOperationCodes.h"

namespace {

const size_t kMetadataSize = 4096;

}  // namespace

bool NasShareSession::open(TavCriticalSection* cs, const _HuaweiCliParams& parameters,
                           TAVSO::SnapInfo* logVolume) {
    m_open = m_rest ? m_client.createSession(parameters.userName, parameters.password, parameters.hostName)
                    : m_manager.Init(cs, parameters, Log, logVolume);
    return m_open;
}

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
    short length = static_cast<short>(kMetadataSize);
    if (volume->getMetadata(TAVSO::METADATA_SNAP, buffer.data(), &length) == 1) {
        Log(tag, volume, TAVSO::LOG_ERROR, "%s: Failed to get Metadata", tag);
        setError(volume, ErrorCode::kMetadata, "Failed to get Metedata");
        volume->setStatus(failedStatus);
        return false;
    }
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

int MappingResult(unsigned succeeded, short count) {
    if (succeeded == 0) {
        return 1;
    }
    return succeeded < static_cast<unsigned>(count) ? 2 : 0;
}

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
void failConnect(const char* tag, TAVSO::SnapInfo* first, NasShareSession& session, const char* restFailure,
                 const char* restError, int code) {
    if (session.rest()) {
        Log(tag, first, TAVSO::LOG_ERROR, "%s", restFailure);
        setError(first, code, restError);
        return;
    }
    const std::string error = session.cliError();
    Log(tag, first, TAVSO::LOG_ERROR, "[ERROR] connecting to array failed [%s]", error.c_str());
    setError(first, code, error.c_str());
}

}  // namespace

bool OpenMapSession(const char* tag, TAVSO::SnapInfo* first, TavCriticalSection* cs,
                    const _HuaweiCliParams& parameters, const char* restFailure, const char* restError,
                    NasShareSession& session) {
    if (session.open(cs, parameters, first)) {
        return true;
    }
    failConnect(tag, first, session, restFailure, restError, ErrorCode::kMap);
    first->setStatus(VolumeStatus::kNotMapped);
    return false;
}

bool OpenUnmapSession(const UnmapWording& wording, TAVSO::SnapInfo** volumes, short count,
                      TavCriticalSection* cs, const std::string& arrayName, const NasMountAccess& access,
                      NasShareSession& session) {
    for (short i = 0; i < count; ++i) {
        volumes[i]->setStatus(VolumeStatus::kUnmapFailed);
    }
    TAVSO::SnapInfo* first = volumes[0];
    _HuaweiCliParams parameters;
    if (!access.load || !access.load(first, arrayName, parameters)) {
        Log(wording.tag, first, TAVSO::LOG_ERROR, "%s: Failed to get Huawei Array Prameters [%s]",
            wording.tag, arrayName.c_str());
        return false;
    }
    if (session.open(cs, parameters, first)) {
        return true;
    }
    failConnect(wording.tag, first, session, wording.restFailure, wording.restError, ErrorCode::kUnmap);
    return false;
}

int UnmapEachVolume(const UnmapWording& wording, TAVSO::SnapInfo** volumes, short count,
                    TavCriticalSection* cs, const std::string& arrayName, const NasMountAccess& access,
                    NasShareSession& session,
                    const std::function<bool(TAVSO::SnapInfo* volume, _MetaDataParams& record)>& withdraw) {
    if (!OpenUnmapSession(wording, volumes, count, cs, arrayName, access, session)) {
        return 1;
    }
    int result = 0;
    for (short i = 0; i < count; ++i) {
        TAVSO::SnapInfo* volume = volumes[i];
        _MetaDataParams record;
        if (!ReadMappedRecord(wording.tag, volume, VolumeStatus::kUnmapFailed, record) ||
            !withdraw(volume, record)) {
            result = 1;
            continue;
        }
        volume->setStatus(VolumeStatus::kUnmapped);
    }
    session.close();
    return result;
}
