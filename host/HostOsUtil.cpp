/*
 * Implements the framework-facing calls of HostOsUtil on top of the subclass hooks devices(),
 * initiators(), esxInitiators(), rescan() and the overridable deviceListFor() and vmwarePage().
 * Each call turns its C strings into std::string, asks a hook, and writes the answer into the
 * caller's buffer through copyOut or memcpy. Rescans and device listings take the one mutex, so a
 * listing never runs during a rescan. Initiator and credential answers take no lock.
 */
#include "host/HostOsUtil.h"

#include <strings.h>

#include <cstring>

#include "host/BufferText.h"
#include "host/HostVolume.h"

namespace tavso::host {

namespace {

// A null list, or one whose first entry is null, yields an empty vector.
std::vector<std::string> nullTerminated(const char** list) {
    std::vector<std::string> out;
    for (; list != nullptr && *list != nullptr; ++list) {
        out.emplace_back(*list);
    }
    return out;
}

// The text into a buffer of `length` bytes: 0, the size needed (above 0), or -1.
int answerText(const std::string& text, char* buffer, int length) {
    // capacity is a copy of length. On TooSmall the value returned is whatever copyOut left in it.
    int capacity = length;
    switch (copyOut(text, buffer, &capacity)) {
        case CopyResult::Ok:
            return 0;
        case CopyResult::TooSmall:
            return capacity;
        case CopyResult::Invalid:
            break;
    }
    return -1;
}

// The framework's two parallel buffers: names joined by commas, one kind byte per name (1 iSCSI).
bool answerInitiators(const std::vector<InitiatorConfig>& list, char* names, short* namesLength, char* kinds,
                      short* kindsLength, short* count) {
    // Both length pointers are needed in every call, since they carry the sizes back.
    if (namesLength == nullptr || kindsLength == nullptr) {
        return false;
    }
    std::string nameText;
    std::string kindBytes;
    for (const auto& i : list) {
        if (!nameText.empty()) {
            nameText += ',';
        }
        nameText += i.name;
        // Kind byte 1 marks iSCSI and 2 anything else. For example, a WWN followed by an iSCSI
        // name gives names "wwn,iqn" and kinds {2,1}.
        kindBytes += static_cast<char>(i.iscsi ? 1 : 2);
    }
    // count is written before any size check, so even a failing call reports how many initiators
    // there are.
    if (count != nullptr) {
        *count = static_cast<short>(kindBytes.size());
    }
    const short namesNeeded = neededShort(nameText);
    const short kindsNeeded = static_cast<short>(kindBytes.size());
    if (names == nullptr || kinds == nullptr) {
        // The sizing call: what the filling call must provide.
        *namesLength = nameText.empty() ? 0 : namesNeeded;
        *kindsLength = kindsNeeded;
        return true;
    }
    // The buffers are too small: both needed sizes go back and nothing is written.
    if (*namesLength < namesNeeded || *kindsLength < kindsNeeded) {
        *namesLength = namesNeeded;
        *kindsLength = kindsNeeded;
        return false;
    }
    std::memcpy(names, nameText.c_str(), nameText.size() + 1);
    std::memcpy(kinds, kindBytes.data(), kindBytes.size());
    *namesLength = static_cast<short>(nameText.size());
    *kindsLength = kindsNeeded;
    return true;
}

}  // namespace

std::string deviceListText(const std::vector<HostDevice>& devices, const std::string& vendor,
                           char separator) {
    std::string text;
    for (const auto& d : devices) {
        // This is a case-insensitive prefix match of the filter against the device vendor. For
        // example, "hua" keeps a vendor "HUAWEI". An empty filter keeps every device.
        if (!vendor.empty() && strncasecmp(d.vendor.c_str(), vendor.c_str(), vendor.size()) != 0) {
            continue;
        }
        if (!text.empty()) {
            text += separator;
        }
        text += d.path;
    }
    return text;
}

HostOsUtil::HostOsUtil(const HostConfig& config, uint64_t jobId) : m_config(config), m_jobId(jobId) {}

// The host argument is ignored. The lock keeps a rescan apart from any listing.
void HostOsUtil::rescanBus(const char*, const char** initiators, const char** devicesToRemove) {
    std::lock_guard<std::mutex> lock(m_mutex);
    rescan(nullTerminated(initiators), nullTerminated(devicesToRemove));
}

std::string HostOsUtil::deviceListFor(const char*, const std::string& vendor, char separator) {
    return deviceListText(devices(), vendor, separator);
}

int HostOsUtil::vmwarePage(const std::string&, const std::string&, std::string&) {
    // Not an ESX host: there is no VMware server to ask.
    return 1;
}

int HostOsUtil::listDevices(const char* host, const char* vendor, char separator, int length, char* buffer) {
    // A negative length is refused before the lock is taken.
    if (length < 0) {
        return -1;
    }
    std::string text;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A null vendor means no filter.
        text = deviceListFor(host, vendor != nullptr ? vendor : "", separator);
    }
    return answerText(text, buffer, length);
}

bool HostOsUtil::getInitiators(const char*, const char*, char* names, short* namesLength, char* kinds,
                               short* kindsLength, short* count) {
    return answerInitiators(initiators(), names, namesLength, kinds, kindsLength, count);
}

bool HostOsUtil::getESXInitiators(const char*, const char*, char* names, short* namesLength, char* kinds,
                                  short* kindsLength, short* count) {
    const auto esx = esxInitiators();
    // With no ESX server it answers false and leaves all the buffers untouched.
    return esx && answerInitiators(*esx, names, namesLength, kinds, kindsLength, count);
}

int HostOsUtil::getArrayLoginCredentials(const char* arrayName, char* buffer, short* length) {
    const ArrayConfig* a = arrayName != nullptr ? m_config.findArray(arrayName) : nullptr;
    if (a == nullptr) {
        return 1;
    }
    // Answers 1 for a null or unknown array, 2 for any copy that is not Ok (too small or invalid),
    // and 0 otherwise.
    return copyOut(arrayLoginCredentialsText(*a), buffer, length) == CopyResult::Ok ? 0 : 2;
}

int HostOsUtil::getVMwareDevicePage(const char*, const char* device, const char* pageKind, int, int, int,
                                    char, int length, char* buffer) {
    if (buffer != nullptr && length > 0) {
        // Clearing the first byte first leaves an empty string in the buffer on every failure
        // path.
        buffer[0] = '\0';
    }
    std::string text;
    const int status = vmwarePage(device != nullptr ? device : "", pageKind != nullptr ? pageKind : "", text);
    if (status != 0) {
        return status;
    }
    // Any copy failure, a too-small buffer included, becomes status 1, and the needed size is not
    // reported.
    return answerText(text, buffer, length) == 0 ? 0 : 1;
}

}  // namespace tavso::host
