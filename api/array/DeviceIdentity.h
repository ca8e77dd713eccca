// The identification step that tavso_isSupported and prepare share: trace a host device to the
// array and LUN behind it, log what was found, and check that the product is a supported one.
#pragma once

#include <string>

#include "platform/TavsoHost.h"

enum class DeviceIdentity {
    Unidentified,  // the device's array could not be found
    OtherProduct,  // it belongs to another product
    Supported,
};

// How a caller words a device of another product: its line (tag, device, vendor, product, product
// length) and the dump of the product one character a line (tag, index, code, character).
struct OtherProductWording {
    const char* device;
    const char* character;
    bool trimBeforeFoundLine;  // the found line shows the product trimmed
};

// `volume` is the log context and, for a VMware device text, the volume to look the array up for
// (null: the array of such a text is not found). Logs under `tag`.
DeviceIdentity identifyDevice(const char* tag, TAVSO::SnapInfo* volume, TAVSO::TAVOSUtil* osUtil,
                              const char* device, const OtherProductWording& wording, std::string& arrayId,
                              int& lunId);
