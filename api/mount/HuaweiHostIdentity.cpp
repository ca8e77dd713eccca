/*
 * Works out who the mount host is and reads fields from that identity. If the volume's source
 * device text does not contain "vmware", the identifier is this machine's host name. Otherwise it
 * is the text the volume's getHostId returns, asked a second time with a resized buffer when the
 * first answer is 2. The same identifier text is the input for pulling out its ",esxname:" value
 * and for masking its password item before it is logged.
 */
#include "api/mount/HuaweiHostIdentity.h"

#include <vector>

#include "api/mount/HuaweiHostBuffer.h"
#include "common/HuaweiLog.h"
#include "platform/TavHostNetwork.h"

namespace {

const char kTag[] = "getHostIdentifier";
// Both sizes are shorts because the host calls take the buffer length as an in/out short.
const short kSourceDeviceSize = 1024;
const short kHostIdSize = 4096;

}  // namespace

std::string GetSourceDeviceText(TAVSO::SnapInfo* volume) {
    std::vector<char> buffer(kSourceDeviceSize, '\0');
    // The length goes in as the buffer's capacity.
    short length = kSourceDeviceSize;
    volume->getSourceDevice(buffer.data(), &length);
    return HostBufferText(buffer);
}

bool IsVMwareDeviceText(const std::string& text) {
    // The match is case-sensitive, so a text that spells the word only as "VMware" takes the host
    // name path.
    return text.find("vmware") != std::string::npos;
}

std::string GetLocalHostName() {
    return tavso::hostNetwork().hostName();
}

bool getHostIdentifier(TAVSO::SnapInfo* volume, std::string& hostIdentifier) {
    if (!IsVMwareDeviceText(GetSourceDeviceText(volume))) {
        hostIdentifier = GetLocalHostName();
        return true;
    }
    std::vector<char> buffer(kHostIdSize, '\0');
    short length = kHostIdSize;
    int result = volume->getHostId(buffer.data(), &length);
    if (result == 2) {
        // The host wrote back the size it needs.
        if (!ZeroedHostBuffer(buffer, length)) {
            Log(kTag, volume, TAVSO::LOG_ERROR,
                "Error: TAVSOHUAWEIAPI::getHostIdentifier Unable to allocate buffer");
            return false;
        }
        // The second call reuses the length the first one wrote back as its capacity. Any result
        // other than 0, from this call or from a first call that was not 2, fails below.
        result = volume->getHostId(buffer.data(), &length);
    }
    if (result != 0) {
        Log(kTag, volume, TAVSO::LOG_ERROR,
            "Error: TAVSOHUAWEIAPI::getHostIdentifier Unable to get the host identifier (%u)",
            static_cast<unsigned>(result));
        return false;
    }
    hostIdentifier = HostBufferText(buffer);
    return true;
}

void getESXFromHostIdentifier(const std::string& hostIdentifier, std::string& esxName) {
    static const std::string key = ",esxname:";
    esxName.clear();
    // For example, "a,esxname:esx01,b" gives "esx01". "a,esxname:esx01" gives empty, because no
    // comma follows the value.
    const size_t at = hostIdentifier.find(key);
    if (at == std::string::npos) {
        return;
    }
    const size_t start = at + key.size();
    const size_t comma = hostIdentifier.find(',', start);
    if (comma != std::string::npos) {
        esxName = hostIdentifier.substr(start, comma - start);
    }
}

std::string MaskHostIdentifier(const std::string& hostIdentifier) {
    std::string masked = hostIdentifier;
    const size_t key = masked.find("password:");
    if (key == std::string::npos) {
        return masked;
    }
    // Only the first "password:" is masked. For example, "x,password:ab}y" becomes
    // "x,********:**}y". With no '}' after the key, masking runs to the end of the text.
    const size_t brace = masked.find('}', key);
    const size_t end = brace == std::string::npos ? masked.size() : brace;
    for (size_t i = key; i < end; ++i) {
        if (masked[i] != ':') {
            masked[i] = '*';
        }
    }
    return masked;
}
