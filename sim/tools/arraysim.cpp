// Runs simulated arrays from a JSON file until SIGINT or SIGTERM.
//   arraysim <config.json> [--state-out <file>] [--rest-http] [--rest-port <port>]
//            [--rest-cert <file> --rest-key <file>] [--rest-ca-out <file>]
// Each array serves its CLI over SSH and its REST interface over HTTPS (plain HTTP with
// --rest-http) on the same model. Prints "<name> cli <port>" and "<name> rest <port>" per array
// once every array listens, and "control <port>" for the control endpoint the description asks
// for (see sim/ControlServer.h). The REST port is the array's "rest_port" (0 or none: any free port);
// --rest-port gives the first array that port and the next ones the ports after it. Without
// --rest-cert/--rest-key each array makes a certificate of its own; --rest-ca-out writes their
// authorities to one file for a client's HW_REST_CA_FILE. On exit, writes every array's final
// state to the state file as {"<name>": {...}}. --help prints the options; a bad one exits 2 with
// one line naming it.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>

#include <CLI/CLI.hpp>

#include "sim/ControlServer.h"
#include "sim/SimConfig.h"

namespace {

struct Arguments {
    std::string config;
    std::string stateOut;
    bool restHttp = false;
    int restPort = 0;
    std::string restCert, restKey, restCaOut;
};

// Returns -1 to go on, else the exit code: 0 after --help, 2 with one line naming a bad option.
int parse(int argc, char** argv, Arguments& a) {
    CLI::App app{"arraysim: serves simulated arrays described in a JSON file until SIGINT or SIGTERM"};
    app.add_option("config", a.config, "the arrays' description (JSON)")->required();
    app.add_option("--state-out", a.stateOut, "on exit, write every array's final state to this file");
    app.add_flag("--rest-http", a.restHttp, "serve REST over plain HTTP");
    app.add_option("--rest-port", a.restPort, "the first array's REST port; the next ones follow it")
        ->check(CLI::Range(1, 65535));
    app.add_option("--rest-cert", a.restCert, "PEM certificate every array serves");
    app.add_option("--rest-key", a.restKey, "PEM key of --rest-cert");
    app.add_option("--rest-ca-out", a.restCaOut,
                   "write the authorities of the arrays' own certificates here");
    app.footer("Exit codes: 0 stopped by SIGINT or SIGTERM, 1 a start or write failed, 2 a bad option.");
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::cerr << "arraysim: " << e.what() << "\n";
        return 2;
    }
    // Only authorities the arrays made themselves can be written out.
    if (!a.restCaOut.empty() && (a.restHttp || !a.restCert.empty() || !a.restKey.empty())) {
        std::cerr
            << "arraysim: --rest-ca-out needs the arrays' own certificates (no --rest-http, --rest-cert "
               "or --rest-key)\n";
        return 2;
    }
    return -1;
}

// Starts the array's REST server as the arguments say; adds its authority to the bundle.
bool startRest(tavso::sim::SimArray& array, size_t index, const Arguments& args, std::string& caBundle) {
    tavso::sim::RestOptions options = array.options().rest;
    options.plainHttp = args.restHttp;
    options.certFile = args.restCert;
    options.keyFile = args.restKey;
    if (args.restPort) {
        options.port = static_cast<uint16_t>(args.restPort + index);
    }
    std::string error;
    tavso::sim::RestServer* rest = array.startRest(options, &error);
    if (!rest) {
        std::cerr << "arraysim: " << array.name() << ": REST: " << error << "\n";
        return false;
    }
    if (rest->certificate()) {
        caBundle += rest->certificate()->caPem();
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Arguments args;
    if (const int rc = parse(argc, argv, args); rc >= 0) {
        return rc;
    }
    nlohmann::json config;
    try {
        std::ifstream in(args.config);
        if (!in) {
            std::cerr << "arraysim: cannot read " << args.config << "\n";
            return 1;
        }
        config = nlohmann::json::parse(in);
    } catch (const std::exception& e) {
        std::cerr << "arraysim: " << args.config << ": " << e.what() << "\n";
        return 1;
    }
    // Block the signals before any thread starts, so that only sigwait below sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    std::vector<std::unique_ptr<tavso::sim::SimArray>> arrays;
    std::string error;
    if (!tavso::sim::arraysFromJson(config, arrays, error)) {
        std::cerr << "arraysim: " << error << "\n";
        return 1;
    }
    std::string caBundle;
    for (size_t i = 0; i < arrays.size(); ++i) {
        auto& a = arrays[i];
        if (!a->start(&error)) {
            std::cerr << "arraysim: " << a->name() << ": " << error << "\n";
            return 1;
        }
        if (!startRest(*a, i, args, caBundle)) {
            return 1;
        }
    }
    if (!args.restCaOut.empty()) {
        std::ofstream out(args.restCaOut, std::ios::trunc);
        out << caBundle;
        out.close();
        if (!out) {
            std::cerr << "arraysim: cannot write " << args.restCaOut << "\n";
            return 1;
        }
    }
    std::unique_ptr<tavso::sim::ControlServer> control;
    if (!tavso::sim::ControlServer::fromJson(config, arrays, control, error)) {
        std::cerr << "arraysim: " << error << "\n";
        return 1;
    }
    // Only now: a reader of these lines may use every port and the CA file at once.
    for (auto& a : arrays) {
        std::cout << a->name() << " cli " << a->cliPort() << "\n"
                  << a->name() << " rest " << a->restPort() << std::endl;
    }
    if (control) {
        std::cout << "control " << control->port() << std::endl;
    }
    int sig = 0;
    sigwait(&stopSignals, &sig);
    nlohmann::json state = nlohmann::json::object();
    for (auto& a : arrays) {
        a->stop();
        state[a->name()] = tavso::sim::stateToJson(a->model().copy());
    }
    if (!args.stateOut.empty()) {
        std::ofstream out(args.stateOut);
        out << state.dump(2) << "\n";
        if (!out) {
            std::cerr << "arraysim: cannot write " << args.stateOut << "\n";
            return 1;
        }
    }
    return 0;
}
