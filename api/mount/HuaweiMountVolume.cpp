/*
 * Backs the mount-side operations with shared pieces: reading a volume's snapshot metadata, a
 * per-call cache of array records, REST choices and vStore serials, filtering devices by array and
 * LUN, and the entry checks each call runs first. MountArrays loads an array only through the
 * first volume that asks and keeps it only on success. devicesOf relies on reportsArray, so the
 * serial of a vStore's host array is fetched only when a device names a different array.
 */
#include "api/mount/HuaweiMountVolume.h"

#include <vector>

#include "api/array/HuaweiArrayParams.h"
#include "api/array/HuaweiRestSelection.h"
#include "api/mount/HuaweiHostBuffer.h"
#include "api/mount/HuaweiSnapCopy.h"
#include "common/HuaweiLog.h"
#include "common/HuaweiMetaData.h"

namespace {
// Kept as a short because getMetadata takes the length through a short pointer.
const short kMetadataSize = 4096;
}  // namespace

bool ReadSnapMetadataText(TAVSO::SnapInfo* volume, std::string& text) {
    std::vector<char> buffer(kMetadataSize, '\0');
    short length = kMetadataSize;
    // A result of 1 is taken as no metadata; any other result counts as success.
    if (volume->getMetadata(TAVSO::METADATA_SNAP, buffer.data(), &length) == 1) {
        return false;
    }
    text = HostBufferText(buffer);
    return true;
}

MountArray* MountArrays::parametersOf(TAVSO::SnapInfo* volume, const std::string& arrayId) {
    auto known = m_arrays.find(arrayId);
    if (known != m_arrays.end()) {
        return &known->second;
    }
    MountArray array;
    // A failure is not kept: each volume of that array hears why it failed.
    if (!initAndGetArrayParams(volume, arrayId, array.parameters, array.engineId, false)) {
        return nullptr;
    }
    array.useRest = usesRest(volume, arrayId, array.parameters);
    // std::map nodes do not move, so the returned pointer stays valid while this MountArrays
    // lives, even as other arrays are added.
    return &m_arrays.emplace(arrayId, array).first->second;
}

bool MountArrays::usesRest(TAVSO::SnapInfo* volume, const std::string& arrayId,
                           _HuaweiCliParams& parameters) {
    auto known = m_rest.find(arrayId);
    if (known == m_rest.end()) {
        // Cached per array id whatever the answer, so later volumes of the same array skip the
        // query.
        known = m_rest.emplace(arrayId, isRESTAPIEnabled(volume, arrayId, parameters, m_osUtil)).first;
    }
    return known->second;
}

bool MountArrays::reportsArray(const std::string& arrayId, const std::string& deviceArrayId) {
    if (deviceArrayId == arrayId) {
        return true;
    }
    auto known = m_vstoreSerials.find(arrayId);
    if (known == m_vstoreSerials.end()) {
        const uint64_t jobId = m_osUtil ? m_osUtil->getJobId() : 0;
        // The answer is cached even when empty, and an empty serial never matches. Example:
        // metadata names vStore "V" and a device reports "S"; the device counts as on the array
        // only if the serial fetched for "V" is "S".
        known = m_vstoreSerials.emplace(arrayId, vStoreArraySerial(jobId, m_osUtil, arrayId)).first;
    }
    return !known->second.empty() && known->second == deviceArrayId;
}

std::vector<const DeviceCheckParams*> MountArrays::devicesOf(const std::list<DeviceCheckParams>& devices,
                                                             const std::string& arrayId, uint32_t lunId) {
    std::vector<const DeviceCheckParams*> out;
    for (const DeviceCheckParams& d : devices) {
        // The returned pointers point into `devices`, so that list must outlive them and keep
        // those entries.
        if (static_cast<uint32_t>(d.lunId) == lunId && reportsArray(arrayId, d.arrayId)) {
            out.push_back(&d);
        }
    }
    return out;
}

bool IsFileSystemSnapType(unsigned fsSnapType) {
    return fsSnapType == HUAWEI_FS_NFS || fsSnapType == HUAWEI_FS_CIFS || fsSnapType == HUAWEI_FS_NDMP;
}

std::string NotInThisBuild(const std::string& what) {
    return what + " is not available in this plug-in build";
}

int OpenMountCall(const MountCall& call, const char* tag, const std::string& noVolumes,
                  const std::string& banner) {
    // Count is checked first, so a negative count never indexes the array: zero volumes answers 0
    // and a negative count answers 1, both after logging `noVolumes`.
    if (call.count <= 0) {
        Log(tag, nullptr, TAVSO::LOG_ERROR, "%s", noVolumes.c_str());
        return call.count == 0 ? 0 : 1;
    }
    if (!call.volumes || !call.osUtil) {
        Log(tag, nullptr, TAVSO::LOG_ERROR, "%s: called without %s", tag,
            call.volumes ? "an OS utility" : "volumes");
        return 1;
    }
    for (short i = 0; i < call.count; ++i) {
        if (!call.volumes[i]) {
            Log(tag, nullptr, TAVSO::LOG_ERROR, "%s: volume %d of %d is null", tag, static_cast<int>(i),
                static_cast<int>(call.count));
            return 1;
        }
    }
    if (!banner.empty()) {
        Log("", call.first, TAVSO::LOG_DETAIL, "%s", banner.c_str());
    }
    // -1 tells the caller to go on with the work.
    return -1;
}
