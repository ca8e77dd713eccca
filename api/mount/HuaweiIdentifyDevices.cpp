// The identify operation: which of the host's mounted Huawei devices hold the job's snapshots.
#include <map>
#include <utility>

#include "api/array/HuaweiDeviceInfo.h"
#include "api/exports/ExportGuard.h"
#include "api/exports/TAVSOHuaweiAPI.h"
#include "api/mount/HuaweiSnapCopy.h"
#include "cli/HuaeiParser.h"
#include "common/HuaweiLog.h"
#include "common/HuaweiMetaData.h"

namespace {

// Log tag for every message of the identify operation.
const char kTag[] = "HUAWEI";
// The key the caller files Huawei devices under in devicesByVendor. kVendor is used only in log
// text.
const char kVendorKey[] = "HUAWEI  |::|";
const char kVendor[] = "HUAWEI  ";
// Any other operation value returns 0 with the lists untouched.
const int kIdentifyOperation = 3;

using DeviceKey = std::pair<std::string, int>;  // array id, LUN id

// Checks in order and stops at the first failure. The checks are count of at least 1, a non-null
// array and first entry, a non-null osUtil, and then every entry non-null. Messages are logged
// without a volume because none is known to be usable.
bool argumentsValid(TAVSO::SnapInfo** volumes, short count, TAVSO::TAVOSUtil* osUtil) {
    if (count < 1) {
        Log(kTag, nullptr, TAVSO::LOG_ERROR, "Device count[%d] not valid", static_cast<int>(count));
        return false;
    }
    if (!volumes || !volumes[0]) {
        Log(kTag, nullptr, TAVSO::LOG_ERROR, "Device list is null");
        return false;
    }
    if (!osUtil) {
        Log(kTag, nullptr, TAVSO::LOG_ERROR, "Snap util object is null");
        return false;
    }
    for (short i = 0; i < count; ++i) {
        if (!volumes[i]) {
            Log(kTag, nullptr, TAVSO::LOG_ERROR, "Invalid snapInfo pointer.");
            return false;
        }
    }
    return true;
}

// Each listed device under its (array id, LUN id); a later device of the same key wins.
std::map<DeviceKey, std::string> identifyListed(const std::list<std::string>& listed, TAVSO::SnapInfo* first,
                                                TAVSO::TAVOSUtil* osUtil) {
    std::map<DeviceKey, std::string> byKey;
    for (const std::string& device : listed) {
        std::string vendor, product, arrayId, lunWwn, lunUuid;
        int lunId = 0;
        // A device whose array and LUN ids cannot be read is logged and left out of the map.
        if (!getDevArrayInfo(device.c_str(), vendor, product, arrayId, lunWwn, lunUuid, lunId, first,
                             osUtil)) {
            Log(kTag, first, TAVSO::LOG_INFO, "Unable to get array id and lun id for device [%s]",
                device.c_str());
            continue;
        }
        HuaeiParser::trimstring(product);
        // An unsupported product is only logged at detail level. The device is still recorded
        // under its key below.
        if (!isSupportedProduct(product)) {
            Log(kTag, first, TAVSO::LOG_DETAIL,
                "The device [%s] does not belong to Huawei array. Vendor of the device is - [%s] and product "
                "line "
                "[%s]",
                device.c_str(), vendor.c_str(), product.c_str());
        }
        Log(kTag, first, TAVSO::LOG_DETAIL, "Found array id [%s] and lun id [%d] for device [%s].",
            arrayId.c_str(), lunId, device.c_str());
        byKey[{arrayId, lunId}] = device;
    }
    return byKey;
}

// The device holding the volume's snapshot, if one was identified.
bool deviceOfVolume(TAVSO::SnapInfo* volume, TAVSO::SnapInfo* first,
                    const std::map<DeviceKey, std::string>& byKey, std::string& device) {
    std::string text;
    // The volume's snapshot metadata text holds the array id and snapshot id matched against the
    // devices' keys.
    if (!GetTransientMetadata(volume, TAVSO::METADATA_SNAP, text)) {
        Log(kTag, first, TAVSO::LOG_ERROR, "Unable to get metadata [id : %d]", TAVSO::METADATA_SNAP);
        return false;
    }
    _MetaDataParams meta;
    if (!GetMetaDataParams(volume, text.c_str(), &meta)) {
        Log(kTag, first, TAVSO::LOG_ERROR, "Unable to parse unique identifier [%s]", text.c_str());
        return false;
    }
    Log(kTag, first, TAVSO::LOG_DETAIL, "Finding device with array id [%s] and lun id [%d]",
        meta.arrayId.c_str(), static_cast<int>(meta.snapId));
    // The snapshot id from the metadata is compared with the LUN id the device reported, on the
    // same array id.
    auto it = byKey.find({meta.arrayId, static_cast<int>(meta.snapId)});
    if (it == byKey.end()) {
        return false;
    }
    Log(kTag, first, TAVSO::LOG_INFO, "Found device [%s]", it->second.c_str());
    device = it->second;
    return true;
}

int identifyDevices(TAVSO::SnapInfo** volumes, short count,
                    std::map<std::string, std::list<std::string>>* devicesByVendor, int operation,
                    TAVSO::TAVOSUtil* osUtil) {
    if (!argumentsValid(volumes, count, osUtil)) {
        return 1;
    }
    TAVSO::SnapInfo* first = volumes[0];
    Log(kTag, first, TAVSO::LOG_INFO, "Starting to identify [%d] devices.", static_cast<int>(count));
    if (operation != kIdentifyOperation) {
        return 0;
    }
    std::list<std::string>* listed = nullptr;
    // Checking the count first keeps at() from throwing when the caller filed no Huawei devices.
    if (devicesByVendor && devicesByVendor->count(kVendorKey) != 0) {
        listed = &devicesByVendor->at(kVendorKey);
    }
    if (!listed || listed->empty()) {
        Log(kTag, first, TAVSO::LOG_INFO, "None of the mounted devices belongs to vendor [%s]", kVendor);
        return 0;
    }
    const std::map<DeviceKey, std::string> byKey = identifyListed(*listed, first, osUtil);
    // This list replaces the caller's Huawei list in volume order. Volumes without a device add
    // nothing, so the list can end shorter or empty. Two volumes with the same key add the same
    // device twice.
    std::list<std::string> found;
    for (short i = 0; i < count; ++i) {
        std::string device;
        // Snapshot-copy volumes are skipped. Their device carries the copy's LUN id, not the
        // snapshot id.
        if (!iSnapCopyFlagset(volumes[i]) && deviceOfVolume(volumes[i], first, byKey, device)) {
            found.push_back(device);
        }
    }
    *listed = found;
    return 0;
}

}  // namespace

TAVSO_EXPORT int tavso_identifyDevices(TAVSO::SnapInfo** volumes, short count,
                                       std::map<std::string, std::list<std::string>>* devicesByVendor,
                                       int operation, void*, TAVSO::TAVOSUtil* osUtil) {
    // Runs identifyDevices under guardExport as the Identify operation. The unnamed void* argument
    // is not used.
    return guardExport(ExportOperation::Identify, volumes, count,
                       [&] { return identifyDevices(volumes, count, devicesByVendor, operation, osUtil); });
}
