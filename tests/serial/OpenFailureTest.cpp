/*
 * Checks the text a user sees when a serial port does not open. DescribeOpenFailure is called
 * directly for each kind of failure, then the real line is opened on device paths to see which
 * text its openFailure() holds afterwards.
 */
#include <gtest/gtest.h>
#include <grp.h>
#include <unistd.h>

#include <cstdio>

#include <memory>

#include "serial/OpenFailure.h"
#include "serial/SerialPortLine.h"

namespace {

using serial::DescribeOpenFailure;
using serial::OpenFailureKind;

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(OpenFailure, EachReasonSaysWhatHappenedAndWhatToDo) {
    // All rows pass the same system text, so the differing start of each message must come from
    // the kind, with the system's words in brackets behind it.
    const struct {
        OpenFailureKind kind;
        const char* reason;
        const char* remedy;
    } cases[] = {
        {OpenFailureKind::NoDevice, "no such device (No such file or directory)", "'cctalk ports' lists the ports"},
        {OpenFailureKind::PermissionDenied, "permission denied (No such file or directory)", "adduser $USER dialout"},
        {OpenFailureKind::Busy, "busy (No such file or directory)", "'fuser /dev/ttyUSB7' shows which"},
    };
    for (const auto& c : cases) {
        const std::string text = DescribeOpenFailure("/dev/ttyUSB7", c.kind, "No such file or directory");
        EXPECT_EQ(text.rfind(c.reason, 0), 0u) << text;
        EXPECT_TRUE(Has(text, c.remedy)) << text;
        EXPECT_FALSE(Has(text, "\n")) << text;
    }
    EXPECT_EQ(DescribeOpenFailure("/dev/x", OpenFailureKind::Other, "Input/output error"), "Input/output error");
    EXPECT_EQ(DescribeOpenFailure("/dev/x", OpenFailureKind::Other, ""), "the system gave no reason");
}

TEST(OpenFailure, PermissionNamesTheGroupThatOwnsTheDevice) {
    // /dev/null belongs to root, which is no group to join: the advice falls back to dialout.
    EXPECT_TRUE(Has(DescribeOpenFailure("/dev/null", OpenFailureKind::PermissionDenied, ""), "group dialout"));
    const group* tty = ::getgrnam("tty");
    const std::string path = ::testing::TempDir() + "open_failure_" + std::to_string(::getpid());
    FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    // An owner of -1 leaves the owner as it is. An ordinary user may give a file only to a group
    // they belong to, so this can fail and the test is then skipped.
    const bool owned = tty && ::chown(path.c_str(), static_cast<uid_t>(-1), tty->gr_gid) == 0;
    const std::string text = DescribeOpenFailure(path, OpenFailureKind::PermissionDenied, "");
    // The text is made while the file exists, since its group is read from there. The file goes
    // before the skip below, which leaves the function.
    std::remove(path.c_str());
    if (!owned) GTEST_SKIP() << "cannot give a file to group tty here";
    EXPECT_TRUE(Has(text, "group tty (sudo adduser $USER tty)")) << text;
}

TEST(OpenFailure, TheRealLineTellsAMissingDeviceFromOthers) {
    const std::unique_ptr<serial::Line> missing = serial::MakeSerialPortLine("/dev/no-such-serial-device-open-failure");
    // Before the first attempt to open there is no failure to report.
    EXPECT_TRUE(missing->openFailure().empty());
    ASSERT_FALSE(missing->open());
    EXPECT_EQ(missing->openFailure().rfind("no such device", 0), 0u) << missing->openFailure();

    // Not a terminal at all: the system's own words, no made-up reason.
    const std::unique_ptr<serial::Line> notSerial = serial::MakeSerialPortLine("/dev/null");
    // Either result of opening is accepted; only a failure has its text checked.
    if (!notSerial->open()) {
        EXPECT_FALSE(notSerial->openFailure().empty());
        EXPECT_NE(notSerial->openFailure().rfind("no such device", 0), 0u) << notSerial->openFailure();
    }
}

}  // namespace
