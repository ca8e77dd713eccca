// The second half of the map operation: rescans of the mount host's buses, paced on the platform
// clock, until the device of every presented LUN has turned up.
#include <map>

#include "api/array/HuaweiDeviceInfo.h"
#include "api/mount/HuaweiDeviceList.h"
#include "api/mount/HuaweiHostBuffer.h"
#include "api/mount/HuaweiMapSnaps.h"
#include "api/mount/HuaweiSnapCopy.h"
#include "common/HuaweiLog.h"
#include "common/HuaweiOperationCodes.h"
#include "common/HuaweiSettings.h"
#include "platform/TavClock.h"
#include "platform/UboUtils.h"

namespace {

// Any interval below this, including 0 when nothing is configured, falls back to
// kDefaultRetrySeconds.
const int kShortestRetrySeconds = 181;
const int kDefaultRetrySeconds = 300;
const int kLeastRounds = 5;
const uint64_t kPauseStepMs = 10000;
const short kDevicePathSize = 1024;

// The registry value comes first; the job configuration is read only when the registry lookup
// fails. For example, 120 gives 300 and 600 gives 600.
int retrySeconds(TAVSO::SnapInfo* first) {
    int seconds = 0;
    if (!GetRegInt(nullptr, "HW_MOUNT_RETRY_INTERVAL_IN_SEC", &seconds)) {
        seconds = 0;
        first->getConfigInt("SMCONFIG_NAME_MOUNT_RETRY_INTERVAL_IN_SEC", &seconds);
    }
    if (seconds != 0) {
        Log(OperationTag::kMap, first, TAVSO::LOG_DETAIL, "found reg key nMountRetrySeconds - %d", seconds);
    }
    return seconds < kShortestRetrySeconds ? kDefaultRetrySeconds : seconds;
}

// Whole seconds of the platform clock.
uint64_t nowSeconds() {
    return tavso::clock().nowMs() / 1000;
}

// What a device reports, asked once per round however many volumes look at it.
struct Identified {
    bool ok = false;
    std::string arrayId;
    int lunId = 0;
};

// One rescan's search. The candidates are the devices that are new since call.before, as
// GetDiffDevices reports them.
class Round {
  public:
    // In the last of the least rounds every volume looks at the whole list.
    Round(MapCall& call, std::list<std::string> after, bool lastOfLeastRounds)
        : m_call(call), m_after(std::move(after)), m_wholeList(lastOfLeastRounds) {
        GetDiffDevices(m_call.before, m_after, m_candidates);
    }

    void checkVolumes() {
        // Stops once as many devices were found as there are volumes.
        for (short j = 0; j < m_call.count && m_call.found < static_cast<unsigned>(m_call.count); ++j) {
            TAVSO::SnapInfo* volume = m_call.volumes[j];
            const int status = volume->getStatus();
            // The assignment lasts for the rest of the round. Once one volume widens the search,
            // every later volume in the round also searches the whole list.
            if (status == VolumeStatus::kMapped || m_wholeList || m_candidates.empty()) {
                // Devices presented before this call (or a round without new ones) are in the whole list.
                m_candidates = m_after;
                checkVolume(j);
            } else if (status == VolumeStatus::kPresented) {
                checkVolume(j);
            }
        }
    }

  private:
    // Each device is asked for its array information at most once per round. A failed answer is
    // cached too.
    const Identified& identify(const std::string& device) {
        auto known = m_identified.find(device);
        if (known != m_identified.end()) {
            return known->second;
        }
        Identified id;
        std::string vendor, product, lunWwn, lunUuid;
        id.ok = getDevArrayInfo(device.c_str(), vendor, product, id.arrayId, lunWwn, lunUuid, id.lunId,
                                m_call.first, m_call.osUtil);
        return m_identified.emplace(device, id).first->second;
    }

