// Runs one step of a job through the plug-in: the job's volumes from the store become host
// volumes, the export is called with all of them, and their new state goes back to the store
// together with the step's log lines.
#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "host/HostConfig.h"
#include "host/HostOsUtil.h"
#include "host/JobStore.h"
#include "host/PluginLibrary.h"

namespace tavso::host {

struct StepOutcome {
    int exitCode = 1;       // 0 every volume succeeded, 2 some, 1 none or the whole call failed
    int pluginResult = -1;  // what the export answered
    std::vector<VolumeRecord> volumes;
    std::vector<std::string> notes;  // per volume, for steps that answer per volume (supported)
    std::set<std::string> unknownArrays;
};

// Step names as the command line takes them.
const std::vector<std::string>& stepNames();
// The status a volume reaches when the step succeeds for it; 0 when the step sets none.
int successStatus(const std::string& step);
std::string statusName(int status);

class HostVolume;
class JobLog;

class StepRunner {
  public:
    StepRunner(const HostConfig& config, JobStore& store, const PluginExports& plugin, HostOsUtil& osUtil);
    // Throws std::invalid_argument for an unknown step or job. `only` (volume ids) limits the step
    // to those volumes of the job; empty: all of them.
    StepOutcome run(int64_t jobId, const std::string& step, const std::set<int64_t>& only = {});
    // Hears every line the plug-in logs during the steps that follow, as it is logged.
    void onLog(std::function<void(const LogLine&)> listener) { m_listener = std::move(listener); }

  private:
    using Volumes = std::vector<std::unique_ptr<HostVolume>>;

    // The job's volumes from the store, without the errors of earlier steps.
    Volumes hostVolumes(int64_t jobId, const std::set<int64_t>& only, JobLog& log) const;
    StepOutcome askSupported(const Volumes& volumes);
    StepOutcome identify(const Volumes& volumes);
    StepOutcome runBatch(const std::string& step, const Volumes& volumes);

    const HostConfig& m_config;
    JobStore& m_store;
    const PluginExports& m_plugin;
    HostOsUtil& m_osUtil;
    std::function<void(const LogLine&)> m_listener;
};

std::string mountHostName(const HostConfig& config);

// The passwords the job log masks: the arrays' and the ESX server's.
std::vector<std::string> arraySecrets(const HostConfig& config);

}  // namespace tavso::host
