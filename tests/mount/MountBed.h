// The mount side of a job's test bed: tavso-host's simulated mount host (its device folder follows
// what the bed's arrays present to its initiators, rewritten on each rescan) on a machine of fixed
// name, the map, unmap and is-mapped calls through the exports, and what the array and the host
// show afterwards.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/HostConfig.h"
#include "host/SimulatedHost.h"
#include "platform/TavHostNetwork.h"
#include "tests/support/SnapJobBed.h"

namespace tavso::test {

constexpr const char* kMountHost = "mount01";
constexpr const char* kMountWwn = "21000024ff5a6b7c";
constexpr const char* kMountIqn = "iqn.2026-01.lab.example:mount01";
constexpr const char* kArrayA = "2102351234ABCD000001";
constexpr const char* kArrayB = "2102359876WXYZ000002";
constexpr const char* kCliFirmware = "V300R006C00";  // the plug-in drives the array over its CLI
constexpr const char* kRestFirmware = "V500R007C10";

// The snapshot the volume's metadata names.
uint32_t snapOf(FakeVolume& volume);
// `count` volumes on new LUNs of a new array, prepared and snapped; the array.
BedArray& snappedArray(SnapJobBed& job, int count, const std::string& serial = kArrayA,
                       const std::string& firmware = kCliFirmware);
// One volume on each of two CLI arrays (kArrayA, kArrayB), prepared and snapped: the two
// snapshots get the same id and the same name.
void snappedOnTwoArrays(SnapJobBed& job);
// Every volume's metadata becomes that of a file-system snapshot (type `fsType`) of the array.
void makeFileSystemVolumes(SnapJobBed& job, const std::string& arrayId, unsigned fsType);

// One rescan the plug-in asked for, and when (on the plug-in's clock).
struct TimedRescan {
    RescanCall call;
    uint64_t atMs = 0;
};

// The simulated host, with the rescans it was asked for on record.
class RecordingHost : public TAVSO::TAVOSUtil {
  public:
    explicit RecordingHost(tavso::host::SimulatedHost& host) : m_host(host) {}
    std::vector<TimedRescan> rescans() const;
    void clear();
    // Called before each rescan is carried out (a test may throw from it, as a failing host would).
    std::function<void()> beforeRescan;

    void rescanBus(const char* host, const char** initiators, const char** devicesToRemove) override;
    int listDevices(const char* host, const char* vendor, char separator, int length, char* buffer) override;
    bool getInitiators(const char* host, const char* arrayId, char* names, short* namesLength, char* kinds,
                       short* kindsLength, short* count) override;
    int getArrayLoginCredentials(const char* arrayName, char* buffer, short* length) override;
    uint64_t getJobId() override;
    int getVMwareDevicePage(const char* sourcePath, const char* device, const char* pageKind, int appId,
                            int arg1, int arg2, char separator, int length, char* buffer) override;
    bool getESXInitiators(const char* host, const char* arrayId, char* names, short* namesLength, char* kinds,
                          short* kindsLength, short* count) override;

  private:
    tavso::host::SimulatedHost& m_host;
    mutable std::mutex m_lock;
    std::vector<TimedRescan> m_rescans;
};

struct MountOptions {
    std::vector<tavso::host::InitiatorConfig> initiators = {{kMountWwn, false}};
    tavso::host::EsxHostConfig esx;                      // a name: the host plays this ESX server too
    std::vector<tavso::host::ArrayConfig> vstores = {};  // the host's access details of vStores
    std::string name = kMountHost;                       // the machine's name, the host's on the array
};

class MountBed {
  public:
    // The bed's arrays must all have been added. Beds of several hosts may share a job: each
    // call runs on its own bed's machine.
    explicit MountBed(SnapJobBed& job, MountOptions options = {});

    int isMapped();
    int map();
    int unmap();
    int call(int (*op)(TAVSO::SnapInfo**, short, TAVSO::TAVOSUtil*), const std::vector<FakeVolume*>& volumes);
    // The operation on every volume of the job.
    int callAll(int (*op)(TAVSO::SnapInfo**, short, TAVSO::TAVOSUtil*));

    // The device file the mount host has for an object of the array ("" when it has none).
    std::string device(const BedArray& array, uint32_t objectId) const;
    // Every device file of the mount host, sorted.
    std::vector<std::string> devices();
    // Names of the array's objects of the mapping family, sorted ("host mount01", "view 5_mount01VU").
    static std::vector<std::string> mappingObjects(BedArray& array);
    // The LUN groups and views among them.
    static std::vector<std::string> groupsAndViews(BedArray& array);
    // The LUN and snapshot IDs in the LUN groups of the array's view of that name.
    static std::vector<uint32_t> viewMembers(BedArray& array, const std::string& view);
    // Each LUN of the array a finished roll-back left holding a snapshot's content: LUN -> snapshot.
    static std::map<uint32_t, uint32_t> rollBacks(BedArray& array);
    // Presents the objects to the mount host's FC port through an administrator's view, and rescans.
    void present(BedArray& array, const std::vector<uint32_t>& ids, const std::string& view);
    // Presents the objects to the initiator the way an administrator would: host, host group,
    // LUN group and view of the given name, made on the model directly.
    static void presentDirectly(BedArray& array, const std::vector<uint32_t>& ids,
                                const std::string& initiator, const std::string& view);

    SnapJobBed& job;
    tavso::FixedHostNetwork machine;
    tavso::host::HostConfig config;
    std::unique_ptr<tavso::host::SimulatedHost> host;
    std::unique_ptr<RecordingHost> os;

  private:
    tavso::ScopedHostNetwork m_useMachine{machine};
    TempDir m_deviceDir;
};

// One volume on an array of its own, prepared and snapped, with the mount host beside it.
struct OneVolumeBed {
    // Engine 39: LUN snapshots; 40: clone LUNs.
    OneVolumeBed(const std::string& serial, const std::string& firmware, int engineId = 39);

    SnapJobBed job;
    BedArray& array;
    FakeVolume& volume;
    MountBed mount;
};

}  // namespace tavso::test
