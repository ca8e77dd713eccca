/*
 * Sets up the mount side of a test job and the queries its tests read back. The snapped-job
 * helpers drive SnapJobBed through prepare and snap. MountBed then turns the job's arrays into a
 * host configuration, builds a SimulatedHost over the arrays' models, syncs it and wraps it in a
 * RecordingHost, which the exports receive as their TAVOSUtil. Each export call runs with the
 * bed's machine scoped in. Afterwards tests inspect copies of the array models (mapping objects,
 * view members, roll-backs) and the host's device folder.
 */
#include "tests/mount/MountBed.h"

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "api/exports/TAVSOHuaweiAPI.h"
#include "common/HuaweiMetaData.h"
#include "platform/TavClock.h"

namespace tavso::test {

// Parses metadata record 1 with the plug-in's own parser. A volume without that record is parsed
// as an empty string. A failed parse only marks the test failed, and the snapId field is still
// returned.
uint32_t snapOf(FakeVolume& volume) {
    _MetaDataParams m;
    EXPECT_TRUE(GetMetaDataParams(&volume, volume.metadata(1).value_or("").c_str(), &m));
    return m.snapId;
}

// All volumes (lun_0, lun_1, ...) are added before prepare, so one prepare and one snap cover
// every LUN. The checks are non-fatal, so the array comes back even when a step fails.
BedArray& snappedArray(SnapJobBed& job, int count, const std::string& serial, const std::string& firmware) {
    BedArray& a = job.addArray(serial, firmware);
    for (int i = 0; i < count; ++i) {
        job.addVolume(a, "lun_" + std::to_string(i));
    }
    EXPECT_EQ(0, job.prepare());
    EXPECT_EQ(0, job.snap());
    return a;
}

void snappedOnTwoArrays(SnapJobBed& job) {
    job.addVolume(job.addArray(kArrayA, kCliFirmware), "lun_a");
    job.addVolume(job.addArray(kArrayB, kCliFirmware), "lun_b");
    EXPECT_EQ(0, job.prepare());
    EXPECT_EQ(0, job.snap());
    // Both arrays are new, so they give their first snapshots equal ids. Tests built on this bed
    // depend on that clash, so a mismatch is flagged here.
    EXPECT_EQ(snapOf(*job.volumes[0]), snapOf(*job.volumes[1])) << "both arrays number their snapshots alike";
}

void makeFileSystemVolumes(SnapJobBed& job, const std::string& arrayId, unsigned fsType) {
    _MetaDataParams nas;
    nas.arrayId = arrayId;
    nas.fsSnapType = fsType;
    nas.version = HUAWEI_METADATA_VERSION;
    nas.sourceName = "fs1";
    nas.snapIdText = "7@1";
    // The metadata text is built once and then copied into every volume. ASSERT_TRUE in this void
    // helper returns from the helper only, leaving the volumes untouched.
    char text[4096];
    ASSERT_TRUE(ConstructMetaData(text, sizeof text, &nas));
    for (auto& v : job.volumes) {
        // Record 1 is the record snapOf and the plug-in read. After this loop every volume names
        // the same file-system snapshot "7@1" of arrayId.
        v->clearRecords();
        v->storeMetadata(1, text);
    }
}

std::vector<TimedRescan> RecordingHost::rescans() const {
    // Returns a copy taken under the lock, so a test can read it while the plug-in is still
    // rescanning on another thread.
    std::lock_guard<std::mutex> g(m_lock);
    return m_rescans;
}

void RecordingHost::clear() {
    std::lock_guard<std::mutex> g(m_lock);
    m_rescans.clear();
}

void RecordingHost::rescanBus(const char* host, const char** initiators, const char** devicesToRemove) {
    // Runs before anything is recorded. If it throws, the rescan is neither logged nor passed to
    // the host.
    if (beforeRescan) {
        beforeRescan();
    }
    RescanCall call;
    if (host) {
        call.host = host;
    }
    // Both lists are null-terminated. A null list pointer records an empty list.
    for (const char** i = initiators; i && *i; ++i) {
        call.initiators.push_back(*i);
    }
    for (const char** d = devicesToRemove; d && *d; ++d) {
        call.devicesToRemove.push_back(*d);
    }
    {
        std::lock_guard<std::mutex> g(m_lock);
        // The time comes from tavso::clock() and is taken before the host runs the rescan. It
        // therefore marks when the plug-in asked, not when the folder was rewritten.
        m_rescans.push_back({call, tavso::clock().nowMs()});
    }
    // The caller's original pointers are forwarded. The recorded strings are copies, so they
    // outlive them.
    m_host.rescanBus(host, initiators, devicesToRemove);
}

int RecordingHost::listDevices(const char* host, const char* vendor, char separator, int length,
                               char* buffer) {
    // Every call except rescanBus passes straight to the simulated host without being recorded.
    return m_host.listDevices(host, vendor, separator, length, buffer);
}

bool RecordingHost::getInitiators(const char* host, const char* arrayId, char* names, short* namesLength,
                                  char* kinds, short* kindsLength, short* count) {
    return m_host.getInitiators(host, arrayId, names, namesLength, kinds, kindsLength, count);
}

int RecordingHost::getArrayLoginCredentials(const char* arrayName, char* buffer, short* length) {
    return m_host.getArrayLoginCredentials(arrayName, buffer, length);
}

uint64_t RecordingHost::getJobId() {
    return m_host.getJobId();
}

int RecordingHost::getVMwareDevicePage(const char* sourcePath, const char* device, const char* pageKind,
                                       int appId, int arg1, int arg2, char separator, int length,
                                       char* buffer) {
    return m_host.getVMwareDevicePage(sourcePath, device, pageKind, appId, arg1, arg2, separator, length,
                                      buffer);
}

bool RecordingHost::getESXInitiators(const char* host, const char* arrayId, char* names, short* namesLength,
                                     char* kinds, short* kindsLength, short* count) {
    return m_host.getESXInitiators(host, arrayId, names, namesLength, kinds, kindsLength, count);
}

MountBed::MountBed(SnapJobBed& job_, MountOptions options) : job(job_), machine(options.name) {
    std::vector<tavso::sim::ArrayModel*> models;
    for (auto& a : job.arrays) {
        // Each job array becomes a config entry with the shared array user and password, and its
        // model is handed to the host so the host sees what that array presents.
        config.arrays.push_back({a->serial, a->address, kArrayUser, kArrayPassword, 39, 0, "huawei"});
        models.push_back(&a->model());
    }
    // vStore access details from the options go after the arrays' own entries.
    config.arrays.insert(config.arrays.end(), options.vstores.begin(), options.vstores.end());
    config.mountHost.name = options.name;
    config.mountHost.initiators = std::move(options.initiators);
    // The constructor body runs after every member is built, including the private device folder
    // and the scoped machine, so the folder's path is valid here.
    config.mountHost.deviceDir = m_deviceDir.path();
    config.mountHost.esx = std::move(options.esx);
    host = std::make_unique<tavso::host::SimulatedHost>(config, job.os.jobId, models);
    // The first sync lets the device folder show what was already presented before the bed
    // existed, such as a view made with presentDirectly.
    host->sync();
    // Built last because it holds a reference to *host.
    os = std::make_unique<RecordingHost>(*host);
}

int MountBed::call(int (*op)(TAVSO::SnapInfo**, short, TAVSO::TAVOSUtil*),
                   const std::vector<FakeVolume*>& volumes) {
    // Switches to this bed's machine for the length of the call, so beds of several hosts sharing
    // one job each call as their own host.
    tavso::ScopedHostNetwork useMachine(machine);
    // Each FakeVolume pointer converts to the SnapInfo pointer the export expects. The count is
    // passed as short.
    std::vector<TAVSO::SnapInfo*> list(volumes.begin(), volumes.end());
    return op(list.data(), static_cast<short>(list.size()), os.get());
}

namespace {
std::vector<FakeVolume*> all(SnapJobBed& job) {
    // Non-owning pointers in the job's volume order.
    std::vector<FakeVolume*> out;
    for (auto& v : job.volumes) {
        out.push_back(v.get());
    }
    return out;
}
}  // namespace

int MountBed::callAll(int (*op)(TAVSO::SnapInfo**, short, TAVSO::TAVOSUtil*)) {
    return call(op, all(job));
}

int MountBed::isMapped() {
    return call(tavso_isMapped, all(job));
}

int MountBed::map() {
    return call(tavso_mapSnaps, all(job));
}

int MountBed::unmap() {
    return call(tavso_unmapSnaps, all(job));
}

std::string MountBed::device(const BedArray& array, uint32_t objectId) const {
    const std::string path = host->devicePath(array.serial, objectId);
    // Returns "" when the file is missing, so a test can compare the result directly with a
    // volume's reported snapDevice.
    return std::filesystem::exists(path) ? path : std::string();
}

std::vector<std::string> MountBed::devices() {
    std::vector<std::string> out;
    for (const auto& d : host->devices()) {
        out.push_back(d.path);
    }
    return out;
}

std::vector<std::string> MountBed::mappingObjects(BedArray& array) {
    std::vector<std::string> out;
    // Works on a copy of the model state, so later changes to the array do not affect the result.
    const tavso::sim::ArrayState s = array.model().copy();
    for (const auto& [id, h] : s.hosts) {
        out.push_back("host " + h.name);
    }
    for (const auto& i : s.initiators) {
        // An initiator without a host shows only its id. One with a host reads like "initiator
        // <id> of mount01". at() throws if the host id names no host.
        out.push_back("initiator " + i.id + (i.hostId ? " of " + s.hosts.at(*i.hostId).name : ""));
    }
    for (const auto& [id, g] : s.hostGroups) {
        out.push_back("host group " + g.name);
    }
    for (const auto& [id, g] : s.lunGroups) {
        out.push_back("LUN group " + g.name);
    }
    for (const auto& [id, v] : s.mappingViews) {
        out.push_back("view " + v.name);
    }
    // Sorting makes the result independent of map order, so tests can compare it with a sorted
    // list of expected names.
    std::sort(out.begin(), out.end());
    return out;
}

std::map<uint32_t, uint32_t> MountBed::rollBacks(BedArray& array) {
    std::map<uint32_t, uint32_t> out;
    for (const auto& [id, lun] : array.model().copy().luns) {
        // Only LUNs with rolledBackTo set are reported, so an array with no finished roll-back
        // gives an empty map.
        if (lun.rolledBackTo) {
            out[id] = *lun.rolledBackTo;
        }
    }
    return out;
}

std::vector<std::string> MountBed::groupsAndViews(BedArray& array) {
    std::vector<std::string> out;
    for (const std::string& o : mappingObjects(array)) {
        // rfind with position 0 is a prefix test on the kinds mappingObjects writes.
        if (o.rfind("LUN group ", 0) == 0 || o.rfind("view ", 0) == 0) {
            out.push_back(o);
        }
    }
    return out;
}

std::vector<uint32_t> MountBed::viewMembers(BedArray& array, const std::string& view) {
    std::vector<uint32_t> out;
    const tavso::sim::ArrayState s = array.model().copy();
    // Every view with this name contributes. A name that matches no view gives an empty list.
    for (const auto& [id, v] : s.mappingViews) {
        if (v.name != view) {
            continue;
        }
        for (uint32_t g : v.lunGroups) {
            const auto& group = s.lunGroups.at(g);
            // LUNs and snapshots are merged into one sorted list. For example, a view whose group
            // holds snapshot 7 gives {7}.
            out.insert(out.end(), group.luns.begin(), group.luns.end());
            out.insert(out.end(), group.snapshots.begin(), group.snapshots.end());
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

void MountBed::present(BedArray& array, const std::vector<uint32_t>& ids, const std::string& view) {
    // Always presents through kMountWwn, the default initiator of MountOptions. The sync
    // afterwards rewrites the device folder.
    presentDirectly(array, ids, kMountWwn, view);
    host->sync();
}

void MountBed::presentDirectly(BedArray& array, const std::vector<uint32_t>& ids,
                               const std::string& initiator, const std::string& view) {
    tavso::sim::ArrayModel& m = array.model();
    std::optional<uint32_t> host;
    // Scans every initiator from initiators(false). The last one whose id matches decides the
    // host, which may be empty when it has no host.
    for (const auto& i : m.initiators(false)) {
        host = i.id == initiator ? i.hostId : host;
    }
    if (!host) {
        // Ids come back as strings and are parsed with stoul. The new host is named "<view>_host".
        host = std::stoul(m.createHost(view + "_host", "Linux").id);
        m.createInitiator(false, initiator);
        m.addInitiatorToHost(*host, false, initiator);
    }
    // A new host group, LUN group and view are always created, even when the initiator already had
    // a host. An empty ids list leaves the LUN group empty.
    const uint32_t hostGroup = std::stoul(m.createHostGroup(view + "_HG").id);
    m.addHostToHostGroup(hostGroup, *host);
    const uint32_t lunGroup = std::stoul(m.createLunGroup(view + "_LG").id);
    for (uint32_t id : ids) {
        m.addToLunGroup(lunGroup, id);
    }
    const uint32_t v = std::stoul(m.createMappingView(view).id);
    m.addHostGroupToView(v, hostGroup);
    m.addLunGroupToView(v, lunGroup);
}

namespace {
SnapJobBed& snapped(SnapJobBed& job) {
    // Used in OneVolumeBed's initializer list so the snapshot exists before the MountBed is built.
    EXPECT_EQ(0, job.prepare());
    EXPECT_EQ(0, job.snap());
    return job;
}

BedArray& withEngine(SnapJobBed& job, BedArray& array, int engineId) {
    // Credentials are keyed by the array's serial and carry the chosen engine. They are set before
    // the volume is added.
    job.setVolumeCredentials(array.serial, array, kArrayUser, kArrayPassword, engineId);
    return array;
}
}  // namespace

// Members initialize in declaration order: job, array, volume, then mount. The array and volume
// therefore exist before snapped runs, and the snap is taken before the mount host is built.
OneVolumeBed::OneVolumeBed(const std::string& serial, const std::string& firmware, int engineId)
    : array(withEngine(job, job.addArray(serial, firmware), engineId)),
      volume(job.addVolume(array, "lun_a")),
      mount(snapped(job)) {}

}  // namespace tavso::test
