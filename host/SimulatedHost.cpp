/*
 * Plays the mount host's bus with a folder of INQUIRY image files, one named hw-<serial>-<id> for
 * each device an array presents to the host's initiators. The presentation comes from a
 * PresentationSource, either the embedded ArrayModels or a function given by the caller. Each
 * rescan removes the requested files, counts down the delayed devices in m_late, and syncs the
 * folder with the presentation. When the host also plays an ESX server, each sync rebuilds the
 * in-memory ESX device list under m_esxLock, and that list serves device texts and VMware pages.
 */
#include "host/SimulatedHost.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <set>

#include "host/InquiryImageFile.h"
#include "sim/model/Inquiry.h"

namespace tavso::host {

namespace fs = std::filesystem;

SimulatedHost::SimulatedHost(const HostConfig& config, uint64_t jobId, std::vector<sim::ArrayModel*> arrays)
    : SimulatedHost(config, jobId, [arrays](const std::vector<std::string>& initiators) {
          return presentedBy(arrays, initiators);
      }) {}

SimulatedHost::SimulatedHost(const HostConfig& config, uint64_t jobId, PresentationSource source)
    : HostOsUtil(config, jobId), m_dir(config.mountHost.deviceDir), m_source(std::move(source)) {
    std::error_code ec;
    // A failure to create the folder is ignored; listings then find no files.
    fs::create_directories(m_dir, ec);
}

std::string SimulatedHost::devicePath(const std::string& serial, uint32_t objectId) const {
    // For example, serial "A1" and object 7 give "<deviceDir>/hw-A1-7".
    return (fs::path(m_dir) / ("hw-" + serial + "-" + std::to_string(objectId))).string();
}

std::vector<HostDevice> SimulatedHost::devices() {
    std::vector<HostDevice> out;
    std::error_code ec;
    // A listing error ends the loop quietly, and files that do not read as inquiry images are
    // skipped.
    for (fs::directory_iterator it(m_dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file()) {
            continue;
        }
        if (auto pages = readInquiryImage(it->path().string())) {
            out.push_back({it->path().string(), inquiryVendor(*pages)});
        }
    }
    // Sorting by path gives a stable device order.
    std::sort(out.begin(), out.end(),
              [](const HostDevice& a, const HostDevice& b) { return a.path < b.path; });
    return out;
}

std::vector<InitiatorConfig> SimulatedHost::initiators() {
    return config().mountHost.initiators;
}

bool SimulatedHost::playsEsx() const {
    return !config().mountHost.esx.name.empty();
}

std::optional<std::vector<InitiatorConfig>> SimulatedHost::esxInitiators() {
    if (!playsEsx()) {
        return std::nullopt;
    }
    return config().mountHost.esx.initiators;
}

std::vector<std::string> SimulatedHost::initiatorNames(const std::vector<InitiatorConfig>& list) const {
    std::vector<std::string> names;
    for (const auto& i : list) {
        names.push_back(i.name);
    }
    return names;
}

void SimulatedHost::sync() {
    std::error_code ec;
    // A PresentationError from the source leaves this loop at once and reaches rescan.
    for (const auto& array : m_source(initiatorNames(initiators()))) {
        std::set<std::string> keep;
        for (const auto& d : array.devices) {
            // A held device is not written. Since it is also left out of keep, an existing file
            // for it is removed below.
            if (held(array.serial, d.id)) {
                continue;
            }
            const std::string path = devicePath(array.serial, d.id);
            writeInquiryImage(path, d.pages);
            keep.insert(path);
        }
        // What this array no longer presents is gone from the bus.
        const std::string prefix = "hw-" + array.serial + "-";
        std::vector<fs::path> stale;
        for (fs::directory_iterator it(m_dir, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            // The trailing dash in the prefix keeps serial "A1" from matching files of "A12".
            // Files of arrays missing from the answer stay.
            if (name.rfind(prefix, 0) == 0 && keep.count(it->path().string()) == 0) {
                stale.push_back(it->path());
            }
        }
        // Files are removed only after the listing ends, so the iteration is not disturbed.
        for (const auto& p : stale) {
            fs::remove(p, ec);
        }
    }
    if (playsEsx()) {
        syncEsx();
    }
}

void SimulatedHost::syncEsx() {
    std::vector<EsxDevice> devices;
    // The source is asked again, with the ESX server's initiators. The new list replaces the old
    // one whole under the lock.
    for (const auto& array : m_source(initiatorNames(config().mountHost.esx.initiators))) {
        for (const auto& d : array.devices) {
            EsxDevice e;
            e.lunUuid = vmwareLunUuid(d.pages);
            e.serial = array.serial;
            e.wwn = wwnOf(d.pages);
            e.text = vmwareDeviceText(e.lunUuid, e.wwn);
            devices.push_back(std::move(e));
        }
    }
    std::lock_guard<std::mutex> lock(m_esxLock);
    m_esx = std::move(devices);
}

void SimulatedHost::delayDevice(const std::string& serial, uint32_t objectId, int rescans) {
    std::lock_guard<std::mutex> lock(m_lateLock);
    // Any negative count is stored as -1, which countRescan never lowers, so the device stays held
    // until clearLateDevices. A count of 0 releases it at once.
    m_late[{serial, objectId}] = rescans < 0 ? -1 : rescans;
}

void SimulatedHost::clearLateDevices() {
    std::lock_guard<std::mutex> lock(m_lateLock);
    m_late.clear();
}

bool SimulatedHost::held(const std::string& serial, uint32_t objectId) const {
    std::lock_guard<std::mutex> lock(m_lateLock);
    auto it = m_late.find({serial, objectId});
    // For example, delayDevice(s, 5, 2) stores 2. The first rescan counts it down to 1 and the
    // device stays held; the second counts it to 0 and the device is written.
    return it != m_late.end() && it->second != 0;
}

void SimulatedHost::countRescan() {
    std::lock_guard<std::mutex> lock(m_lateLock);
    for (auto& [object, left] : m_late) {
        left -= left > 0 ? 1 : 0;
    }
}

std::vector<std::string> SimulatedHost::esxDeviceTexts() const {
    std::lock_guard<std::mutex> lock(m_esxLock);
    std::vector<std::string> texts;
    for (const auto& e : m_esx) {
        texts.push_back(e.text);
    }
    return texts;
}

std::string SimulatedHost::deviceListFor(const char* host, const std::string& vendor, char separator) {
    // Falls back to the folder listing unless the host text equals the ESX identifier exactly.
    if (!playsEsx() || host == nullptr || host != esxHostIdentifier(config().mountHost.esx)) {
        return HostOsUtil::deviceListFor(host, vendor, separator);
    }
    // Every ESX device is a Huawei LUN: the vendor filter keeps them all.
    std::string text;
    for (const auto& t : esxDeviceTexts()) {
        // The vendor filter is not applied, and texts are joined with the separator.
        text += (text.empty() ? "" : std::string(1, separator)) + t;
    }
    return text;
}

int SimulatedHost::vmwarePage(const std::string& device, const std::string& kind, std::string& text) {
    std::lock_guard<std::mutex> lock(m_esxLock);
    for (const auto& e : m_esx) {
        if (e.lunUuid != device) {
            continue;
        }
        if (kind == "SERIALNUM") {
            // The array serial, 20 characters, as hex digits.
            std::string serial = e.serial;
            // The serial is padded with blanks, or cut, to exactly 20 characters before hex
            // encoding.
            serial.resize(20, ' ');
            text = sim::hexText(std::vector<uint8_t>(serial.begin(), serial.end()));
            return 0;
        }
        if (kind == "NAA") {
            text = e.wwn;
            return 0;
        }
        // An unknown kind for a known device answers 1, the same as an unknown device.
        return 1;
    }
    return 1;
}

std::string wwnOf(const InquiryPages& pages) {
    // Takes bytes 8 to 23 of page 0x83. A shorter page gives an empty WWN.
    if (pages.vpd83.size() < 24) {
        return std::string();
    }
    return sim::hexText(std::vector<uint8_t>(pages.vpd83.begin() + 8, pages.vpd83.begin() + 24));
}

std::string vmwareLunUuid(const InquiryPages& pages) {
    std::string product;
    // Takes bytes 16 to 31 of the standard INQUIRY data. A shorter page leaves this part empty.
    if (pages.standard.size() >= 32) {
        product =
            sim::hexText(std::vector<uint8_t>(pages.standard.begin() + 16, pages.standard.begin() + 32));
    }
    return "0200000000" + wwnOf(pages) + product;
}

std::string vmwareDeviceText(const std::string& lunUuid, const std::string& wwn) {
    // The display name holds "*", as the framework's VMware descriptions do.
    return "{idatype:vmware,vendor:HUAWEI,type:vmfs,displayname:HUAWEI*XSG1*Disk*(naa." + wwn +
           "),lunuuid:" + lunUuid + "}";
}

void SimulatedHost::rescan(const std::vector<std::string>&, const std::vector<std::string>& remove) {
    // Only files of our own device folder are ever removed, whatever path we are handed.
    std::error_code ec;
    // Canonical forms are compared, so a path is removed only if it resolves to a direct child of
    // the device folder.
    const fs::path dir = fs::weakly_canonical(m_dir, ec);
    for (const auto& device : remove) {
        const fs::path p = fs::weakly_canonical(device, ec);
        if (!ec && p.parent_path() == dir && fs::is_regular_file(p, ec)) {
            fs::remove(p, ec);
        }
    }
    // Counting down before sync means a device delayed by n rescans appears on the nth one.
    countRescan();
    try {
        // If sync fails, the files removed above stay removed.
        sync();
    } catch (const PresentationError& e) {
        // The plug-in's rescan has no way to hear of it; it will find no new device.
        std::cerr << "tavso-host: bus rescan: " << e.what() << "; the devices stay as they were\n";
    }
}

}  // namespace tavso::host
