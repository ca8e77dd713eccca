/*
 * Creates a uniquely named directory for a test, writes files into it and deletes the whole tree
 * on destruction.
 */
#include "tests/support/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "tests/support/InquiryImage.h"

namespace tavso::test {

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset; mkdtemp fills in the six X's in place and creates the
    // directory.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/tavso-test-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        throw std::runtime_error("cannot create a temporary directory");
    }
    m_path = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing.
    std::filesystem::remove_all(m_path, ignored);
}

std::string TempDir::device(const std::string& name, const InquiryImage& image) const {
    std::string path = file(name);
    if (!writeInquiryImage(path, image)) {
        throw std::runtime_error("cannot write " + path);
    }
    return path;
}

std::string TempDir::write(const std::string& name, const std::string& text) const {
    std::string path = file(name);
    std::ofstream out(path, std::ios::trunc);
    out << text;
    // The stream is checked after writing, so a failed open and a failed write both throw.
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
    return path;
}

}  // namespace tavso::test
