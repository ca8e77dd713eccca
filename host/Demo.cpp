#include "host/Demo.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>

#include "host/DemoArrays.h"
#include "host/DemoWorkFolder.h"
#include "host/HostConfig.h"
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
};

// The array's snapshots of one LUN, as "name (id)".
std::string snapshotsOf(const sim::ArrayState& state, uint32_t lun) {
    std::string out;
    for (const auto& [id, s] : state.snapshots) {
        if (s.sourceLunId == lun) {
            out += (out.empty() ? "" : ", ") + s.name + " (" + std::to_string(id) + ")";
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

void printVolumes(std::ostream& out, const std::vector<VolumeRecord>& volumes,
                  const std::map<std::string, VolumePlace>& places) {
    for (const auto& v : volumes) {
        const VolumePlace& p = places.at(v.sourceDevice);
        std::string row = cell(fs::path(v.sourceDevice).filename().string(), 28) + cell(p.array->serial, 20) +
                          cell(std::to_string(p.lun), 4) + cell(statusText(v.status), 14) +
                          cell(snapshotsOf(p.array->model.copy(), p.lun), 30) +
                          (v.errorCode != 0 ? std::to_string(v.errorCode) + " " + v.errorText : "");
        out << row.substr(0, row.find_last_not_of(' ') + 1) << "\n";
    }
}

// The array as the job left it: its LUNs, its snapshots, and the mapping objects the job made.
void printArray(std::ostream& out, const DemoArray& a, const std::set<std::string>& mappingBefore) {
    const sim::ArrayState state = a.model.copy();
    // What each front end received shows which way the plug-in talked to the array.
    out << "\narray " << a.label << " " << a.serial << " (" << a.firmware << ", " << a.address
        << "): " << a.transcript.commands().size() << " CLI commands, " << a.rest->requests().size()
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
    // Unmap takes apart what presented the snapshots; the host's own objects stay for its next mapping.
    std::string presenting, hostSide;
    for (const std::string& o : mappingObjects(state)) {
        if (mappingBefore.count(o) == 0) {
            std::string& list = o.rfind("host", 0) == 0 ? hostSide : presenting;
            list += (list.empty() ? "" : ", ") + o;
        }
    }
    out << "  LUN groups and views made by the jobs: " << (presenting.empty() ? "none" : presenting) << "\n";
    if (!hostSide.empty()) {
        out << "  hosts and host groups made by the jobs, kept for the next mapping: " << hostSide << "\n";
    }
}

// Array A's firmware has the plug-in use its CLI, array B's its REST interface; B still answers on
// the CLI, where the plug-in reads the firmware version.
struct DemoArrays {
    DemoArray cli{"A", "V300R006C00", "2102351234ABCD000001", "127.0.0.1"};
    DemoArray rest{"B", "V500R007C10", "2102359876WXYZ000002", "127.0.0.2"};
    const std::vector<DemoArray*> all = {&cli, &rest};
};

// The plug-in's settings file: one CLI port and one REST port for both arrays.
fs::path writeSettings(const fs::path& work, uint16_t cliPort, uint16_t restPort) {
    const fs::path settings = work / "settings.conf";
    std::ofstream(settings) << "[~Dravel]\nHW_CLI_PORT=" << cliPort << "\nHW_REST_PORT=" << restPort
                            << "\nHW_REST_SCHEME=http\n";
    setenv("TAVSO_SETTINGS_FILE", settings.c_str(), 1);
    return settings;
}

HostConfig demoConfig(const fs::path& work, const std::string& pluginPath, const fs::path& settings,
                      const DemoArrays& arrays) {
    HostConfig config;
    config.pluginPath = pluginPath.empty() ? defaultPluginPath() : pluginPath;
    config.storePath = (work / "jobs.db").string();
    config.settingsFile = settings.string();
    for (const DemoArray* a : arrays.all) {
        config.arrays.push_back({a->serial, a->address, kDemoUser, kDemoPassword, 39, 0, "huawei"});
    }
    config.mountHost.kind = MountHostConfig::Kind::Simulated;
    config.mountHost.name = kHostName;
    config.mountHost.initiators = {{kInitiator, false}};
    config.mountHost.deviceDir = (work / "devices").string();
    return config;
}

// A job over every LUN of one array, as the backup host names their devices.
int64_t createJob(JobStore& store, const HostConfig& config, const DemoArray& array,
                  std::map<std::string, VolumePlace>& places) {
    std::vector<std::string> sources;
    const SimulatedHost names(config, 0);
    for (uint32_t lun : array.luns) {
        sources.push_back(names.devicePath(array.serial, lun));
        places[sources.back()] = {&array, lun};
    }
    return store.createJob("demo-" + array.label, sources);
}

// Runs the steps in order; stops at the first that does not succeed for every volume.
bool runSteps(const HostConfig& config, const PluginLibrary& plugin, JobStore& store, DemoArrays& arrays,
              int64_t jobId, const std::vector<std::string>& steps, std::ostream& out, std::ostream& err) {
    SimulatedHost host(config, static_cast<uint64_t>(jobId), {&arrays.cli.model, &arrays.rest.model});
    host.sync();
    StepRunner runner(config, store, plugin.exports(), host);
    RollBackProgress progress(out, false);
    runner.onLog([&progress](const LogLine& line) { progress.hear(line); });
    for (const std::string& step : steps) {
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

// Array A (CLI) goes through a snapshot's whole life; array B (REST) as far as the snapshots.
bool runJobs(const HostConfig& config, DemoArrays& arrays, std::ostream& out, std::ostream& err) {
    PluginLibrary plugin(config.pluginPath);
    JobStore store(config.storePath);
    std::map<std::string, VolumePlace> places;
    std::map<const DemoArray*, std::set<std::string>> mappingBefore;
    for (const DemoArray* a : arrays.all) {
        mappingBefore[a] = mappingObjects(a->model.copy());
    }
    const int64_t life = createJob(store, config, arrays.cli, places);
    out << "job " << life << ": " << arrays.cli.luns.size() << " volumes on array A " << arrays.cli.serial
        << " (CLI, " << arrays.cli.firmware << "), the whole life of their snapshots\n";
    bool allOk = runSteps(config, plugin, store, arrays, life,
                          {"supported", "prepare", "snap", "is-mapped", "map", "is-mapped", "unmap", "revert",
                           "reconcile", "delete"},
                          out, err);
    const int64_t snaps = createJob(store, config, arrays.rest, places);
    out << "job " << snaps << ": " << arrays.rest.luns.size() << " volumes on array B " << arrays.rest.serial
        << " (REST, " << arrays.rest.firmware << "), snapshots kept\n";
    allOk =
        runSteps(config, plugin, store, arrays, snaps, {"supported", "prepare", "snap"}, out, err) && allOk;

    out << "\n"
        << cell("device", 28) << cell("array", 20) << cell("LUN", 4) << cell("status", 14)
        << cell("snapshot", 30) << "error\n";
    for (const int64_t job : {life, snaps}) {
        printVolumes(out, store.volumes(job), places);
    }
    for (const DemoArray* a : arrays.all) {
        printArray(out, *a, mappingBefore.at(a));
    }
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
