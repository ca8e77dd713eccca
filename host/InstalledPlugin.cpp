/*
 * Finds the plug-in relative to the running executable through /proc/self/exe, using a relative
 * folder and file name fixed when the code is built. A build without both macros always answers
 * empty.
 */
#include "host/InstalledPlugin.h"

#include <filesystem>
#include <system_error>

namespace tavso::host {

namespace fs = std::filesystem;

std::string installedPluginPath() {
#if defined(TAVSO_PLUGIN_FROM_BINDIR) && defined(TAVSO_PLUGIN_FILE)
    std::error_code ec;
    const fs::path program = fs::read_symlink("/proc/self/exe", ec);
    // If the link cannot be read, the answer is empty.
    if (ec) {
        return {};
    }
    const fs::path plugin = program.parent_path() / TAVSO_PLUGIN_FROM_BINDIR / TAVSO_PLUGIN_FILE;
    if (fs::is_regular_file(plugin, ec)) {
        // Only a regular file counts. The returned path is normalised, so ".." segments are folded
        // away.
        return plugin.lexically_normal().string();
    }
#endif
    return {};
}

}  // namespace tavso::host
