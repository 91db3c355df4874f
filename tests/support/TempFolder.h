#pragma once

// A private folder for the files one test makes (links, control sockets, captures, reports), made
// under the test run's temporary folder and removed with everything in it, so no test leaves
// anything behind or meets another test's files.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace testsupport {

class TempFolder {
public:
    TempFolder() {
        // A short name: a control socket's path must fit in the 108 bytes of a socket address.
        std::string pattern = ::testing::TempDir() + "cctalk-XXXXXX";
#ifdef _WIN32
        // No mkdtemp on Windows: a unique name, then the folder.
        std::error_code error;
        if (_mktemp_s(pattern.data(), pattern.size() + 1) == 0 && std::filesystem::create_directory(pattern, error))
            m_path = pattern;
#else
        if (::mkdtemp(pattern.data()) != nullptr) m_path = pattern;
#endif
        if (m_path.empty()) ADD_FAILURE() << "cannot make a temporary folder from " << pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return m_path; }
    // The path of a file in the folder.
    std::string file(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

}  // namespace testsupport
