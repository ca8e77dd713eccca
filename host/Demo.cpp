#include "host/Demo.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>

#include "host/DemoArrays.h"
#include "host/DemoNas.h"
#include "host/DemoWorkFolder.h"
#include "host/HostConfig.h"
#include "host/InquiryImageFile.h"
#include "host/JobStore.h"
#include "host/PluginLibrary.h"
#include "host/RollBackProgress.h"
#include "host/SimulatedHost.h"
#include "host/StepRunner.h"

namespace tavso::host {

namespace fs = std::filesystem;

namespace {

const char* kHostName = "backup01";
const char* kInitiator = "21000024ff5a6b7c";

std::string cell(const std::string& text, size_t width) {
    std::string t = text.size() > width ? text.substr(0, width) : text;
    return t + std::string(width - t.size() + 2, ' ');
}

std::string statusText(int status) {
    return statusName(status) + " (" + std::to_string(status) + ")";
}

struct VolumePlace {
    const DemoArray* array = nullptr;
    uint32_t lun = 0;
    bool clones = false;  // the array runs the clone engine
};

// The volume's backup copies on the array: the LUN's snapshots as "name (id)", or on the clone
// engine the clone LUN that carries the job's name.
std::string copiesOf(const sim::ArrayState& state, uint32_t lun, const std::string& snapName, bool clones) {
    std::string out;
    for (const auto& [id, s] : state.snapshots) {
        if (s.sourceLunId == lun) {
            out += (out.empty() ? "" : ", ") + s.name + " (" + std::to_string(id) + ")";
        }
    }
    for (const auto& [id, l] : state.luns) {
        if (clones && l.name == snapName) {
            out += (out.empty() ? "clone LUN " : ", clone LUN ") + l.name + " (" + std::to_string(id) + ")";
        }
    }
    return out.empty() ? "-" : out;
}

void printStep(std::ostream& out, const std::string& step, const StepOutcome& o) {
    for (size_t i = 0; i < o.volumes.size(); ++i) {
        const auto& v = o.volumes[i];
        out << "  " << cell(step, 9) << cell(fs::path(v.sourceDevice).filename().string(), 28)
            << (i < o.notes.size() ? o.notes[i] : statusText(v.status));
        if (v.errorCode != 0) {
            out << "  (" << v.errorCode << " " << v.errorText << ")";
        }
        out << "\n";
    }
}

// The array's objects that present LUNs to hosts, as "kind name".
std::set<std::string> mappingObjects(const sim::ArrayState& state) {
    std::set<std::string> out;
    for (const auto& [id, h] : state.hosts) {
        out.insert("host " + h.name);
    }
    for (const auto& [id, g] : state.hostGroups) {
        out.insert("host group " + g.name);
    }
    for (const auto& [id, g] : state.lunGroups) {
        out.insert("LUN group " + g.name);
    }
    for (const auto& [id, v] : state.mappingViews) {
        out.insert("view " + v.name);
    }
    return out;
}

// The mapping objects the jobs made: what presented their copies must be gone; the host's own
// objects stay for its next mapping, as unmap leaves hosts and host groups.
void printMadeMapping(std::ostream& out, const sim::ArrayState& state, const std::set<std::string>& before) {
    std::string presenting, hostSide;
    for (const std::string& o : mappingObjects(state)) {
        if (before.count(o) == 0) {
            std::string& list = o.rfind("host", 0) == 0 ? hostSide : presenting;
            list += (list.empty() ? "" : ", ") + o;
        }
    }
    out << "  LUN groups and views made by the jobs: " << (presenting.empty() ? "none" : presenting) << "\n";
    if (!hostSide.empty()) {
        out << "  hosts and host groups made by the jobs, kept for the next mapping: " << hostSide << "\n";
    }
}

using MappingBefore = std::map<const DemoArray*, std::set<std::string>>;

void printSummary(std::ostream& out, const std::vector<VolumeRecord>& volumes,
                  const std::map<std::string, VolumePlace>& places, const std::vector<DemoArray*>& arrays,
                  const MappingBefore& mappingBefore) {
    out << "\n"
        << cell("device", 28) << cell("array", 20) << cell("LUN", 4) << cell("status", 19)
        << cell("snapshot / clone", 30) << "error\n";
    for (const auto& v : volumes) {
        const VolumePlace& p = places.at(v.sourceDevice);
        std::string row = cell(fs::path(v.sourceDevice).filename().string(), 28) + cell(p.array->serial, 20) +
                          cell(std::to_string(p.lun), 4) + cell(statusText(v.status), 19) +
                          cell(copiesOf(p.array->model.copy(), p.lun, v.snapName, p.clones), 30) +
                          (v.errorCode != 0 ? std::to_string(v.errorCode) + " " + v.errorText : "");
        out << row.substr(0, row.find_last_not_of(' ') + 1) << "\n";
    }
    for (const DemoArray* a : arrays) {
        const sim::ArrayState state = a->model.copy();
        // What each front end received shows which way the plug-in talked to the array.
        out << "\narray " << a->label << " " << a->serial << " (" << a->firmware << ", " << a->address
            << "): " << a->transcript.commands().size() << " CLI commands, " << a->rest->requests().size()
            << " REST requests\n";
        for (const auto& [id, l] : state.luns) {
            out << "  LUN " << id << " " << l.name;
            if (l.rolledBackTo) {
                out << " (rolled back to snapshot " << *l.rolledBackTo << ")";
            }
            out << "\n";
        }
        for (const auto& [id, s] : state.snapshots) {
            out << "  snapshot " << id << " " << s.name << " of LUN " << s.sourceLunId << " (" << s.running
                << ")\n";
        }
        if (state.snapshots.empty()) {
            out << "  no snapshot\n";
        }
        for (const auto& [id, c] : state.clones) {
            out << "  clone pair " << id << " " << c.name << " of LUN " << c.primaryLunId;
            for (const auto& sec : c.secondaries) {
                out << ", LUN " << sec.lunId << " (" << sec.running << ")";
            }
            out << "\n";
        }
        printMadeMapping(out, state, mappingBefore.at(a));
    }
}

// Array A's firmware has the plug-in use its CLI, array B's and C's their REST interface; they still
// answer on the CLI, where the plug-in reads the firmware version. Array C runs the clone engine.
struct DemoArrays {
    DemoArray cli{"A", "V300R006C00", "2102351234ABCD000001", "127.0.0.1"};
    DemoArray rest{"B", "V500R007C10", "2102359876WXYZ000002", "127.0.0.2"};
    DemoArray clone{"C", "V500R007C10", "2102354321CLNE000003", "127.0.0.3"};
    const std::vector<DemoArray*> all = {&cli, &rest, &clone};
};

const int kSnapshotEngine = 39;
const int kCloneEngine = 40;

// The plug-in's settings file: one CLI port and one REST port for all arrays.
fs::path writeSettings(const fs::path& work, uint16_t cliPort, uint16_t restPort) {
    const fs::path settings = work / "settings.conf";
    std::ofstream(settings) << "[~Dravel]\nHW_CLI_PORT=" << cliPort << "\nHW_REST_PORT=" << restPort
                            << "\nHW_REST_SCHEME=http\n";
    setenv("TAVSO_SETTINGS_FILE", settings.c_str(), 1);
    // The plug-in runs on the simulated mount host, so it finds itself on a machine of that name.
    setenv("TAVSO_HOST_NAME", kHostName, 1);
    return settings;
}

HostConfig demoConfig(const fs::path& work, const std::string& pluginPath, const fs::path& settings,
                      const DemoArrays& arrays) {
    HostConfig config;
    config.pluginPath = pluginPath.empty() ? defaultPluginPath() : pluginPath;
    config.storePath = (work / "jobs.db").string();
    config.settingsFile = settings.string();
    for (const DemoArray* a : arrays.all) {
        const int engine = a == &arrays.clone ? kCloneEngine : kSnapshotEngine;
        config.arrays.push_back({a->serial, a->address, kDemoUser, kDemoPassword, engine, 0, "huawei"});
    }
    config.mountHost.kind = MountHostConfig::Kind::Simulated;
    config.mountHost.name = kHostName;
    config.mountHost.initiators = {{kInitiator, false}};
    config.mountHost.deviceDir = (work / "devices").string();
    return config;
}

// One job of the demo: its arrays share one engine.
struct DemoJobSpec {
    const char* name;
    std::vector<DemoArray*> arrays;
    bool clones;
};

// The job's sources: every LUN of its arrays, as the backup host names their devices.
std::vector<std::string> demoSources(const HostConfig& config, const DemoJobSpec& job,
                                     std::map<std::string, VolumePlace>& places) {
    std::vector<std::string> sources;
    const SimulatedHost names(config, 0);
    for (const DemoArray* a : job.arrays) {
        for (uint32_t lun : a->luns) {
            sources.push_back(names.devicePath(a->serial, lun));
            places[sources.back()] = {a, lun, job.clones};
        }
    }
    return sources;
}

// "array A <serial> (CLI, <firmware>)", and of an array on the clone engine says so.
std::string arrayTitles(const DemoJobSpec& job) {
    std::string titles;
    for (const DemoArray* a : job.arrays) {
        titles += (titles.empty() ? "array " : " and array ") + a->label + " " + a->serial + " (" +
                  (a->firmware == "V300R006C00" ? "CLI" : "REST") + ", " + a->firmware +
                  (job.clones ? ", clone engine" : "") + ")";
    }
    return titles;
}

// Stops at the first step that does not succeed for every volume.
bool runSteps(StepRunner& runner, int64_t jobId, std::ostream& out, std::ostream& err) {
    for (const std::string step : {"supported", "prepare", "snap"}) {
        const StepOutcome o = runner.run(jobId, step);
        printStep(out, step, o);
        if (o.exitCode != 0) {
            err << "tavso-host demo: step " << step << " did not succeed for every volume (exit "
                << o.exitCode << ")\n";
            return false;
        }
    }
    return true;
}

// The devices the mount host gained, each with the LUN WWN it reports.
void printNewDevices(std::ostream& out, const std::vector<HostDevice>& before,
                     const std::vector<HostDevice>& after) {
    std::set<std::string> known;
    for (const auto& d : before) {
        known.insert(d.path);
    }
    for (const auto& d : after) {
        if (known.count(d.path) != 0) {
            continue;
        }
        const auto pages = readInquiryImage(d.path);
        out << "    new device " << cell(fs::path(d.path).filename().string(), 28) << "LUN WWN "
            << (pages ? wwnOf(*pages) : std::string("?")) << "\n";
    }
}

using LifeSteps = std::vector<std::pair<const char*, int>>;

// The mount side and the end of the snapshots' life: is-mapped, map, is-mapped again, unmap,
// revert, reconcile (which leaves a snapshot still there as it was), delete; each must leave every
// volume in its status.
const LifeSteps kSnapshotLife = {{"is-mapped", 11}, {"map", 12},       {"is-mapped", 9}, {"unmap", 14},
                                 {"revert", 22},    {"reconcile", 22}, {"delete", 20}};
// Clone LUNs are not reverted: reconcile leaves them as unmap did.
const LifeSteps kCloneLife = {{"is-mapped", 11}, {"map", 12},       {"is-mapped", 9},
                              {"unmap", 14},     {"reconcile", 14}, {"delete", 20}};

bool runMountSteps(StepRunner& runner, SimulatedHost& host, int64_t jobId, const std::set<int64_t>& volumes,
                   const LifeSteps& steps, std::ostream& out, std::ostream& err) {
    for (const auto& [step, wanted] : steps) {
        const std::vector<HostDevice> before = host.devices();
        const StepOutcome o = runner.run(jobId, step, volumes);
        printStep(out, step, o);
        if (std::string(step) == "map") {
            printNewDevices(out, before, host.devices());
        }
        bool ok = o.exitCode == 0;
        for (const auto& v : o.volumes) {
            ok = ok && v.status == wanted;
        }
        if (!ok) {
            err << "tavso-host demo: step " << step << " did not leave every volume " << statusName(wanted)
                << " (exit " << o.exitCode << ")\n";
            return false;
        }
    }
    return true;
}

bool runJob(const HostConfig& config, const DemoJobSpec& job, DemoArrays& arrays, JobStore& store,
            const PluginLibrary& plugin, std::map<std::string, VolumePlace>& places,
            std::vector<VolumeRecord>& volumes, std::ostream& out, std::ostream& err) {
    const std::vector<std::string> sources = demoSources(config, job, places);
    const int64_t jobId = store.createJob(job.name, sources);
    out << (volumes.empty() ? "" : "\n") << "job " << jobId << ": " << sources.size() << " volumes on "
        << arrayTitles(job) << "\n";
    SimulatedHost host(config, static_cast<uint64_t>(jobId),
                       {&arrays.cli.model, &arrays.rest.model, &arrays.clone.model});
    host.sync();
    StepRunner runner(config, store, plugin.exports(), host);
    RollBackProgress progress(out, false);
    runner.onLog([&progress](const LogLine& line) { progress.hear(line); });
    // The mount side and the end of the life run on every volume: the snapshot arrays' (A over the
    // CLI, B over REST) and the clone engine's, which is not reverted.
    std::set<int64_t> onSnapshotArrays, onCloneArray;
    for (const auto& v : store.volumes(jobId)) {
        const DemoArray* array = places.at(v.sourceDevice).array;
        if (array == &arrays.clone) {
            onCloneArray.insert(v.id);
        } else {
            onSnapshotArrays.insert(v.id);
        }
    }
    const bool allOk =
        runSteps(runner, jobId, out, err) &&
        (onSnapshotArrays.empty() ||
         runMountSteps(runner, host, jobId, onSnapshotArrays, kSnapshotLife, out, err)) &&
        (onCloneArray.empty() || runMountSteps(runner, host, jobId, onCloneArray, kCloneLife, out, err));
    for (const VolumeRecord& v : store.volumes(jobId)) {
        volumes.push_back(v);
    }
    return allOk;
}

// A job's arrays share one engine: the clone-engine array has a job of its own.
bool runJobs(const HostConfig& config, DemoArrays& arrays, std::ostream& out, std::ostream& err) {
    PluginLibrary plugin(config.pluginPath);
    JobStore store(config.storePath);
    std::map<std::string, VolumePlace> places;
    std::vector<VolumeRecord> volumes;
    MappingBefore mappingBefore;
    for (const DemoArray* a : arrays.all) {
        mappingBefore[a] = mappingObjects(a->model.copy());
    }
    const DemoJobSpec jobs[] = {{"demo", {&arrays.cli, &arrays.rest}, false},
                                {"demo-clones", {&arrays.clone}, true}};
    bool allOk = true;
    for (const DemoJobSpec& job : jobs) {
        allOk = allOk && runJob(config, job, arrays, store, plugin, places, volumes, out, err);
    }
    allOk = allOk && runNasJobs(config, arrays.cli, arrays.rest, store, plugin, out, err);
    printSummary(out, volumes, places, arrays.all, mappingBefore);
    return allOk;
}

int runDemoIn(const fs::path& work, const std::string& pluginPath, std::ostream& out, std::ostream& err) {
    DemoArrays arrays;
    for (DemoArray* a : arrays.all) {
        a->seed(2, kHostName, kInitiator);
    }
    uint16_t cliPort = 0, restPort = 0;
    std::string why;
    if (!startOnSharedPorts(arrays.all, cliPort, restPort, why)) {
        err << "tavso-host demo: cannot start the simulated arrays: " << why << "\n";
        return 1;
    }
    const HostConfig config = demoConfig(work, pluginPath, writeSettings(work, cliPort, restPort), arrays);
    return runJobs(config, arrays, out, err) ? 0 : 1;
}

}  // namespace

int runDemo(const DemoOptions& options, std::ostream& out, std::ostream& err) {
    std::optional<DemoWorkFolder> work;
    int rc = 1;
    try {
        work.emplace(options.workDir, options.keep);
        rc = runDemoIn(work->path(), options.pluginPath, out, err);
    } catch (const std::exception& e) {
        err << "tavso-host demo: " << e.what() << "\n";
    }
    if (work && options.keep) {
        out << "work folder kept: " << work->path().string() << "\n";
    }
    return rc;
}

}  // namespace tavso::host
