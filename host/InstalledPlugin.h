#pragma once

#include <string>

namespace tavso::host {

// The plug-in an installed tavso-host carries: the library directory's tavso/ beside the directory
// of the running program. Empty when there is none, as in a build tree.
std::string installedPluginPath();

}  // namespace tavso::host
