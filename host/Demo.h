// tavso-host demo: three simulated arrays in this process, LUNs presented to a simulated backup
// host, and jobs over them (the third array on the clone engine) through the life cycle the
// plug-in implements.
#pragma once

#include <ostream>
#include <string>

namespace tavso::host {

struct DemoOptions {
    std::string pluginPath;  // empty: the build's own
    std::string workDir;     // empty: a fresh temporary folder, removed at the end
    bool keep = false;       // keep the temporary folder and print where it is
};

int runDemo(const DemoOptions& options, std::ostream& out, std::ostream& err);

}  // namespace tavso::host
