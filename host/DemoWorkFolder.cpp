#include "host/DemoWorkFolder.h"

#include <stdlib.h>

#include <cerrno>
#include <system_error>

namespace tavso::host {

namespace fs = std::filesystem;

namespace {

// A name of its own each time, so that no run finds what an earlier one left behind.
fs::path makeTemporaryFolder() {
    std::string pattern = (fs::temp_directory_path() / "tavso-demo-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::system_error(errno, std::generic_category(), "cannot make a work folder " + pattern);
    }
    return pattern;
}

}  // namespace

DemoWorkFolder::DemoWorkFolder(const std::string& named, bool keep) {
    if (!named.empty()) {
        m_path = named;
        fs::create_directories(m_path);
        return;
    }
    m_path = makeTemporaryFolder();
    m_remove = !keep;
}

DemoWorkFolder::~DemoWorkFolder() {
    if (m_remove) {
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
}

}  // namespace tavso::host
