#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace vbus::test {

// A folder of the test's own for the links, sockets and captures it makes; it goes, with all in it,
// when the test ends, so nothing is left in the temporary folder.
class PrivateFolder {
public:
    PrivateFolder() {
        std::string path = ::testing::TempDir() + "cctalk-vbus-test-XXXXXX";
        if (mkdtemp(path.data())) m_path = path;
    }
    ~PrivateFolder() {
        std::error_code ignored;
        if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
    }
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    bool made() const { return !m_path.empty(); }
    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

}  // namespace vbus::test
