// A folder of the test's own: unique under TMPDIR (or /tmp), removed with everything in it on
// destruction, so that runs side by side (plain and sanitized builds) never share files.
#pragma once

#include <string>

namespace tavso::test {

struct InquiryImage;

class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }
    // Writes an inquiry image named `name` in the directory and returns its path.
    std::string device(const std::string& name, const InquiryImage& image) const;
    // Writes a plain text file and returns its path.
    std::string write(const std::string& name, const std::string& text) const;

  private:
    std::string m_path;
};

}  // namespace tavso::test
