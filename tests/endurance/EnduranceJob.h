// One endurance job: a bed of simulated arrays (CLI and REST mixed), volumes spread over them,
// random faults drawn from a seed, prepare and snap through the exported functions, then the rest
// of the life of each volume's object (a snapshot, or on clone-engine jobs a clone LUN) on a
// simulated mount host (is-mapped, map, unmap, revert, reconcile, delete, each under faults of its
// own, and a failed map, unmap or delete repeated without faults), and the checks that must hold
// after each step whatever the faults did.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "common/HuaweiMetaData.h"
#include "host/SimulatedHost.h"
#include "sim/cli/FaultPlan.h"
#include "sim/rest/RestServer.h"
#include "tests/endurance/EnduranceLeft.h"
#include "tests/support/InquiryImage.h"
#include "tests/support/SnapJobBed.h"

namespace tavso::test {

struct JobShape {
    unsigned arrays = 4;
    unsigned volumesPerArray = 8;  // with faults: at most this many; without: exactly
    bool faults = true;
    bool keepLogs = false;  // keep every volume's log lines even when the job passes
};

// What a job found; a failure names the invariant and the volume or array it concerns.
struct JobOutcome {
    std::vector<std::string> failures;
    std::vector<std::string> notes;  // activated snapshots no volume names, and the like
    // Faults of the plug-in found and written down but not mended yet: printed, counted, and not
    // failing the run.
    std::vector<std::string> known;
    // Objects the job made and left on an array with a line naming them, by the step that logged
    // it and why (the array unreachable for the rest of the step, or which refusal).
    std::map<std::string, unsigned> left;
    unsigned volumes = 0;
    unsigned prepared = 0;
    unsigned snapped = 0;
    unsigned mapped = 0;  // volumes that reached each step's own end
    unsigned unmapped = 0;
    unsigned reverted = 0;
    unsigned deleted = 0;
    unsigned repeated = 0;                                   // failed steps repeated without faults
    unsigned nasVolumes = 0, nasSteps = 0, nasRepeated = 0;  // NFS and CIFS volumes (EnduranceNas.cpp)
    // Clone volumes: how many were snapped, and the steps they completed, by step name.
    unsigned clones = 0;
    std::map<std::string, unsigned> cloneSteps;
    unsigned lateDevices = 0;             // maps that waited for a device turning up late
    unsigned absentDevices = 0;           // maps whose device never turned up
    unsigned stalled = 0;                 // reverts whose roll-back stalled
    std::vector<std::string> faultPlans;  // one line per array, for a failure report
    std::vector<std::string> logs;        // every volume's log lines, kept when the job failed
};

class Draw;
struct LifeStep;

class EnduranceJob {
  public:
    // `index` numbers the job within its round: its arrays listen on 127.0.<index + 1>.n.
    EnduranceJob(uint64_t seed, unsigned index, const JobShape& shape, uint16_t cliPort, uint16_t restPort);

    tavso::test::SnapJobBed& bed() { return m_bed; }
    // Every array's password, to look for in whatever the plug-in wrote.
    const std::vector<std::string>& passwords() const { return m_passwords; }

    // Prepare, check, snap the prepared volumes, check. Runs on a thread of its own.
    JobOutcome run();

  private:
    struct ArrayInfo {
        bool rest = false;
        bool clone = false;  // the clone engine: volumes get clone LUNs instead of snapshots
        std::string password;
    };

    void addVolumes();
    void drawFaults(bool snap);
    void drawSnapModelFaults(Draw& draw, size_t array, std::string& text);
    void checkPrepare(JobOutcome& out);
    void checkSnap(const std::vector<size_t>& snapped, JobOutcome& out);
    void checkArrays(JobOutcome& out);
    void checkSecrets(JobOutcome& out);
    std::string volumeName(size_t v) const;

