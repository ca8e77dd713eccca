/*
 * Runs one job step. run rejects an unknown step or job, then builds one HostVolume per stored
 * volume that passes the `only` filter. It dispatches to askSupported (one isSupported call per
 * volume), identify (one identifyDevices call over the host's HUAWEI devices) or runBatch (one
 * batch export picked by step name). Every branch fills a StepOutcome with the same 0/2/1 exit
 * codes. run then copies each volume's record into the outcome and stores step, exit code, records
 * and the shared JobLog's lines together.
 */
#include "host/StepRunner.h"

#include <unistd.h>

#include <algorithm>
#include <list>
#include <map>
#include <memory>
#include <stdexcept>

#include "host/HostVolume.h"
#include "host/JobLog.h"

namespace tavso::host {

// requireKnownStep checks names against this list. runBatch's table holds every name here except
// "supported" and "identify", which run handles itself, so batches.at cannot throw for a name that
// got past the check.
const std::vector<std::string>& stepNames() {
    static const std::vector<std::string> names = {"supported", "prepare",  "snap",     "is-mapped",
                                                   "map",       "unmap",    "delete",   "revert",
                                                   "reconcile", "identify", "unprepare"};
    return names;
}

// Steps missing here ("supported", "is-mapped", "reconcile", "identify") get 0. runBatch then
// judges them only by the plug-in's result, not by volume statuses.
int successStatus(const std::string& step) {
    static const std::map<std::string, int> statuses = {{"prepare", 1},  {"snap", 5},    {"map", 12},
                                                        {"unmap", 14},   {"delete", 20}, {"revert", 22},
                                                        {"unprepare", 3}};
    auto it = statuses.find(step);
    return it != statuses.end() ? it->second : 0;
}

std::string statusName(int status) {
    static const std::map<int, std::string> names = {{0, "reset"},           {1, "prepared"},
                                                     {2, "prepare failed"},  {3, "unprepared"},
                                                     {5, "snapped"},         {6, "snap failed"},
                                                     {7, "clone completed"}, {8, "clone completion failed"},
                                                     {9, "presented"},       {11, "not mapped"},
                                                     {12, "mapped"},         {14, "unmapped"},
                                                     {15, "unmap failed"},   {20, "deleted"},
                                                     {21, "delete failed"},  {22, "reverted"},
                                                     {23, "revert failed"},  {24, "gone from the array"}};
    auto it = names.find(status);
    return it != names.end() ? it->second : "status " + std::to_string(status);
}

std::string mountHostName(const HostConfig& config) {
    if (!config.mountHost.name.empty()) {
        return config.mountHost.name;
    }
    // The buffer is zeroed and gethostname is given one byte less than its size, so a truncated
    // host name still ends in a NUL.
    char name[256] = {};
    gethostname(name, sizeof name - 1);
    return name;
}

StepRunner::StepRunner(const HostConfig& config, JobStore& store, const PluginExports& plugin,
                       HostOsUtil& osUtil)
    : m_config(config), m_store(store), m_plugin(plugin), m_osUtil(osUtil) {}

namespace {

// Gives 0 only when every one of a non-empty set succeeded. For example, 3 of 3 gives 0, 1 of 3
// gives 2 and 0 of 3 gives 1; an empty volume list also gives 1.
int exitCodeFor(int succeeded, size_t count) {
    if (count > 0 && succeeded == static_cast<int>(count)) {
        return 0;
    }
    return succeeded > 0 ? 2 : 1;
}

// 0 success, 2 partial success, anything else a failure.
int exitCodeForResult(int pluginResult) {
    return pluginResult == 0 ? 0 : pluginResult == 2 ? 2 : 1;
}

// Called before anything touches the store, so an unknown step records nothing.
void requireKnownStep(const std::string& step) {
    const auto& names = stepNames();
    if (std::find(names.begin(), names.end(), step) == names.end()) {
        throw std::invalid_argument("unknown step \"" + step + "\"");
    }
}

// The volumes as the exports take them: an array of pointers and its length.
struct SnapInfoBatch {
    // Holds each HostVolume as the exports' SnapInfo pointer. The pointers are borrowed from
    // `volumes`, which must outlive the batch.
    explicit SnapInfoBatch(const std::vector<std::unique_ptr<HostVolume>>& volumes) {
        for (auto& v : volumes) {
            pointers.push_back(v.get());
        }
    }
    TAVSO::SnapInfo** list() { return pointers.empty() ? nullptr : pointers.data(); }
    short count() const { return static_cast<short>(pointers.size()); }

