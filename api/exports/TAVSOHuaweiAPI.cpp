// The exported entry points that need no array. Every export that does work runs it inside
// guardExport.
#include "api/exports/TAVSOHuaweiAPI.h"

#include "api/array/DeviceIdentity.h"
#include "api/exports/ExportGuard.h"
#include "common/HuaweiLog.h"
#include "common/HuaweiOperationCodes.h"

namespace {

// The wording identifyDevice logs when is-supported meets a device of another product. Prepare
// passes its own wording, whose last field is false.
const OtherProductWording kIsSupportedWording = {
    "%s: The device %s does not belong to Huawei array. Vendor of the device is - %s and product line [%s] "
    "[%u]",
    "%s: [Product-id(%llu) = %u - %c", true};

// Unprepare does no array work. It only marks each non-null volume unprepared, and it returns 1
// only on an empty or null volume array.
int unprepare(TAVSO::SnapInfo** volumes, short count) {
    if (count <= 0 || !volumes) {
        Log("TAVHuaweiAPI::tavso_unprepareDevices", nullptr, TAVSO::LOG_ERROR, "found 0 devices");
        return 1;
    }
    const char* tag = exportTag(ExportOperation::Unprepare);
    Log(tag, volumes[0], TAVSO::LOG_DETAIL,
        "|-------------------- Started tavso_unprepareDevices(%u) --------------------|",
        static_cast<unsigned>(count));
    for (short i = 0; i < count; ++i) {
        if (volumes[i]) {
            volumes[i]->setStatus(VolumeStatus::kUnprepared);
        }
    }
    Log(tag, volumes[0], TAVSO::LOG_DETAIL,
        "|-------------------- Completed tavso_unprepareDevices --------------------|");
    return 0;
}

// Maps identifyDevice's answer to the host's code: 0 for a supported device, 2 for another
// product, and 1 for an unidentified or null device. The array id and LUN id it finds are dropped.
int isSupported(const char* device, TAVSO::TAVOSUtil* osUtil) {
    const char* tag = exportTag(ExportOperation::IsSupported);
    if (!device) {
        Log(tag, nullptr, TAVSO::LOG_ERROR, "Function called with NULL character device name");
        return 1;
    }
    std::string arrayId;
    int lunId = 0;
    switch (identifyDevice(tag, nullptr, osUtil, device, kIsSupportedWording, arrayId, lunId)) {
        case DeviceIdentity::Supported:
            return 0;
        case DeviceIdentity::OtherProduct:
            return 2;
        case DeviceIdentity::Unidentified:
            break;
    }
    return 1;
}

}  // namespace

// When any pointer is null, nothing is written.
TAVSO_EXPORT void tavso_version(short* major, short* minor, short* build) {
    if (!major || !minor || !build) {
        return;
    }
    *major = TAVSO_VERSION_MAJOR;
    *minor = TAVSO_VERSION_MINOR;
    *build = TAVSO_VERSION_BUILD;
}

// The Unprepare row has code 0, so an exception here is only logged and the volumes keep their
// statuses; the guard returns 1.
TAVSO_EXPORT int tavso_unprepareDevices(TAVSO::SnapInfo** volumes, short count, TAVSO::TAVOSUtil*) {
    return guardExport(ExportOperation::Unprepare, volumes, count, [&] { return unprepare(volumes, count); });
}

// The arguments are ignored and the result is always 0.
TAVSO_EXPORT int tavso_getArrayInfo(void*, void*) {
    return 0;
}

// The guard gets no volumes, so an exception is only logged, under the is-supported tag, and the
// call returns 1.
TAVSO_EXPORT int tavso_isSupported(const char* device, TAVSO::SNAP_TYPE, TAVSO::TAVOSUtil* osUtil, char*,
                                   short) {
    return guardExport(ExportOperation::IsSupported, nullptr, 0, [&] { return isSupported(device, osUtil); });
}
