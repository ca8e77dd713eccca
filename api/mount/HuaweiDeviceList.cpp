/*
 * Gets the host's list of array devices from the host framework's listDevices and splits the text
 * into one entry per device. The text can also be kept in, or taken from, the volume's transient
 * metadata between calls. The entries feed GetDiffDevices, which finds those a rescan added, and
 * GetDeviceIdsFromDeviceList, which resolves each to an array ID and LUN ID. refreshSystemBus asks
 * the host to rescan. Taking the cache empties it, so at most one FROM_CACHE call after each
 * FRESH_AND_CACHE call is spared asking the host.
 */
#include "api/mount/HuaweiDeviceList.h"

#include <vector>

#include "api/array/HuaweiDeviceInfo.h"
#include "api/mount/HuaweiHostBuffer.h"
#include "common/HuaweiLog.h"
#include "common/HuaweiMetaData.h"

namespace {

const char kTag[] = "TAVOSHUAWEIAPI-getDeviceList";
const char kCacheTag[] = "HUAWEI";
const long kFirstBufferSize = 4096;
// A host that keeps asking for a bigger buffer is not answering.
const int kMaxListAttempts = 8;

// The cached text, taken once: the cache is cleared when it held one.
bool takeCachedList(TAVSO::SnapInfo* volume, std::string& text) {
    // An empty cached text counts as no cache. The cache is emptied by writing an empty string
    // back.
    if (GetTransientMetadata(volume, TAVSO::TRANSIENT_DEVICE_LIST, text) && !text.empty()) {
        Log(kCacheTag, volume, TAVSO::LOG_INFO, "Retrieving device list from cache - [id : %d, %u]",
            TAVSO::TRANSIENT_DEVICE_LIST, static_cast<unsigned>(text.size()));
        Log(kCacheTag, volume, TAVSO::LOG_DETAIL, "Device list from cache - >>>>[%s]<<<<", text.c_str());
        volume->setTransientMetadata(TAVSO::TRANSIENT_DEVICE_LIST, "");
        return true;
    }
    Log(kCacheTag, volume, TAVSO::LOG_DETAIL,
        "No stored device list details found - proceeding further with getting the device list - [id : %d]",
        TAVSO::TRANSIENT_DEVICE_LIST);
    text.clear();
    return false;
}

bool readHostList(TAVSO::SnapInfo* volume, TAVSO::TAVOSUtil* osUtil, const std::string& host,
                  std::string& text) {
    std::vector<char> buffer;
    long size = kFirstBufferSize;
    // listDevices answers negative for failure, 0 when the buffer holds the list, and otherwise
    // the size it wants. For example, 4096 bytes answered with 10000 leads to a second attempt
    // with a zeroed 10000-byte buffer. After eight attempts the read gives up.
    for (int attempt = 0; attempt < kMaxListAttempts; ++attempt) {
        if (!ZeroedHostBuffer(buffer, size)) {
            Log(kTag, volume, TAVSO::LOG_ERROR, "Unable to allocate memory for device list");
            return false;
        }
        const int result =
            osUtil->listDevices(host.c_str(), "HUA", '*', static_cast<int>(size), buffer.data());
        if (result < 0) {
            break;
        }
        if (result == 0) {
            // The text stops at the first NUL or at the buffer's end.
            text = HostBufferText(buffer);
            return true;
        }
        size = result;
    }
    Log(kTag, volume, TAVSO::LOG_ERROR, "Unable to get the device list");
    return false;
}

// VMware descriptions hold "*" themselves: there each description begins a piece.
std::list<std::string> splitDeviceList(const std::string& text) {
    // "vmware" anywhere in the text switches every split to the longer separator.
    const std::string separator = text.find("vmware") != std::string::npos ? "*{idatype:vmware" : "*";
    std::list<std::string> entries;
    std::string rest = text;
    while (!rest.empty()) {
        const size_t at = rest.find(separator);
        if (at == std::string::npos) {
            entries.push_back(rest);
            break;
        }
        entries.push_back(rest.substr(0, at));
        // Only the '*' is erased, so the next entry keeps its "{idatype:vmware" opening. For
        // example, "a*{idatype:vmware,x*y}*{idatype:vmware,z}" splits into "a",
        // "{idatype:vmware,x*y}" and "{idatype:vmware,z}".
        rest.erase(0, at + 1);
    }
    return entries;
}

}  // namespace