    std::vector<TAVSO::SnapInfo*> pointers;
};

// What reconcile found: a snapshot still there leaves its volume's status as it was, so the
// status alone does not tell.
std::vector<std::string> reconcileNotes(const std::vector<std::unique_ptr<HostVolume>>& volumes) {
    std::vector<std::string> notes;
    for (auto& v : volumes) {
        const VolumeRecord r = v->record();
        // Reads each record after the reconcile call, so an error the plug-in set marks its volume
        // "not checked" whatever its status.
        notes.push_back(r.errorCode != 0 ? "not checked"
                        : r.status == 24 ? "deleted outside the job"
                                         : "still on the array");
    }
    return notes;
}

}  // namespace

// The passwords the job log masks: the arrays' and the ESX server's.
std::vector<std::string> arraySecrets(const HostConfig& config) {
    std::vector<std::string> secrets;
    for (const auto& a : config.arrays) {
        secrets.push_back(a.password);
    }
    if (!config.mountHost.esx.password.empty()) {
        secrets.push_back(config.mountHost.esx.password);
    }
    return secrets;
}

StepOutcome StepRunner::run(int64_t jobId, const std::string& step, const std::set<int64_t>& only) {
    requireKnownStep(step);
    if (!m_store.job(jobId)) {
        throw std::invalid_argument("no job " + std::to_string(jobId) + " in the job store");
    }
    // The log exists before the volumes are built because each HostVolume writes to it. The
    // listener is attached first so it hears every line.
    JobLog log(arraySecrets(m_config));
    log.setListener(m_listener);
    const Volumes volumes = hostVolumes(jobId, only, log);
    StepOutcome out = step == "supported"  ? askSupported(volumes)
                      : step == "identify" ? identify(volumes)
                                           : runBatch(step, volumes);
    // Records are read after the step so they hold the statuses and errors the plug-in just set.
    for (auto& v : volumes) {
        out.volumes.push_back(v->record());
    }
    out.unknownArrays = log.unknownArrays();
    m_store.recordStep(jobId, step, out.exitCode, out.volumes, log.lines());
    return out;
}

StepRunner::Volumes StepRunner::hostVolumes(int64_t jobId, const std::set<int64_t>& only, JobLog& log) const {
    // The framework's identifier of a VMware volume's host is the ESX server's structured text.
    const EsxHostConfig& esx = m_config.mountHost.esx;
    // With no ESX name configured, volumes name the mount host: its configured name, otherwise
    // gethostname.
    const std::string hostId = esx.name.empty() ? mountHostName(m_config) : esxHostIdentifier(esx);
    Volumes volumes;
    for (auto record : m_store.volumes(jobId)) {
        if (!only.empty() && only.count(record.id) == 0) {
            continue;
        }
        // A step's outcome is its own: an error of an earlier step does not linger.
        record.errorCode = 0;
        record.errorText.clear();
        volumes.push_back(std::make_unique<HostVolume>(std::move(record), m_config, log, hostId));
    }
    return volumes;
}

// One call per volume, answered per volume.
StepOutcome StepRunner::askSupported(const Volumes& volumes) {
    StepOutcome out;
    out.pluginResult = 0;
    int succeeded = 0;
    for (auto& v : volumes) {
        const std::string device = v->record().sourceDevice;
        // The plug-in may write into this 16-byte buffer; nothing reads it back.
        char unused[16] = {};
        const int r =
            m_plugin.isSupported(device.c_str(), TAVSO::SNAP_TYPE_DEFAULT, &m_osUtil, unused, sizeof unused);
        out.notes.push_back(r == 0 ? "supported" : r == 2 ? "other product" : "not identified");
        succeeded += r == 0 ? 1 : 0;
        // pluginResult ends as the highest answer of all calls. For example, answers 0, 2, 1 give
        // 2. With no volumes it stays 0 while the exit code is 1.
        out.pluginResult = std::max(out.pluginResult, r);
    }
    out.exitCode = exitCodeFor(succeeded, volumes.size());
    return out;
}

// The host's HUAWEI devices go in; the plug-in keeps those that are its own.
StepOutcome StepRunner::identify(const Volumes& volumes) {
    std::map<std::string, std::list<std::string>> byVendor;
    // The same key is read back after the call. Because the map is passed by address, whatever the
    // plug-in leaves in this list becomes the outcome's notes, one per device.
    auto& huawei = byVendor["HUAWEI  |::|"];
    for (const auto& d : m_osUtil.devices()) {
        if (d.vendor == "HUAWEI") {
            huawei.push_back(d.path);
        }
    }
    // Asking after a job's snapshots, the framework hands each volume's stored snapshot metadata
    // over as the call's own.
    for (const auto& v : volumes) {
        const VolumeRecord record = v->record();
        auto stored = record.metadata.find(TAVSO::METADATA_SNAP);
        if (stored != record.metadata.end()) {
            v->setTransientMetadata(TAVSO::METADATA_SNAP, stored->second.c_str());
        }
    }
    SnapInfoBatch batch(volumes);
    StepOutcome out;
    out.pluginResult =
        m_plugin.identifyDevices(batch.list(), batch.count(), &byVendor, 3, nullptr, &m_osUtil);
    for (const auto& d : byVendor["HUAWEI  |::|"]) {
        out.notes.push_back(d);
    }
    // Any nonzero answer, 2 included, counts as failure here; there is no partial success for
    // identify.
    out.exitCode = out.pluginResult == 0 ? 0 : 1;
    return out;
}

// One call with every volume; success is the status each volume reached.
StepOutcome StepRunner::runBatch(const std::string& step, const Volumes& volumes) {
    static const std::map<std::string, PluginExports::Batch PluginExports::*> batches = {
        {"prepare", &PluginExports::prepareDevices},    {"snap", &PluginExports::snapDevices},
        {"is-mapped", &PluginExports::isMapped},        {"map", &PluginExports::mapSnaps},
        {"unmap", &PluginExports::unmapSnaps},          {"delete", &PluginExports::deleteSnaps},
        {"revert", &PluginExports::revertSnaps},        {"reconcile", &PluginExports::reconcileSnaps},
        {"unprepare", &PluginExports::unprepareDevices}};
    SnapInfoBatch batch(volumes);
    StepOutcome out;
    // Calls the batch export through the member pointer picked by step name, with every volume at
    // once.
    out.pluginResult = (m_plugin.*batches.at(step))(batch.list(), batch.count(), &m_osUtil);
    if (step == "reconcile") {
        out.notes = reconcileNotes(volumes);
    }
    const int wanted = successStatus(step);
    // Reached by "is-mapped" and "reconcile", whose exit code comes from the plug-in's answer
    // alone.
    if (wanted == 0) {
        out.exitCode = exitCodeForResult(out.pluginResult);
        return out;
    }
    int succeeded = 0;
    for (auto& v : volumes) {
        // On the clone engine a snap ends in 7, the clone completed.
        const int status = v->getStatus();
        // For example, a snap over three volumes ending in 5, 7 and 6 counts 2, so the exit code
        // is 2.
        succeeded += status == wanted || (step == "snap" && status == 7) ? 1 : 0;
    }
    out.exitCode = exitCodeFor(succeeded, volumes.size());
    // The plug-in's own word that the call failed is not overruled by the statuses.
    if (out.exitCode == 0 && out.pluginResult != 0) {
        out.exitCode = exitCodeForResult(out.pluginResult);
    }
    return out;
}

}  // namespace tavso::host
