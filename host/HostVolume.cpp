/*
 * Serves one volume of a job to the plug-in. Its VolumeRecord is read and changed under m_mutex by
 * the getters and setters. Login texts are built from the HostConfig arrays, and log and error
 * text goes through JobLog, which masks the secrets. Text answers go into caller buffers through
 * copyOut, and result() turns the copy outcome into 0 for success, 2 for too small and 1
 * otherwise. setLoginCredentials picks the array that getLoginCredentials later describes; until
 * then getLoginCredentials answers 1.
 */
#include "host/HostVolume.h"

#include "host/BufferText.h"

namespace tavso::host {

// The volume-level text carries arrayId and engineId. The OS-level text below carries engineName
// and hostFlags instead.
std::string loginCredentialsText(const ArrayConfig& a) {
    return "{arrayId:" + a.arrayId + ",hostName:" + a.address + ",hostUserName:" + a.user +
           ",hostPassword:" + a.password + ",engineId:" + std::to_string(a.engineId) + "}";
}

std::string arrayLoginCredentialsText(const ArrayConfig& a) {
    return "{hostName:" + a.address + ",hostUserName:" + a.user + ",hostPassword:" + a.password +
           ",engineName:" + a.engineName + ",hostFlags:" + std::to_string(a.flags) + "}";
}

namespace {

// Any value other than Ok or TooSmall ends at 1.
int result(CopyResult r) {
    switch (r) {
        case CopyResult::Ok:
            return 0;
        case CopyResult::TooSmall:
            return 2;
        case CopyResult::Invalid:
            break;
    }
    return 1;
}

}  // namespace

HostVolume::HostVolume(VolumeRecord record, const HostConfig& config, JobLog& log, std::string hostId)
    : m_record(std::move(record)), m_config(config), m_log(log), m_hostId(std::move(hostId)) {}

VolumeRecord HostVolume::record() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_record;
}

void HostVolume::getSnapName(char* buffer, short* length) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The copy result is dropped, so the caller learns only what copyOut left in buffer and
    // length.
    copyOut(m_record.snapName, buffer, length);
}

void HostVolume::setSnapName(const char* name) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // A null name clears the snapshot name to empty.
    m_record.snapName = name != nullptr ? name : "";
}

int HostVolume::setLoginCredentials(const char* arrayId) {
    // The lookup runs outside the lock because m_config is only read. A null id is logged as
    // "(none)".
    const ArrayConfig* a = arrayId != nullptr ? m_config.findArray(arrayId) : nullptr;
    if (a == nullptr) {
        m_log.noteUnknownArray(arrayId != nullptr ? arrayId : "(none)");
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    // This is stored even when null, so a failed lookup also forgets an earlier array, and
    // getLoginCredentials then answers 1.
    m_loginArray = a;
    return a != nullptr ? 0 : 1;
}

int HostVolume::getLoginCredentials(char* buffer, short* length) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_loginArray == nullptr) {
        return 1;
    }
    return result(copyOut(loginCredentialsText(*m_loginArray), buffer, length));
}

int HostVolume::getHostId(char* buffer, short* length) {
    // No lock is taken: m_hostId is set only by the constructor.
    return result(copyOut(m_hostId, buffer, length));
}

bool HostVolume::isFlagSet(uint64_t flag) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return (m_record.flags & flag) != 0;
}

void HostVolume::setSnapFlag(int flag) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The flag goes through uint32_t, so a negative int never sets bits above 31. addVolumeFlag
    // ORs all 64 bits.
    m_record.flags |= static_cast<uint32_t>(flag);
}

int HostVolume::getStatus() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_record.status;
}

void HostVolume::setStatus(int status) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_record.status = status;
}

void HostVolume::getSourceDevice(char* buffer, short* length) {
    std::lock_guard<std::mutex> lock(m_mutex);
    copyOut(m_record.sourceDevice, buffer, length);
}

void HostVolume::getSnapDevice(char* buffer, short* length) {
    std::lock_guard<std::mutex> lock(m_mutex);
    copyOut(m_record.snapDevice, buffer, length);
}

void HostVolume::setSnapDevice(const char* device) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_record.snapDevice = device != nullptr ? device : "";
}

int HostVolume::getMetadata(int id, char* buffer, short* length) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_record.metadata.find(id);
    if (it == m_record.metadata.end()) {
        // A missing id answers 1, the same as an invalid copy.
        return 1;
    }
    return result(copyOut(it->second, buffer, length));
}

int HostVolume::setMetadata(int id, const char* text) {
    if (text == nullptr) {
        // Null text is refused with 1 and the record stays unchanged. Empty text is stored.
        return 1;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_record.metadata[id] = text;
    return 0;
}

void HostVolume::reportError(int code, const char* text) {
    // Masking happens before the lock. The stored error text and the logged line are both the
    // masked form.
    const std::string masked = m_log.mask(text != nullptr ? text : "");
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_record.errorCode = code;
        m_record.errorText = masked;
    }
    // The line is logged at level 2 with the code in front. For example, code 5 and "no LUN" give
    // "5 no LUN".
    m_log.add(2, "reportError", std::to_string(code) + " " + masked, m_record.id);
}

void HostVolume::log(int level, const char* tag, const char* text) {
    m_log.add(level, tag != nullptr ? tag : "", text != nullptr ? text : "", m_record.id);
}

void HostVolume::setSourceLunId(int lunId) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_record.sourceLunId = lunId;
}

unsigned HostVolume::getNumericId() {
    // There is no lock, and the record id is narrowed to unsigned.
    return static_cast<unsigned>(m_record.id);
}

void HostVolume::getConfigInt(const char* key, int* value) {
    if (key == nullptr || value == nullptr) {
        return;
    }
    // An unknown key leaves *value untouched, so the caller's default stands.
    if (auto v = m_config.configInt(key)) {
        *value = *v;
    }
}

void HostVolume::getConfigString(const char* key, char* buffer, int* length) {
    if (key == nullptr) {
        return;
    }
    // An unknown key copies an empty string.
    copyOut(m_config.configString(key).value_or(""), buffer, length);
}

void HostVolume::setTransientMetadata(int id, const char* text) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Null is stored as empty, and an existing entry for the id is overwritten.
    m_record.transient[id] = text != nullptr ? text : "";
}

int HostVolume::getValueInt(int key, int* value) {
    // Asked only for VMware volumes (application and Korvel ids): a host playing no ESX server has none.
    if (m_config.mountHost.esx.name.empty() || value == nullptr ||
        (key != TAVSO::GET_VALUE_SUBCLINET_ID && key != TAVSO::GET_VALUE_VOL_KORVL_ID)) {
        // A null value pointer or any other key also answers 1.
        return 1;
    }
    *value = key == TAVSO::GET_VALUE_SUBCLINET_ID ? 2 : 1;
    return 0;
}

int HostVolume::getValueString(int key, char* buffer, short* length) {
    // Only the source-path key is answered, and it gives the record's source device.
    if (key != TAVSO::GET_VALUE_VOL_SOURCE_PATH) {
        return 1;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    return result(copyOut(m_record.sourceDevice, buffer, length));
}

void HostVolume::addVolumeFlag(uint64_t flag) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_record.flags |= flag;
}

bool HostVolume::getTransientMetadata(short id, std::string& text) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_record.transient.find(id);
    // On false, text is left as the caller had it.
    if (it == m_record.transient.end()) {
        return false;
    }
    text = it->second;
    return true;
}

}  // namespace tavso::host
