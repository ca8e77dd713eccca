// Runs the built tavso-host as a separate process, as a user or a scheduler would.
#pragma once

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace tavso::test {

struct HostRun {
    int code;
    std::string output;  // stdout and stderr together
};

// `env`: assignments such as "TMPDIR=/x" that the run alone sees.
inline HostRun tavsoHost(const std::string& args, const std::string& env = "") {
    const std::string command = env + " " + std::string(TAVSO_HOST_EXE) + " " + args + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    std::array<char, 512> buf;
    while (pipe != nullptr && fgets(buf.data(), buf.size(), pipe) != nullptr) {
        out += buf.data();
    }
    const int status = pipe != nullptr ? pclose(pipe) : -1;
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

}  // namespace tavso::test
