/*
 * Finds the initiator a LUN is presented to. readInitiators asks the host framework twice, first
 * with null buffers to learn the two lengths and then with buffers of those sizes. splitInitiators
 * pairs the comma-separated names with the parallel kind bytes by position. detectHBAPort picks
 * one name from the two lists. ChooseMapInitiator uses a configured port in place of detection
 * when one is set, and NormalizeFcPort puts an FC WWN into the form the array takes.
 */
#include "api/mount/HuaweiInitiators.h"

#include <cctype>
#include <vector>

#include "api/mount/HuaweiHostBuffer.h"
#include "api/mount/HuaweiHostIdentity.h"
#include "common/HuaweiLog.h"

namespace {

const char kTag[] = "TAVOSHUAWEIAPI-detectHBAPort";
// A kind byte of 1 marks iSCSI; every other value counts as FC.
const char kIscsiKind = 1;

struct InitiatorLists {
    std::vector<std::string> iscsi;
    std::vector<std::string> fc;
};

// The i-th name of the comma-separated text is iSCSI when kinds byte i is 1; a name the host gave
// no kind byte for counts as FC, as a zeroed byte would.
InitiatorLists splitInitiators(const std::string& names, const std::vector<char>& kinds) {
    InitiatorLists lists;
    size_t index = 0;
    size_t start = 0;
    // The loop uses <= so the name after the last comma is read. Empty pieces between commas are
    // skipped without using up a kind byte. For example, "a,,b" with kinds {0,1} puts a in fc and
    // b in iscsi.
    while (start <= names.size()) {
        size_t comma = names.find(',', start);
        if (comma == std::string::npos) {
            comma = names.size();
        }
        if (comma > start) {
            const std::string name = names.substr(start, comma - start);
            const bool iscsi = index < kinds.size() && kinds[index] == kIscsiKind;
            (iscsi ? lists.iscsi : lists.fc).push_back(name);
            ++index;
        }
        start = comma + 1;
    }
    return lists;
}

// The host's answer to the initiator query, in its two parallel buffers.
struct InitiatorAnswer {
    std::vector<char> names;
    std::vector<char> kinds;
};

bool queryInitiators(TAVSO::TAVOSUtil* osUtil, bool isVMware, const std::string& host,
                     const std::string& arrayId, char* names, short* namesLength, char* kinds,
                     short* kindsLength) {
    // The count the host writes back is not used.
    short count = 0;
    if (isVMware) {
        return osUtil->getESXInitiators(host.c_str(), arrayId.c_str(), names, namesLength, kinds, kindsLength,
                                        &count);
    }
    // For a non-VMware host, an empty host text is passed as null.
    return osUtil->getInitiators(host.empty() ? nullptr : host.c_str(), arrayId.c_str(), names, namesLength,
                                 kinds, kindsLength, &count);
}

bool readInitiators(TAVSO::SnapInfo* logVolume, TAVSO::TAVOSUtil* osUtil, bool isVMware,
                    const std::string& host, const std::string& arrayId, InitiatorAnswer& answer) {
    // The host text of a VMware host carries a password item.
    const std::string shown = MaskHostIdentifier(host);
    short namesLength = 0;
    short kindsLength = 0;
    // Null buffers make this a size query. Only namesLength and kindsLength come back.
    if (!queryInitiators(osUtil, isVMware, host, arrayId, nullptr, &namesLength, nullptr, &kindsLength)) {
        Log(kTag, logVolume, TAVSO::LOG_ERROR, "Error:detect initiator info has failed [%s]", shown.c_str());
        return false;
    }
    if (namesLength == 0) {
        Log(kTag, logVolume, TAVSO::LOG_ERROR, "Error: Unable to detect initiator info.- [%s]",
            shown.c_str());
        return false;
    }
    // A host without kind bytes to give still has names: one zeroed byte keeps the buffer real.
    if (!ZeroedHostBuffer(answer.names, namesLength) ||
        !ZeroedHostBuffer(answer.kinds, kindsLength > 0 ? kindsLength : 1)) {
        Log(kTag, logVolume, TAVSO::LOG_ERROR, "Error:Unable to allocate memory for HBAName (%s)",
            shown.c_str());
        return false;
    }
    if (!queryInitiators(osUtil, isVMware, host, arrayId, answer.names.data(), &namesLength,
                         answer.kinds.data(), &kindsLength)) {
        Log(kTag, logVolume, TAVSO::LOG_ERROR, "Error:detect initiator info2 has failed [%s]", shown.c_str());
        return false;
    }
    // The kinds buffer is trimmed when the second answer reports fewer bytes than were allocated.
    // A negative or larger length leaves it as it is.
    if (kindsLength >= 0 && static_cast<size_t>(kindsLength) < answer.kinds.size()) {
        answer.kinds.resize(static_cast<size_t>(kindsLength));
    }
    Log(kTag, logVolume, TAVSO::LOG_DETAIL, "detectHBAlist [%s] [%u][%u]",
        HostBufferText(answer.names).c_str(), static_cast<unsigned>(static_cast<unsigned short>(namesLength)),
        static_cast<unsigned>(static_cast<unsigned short>(kindsLength)));
    return true;
}

}  // namespace