    void runNas(JobOutcome& out);  // NFS and CIFS volumes of the job's arrays (EnduranceNas.cpp)
    // The life after snap (EnduranceLife.cpp).
    void runLife(const std::vector<size_t>& snapped, JobOutcome& out);
    void recordBefore();
    void startMountHost();
    void drawLifeFaults(const LifeStep& step);
    void clearFaults();
    void removeBehindThePlugin(const LifeStep& step, const std::vector<size_t>& volumes);
    // Runs the step on the volumes and checks them; the volumes it did not complete.
    std::vector<size_t> runStep(const LifeStep& step, const std::vector<size_t>& volumes, JobOutcome& out);
    void checkStep(const LifeStep& step, size_t v, int before, JobOutcome& out);
    void checkMetadata(size_t v, const std::string& who, JobOutcome& out);
    void checkLifeEnd(JobOutcome& out);
    // Moves what the volumes recorded into the job's own records, so that each step starts afresh.
    void keepRecords();
    // What is left on the arrays (EnduranceLeft.cpp): the faults drawn for a step, and an object
    // of the job's still on array `a` at a check, named in a line by one of `names`.
    void recordFaults(size_t a, const std::string& step, const std::vector<sim::RestFault>& rest);
    void accountLeft(size_t a, const std::string& what, const std::vector<std::string>& names,
                     JobOutcome& out);
    static std::vector<std::string> snapshotNames(uint32_t id, const std::string& name);
    uint32_t snapOf(size_t v) const;
    bool removed(size_t v) const;
    // The volume's object (snapshot, or clone LUN under the name its metadata gives) is on the array.
    bool holds(const tavso::sim::ArrayState& s, size_t v) const;
    std::string objectName(size_t v) const;  // "snapshot 12", "clone LUN 12"
    bool sharesObject(size_t v) const;       // another volume names the same object
    void checkStalled(size_t v, JobOutcome& out);

    // Clone-engine arrays (EnduranceClones.cpp).
    void setCloneMode(uint64_t seed);
    bool isClone(size_t v) const { return m_info[m_arrayOf[v]].clone; }
    void drawCloneFaults(Draw& draw, size_t array, tavso::sim::ModelFaults& model, std::string& text);
    // Clone LUNs the job made that are neither named by a volume, nor retired into their pair, nor
    // logged as left: a failure each.
    void checkCloneLuns(const std::string& when, JobOutcome& out);
    // The clone LUN a completed clone volume names, as the mode leaves it.
    void checkCloneAfterSnap(size_t v, const _MetaDataParams& meta, JobOutcome& out);
    // Devices of the map step that turn up late or never, drawn per volume.
    void drawLateDevices(Draw& draw, const std::vector<size_t>& volumes, std::string& text);
    void checkLateDevice(size_t v, JobOutcome& out);
    void runCloneRevert(const LifeStep& step, const std::vector<size_t>& volumes, JobOutcome& out);

    struct Before {
        std::set<uint32_t> snapshots;
        std::set<uint32_t> luns;
        std::set<std::string> groupsAndViews;
    };

    std::mt19937_64 m_rng;
    unsigned m_index;
    JobShape m_shape;
    tavso::test::SnapJobBed m_bed;
    std::vector<ArrayInfo> m_info;
    std::vector<size_t> m_arrayOf;  // per volume
    std::vector<std::string> m_passwords;
    std::vector<std::string> m_plans;
    std::vector<Before> m_before;                     // per array, as the job found it
    std::vector<std::vector<std::string>> m_kept;     // per volume: log lines of earlier steps
    LeftLedger m_left;                                // faults and "left" lines, step by step
    std::string m_step = "prepare";                   // the step the volumes' records are of
    std::set<std::pair<size_t, uint32_t>> m_removed;  // (array, snapshot) removed by someone else
    std::vector<uint32_t> m_snapOf;                   // per volume, from its metadata after snap
    bool m_fullClones = true;                         // the clone mode of the seed
    std::map<size_t, int> m_late;                     // volume -> rescans its device waits; -1: never
    std::map<size_t, bool> m_stalled;   // arrays whose roll-backs stall this step -> no other fault there
    std::vector<std::string> m_nameOf;  // per volume: the name its metadata gives the object
    std::unique_ptr<TempDir> m_deviceDir;
    tavso::host::HostConfig m_hostConfig;  // the mount host keeps a reference to it
    std::unique_ptr<tavso::host::SimulatedHost> m_host;
};

// Looks for every password in every text the plug-in gave a volume (log lines, error texts,
// metadata); each hit is one failure line.
// After a map: when the call found no device at all for what it presented, its first volume says so.
void checkNoDeviceFound(const std::vector<FakeVolume*>& batch, const std::string& who,
                        std::vector<std::string>& failures);

void findSecrets(const std::vector<std::string>& passwords, const std::string& where, const std::string& text,
                 std::vector<std::string>& failures);

}  // namespace tavso::test
