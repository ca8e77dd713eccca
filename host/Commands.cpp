/*
 * Parses the tavso-host command line with CLI11 and runs the one sub-command that was given. Each
 * add function registers a sub-command whose options write into a single shared Request, and pairs
 * it with an action. Actions that need jobs go through withStore, which loads the configuration
 * and opens the job store when the action runs. Steps go through the plug-in library against a
 * mount host picked by makeOsUtil, and results print as text or JSON. Failures travel as
 * exceptions up to runCommandLine, which prints them and returns exit code 1.
 */
#include "host/Commands.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "host/ArrayCheck.h"
#include "host/Demo.h"
#include "host/HostConfig.h"
#include "host/JobStore.h"
#include "host/LinuxHost.h"
#include "host/PluginLibrary.h"
#include "host/RollBackProgress.h"
#include "host/SimulatedHost.h"
#include "host/SimulatorControl.h"
#include "host/StepRunner.h"
#include "host/VersionText.h"

namespace tavso::host {

namespace {

// A positive id must name a stored job. Zero or less, which is the Request default, falls back to
// the newest job, and an empty store throws, so a caller only ever gets an id that exists.
int64_t jobOrLatest(const JobStore& store, int64_t job) {
    if (job > 0) {
        if (!store.job(job)) {
            throw std::invalid_argument("no job " + std::to_string(job) + " in the job store");
        }
        return job;
    }
    auto latest = store.latestJobId();
    if (!latest) {
        throw std::invalid_argument("the job store holds no job yet: create one with `tavso-host job new`");
    }
    return *latest;
}

// A Linux mount host gets a LinuxHost. A simulated one with control port 0 keeps its own devices.
// With a port, it asks the simulator control which devices are presented to its initiators.
// Callers with no job pass 0 as the id.
std::unique_ptr<HostOsUtil> makeOsUtil(const HostConfig& config, int64_t jobId) {
    if (config.mountHost.kind == MountHostConfig::Kind::Linux) {
        return std::make_unique<LinuxHost>(config, static_cast<uint64_t>(jobId));
    }
    if (config.mountHost.controlPort == 0) {
        return std::make_unique<SimulatedHost>(config, static_cast<uint64_t>(jobId));
    }
    // The lambda captures control by copy, so the host keeps a working control after this function
    // returns.
    const SimulatorControl control(config.mountHost.controlAddress, config.mountHost.controlPort);
    auto host = std::make_unique<SimulatedHost>(
        config, static_cast<uint64_t>(jobId),
        [control](const std::vector<std::string>& initiators) { return control.presented(initiators); });
    // The host has its devices when the step begins, as a running machine would.
    host->sync();
    return host;
}

// JSON object keys must be strings, so a metadata id such as 6 becomes "6". Both maps are always
// written, as {} when empty.
nlohmann::json volumeJson(const VolumeRecord& v) {
    nlohmann::json meta = nlohmann::json::object();
    for (const auto& [id, text] : v.metadata) {
        meta[std::to_string(id)] = text;
    }
    nlohmann::json transient = nlohmann::json::object();
    for (const auto& [id, text] : v.transient) {
        transient[std::to_string(id)] = text;
    }
    return {{"id", v.id},
            {"sourceDevice", v.sourceDevice},
            {"snapName", v.snapName},
            {"status", v.status},
            {"statusName", statusName(v.status)},
            {"errorCode", v.errorCode},
            {"errorText", v.errorText},
            {"snapDevice", v.snapDevice},
            {"metadata", meta},
            {"transientMetadata", transient}};
}

// What the command line asked for; the parser fills it in.
struct Request {
    // addConfigOption presets this before parsing, so --config wins over $TAVSO_HOST_CONFIG, which
    // wins over ./tavso-host.json.
    std::string configPath;
    DemoOptions demo;
    std::vector<std::string> sources;
    std::vector<std::string> nasSources;
    std::string jobName = "job";
    std::string step;
    // 0 means the latest job, as jobOrLatest reads it.
    int64_t jobId = 0;
    bool asJson = false;
    // 0 asks the store for every level.
    int minLevel = 0;
    std::string arrayId;
};

// A sub-command: the parser notes on `app` whether it was given, `action` carries it out.
struct SubCommand {
    // Owned by the top-level CLI::App in runCommandLine, so it is valid only while that object
    // lives.
    CLI::App* app;
    std::function<int(const Request&)> action;
};

using StoreAction = int (*)(const Request&, const HostConfig&, JobStore&);

// Actions on the configured job store: the configuration is read, then the store opened.
std::function<int(const Request&)> withStore(StoreAction action) {
    // The configuration is read when the action runs after parsing, not when the sub-command is
    // registered. A bad file throws out to runCommandLine.
    return [action](const Request& request) {
        const HostConfig config = loadHostConfig(request.configPath);
        JobStore store(config.storePath);
        return action(request, config, store);
    };
}

int listDevices(const Request& request) {
    const HostConfig config = loadHostConfig(request.configPath);
    // No job exists here, so the host is made with id 0.
    for (const auto& d : makeOsUtil(config, 0)->devices()) {
        std::cout << d.path << "  " << d.vendor << "\n";
    }
    return 0;
}

int createJob(const Request& request, const HostConfig&, JobStore& store) {
    // The device paths come first and the NAS texts after them, and createJob receives them in
    // that order, as the --nas help says. A job with neither is refused before the store is
    // touched.
    std::vector<std::string> sources = request.sources;
    sources.insert(sources.end(), request.nasSources.begin(), request.nasSources.end());
    if (sources.empty()) {
        throw std::invalid_argument("a job needs at least one source device or --nas text");
    }
    const int64_t id = store.createJob(request.jobName, sources);
    std::cout << "job " << id << " with " << sources.size() << " volume(s)\n";
    return 0;
}

void useSettingsFile(const HostConfig& config) {
    // With no settings file configured, the environment is left as the caller had it.
    if (config.settingsFile.empty()) {
        return;
    }
    // The plug-in would take an unreadable file for one without any setting.
    if (!std::ifstream(config.settingsFile)) {
        throw ConfigError("cannot read settings file " + config.settingsFile);
    }
    // The overwrite flag replaces any TAVSO_SETTINGS_FILE already set in the shell, so the
    // configuration's file wins.
    setenv("TAVSO_SETTINGS_FILE", config.settingsFile.c_str(), 1);
}

void printOutcome(const std::string& step, const StepOutcome& outcome) {
    for (size_t i = 0; i < outcome.volumes.size(); ++i) {
        const auto& v = outcome.volumes[i];
        std::cout << step << "  " << v.sourceDevice << "  "
                  << (i < outcome.notes.size() ? outcome.notes[i] : statusName(v.status));
        if (v.errorCode != 0) {
            std::cout << "  error " << v.errorCode << " " << v.errorText;
        }
        std::cout << "\n";
    }
}

// A simulated mount host of a name (and addresses) of its own is the machine the plug-in finds
// itself on.
void playMountHostName(const HostConfig& config) {
    // Only a simulated host sets these variables. For a Linux host the environment stays
    // untouched.
    if (config.mountHost.kind != MountHostConfig::Kind::Simulated) {
        return;
    }
    if (!config.mountHost.name.empty()) {
        setenv("TAVSO_HOST_NAME", config.mountHost.name.c_str(), 1);
    }
    std::string addresses;
    for (const auto& a : config.mountHost.addresses) {
        addresses += (addresses.empty() ? "" : ",") + a;
    }
    if (!addresses.empty()) {
        setenv("TAVSO_HOST_ADDRESSES", addresses.c_str(), 1);
    }
}

int checkOneArray(const Request& request) {
    const HostConfig config = loadHostConfig(request.configPath);
    // The settings and host-name variables are set first, so the check sees the same environment a
    // step would.
    useSettingsFile(config);
    playMountHostName(config);
    // The temporary host lives until the end of this full expression, so the reference given to
    // checkArray stays valid for the whole call.
    return checkArray(config, request.arrayId, *makeOsUtil(config, 0), std::cout);
}

// The exit code is passed separately because runStep may raise it above outcome.exitCode.
void printOutcomeJson(const std::string& step, int64_t jobId, int exitCode, const StepOutcome& outcome) {
    nlohmann::json doc = {{"job", jobId},
                          {"step", step},
                          {"exitCode", exitCode},
                          {"pluginResult", outcome.pluginResult},
                          {"volumes", nlohmann::json::array()},
                          {"unknownArrays", outcome.unknownArrays}};
    for (size_t i = 0; i < outcome.volumes.size(); ++i) {
        nlohmann::json v = volumeJson(outcome.volumes[i]);
        if (i < outcome.notes.size()) {
            v["note"] = outcome.notes[i];
        }
        doc["volumes"].push_back(v);
    }
    std::cout << doc.dump(2) << "\n";
}

int runStep(const Request& request, const HostConfig& config, JobStore& store) {
    // The job id is resolved first, so an unknown job throws before the environment is changed or
    // the plug-in library is loaded.
    const int64_t id = jobOrLatest(store, request.jobId);
    useSettingsFile(config);
    playMountHostName(config);
    PluginLibrary plugin(config.pluginPath);
    auto osUtil = makeOsUtil(config, id);
    StepRunner runner(config, store, plugin.exports(), *osUtil);
    // The second argument is true only when stdout is a terminal.
    RollBackProgress progress(std::cout, isatty(STDOUT_FILENO) != 0);
    // A JSON answer stays one document.
    if (request.step == "revert" && !request.asJson) {
        // Only a text-mode revert feeds log lines to the progress display. progress.finish() below
        // still runs for every step.
        runner.onLog([&progress](const LogLine& line) { progress.hear(line); });
    }
    const StepOutcome outcome = runner.run(id, request.step);
    progress.finish();
    for (const auto& a : outcome.unknownArrays) {
        std::cerr << "tavso-host: the plug-in asked for array " << a << ", which " << request.configPath
                  << " does not configure\n";
    }
    // The volumes on an array the configuration lacks could not be tried: that is the
    // configuration's fault, whatever became of the others.
    const int exitCode = outcome.unknownArrays.empty() ? outcome.exitCode : 1;
    // Both printers get the adjusted exit code, so the JSON exitCode field matches the process's
    // exit status.
    if (request.asJson) {
        printOutcomeJson(request.step, id, exitCode, outcome);
    } else {
        printOutcome(request.step, outcome);
    }
    return exitCode;
}

void showJson(const JobStore& store, int64_t id) {
    nlohmann::json doc = {
        {"job", id}, {"volumes", nlohmann::json::array()}, {"steps", nlohmann::json::array()}};
    // Volumes come first and the step history after them, the same order as the text form.
    for (const auto& v : store.volumes(id)) {
        doc["volumes"].push_back(volumeJson(v));
    }
    for (const auto& s : store.steps(id)) {
        doc["steps"].push_back({{"step", s.step}, {"result", s.result}, {"time", s.time}});
    }
    std::cout << doc.dump(2) << "\n";
}

void showText(const JobStore& store, int64_t id) {
    const auto volumes = store.volumes(id);
    std::cout << "job " << id << "\n";
    for (const auto& v : volumes) {
        std::cout << "  volume " << v.id << "  " << v.sourceDevice << "  " << statusName(v.status);
        if (!v.snapDevice.empty()) {
            std::cout << "  device " << v.snapDevice;
        }
        if (v.errorCode != 0) {
            std::cout << "  error " << v.errorCode << " " << v.errorText;
        }
        std::cout << "\n";
        // Only the lasting metadata is printed here. The transient metadata appears only in the
        // JSON form.
        for (const auto& [mid, text] : v.metadata) {
            std::cout << "    metadata " << mid << ": " << text << "\n";
        }
    }
    for (const auto& s : store.steps(id)) {
        std::cout << "  step " << s.step << " -> " << s.result << " at " << s.time << "\n";
    }
}

int showJob(const Request& request, const HostConfig&, JobStore& store) {
    const int64_t id = jobOrLatest(store, request.jobId);
    if (request.asJson) {
        showJson(store, id);
    } else {
        showText(store, id);
    }
    return 0;
}

int showLog(const Request& request, const HostConfig&, JobStore& store) {
    // Filtering by minLevel is left to the store. An unknown or missing job throws through
    // jobOrLatest before anything is printed.
    for (const auto& l : store.log(jobOrLatest(store, request.jobId), request.minLevel)) {
        std::cout << l.time << " [" << l.level << "] " << l.step << " vol " << l.volumeId << " " << l.tag
                  << ": " << l.text << "\n";
    }
    return 0;
}

void addConfigOption(CLI::App& app, Request& request) {
    // getenv returns null when the variable is unset, and the local default file is used then.
    const char* envConfig = std::getenv("TAVSO_HOST_CONFIG");
    request.configPath = envConfig != nullptr ? envConfig : "tavso-host.json";
    app.add_option("-c,--config", request.configPath,
                   "configuration file (JSON); default $TAVSO_HOST_CONFIG or ./tavso-host.json");
}

// What the commands that only read or record answer.
const char* const kPlainExitCodes =
    "Exit codes: 0 done, 1 an error (a bad option, the configuration, the job store).";

SubCommand addDemo(CLI::App& app, Request& request) {
    auto* demo = app.add_subcommand(
        "demo",
        "three simulated arrays and four jobs through their whole life: LUN snapshots over the CLI and REST, "
        "clone LUNs, an NFS export and a CIFS share");
    demo->add_option("--plugin", request.demo.pluginPath, "plug-in library; default the build's own");
    demo->add_option("--work-dir", request.demo.workDir,
                     "folder for the job store and devices; default a temporary one, removed at the end");
    demo->add_flag("--keep", request.demo.keep, "keep the temporary work folder and print where it is");
    demo->footer("Exit codes: 0 every step succeeded for every volume, 1 otherwise or an error.");
    // The demo ignores the configuration path and the job store, because runDemo builds its own.
    return {demo, [](const Request& r) { return runDemo(r.demo, std::cout, std::cerr); }};
}

SubCommand addJobNew(CLI::App& app, Request& request) {
    auto* job = app.add_subcommand("job", "jobs");
    // The parent "job" requires exactly one sub-command, and "new" is its only one, so a bare
    // `tavso-host job` fails at parsing.
    job->require_subcommand(1);
    auto* jobNew = job->add_subcommand("new", "create a job over volumes (device paths or NAS source texts)");
    jobNew->add_option("sources", request.sources, "source devices");
    jobNew->add_option(
        "--nas", request.nasSources,
        "a NAS source text, e.g. '{type:nfs,lunuuid:\\/fs1\\/,targethostname:<array>,idatype:nfs}' "
        "(repeatable; after the device paths)");
    jobNew->add_option("--name", request.jobName, "job name");
    jobNew->footer(kPlainExitCodes);
    return {jobNew, withStore(createJob)};
}

SubCommand addRun(CLI::App& app, Request& request) {
    auto* run = app.add_subcommand("run", "run one step of a job through the plug-in");
    // The step is checked against stepNames() during parsing, so runStep only ever receives a
    // known step name.
    run->add_option("step", request.step, "step")->required()->check(CLI::IsMember(stepNames()));
    run->add_option("--job", request.jobId, "job id; default the latest");
    run->add_flag("--json", request.asJson, "the volumes' outcomes as JSON");
    run->footer("Exit codes: 0 the step succeeded for every volume, 2 for some, 1 for none or an error.");
    return {run, withStore(runStep)};
}

SubCommand addShow(CLI::App& app, Request& request) {
    auto* show = app.add_subcommand("show", "jobs, volumes, statuses, errors, metadata");
    show->add_option("--job", request.jobId, "job id; default the latest");
    show->add_flag("--json", request.asJson, "as JSON");
    show->footer(kPlainExitCodes);
    return {show, withStore(showJob)};
}

SubCommand addDevices(CLI::App& app) {
    auto* devices =
        app.add_subcommand("devices", "the mount host's devices, as a job's sources would name them");
    devices->footer(kPlainExitCodes);
    return {devices, listDevices};
}

SubCommand addCheck(CLI::App& app, Request& request) {
    auto* check = app.add_subcommand(
        "check",
        "before an array's first job: reach, trust, log in and choose a transport as the plug-in does");
    check->add_option("array", request.arrayId, "the array's id (serial number) in the configuration")
        ->required();
    check->footer("Exit codes: 0 the plug-in can work with the array, 1 it cannot or an error.");
    return {check, checkOneArray};
}

SubCommand addLog(CLI::App& app, Request& request) {
    auto* log = app.add_subcommand("log", "the plug-in's log lines of a job");
    log->add_option("--job", request.jobId, "job id; default the latest");
    log->add_option("--level", request.minLevel, "lowest level shown (0 detail, 1 information, 2 error)");
    log->footer(kPlainExitCodes);
    return {log, withStore(showLog)};
}

}  // namespace

int runCommandLine(int argc, char** argv) {
    CLI::App app{"tavso-host: runs backup-job steps through the tavso-huawei plug-in"};
    // Exactly one top-level sub-command is required, so a missing one fails in parse and never
    // reaches the action loop.
    app.require_subcommand(1);
    Request request;
    addConfigOption(app, request);
    app.set_version_flag(
        "--version", [] { return versionText(defaultPluginPath()); },
        "print tavso-host's version and its plug-in's, then exit");
    // In the order the help lists them.
    const std::vector<SubCommand> commands = {
        addDemo(app, request), addJobNew(app, request), addRun(app, request),  addShow(app, request),
        addDevices(app),       addLog(app, request),    addCheck(app, request)};
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // app.exit prints the help, the version or the parse error. Help and version give 0, and
        // every other parse error becomes 1, whatever code CLI11 returned.
        const int rc = app.exit(e);
        return rc == 0 ? 0 : 1;
    }
    try {
        // The first sub-command in this list that CLI11 marked as parsed runs. A nested one such
        // as `job new` is found by its own App.
        for (const auto& c : commands) {
            if (c.app->parsed()) {
                return c.action(request);
            }
        }
    } catch (const std::exception& e) {
        // Exceptions from the configuration, the store, the plug-in or an action end here as one
        // message and exit code 1.
        std::cerr << "tavso-host: " << e.what() << "\n";
        return 1;
    }
    return 1;
}

}  // namespace tavso::host