bool detectHBAPort(TAVSO::SnapInfo* logVolume, std::string& arrayId, TAVSO::TAVOSUtil* osUtil,
                   std::string& host, bool isVMware, bool preferIscsi, std::string& port, bool& isIscsi) {
    InitiatorAnswer answer;
    if (!readInitiators(logVolume, osUtil, isVMware, host, arrayId, answer)) {
        return false;
    }
    const InitiatorLists lists = splitInitiators(HostBufferText(answer.names), answer.kinds);
    Log(kTag, logVolume, TAVSO::LOG_DETAIL, "iscsi count [%u] FC count [%u]",
        static_cast<unsigned>(lists.iscsi.size()), static_cast<unsigned>(lists.fc.size()));
    // For example, with preferIscsi false, one iSCSI name and no FC port, the third branch still
    // picks the iSCSI name.
    if (preferIscsi && !lists.iscsi.empty()) {
        port = lists.iscsi.front();
        isIscsi = true;
    } else if (!lists.fc.empty()) {
        port = lists.fc.front();
        isIscsi = false;
    } else if (!lists.iscsi.empty()) {
        port = lists.iscsi.front();
        isIscsi = true;
    } else {
        Log(kTag, logVolume, TAVSO::LOG_ERROR, "Error: No initiator has been detected");
        return false;
    }
    return true;
}

bool IsIscsiName(const std::string& port) {
    // Each form is matched as a case-sensitive substring anywhere in the name. A name with none of
    // them is treated as FC.
    for (const char* form : {"iqn", "eui", "naa"}) {
        if (port.find(form) != std::string::npos) {
            return true;
        }
    }
    return false;
}

bool ChooseMapInitiator(TAVSO::SnapInfo* first, TAVSO::TAVOSUtil* osUtil, const _HuaweiCliParams& parameters,
                        std::string arrayId, std::string hostIdentifier, bool isVMware, _MapHostHBA& hba) {
    // "0" counts as no configured port.
    if (!parameters.mappingPort.empty() && parameters.mappingPort != "0") {
        hba.port = parameters.mappingPort;
        hba.isIscsi = IsIscsiName(hba.port);
        return true;
    }
    // The copies of arrayId and hostIdentifier exist because detectHBAPort takes them by non-const
    // reference.
    return detectHBAPort(first, arrayId, osUtil, hostIdentifier, isVMware, parameters.preferIscsi, hba.port,
                         hba.isIscsi) &&
           !hba.port.empty();
}

bool NormalizeFcPort(std::string& port) {
    std::string normal;
    // For example, "10:00:00:00:C9:12:34:56" becomes "10000000c9123456", which is 16 characters
    // and is accepted. The characters are not checked to be hex digits.
    for (char c : port) {
        if (c != ':') {
            normal += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    if (normal.size() != 16) {
        return false;
    }
    port = normal;
    return true;
}
