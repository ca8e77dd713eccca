// A simulated mount host: its initiators come from the configuration and its devices are
// inquiry-image files in a device folder, one for each LUN or snapshot that a simulated array
// presents to those initiators, rewritten on every bus rescan. The arrays run in this process or
// in arraysim, which tells the host over its control endpoint.
//
// It can also play an ESX server (the configuration's "esx"): the framework's ESX operations answer
// that server's initiators, and its devices, listed for its host identifier, are VMware device
// texts whose pages the framework answers from what the arrays present to the ESX initiators.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "host/HostOsUtil.h"
#include "host/PresentedDevices.h"
#include "sim/model/ArrayModel.h"

namespace tavso::host {

// What the arrays present to these initiators; throws PresentationError when it cannot be told.
using PresentationSource =
    std::function<std::vector<PresentedArray>(const std::vector<std::string>& initiators)>;

class SimulatedHost final : public HostOsUtil {
  public:
    // `arrays` are the embedded arrays whose presentation this host follows; without any, a rescan
    // only removes what it is asked to remove.
    SimulatedHost(const HostConfig& config, uint64_t jobId, std::vector<sim::ArrayModel*> arrays = {});
    SimulatedHost(const HostConfig& config, uint64_t jobId, PresentationSource source);

    std::vector<HostDevice> devices() override;
    std::vector<InitiatorConfig> initiators() override;
    std::optional<std::vector<InitiatorConfig>> esxInitiators() override;

    // The device file an array object appears as.
    std::string devicePath(const std::string& serial, uint32_t objectId) const;
    // Brings the device folder in line with what the arrays present; throws PresentationError
    // (and leaves the folder as it was) when the arrays cannot be asked.
    void sync();

    // A fault of the bus: the device of the array object turns up only at the `rescans`-th rescan
    // from now, or never while `rescans` is negative. Lifted by clearLateDevices.
    void delayDevice(const std::string& serial, uint32_t objectId, int rescans);
    void clearLateDevices();

    // The ESX server's devices as the framework describes them (empty when it plays none).
    std::vector<std::string> esxDeviceTexts() const;

  protected:
    void rescan(const std::vector<std::string>& initiators, const std::vector<std::string>& remove) override;
    std::string deviceListFor(const char* host, const std::string& vendor, char separator) override;
    int vmwarePage(const std::string& device, const std::string& kind, std::string& text) override;

  private:
    struct EsxDevice {
        std::string lunUuid;
        std::string serial;
        std::string wwn;
        std::string text;
    };
    bool playsEsx() const;
    std::vector<std::string> initiatorNames(const std::vector<InitiatorConfig>& list) const;
    void syncEsx();
    bool held(const std::string& serial, uint32_t objectId) const;
    void countRescan();

    std::string m_dir;
    PresentationSource m_source;
    mutable std::mutex m_esxLock;
    std::vector<EsxDevice> m_esx;
    mutable std::mutex m_lateLock;
    std::map<std::pair<std::string, uint32_t>, int> m_late;  // rescans still to come; -1: never
};

// The VMware device text of an array object: its LUN UUID carries the WWN and the product.
std::string vmwareDeviceText(const std::string& lunUuid, const std::string& wwn);
// "0200000000", the WWN's 32 hex digits, the product's 16 characters in hex.
std::string vmwareLunUuid(const InquiryPages& pages);
// The 32 upper-case hex digits of the WWN an object reports in VPD page 0x83.
std::string wwnOf(const InquiryPages& pages);

}  // namespace tavso::host
