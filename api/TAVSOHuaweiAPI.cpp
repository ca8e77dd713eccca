// The exported entry points that need no array; the others each stand in their own place below
// until their operation is built.
#include "api/TAVSOHuaweiAPI.h"

#include "api/HuaweiDeviceInfo.h"
#include "cli/HuaeiParser.h"
#include "common/HuaweiLog.h"

namespace {

// An operation that is not built yet: says so on the first volume (or the module log) and fails.
int notAvailable(const char* operation, TAVSO::SnapInfo** volumes, short count) {
    // Logs against the first volume when the array has one, so the message lands with that volume;
    // with no volumes, or a null first entry, the context is null.
    void* context = (volumes && count > 0) ? volumes[0] : nullptr;
    Log(operation, context, TAVSO::LOG_ERROR, "%s: operation not available yet", operation);
    return 1;
}

}  // namespace

// Writes version 1.0.0; if any of the three pointers is null, nothing is written, not even through
// the valid ones.
TAVSO_EXPORT void tavso_version(short* major, short* minor, short* build) {
    if (!major || !minor || !build) {
        return;
    }
    *major = 1;
    *minor = 0;
    *build = 0;
}

TAVSO_EXPORT int tavso_unprepareDevices(TAVSO::SnapInfo** volumes, short count, TAVSO::TAVOSUtil*) {
    // An empty or negative count, or a null array, fails with 1 before anything is logged against
    // a volume.
    if (count <= 0 || !volumes) {
        Log("TAVHuaweiAPI::tavso_unprepareDevices", nullptr, TAVSO::LOG_ERROR, "found 0 devices");
        return 1;
    }
    const char* tag = "Huawei-tavso_unprepareDevices";
    Log(tag, volumes[0], TAVSO::LOG_DETAIL,
        "|-------------------- Started tavso_unprepareDevices(%u) --------------------|",
        static_cast<unsigned>(count));
    // Null entries are skipped and every other volume gets status 3; the call returns 0 however
    // many were set.
    for (short i = 0; i < count; ++i) {
        if (volumes[i]) {
            volumes[i]->setStatus(3);
        }
    }
    Log(tag, volumes[0], TAVSO::LOG_DETAIL,
        "|-------------------- Completed tavso_unprepareDevices --------------------|");
    return 0;
}

// Ignores both arguments and reports success.
TAVSO_EXPORT int tavso_getArrayInfo(void*, void*) {
    return 0;
}

TAVSO_EXPORT int tavso_isSupported(const char* device, TAVSO::SNAP_TYPE, TAVSO::TAVOSUtil* osUtil, char*,
                                   short) {
    const char* tag = "Huawei-tavso_isSupported";
    if (!device) {
        Log(tag, nullptr, TAVSO::LOG_ERROR, "Function called with NULL character device name");
        return 1;
    }
    std::string vendor, product, arrayId, lunWwn, lunUuid;
    int lunId = 0;
    // With a null volume, a device text containing "vmware" can never have its array found, so
    // such a device always returns 1 here; for other devices, 1 means the device lookup or an
    // inquiry failed.
    if (!getDevArrayInfo(device, vendor, product, arrayId, lunWwn, lunUuid, lunId, nullptr, osUtil)) {
        Log(tag, nullptr, TAVSO::LOG_ERROR, "%s: Failed to get Huawei Array name from host device name[%s]",
            tag, device);
        return 1;
    }
    HuaeiParser::trimstring(product);
    Log(tag, nullptr, TAVSO::LOG_INFO,
        "%s [Vendor-id - %s] [Product-id - %s] [Array-id - %s] [Lun-WWN - %s] [LUN-ID - %u] [Src-Dev - %s]",
        tag, vendor.c_str(), product.c_str(), arrayId.c_str(), lunWwn.c_str(), static_cast<unsigned>(lunId),
        device);
    // Results: 0 for a listed product, 1 for a null device or a failed lookup, and 2 for a device
    // that was found but belongs to another product.
    if (isSupportedProduct(product)) {
        return 0;
    }
    Log(tag, nullptr, TAVSO::LOG_ERROR,
        "%s: The device %s does not belong to Huawei array. Vendor of the device is - %s and product line "
        "[%s] [%u]",
        tag, device, vendor.c_str(), product.c_str(), static_cast<unsigned>(product.size()));
    // Each product byte is logged with its index and numeric code, so a trailing control character
    // or a look-alike letter that defeated the list match becomes visible.
    for (size_t i = 0; i < product.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(product[i]);
        Log(tag, nullptr, TAVSO::LOG_ERROR, "%s: [Product-id(%llu) = %u - %c", tag,
            static_cast<unsigned long long>(i), static_cast<unsigned>(c), c);
    }
    return 2;
}

// [delete]
TAVSO_EXPORT int tavso_deleteSnaps(TAVSO::SnapInfo** volumes, short count, TAVSO::TAVOSUtil*) {
    return notAvailable("Huawei-tavso_deleteSnaps", volumes, count);
}

// [revert]
TAVSO_EXPORT int tavso_revertSnaps(TAVSO::SnapInfo** volumes, short count, TAVSO::TAVOSUtil*) {
    return notAvailable("Huawei-tavso_revertSnaps", volumes, count);
}

// [reconcile]
TAVSO_EXPORT int tavso_reconcileSnaps(TAVSO::SnapInfo** volumes, short count, TAVSO::TAVOSUtil*) {
    return notAvailable("Huawei-tavso_reconcileSnaps", volumes, count);
}