    void checkVolume(short j) {
        TAVSO::SnapInfo* volume = m_call.volumes[j];
        _MetaDataParams meta;
        if (!GetMetaDataParams(volume, &meta)) {
            Log(OperationTag::kMap, m_call.first, TAVSO::LOG_ERROR, "[ERROR] GetMetaDataParams failed..");
            return;
        }
        if (iSnapCopyFlagset(volume) && !m_call.copyLunIds[j]) {
            // No copy was made: no device of the host is this volume's.
            return;
        }
        // For a copy, the wanted LUN is the copy's id recorded during mapping.
        const unsigned wanted = iSnapCopyFlagset(volume) ? *m_call.copyLunIds[j] : meta.snapId;
        Log(OperationTag::kMap, m_call.first, TAVSO::LOG_DETAIL, "setting  snapDeviceUUID [%u]", wanted);
        for (const std::string& device : m_candidates) {
            // Stops at the first matching device, so a volume records only one device.
            if (m_call.deviceFound[j]) {
                return;
            }
            const Identified& id = identify(device);
            // Another array's LUN of the same id is not this snapshot: the array must match too.
            if (id.ok && static_cast<unsigned>(id.lunId) == wanted &&
                m_call.arrays.reportsArray(meta.arrayId, id.arrayId)) {
                record(j, device);
            }
        }
    }

    // Marks the volume mapped and replaces its snap device path, logging the old one. It also
    // counts the find and settles the volume at once.
    void record(short j, const std::string& device) {
        TAVSO::SnapInfo* volume = m_call.volumes[j];
        volume->setStatus(VolumeStatus::kMapped);
        std::vector<char> old(kDevicePathSize, '\0');
        short length = kDevicePathSize;
        volume->getSnapDevice(old.data(), &length);
        volume->setSnapDevice(device.c_str());
        Log(OperationTag::kMap, m_call.first, TAVSO::LOG_INFO, "%s Device Path: [old - %s] [new - %s]",
            OperationTag::kMap, HostBufferText(old).c_str(), device.c_str());
        m_call.deviceFound[j] = true;
        ++m_call.found;
        m_call.settle(volume);
    }

    MapCall& m_call;
    std::list<std::string> m_after;
    const bool m_wholeList;
    std::list<std::string> m_candidates;
    std::map<std::string, Identified> m_identified;
};

}  // namespace

void FindMappedDevices(MapCall& call) {
    Log(OperationTag::kMap, call.first, TAVSO::LOG_DETAIL,
        "Mapping has been completed, refreshing System Bus now");
    // The retry interval in seconds, as retrySeconds resolves it.
    const uint64_t interval = static_cast<uint64_t>(retrySeconds(call.first));
    const uint64_t start = nowSeconds();
    int roundsLeft = kLeastRounds;
    uint64_t pauseMs = kPauseStepMs;
    // Only the chosen initiator's bus is refreshed.
    const std::list<std::string> initiators = {call.initiator.port};
    // Keeps scanning until every expected device is found or both limits have run out. A round
    // runs while less than the interval has passed, or while fewer than kLeastRounds rounds have
    // run. With 300 s, five rounds with their pauses take at least 150 s, and further rounds
    // continue until 300 s have passed.
    while (call.found < call.toFind && (nowSeconds() - start < interval || roundsLeft > 0)) {
        refreshSystemBus(call.osUtil, initiators, {}, call.hostIdentifier);
        std::list<std::string> after;
        getDeviceList(call.first, after, call.osUtil, call.hostIdentifier, DEVICE_LIST_FRESH);
        PrintDeviceList(call.first, after);
        // The fifth round (roundsLeft 1) searches the whole list for every volume.
        Round(call, std::move(after), roundsLeft == 1).checkVolumes();
        --roundsLeft;
        if (call.found < call.toFind) {
            // The pause grows by 10 s each round: 10, 20, 30 s and so on. No pause follows the
            // round that finds the last device.
            UboSleepMs(pauseMs);
            pauseMs += kPauseStepMs;
        }
    }
    Log(OperationTag::kMap, call.first, TAVSO::LOG_DETAIL, "Refrreshing System Bus been completed...");
}
