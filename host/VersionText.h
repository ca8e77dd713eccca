#pragma once

#include <string>

namespace tavso::host {

// What `tavso-host --version` prints: its own version, then the plug-in's path and the version its
// tavso_version answers (or why it could not be loaded).
std::string versionText(const std::string& pluginPath);

}  // namespace tavso::host