bool getDeviceList(TAVSO::SnapInfo* volume, std::list<std::string>& devices, TAVSO::TAVOSUtil* osUtil,
                   std::string host, int mode) {
    std::string text;
    // A fresh read happens in every mode except FROM_CACHE, and in FROM_CACHE when the cache held
    // no text.
    if (mode != DEVICE_LIST_FROM_CACHE || !takeCachedList(volume, text)) {
        devices.clear();
        if (!readHostList(volume, osUtil, host, text)) {
            return false;
        }
        // Only mode 1 writes the cache; modes 3, 4 and any other value neither read it nor write
        // it.
        if (mode == DEVICE_LIST_FRESH_AND_CACHE) {
            volume->setTransientMetadata(TAVSO::TRANSIENT_DEVICE_LIST, text.c_str());
        }
    }
    devices = splitDeviceList(text);
    // An empty text gives an empty list, and that is reported as a failure.
    if (devices.empty()) {
        Log(kTag, volume, TAVSO::LOG_ERROR, "Device list is empty");
        return false;
    }
    return true;
}

void PrintDeviceList(TAVSO::SnapInfo* volume, std::list<std::string>& devices) {
    // Devices are numbered from 0 in list order.
    int number = 0;
    for (const std::string& device : devices) {
        Log("Device-list", volume, TAVSO::LOG_DETAIL, " Volume [%d] DeviceName [%s]", number++,
            device.c_str());
    }
}

// `result` is appended to, not cleared first. A new device that appears twice in `after` is
// appended twice.
void GetDiffDevices(std::list<std::string>& before, std::list<std::string>& after,
                    std::list<std::string>& result) {
    for (const std::string& device : after) {
        bool known = false;
        for (const std::string& old : before) {
            known = known || old == device;
        }
        if (!known) {
            result.push_back(device);
        }
    }
}

bool GetDeviceIdsFromDeviceList(std::list<std::string>& devices, std::list<DeviceCheckParams>& result,
                                TAVSO::SnapInfo* logVolume, TAVSO::TAVOSUtil* osUtil) {
    for (const std::string& device : devices) {
        std::string vendor, product, lunWwn, lunUuid;
        DeviceCheckParams found;
        if (!getDevArrayInfo(device.c_str(), vendor, product, found.arrayId, lunWwn, lunUuid, found.lunId,
                             logVolume, osUtil)) {
            Log("GetDeviceIdsFromDeviceList", nullptr, TAVSO::LOG_DETAIL, "[error]Detecting device-id %s",
                device.c_str());
            continue;
        }
        found.devicePath = device;
        result.push_back(found);
    }
    return true;
}

// The host gets NULL-terminated arrays of pointers into the by-value lists, which stay alive until
// rescanBus returns. An empty host name is passed as null.
void refreshSystemBus(TAVSO::TAVOSUtil* osUtil, std::list<std::string> initiators,
                      std::list<std::string> devicesToRemove, std::string host) {
    auto cStrings = [](const std::list<std::string>& texts) {
        std::vector<const char*> out;
        for (const std::string& t : texts) {
            out.push_back(t.c_str());
        }
        out.push_back(nullptr);
        return out;
    };
    std::vector<const char*> initiatorArray = cStrings(initiators);
    std::vector<const char*> removalArray = cStrings(devicesToRemove);
    osUtil->rescanBus(host.empty() ? nullptr : host.c_str(), initiatorArray.data(), removalArray.data());
}
