/*
 * Serves one simulated array for the CLI tests. The constructor seeds the model with the admin
 * user and the firmware string, chooses how logins work from the Login value, and starts a
 * CliServer on the model, fault plan and transcript kept in Impl. The settings section carries the
 * port the server bound, so SetSettings can only run once the server has started. The accessors
 * read the transcript and the server, and Params builds loopback parameters for the admin user.
 * The destructor stops the server before Impl and its members are destroyed.
 */
#include "tests/cli/CliSimFixture.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/TavClock.h"
#include "platform/TavPlatformInfo.h"
#include "sim/cli/CliServer.h"
#include "sim/cli/Transcript.h"

namespace tavso::test {

struct SimCli::Impl {
    tavso::sim::ArrayModel model;
    tavso::sim::FaultPlanState faults;
    tavso::sim::Transcript transcript;
    std::unique_ptr<tavso::sim::CliServer> server;
    std::unique_ptr<ScopedSettings> settings;
};

SimCli::SimCli(Login login, const std::string& firmware, const std::string& welcomeQuestion)
    : m_impl(std::make_unique<Impl>()) {
    m_impl->model.addUser({kUser, kPassword, "Super_admin", "", ""});
    m_impl->model.with([&](tavso::sim::ArrayState& s) { s.system.productVersion = firmware; });
    tavso::sim::CliOptions options;
    options.keyboardInteractive = login != Login::Password;
    // Login::Password turns keyboard-interactive off, and every other value turns it on. Only
    // KbdUpperPrompt uses "Password:"; the others use "password: ". Only PasswordOrKbd keeps plain
    // password login alongside keyboard-interactive.
    options.kbdintPrompt = login == Login::KbdUpperPrompt ? "Password:" : "password: ";
    options.alsoPassword = login == Login::PasswordOrKbd;
    options.welcomeQuestion = welcomeQuestion;
    m_impl->server = std::make_unique<tavso::sim::CliServer>(
        tavso::sim::CliBackend{m_impl->model, m_impl->faults, m_impl->transcript, tavso::clock()}, options);
    std::string error;
    // A failed start only records a test failure with the server's error text, and construction
    // goes on.
    EXPECT_TRUE(m_impl->server->start(error)) << error;
    // Installs the section holding just the port straight away, so a test that never calls
    // SetSettings still points at this server.
    SetSettings("");
}

SimCli::~SimCli() {
    m_impl->server->stop();
}

int SimCli::Port() const {
    return m_impl->server->port();
}

tavso::sim::ArrayModel& SimCli::Model() {
    return m_impl->model;
}

void SimCli::SetPlan(const tavso::sim::FaultPlan& plan) {
    m_impl->faults.set(plan);
}

void SimCli::SetSettings(const std::string& lines) {
    // Resetting first destroys the previous ScopedSettings before the new one is built, so the two
    // never exist at the same time.
    m_impl->settings.reset();
    // For example, port 2222 with lines "A=1\n" gives "[~Dravel]\nHW_CLI_PORT=2222\nA=1\n".
    m_impl->settings =
        std::make_unique<ScopedSettings>("[~Dravel]\nHW_CLI_PORT=" + std::to_string(Port()) + "\n" + lines);
}

std::vector<std::string> SimCli::Logins() const {
    return m_impl->transcript.logins();
}

std::vector<std::string> SimCli::Commands() const {
    return m_impl->transcript.commands();
}

// Counts whole command lines that match exactly, so the same command with extra arguments is not
// counted.
int SimCli::CountCommand(const std::string& command) const {
    auto all = Commands();
    return static_cast<int>(std::count(all.begin(), all.end(), command));
}

int SimCli::ActiveSessions() const {
    return m_impl->server->activeSessions();
}

_HuaweiCliParams SimCli::Params(uint32_t timeoutMs) const {
    _HuaweiCliParams params;
    params.hostName = "127.0.0.1";
    params.userName = kUser;
    params.password = kPassword;
    params.cliTimeoutMs = timeoutMs;
    return params;
}

void SimCli::AddUser(const std::string& name, const std::string& level) {
    m_impl->model.addUser({name, kPassword, level, "", ""});
}

}  // namespace tavso::test
