/*
 * Builds the version text: the host's version (TAVSO_HOST_VERSION, or "unknown" when the build
 * defines none) and the plug-in path. Then it adds either major.minor.build from the loaded
 * library's version export or the PluginError message.
 */
#include "host/VersionText.h"

#include "host/PluginLibrary.h"

#ifndef TAVSO_HOST_VERSION
#define TAVSO_HOST_VERSION "unknown"
#endif

namespace tavso::host {

std::string versionText(const std::string& pluginPath) {
    std::string text = std::string("tavso-host ") + TAVSO_HOST_VERSION + "\nplug-in " + pluginPath + " ";
    try {
        const PluginLibrary plugin(pluginPath);
        short major = 0, minor = 0, build = 0;
        plugin.exports().version(&major, &minor, &build);
        return text + std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(build);
    } catch (const PluginError& e) {
        return text + "cannot be loaded: " + e.what();
    }
}

}  // namespace tavso::host
