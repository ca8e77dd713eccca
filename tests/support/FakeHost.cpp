/*
 * Implements the fake host volume and OS utility. Each interface call either answers from public
 * scripted members or serves state held in private members, and appends what the plug-in told it
 * to a record. Records and plug-in-visible state change under the object's mutex, and the
 * accessors return copies, so a test can read while plug-in threads still call. Calls that fill a
 * caller buffer share two helpers: copyTruncated for calls that cannot report failure, and
 * copyWhole for calls that answer 2 with the size needed. Forced answers queued in deques are
 * consumed first, one per call, before the regular path.
 */
#include "tests/support/FakeHost.h"

#include <algorithm>
#include <cstring>

namespace tavso::test {

namespace {

using Guard = std::lock_guard<std::mutex>;

// A null pointer becomes an empty string, so setSnapName(nullptr) records "".
std::string text(const char* s) {
    return s ? std::string(s) : std::string();
}

// Keeps a null pointer apart from an empty text; a RescanCall host of none means the plug-in
// passed null.
std::optional<std::string> optionalText(const char* s) {
    return s ? std::optional<std::string>(s) : std::nullopt;
}

std::vector<std::string> list(const char** items) {
    std::vector<std::string> out;
    // A null list gives an empty vector; otherwise items are read until the first null entry.
    for (; items && *items; ++items) {
        out.emplace_back(*items);
    }
    return out;
}

// Copies as much as fits (always NUL-terminated) and writes the copied length back.
template <typename Len>
void copyTruncated(const std::string& value, char* buffer, Len* length) {
    // Nothing is written and the length is left as it was when the buffer or length is null or the
    // length is not positive.
    if (!buffer || !length || *length <= 0) {
        return;
    }
    // One byte is kept for the NUL: "abcdefg" into length 5 copies "abcd" and writes 4 back.
    size_t n = std::min(value.size(), static_cast<size_t>(*length) - 1);
    std::memcpy(buffer, value.data(), n);
    buffer[n] = '\0';
    *length = static_cast<Len>(n);
}

// 0 when the text and its NUL fit (length set to the text's length); otherwise 2 with the size
// needed written back and nothing copied.
template <typename Len>
int copyWhole(const std::string& value, char* buffer, Len* length) {
    // Without a length pointer there is nowhere to report a size, so the call fails with 1 and
    // touches nothing.
    if (!length) {
        return 1;
    }
    // A null buffer acts as a size query. For "abc", which needs 4: length 3 writes 4 back and
    // returns 2; length 4 copies "abc" with its NUL and writes 3 back.
    if (!buffer || *length <= 0 || static_cast<size_t>(*length) < value.size() + 1) {
        *length = static_cast<Len>(value.size() + 1);
        return 2;
    }
    std::memcpy(buffer, value.c_str(), value.size() + 1);
    *length = static_cast<Len>(value.size());
    return 0;
}

}  // namespace

void PrintTo(const ErrorReport& e, std::ostream* os) {
    *os << "{" << e.code << ", \"";
    // Only line breaks and double quotes are escaped; e.g. text a"b and a CR LF prints as {code,
    // "a\"b\r\n"}.
    for (char c : e.text) {
        switch (c) {
            case '\n':
                *os << "\\n";
                break;
            case '\r':
                *os << "\\r";
                break;
            case '"':
                *os << "\\\"";
                break;
            default:
                *os << c;
        }
    }
    *os << "\"}";
}

std::string LogLine::message() const {
    size_t n = std::strlen(kLogPrefix);
    // Same prefix stripping as DebugLine::message.
    return text.compare(0, n, kLogPrefix) == 0 ? text.substr(n) : text;
}

// ---- FakeVolume: state and records ----

void FakeVolume::setInitialStatus(int status) {
    // Unlike setStatus, this does not add to the history, so statuses() lists only what the
    // plug-in set.
    Guard g(m_lock);
    m_status = status;
}

void FakeVolume::storeMetadata(int id, const std::string& value) {
    Guard g(m_lock);
    // Bypasses the write record and setMetadataResult, so state prepared by a test is never
    // counted as a plug-in write.
    m_metadata[id] = value;
}

void FakeVolume::storeTransient(int id, const std::string& value) {
    Guard g(m_lock);
    m_transient[id] = value;
}

void FakeVolume::setSnapDeviceText(const std::string& device) {
    Guard g(m_lock);
    m_snapDevice = device;
}

int FakeVolume::status() const {
    Guard g(m_lock);
    return m_status;
}

std::vector<int> FakeVolume::statuses() const {
    Guard g(m_lock);
    return m_statuses;
}

std::vector<ErrorReport> FakeVolume::errors() const {
    Guard g(m_lock);
    return m_errors;
}

std::vector<LogLine> FakeVolume::logs() const {
    Guard g(m_lock);
    return m_logs;
}

std::vector<std::string> FakeVolume::messages() const {
    std::vector<std::string> out;
    for (const LogLine& l : logs()) {
        out.push_back(l.message());
    }
    return out;
}

bool FakeVolume::logged(const std::string& message, std::optional<int> level,
                        const std::optional<std::string>& tag) const {
    for (const LogLine& l : logs()) {
        // An unset level or tag matches any line.
        if (l.message() == message && (!level || *level == l.level) && (!tag || *tag == l.tag)) {
            return true;
        }
    }
    return false;
}

bool FakeVolume::loggedContaining(const std::string& fragment) const {
    for (const LogLine& l : logs()) {
        // Searches the raw text, prefix included.
        if (l.text.find(fragment) != std::string::npos) {
            return true;
        }
    }
    return false;
}

std::string FakeVolume::logText() const {
    std::string out;
    for (const LogLine& l : logs()) {
        out += l.tag + "|" + std::to_string(l.level) + "|" + l.text + "\n";
    }
    return out;
}

std::vector<MetadataWrite> FakeVolume::metadataWrites() const {
    Guard g(m_lock);
    return m_writes;
}

std::optional<std::string> FakeVolume::metadata(int id) const {
    Guard g(m_lock);
    auto it = m_metadata.find(id);
    return it == m_metadata.end() ? std::nullopt : std::optional<std::string>(it->second);
}

std::optional<std::string> FakeVolume::transient(int id) const {
    Guard g(m_lock);
    auto it = m_transient.find(id);
    return it == m_transient.end() ? std::nullopt : std::optional<std::string>(it->second);
}

std::string FakeVolume::snapDevice() const {
    Guard g(m_lock);
    return m_snapDevice;
}

std::string FakeVolume::snapNameSet() const {
    Guard g(m_lock);
    return m_snapNameSet;
}

std::vector<std::string> FakeVolume::credentialRequests() const {
    Guard g(m_lock);
    return m_credentialRequests;
}

std::optional<int> FakeVolume::sourceLunId() const {
    Guard g(m_lock);
    return m_sourceLunId;
}

std::vector<int> FakeVolume::snapFlagsSet() const {
    Guard g(m_lock);
    return m_snapFlags;
}

uint64_t FakeVolume::volumeFlagsAdded() const {
    Guard g(m_lock);
    return m_volumeFlags;
}

// Clears records only; status, metadata, transient metadata, snap device and the chosen array
// stay, so a later phase can be checked on its own.
void FakeVolume::clearRecords() {
    Guard g(m_lock);
    m_statuses.clear();
    m_errors.clear();
    m_logs.clear();
    m_writes.clear();
    m_credentialRequests.clear();
}

// ---- FakeVolume: TAVSO::SnapInfo ----

void FakeVolume::getSnapName(char* buffer, short* length) {
    Guard g(m_lock);
    copyTruncated(snapName, buffer, length);
}

void FakeVolume::setSnapName(const char* name) {
    Guard g(m_lock);
    m_snapNameSet = text(name);
}

// Answers 1 until setLoginCredentials has succeeded, and again when the chosen array has no entry
// in credentials; otherwise copyWhole decides between 0 and 2.
int FakeVolume::getLoginCredentials(char* buffer, short* length) {
    Guard g(m_lock);
    if (!m_arrayChosen) {
        return 1;
    }
    auto it = credentials.find(m_chosenArray);
    if (it == credentials.end()) {
        return 1;
    }
    return copyWhole(it->second, buffer, length);
}

int FakeVolume::setLoginCredentials(const char* arrayId) {
    Guard g(m_lock);
    // The request is recorded even when refused; a refusal keeps any earlier choice of array.
    m_credentialRequests.push_back(text(arrayId));
    if (setLoginCredentialsResult != 0) {
        return setLoginCredentialsResult;
    }
    m_chosenArray = text(arrayId);
    m_arrayChosen = true;
    return 0;
}

int FakeVolume::getHostId(char* buffer, short* length) {
    Guard g(m_lock);
    // A forced answer writes its lengthOut back, if a length is given, and copies nothing; e.g.
    // {2, 6000} reports "too small, need 6000".
    if (!hostIdAnswers.empty()) {
        ForcedAnswer a = hostIdAnswers.front();
        hostIdAnswers.pop_front();
        if (length) {
            *length = static_cast<short>(a.lengthOut);
        }
        return a.result;
    }
    if (!hostId) {
        return 1;
    }
    return copyWhole(*hostId, buffer, length);
}

bool FakeVolume::isFlagSet(uint64_t flag) {
    Guard g(m_lock);
    // True when any bit of the argument is set in the scripted flags or in those added by the
    // plug-in: flags 1 and added 2 make isFlagSet(3) true.
    return ((flags | m_volumeFlags) & flag) != 0;
}

void FakeVolume::setSnapFlag(int flag) {
    Guard g(m_lock);
    m_snapFlags.push_back(flag);
}

int FakeVolume::getStatus() {
    Guard g(m_lock);
    return m_status;
}

void FakeVolume::setStatus(int status) {
    Guard g(m_lock);
    // getStatus returns only the latest value; each set also goes into the history.
    m_status = status;
    m_statuses.push_back(status);
}

void FakeVolume::getSourceDevice(char* buffer, short* length) {
    Guard g(m_lock);
    copyTruncated(sourceDevice, buffer, length);
}

void FakeVolume::getSnapDevice(char* buffer, short* length) {
    Guard g(m_lock);
    copyTruncated(m_snapDevice, buffer, length);
}

void FakeVolume::setSnapDevice(const char* device) {
    Guard g(m_lock);
    m_snapDevice = text(device);
}

int FakeVolume::getMetadata(int id, char* buffer, short* length) {
    Guard g(m_lock);
    auto forced = getMetadataResult.find(id);
    // A forced entry of 0 is ignored and the call falls through to the stored value; an id with no
    // stored value answers 1.
    if (forced != getMetadataResult.end() && forced->second != 0) {
        return forced->second;
    }
    auto it = m_metadata.find(id);
    if (it == m_metadata.end()) {
        return 1;
    }
    return copyWhole(it->second, buffer, length);
}

int FakeVolume::setMetadata(int id, const char* value) {
    Guard g(m_lock);
    // The write is recorded before the scripted result is checked, so a refused write shows in
    // metadataWrites while the stored value stays unchanged.
    m_writes.push_back({id, text(value), false});
    if (setMetadataResult != 0) {
        return setMetadataResult;
    }
    m_metadata[id] = text(value);
    return 0;
}

void FakeVolume::reportError(int code, const char* value) {
    Guard g(m_lock);
    m_errors.push_back({code, text(value)});
}

void FakeVolume::log(int level, const char* tag, const char* value) {
    Guard g(m_lock);
    m_logs.push_back({level, text(tag), text(value)});
}

void FakeVolume::setSourceLunId(int lunId) {
    Guard g(m_lock);
    m_sourceLunId = lunId;
}

// Reads only scripted members, so no lock is taken; those members must be set before the call.
unsigned FakeVolume::getNumericId() {
    return numericId;
}

void FakeVolume::getConfigInt(const char* key, int* value) {
    auto it = configInt.find(text(key));
    // A missing key leaves *value untouched, so the caller's default stands.
    if (it != configInt.end() && value) {
        *value = it->second;
    }
}

void FakeVolume::getConfigString(const char* key, char* buffer, int* length) {
    auto it = configString.find(text(key));
    // A missing key leaves the buffer and length untouched; the int length goes through the same
    // helper as the short ones.
    if (it != configString.end()) {
        copyTruncated(it->second, buffer, length);
    }
}

void FakeVolume::setTransientMetadata(int id, const char* value) {
    Guard g(m_lock);
    // Transient writes never fail; they are recorded with the transient mark set.
    m_writes.push_back({id, text(value), true});
    m_transient[id] = text(value);
}

int FakeVolume::getValueInt(int key, int* value) {
    auto it = valueInt.find(key);
    // A missing key or a null value pointer answers 1 and writes nothing.
    if (it == valueInt.end() || !value) {
        return 1;
    }
    *value = it->second;
    return 0;
}

int FakeVolume::getValueString(int key, char* buffer, short* length) {
    auto it = valueString.find(key);
    if (it == valueString.end()) {
        return 1;
    }
    return copyWhole(it->second, buffer, length);
}

void FakeVolume::addVolumeFlag(uint64_t flag) {
    Guard g(m_lock);
    m_volumeFlags |= flag;
}

// A missing id answers false and leaves the caller's string untouched.
bool FakeVolume::getTransientMetadata(short id, std::string& value) {
    Guard g(m_lock);
    auto it = m_transient.find(id);
    if (it == m_transient.end()) {
        return false;
    }
    value = it->second;
    return true;
}

// ---- FakeOsUtil ----

std::vector<RescanCall> FakeOsUtil::rescans() const {
    Guard g(m_lock);
    return m_rescans;
}

std::vector<ListDevicesCall> FakeOsUtil::listDevicesCalls() const {
    Guard g(m_lock);
    return m_listCalls;
}

std::vector<VmwarePageCall> FakeOsUtil::vmwarePageCalls() const {
    Guard g(m_lock);
    return m_pageCalls;
}

std::vector<InitiatorsCall> FakeOsUtil::initiatorCalls() const {
    Guard g(m_lock);
    return m_initiatorCalls;
}

std::vector<std::string> FakeOsUtil::arrayCredentialRequests() const {
    Guard g(m_lock);
    return m_arrayCredentialRequests;
}

void FakeOsUtil::rescanBus(const char* host, const char** initiatorList, const char** devicesToRemove) {
    // The call is built before locking, and the hook runs after the lock is released, so onRescan
    // may read these records without locking the same mutex twice.
    RescanCall call{optionalText(host), list(initiatorList), list(devicesToRemove)};
    {
        Guard g(m_lock);
        m_rescans.push_back(call);
    }
    if (onRescan) {
        onRescan(call);
    }
}

int FakeOsUtil::listDevices(const char* host, const char* vendor, char separator, int length, char* buffer) {
    Guard g(m_lock);
    m_listCalls.push_back({optionalText(host), text(vendor), separator, length});
    // The separator is recorded but not applied; a forced answer is returned with nothing copied.
    if (!listDevicesAnswers.empty()) {
        int forced = listDevicesAnswers.front();
        listDevicesAnswers.pop_front();
        return forced;
    }
    // The return doubles as the size needed, NUL included: "sda,sdb" with length 7 returns 8, with
    // length 8 copies it and returns 0.
    if (!buffer || length < 0 || static_cast<size_t>(length) < deviceList.size() + 1) {
        return static_cast<int>(deviceList.size() + 1);
    }
    std::memcpy(buffer, deviceList.c_str(), deviceList.size() + 1);
    return 0;
}

bool FakeOsUtil::answerInitiators(const InitiatorList& answer, bool esx, const char* host,
                                  const char* arrayId, char* names, short* namesLength, char* kinds,
                                  short* kindsLength, short* count) {
    Guard g(m_lock);
    // The call counts as size-only when either buffer is null; it is recorded even when the
    // scripted result is false.
    m_initiatorCalls.push_back({optionalText(host), text(arrayId), esx, !names || !kinds});
    if (!answer.result) {
        return false;
    }
    std::string joined;
    for (size_t i = 0; i < answer.names.size(); ++i) {
        joined += (i ? "," : "") + answer.names[i];
    }
    short n = static_cast<short>(answer.names.size());
    if (count) {
        *count = n;
    }
    // Sizes only: names "iqn.a" and "iqn.b" join to "iqn.a,iqn.b", so namesLength becomes 12 and
    // kindsLength 2.
    if (!names || !kinds) {
        if (namesLength) {
            *namesLength = static_cast<short>(joined.size() + 1);
        }
        if (kindsLength) {
            *kindsLength = n;
        }
        return true;
    }
    // Buffers too small answer false with nothing copied; count has already been written.
    if (!namesLength || !kindsLength || *namesLength < static_cast<short>(joined.size() + 1) ||
        *kindsLength < n) {
        return false;
    }
    std::memcpy(names, joined.c_str(), joined.size() + 1);
    for (short i = 0; i < n; ++i) {
        // Kind is 1 for iSCSI, 0 otherwise; a name without an iscsi entry counts as not iSCSI.
        bool iscsi = static_cast<size_t>(i) < answer.iscsi.size() && answer.iscsi[i];
        kinds[i] = iscsi ? 1 : 0;
    }
    *namesLength = static_cast<short>(joined.size());
    *kindsLength = n;
    return true;
}

bool FakeOsUtil::getInitiators(const char* host, const char* arrayId, char* names, short* namesLength,
                               char* kinds, short* kindsLength, short* count) {
    return answerInitiators(initiators, false, host, arrayId, names, namesLength, kinds, kindsLength, count);
}

bool FakeOsUtil::getESXInitiators(const char* host, const char* arrayId, char* names, short* namesLength,
                                  char* kinds, short* kindsLength, short* count) {
    return answerInitiators(esxInitiators, true, host, arrayId, names, namesLength, kinds, kindsLength,
                            count);
}

int FakeOsUtil::getArrayLoginCredentials(const char* arrayName, char* buffer, short* length) {
    Guard g(m_lock);
    // The name is recorded even when it has no credentials and the call answers 1.
    m_arrayCredentialRequests.push_back(text(arrayName));
    auto it = arrayCredentials.find(text(arrayName));
    if (it == arrayCredentials.end()) {
        return 1;
    }
    return copyWhole(it->second, buffer, length);
}

uint64_t FakeOsUtil::getJobId() {
    return jobId;
}

int FakeOsUtil::getVMwareDevicePage(const char* sourcePath, const char* device, const char* pageKind,
                                    int appId, int arg1, int arg2, char separator, int length, char* buffer) {
    Guard g(m_lock);
    m_pageCalls.push_back(
        {text(sourcePath), text(device), text(pageKind), appId, arg1, arg2, separator, length});
    // An unknown page kind answers 1 with the buffer untouched.
    auto it = vmwarePages.find(text(pageKind));
    if (it == vmwarePages.end()) {
        return 1;
    }
    // The length is this call's own copy, so the caller never learns how much was copied; the
    // scripted status is returned even when the text was cut.
    copyTruncated(it->second.text, buffer, &length);
    return it->second.status;
}

// Gives the base-pointer array the exported functions take; the vector does not own the volumes.
std::vector<TAVSO::SnapInfo*> volumeArray(const std::vector<FakeVolume*>& volumes) {
    return std::vector<TAVSO::SnapInfo*>(volumes.begin(), volumes.end());
}

}  // namespace tavso::test
