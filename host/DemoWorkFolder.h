// The demo's work folder: its job store, device images and settings. A folder the demo makes for
// itself is fresh and temporary and goes when the demo ends, unless kept; a folder the user names
// is theirs and stays.
#pragma once

#include <filesystem>
#include <string>

namespace tavso::host {

class DemoWorkFolder {
  public:
    // `named` empty: a new folder under the system's temporary folder. Throws
    // std::filesystem::filesystem_error or std::system_error when the folder cannot be made.
    DemoWorkFolder(const std::string& named, bool keep);
    ~DemoWorkFolder();
    DemoWorkFolder(const DemoWorkFolder&) = delete;
    DemoWorkFolder& operator=(const DemoWorkFolder&) = delete;

    const std::filesystem::path& path() const { return m_path; }

  private:
    std::filesystem::path m_path;
    bool m_remove = false;
};

}  // namespace tavso::host
