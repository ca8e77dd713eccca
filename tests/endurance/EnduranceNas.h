// NFS and CIFS volumes in an endurance job: file systems, exports, shares and permissions on the
// job's own arrays, their volumes driven through the exported functions from prepare to delete
// under faults drawn per step, and the checks of statuses, metadata, shares and permissions after
// every step and at the end.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/TavHostNetwork.h"
#include "sim/model/ArrayModel.h"
#include "tests/endurance/EnduranceJob.h"

namespace tavso::test {

struct LifeStep;

// The mount host's interfaces: loopback and two addresses NFS mapping grants.
std::vector<tavso::InterfaceAddress> nasMountInterfaces();

class EnduranceNas {
  public:
    struct Setting {
        bool faults = true;
        bool keepLogs = false;
        unsigned job = 0;
        std::vector<std::string> passwords;
    };

    // `left` is the job's: the same arrays, so one tally of what is left on them.
    EnduranceNas(SnapJobBed& bed, std::mt19937_64& rng, Setting setting, std::vector<std::string>& plans,
                 LeftLedger& left);
    ~EnduranceNas();

    void run(JobOutcome& out);

  private:
    struct Volume {
        std::unique_ptr<FakeVolume> host;
        size_t array = 0;
        unsigned type = 0;  // 1 NFS, 2 CIFS
        uint32_t fsId = 0;
        uint32_t share = 0;    // the CIFS share it was backed up through
        std::string snapshot;  // the file-system snapshot its metadata named after snap
    };
    // One call's volumes: one array, one type.
    struct Batch {
        size_t array = 0;
        std::vector<size_t> volumes;
    };
    // What someone other than the job put on an array: it must stay.
    struct Outside {
        std::set<std::string> fsSnapshots;
        std::map<uint32_t, tavso::sim::NfsShare> nfsShares;
        std::map<uint32_t, tavso::sim::NfsPermission> nfsPermissions;
        std::map<uint32_t, tavso::sim::CifsShare> cifsShares;
        std::map<uint32_t, tavso::sim::CifsPermission> cifsPermissions;
        std::set<std::string> taken;  // addresses others gave a permission while the job ran
    };

    void setUp();
    void addNfs(size_t a, Batch& batch);
    void addCifs(size_t a, Batch& batch);
    FakeVolume& addVolume(size_t a, unsigned type, uint32_t fsId, const std::string& device);
    void recordOutside();

    void prepare(JobOutcome& out);
    void snap(JobOutcome& out);
    void runStep(const LifeStep& step, JobOutcome& out);
    std::vector<size_t> callStep(const LifeStep& step, const Batch& batch, JobOutcome& out);

    void drawFaults(const LifeStep& step);
    void drawModelFaults(const LifeStep& step, Draw& draw, size_t a, std::string& text);
    void clearFaults();
    void removeBehindThePlugin(const LifeStep& step);

    void checkVolume(const LifeStep& step, size_t v, int before, JobOutcome& out);
    void checkMetadata(size_t v, const std::string& who, JobOutcome& out);
    void checkMapped(size_t v, const std::string& who, const tavso::sim::ArrayState& s, JobOutcome& out);
    void checkUnmapped(const Batch& batch, JobOutcome& out);
    void checkOutside(size_t a, const std::string& when, JobOutcome& out);
    void checkLeft(const std::string& when, bool snapsOnly, JobOutcome& out);
    void checkSecrets(JobOutcome& out);
    void keepRecords();

    std::string who(size_t v) const;
    std::string shareName(size_t v) const;  // the CIFS share mapping makes for the volume
    bool said(size_t a, const std::string& name) const;

    SnapJobBed& m_bed;
    std::mt19937_64& m_rng;
    Setting m_setting;
    std::vector<std::string>& m_plans;
    std::vector<Volume> m_volumes;
    std::vector<Batch> m_batches;
    std::vector<Outside> m_outside;  // per array
    LeftLedger& m_left;
    std::string m_step = "nas-prepare";                  // the step the volumes' records are of
    std::vector<std::vector<std::string>> m_kept;        // per volume: log lines of earlier steps
    std::set<std::pair<size_t, std::string>> m_removed;  // (array, fs snapshot) someone else removed
    std::set<size_t> m_live;                             // volumes snapped and not yet deleted
};

}  // namespace tavso::test
