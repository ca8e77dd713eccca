// What the mount-side operations (map, unmap, is-mapped) share: a volume's snapshot metadata text,
// the arrays of a call, and the refusal of the paths this build lacks.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "api/mount/HuaweiDeviceList.h"
#include "common/HuaweiCliParams.h"
#include "platform/TavsoHost.h"

// One array of a call: its parameters, engine and transport.
struct MountArray {
    _HuaweiCliParams parameters;
    short engineId = 0;
    bool useRest = false;
};

// The arrays a call's volumes live on, each loaded once, through the first volume that needs it.
class MountArrays {
  public:
    explicit MountArrays(TAVSO::TAVOSUtil* osUtil) : m_osUtil(osUtil) {}
    // The array's record; null when its parameters cannot be had (the volume was told why).
    MountArray* parametersOf(TAVSO::SnapInfo* volume, const std::string& arrayId);
    // Whether REST drives the array, decided once per array; an empty `parameters` record is
    // filled from the host's access details.
    bool usesRest(TAVSO::SnapInfo* volume, const std::string& arrayId, _HuaweiCliParams& parameters);
    // Whether a device reporting `deviceArrayId` lies on the array that a volume's metadata names
    // `arrayId`: the same id, or for a LUN in a vStore (whose metadata names the vStore) the serial
    // of the array the vStore lives on. That serial is asked for once per call, and only when a
    // device of the wanted LUN names another array.
    bool reportsArray(const std::string& arrayId, const std::string& deviceArrayId);
    // The devices that show LUN `lunId` of the array a volume's metadata names `arrayId`.
    std::vector<const DeviceCheckParams*> devicesOf(const std::list<DeviceCheckParams>& devices,
                                                    const std::string& arrayId, uint32_t lunId);

  private:
    TAVSO::TAVOSUtil* m_osUtil;
    std::map<std::string, MountArray> m_arrays;
    std::map<std::string, bool> m_rest;
    std::map<std::string, std::string> m_vstoreSerials;
};

// Metadata 1 of the volume (4096 bytes at most); false when the host has none to give.
bool ReadSnapMetadataText(TAVSO::SnapInfo* volume, std::string& text);
// File-system snapshot types 1 (NFS), 2 (CIFS) and 3 (NDMP file system).
bool IsFileSystemSnapType(unsigned fsSnapType);

// "<what> is not available in this plug-in build": the text a volume gets for a path not built.
std::string NotInThisBuild(const std::string& what);

// The volumes of one mount-side call, and the arrays they live on.
struct MountCall {
    MountCall(TAVSO::SnapInfo** v, short c, TAVSO::TAVOSUtil* os)
        : volumes(v), count(c), osUtil(os), first(v && c > 0 ? v[0] : nullptr), arrays(os) {}
    TAVSO::SnapInfo* last() const { return volumes[count - 1]; }

    TAVSO::SnapInfo** volumes;
    short count;
    TAVSO::TAVOSUtil* osUtil;
    TAVSO::SnapInfo* first;
    MountArrays arrays;
};

// What a mount-side call answers before any work: -1 when it has volumes to work on; 0 for no
// volume (`noVolumes` logged to the module debug log); 1 for a volume array with holes or no OS
// utility. `banner` (unless empty) is logged on the first volume when there is work.
int OpenMountCall(const MountCall& call, const char* tag, const std::string& noVolumes,
                  const std::string& banner);
