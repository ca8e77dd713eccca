/*
 * Identifies a host device for a caller. getDevArrayInfo fills in the array id and LUN id that the
 * caller gets back, the found line is logged, and the trimmed product is checked against the
 * supported list. A device of another product is logged through logOtherProduct in the caller's
 * own wording: one line for the device and one per product byte, so each caller keeps its own log
 * format. The three results let a caller tell a failed lookup apart from a foreign product.
 */
#include "api/array/DeviceIdentity.h"

#include "api/array/HuaweiDeviceInfo.h"
#include "cli/HuaeiParser.h"
#include "common/HuaweiLog.h"

namespace {

void logOtherProduct(const char* tag, TAVSO::SnapInfo* volume, const char* device, const std::string& vendor,
                     const std::string& product, const OtherProductWording& wording) {
    Log(tag, volume, TAVSO::LOG_ERROR, wording.device, tag, device, vendor.c_str(), product.c_str(),
        static_cast<unsigned>(product.size()));
    // Byte by byte, so that an unprintable or look-alike character shows.
    for (size_t i = 0; i < product.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(product[i]);
        Log(tag, volume, TAVSO::LOG_ERROR, wording.character, tag, static_cast<unsigned long long>(i),
            static_cast<unsigned>(c), c);
    }
}

}  // namespace

DeviceIdentity identifyDevice(const char* tag, TAVSO::SnapInfo* volume, TAVSO::TAVOSUtil* osUtil,
                              const char* device, const OtherProductWording& wording, std::string& arrayId,
                              int& lunId) {
    std::string vendor, product, lunWwn, lunUuid;
    if (!getDevArrayInfo(device, vendor, product, arrayId, lunWwn, lunUuid, lunId, volume, osUtil)) {
        Log(tag, volume, TAVSO::LOG_ERROR, "%s: Failed to get Huawei Array name from host device name[%s]",
            tag, device);
        return DeviceIdentity::Unidentified;
    }
    if (wording.trimBeforeFoundLine) {
        HuaeiParser::trimstring(product);
    }
    Log(tag, volume, TAVSO::LOG_INFO,
        "%s [Vendor-id - %s] [Product-id - %s] [Array-id - %s] [Lun-WWN - %s] [LUN-ID - %u] [Src-Dev - %s]",
        tag, vendor.c_str(), product.c_str(), arrayId.c_str(), lunWwn.c_str(), static_cast<unsigned>(lunId),
        device);
    // Trimmed here whatever the wording says, so the other-product line, its length and the byte
    // dump all show the product exactly as it was compared.
    HuaeiParser::trimstring(product);
    if (isSupportedProduct(product)) {
        return DeviceIdentity::Supported;
    }
    logOtherProduct(tag, volume, device, vendor, product, wording);
    return DeviceIdentity::OtherProduct;
}
