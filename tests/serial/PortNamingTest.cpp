/*
 * Checks how port numbers and command-line arguments become device paths, with CCTALK_COMn
 * variables taking precedence. The variables belong to the whole process, so each test unsets its
 * own at the end.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "serial/PortNaming.h"

namespace serial {
namespace {

TEST(PortNaming, EnvironmentNamesTheDeviceElseTheSystemName) {
    unsetenv("CCTALK_COM3");
    setenv("CCTALK_COM1", "/dev/ttyUSB0", 1);
    EXPECT_EQ(PortDeviceName(0), "/dev/ttyUSB0");
    EXPECT_EQ(PortDeviceName(2), "/dev/ttyS2");
    setenv("CCTALK_COM1", "", 1);  // set but empty counts as unset
    EXPECT_EQ(PortDeviceName(0), "/dev/ttyS0");
    unsetenv("CCTALK_COM1");
}

TEST(PortNaming, CommandLinePortArguments) {
    setenv("CCTALK_COM11", "/dev/pts/7", 1);
    struct Case {
        const char* text;
        const char* device;
    };
    // COM11 resolves only through the variable set above; COM12 has none and gives an empty name.
    const Case cases[] = {
        {"COM1", "/dev/ttyS0"},
        {"com2", "/dev/ttyS1"},
        {"COM11", "/dev/pts/7"},
        {"COM12", ""},
        {"COM0", ""},
        {"COM01", ""},
        {"", ""},
        {"/dev/ttyUSB1", "/dev/ttyUSB1"},
    };
    for (const Case& c : cases) EXPECT_EQ(DeviceOfPortArgument(c.text), c.device) << c.text;
    unsetenv("CCTALK_COM11");
}

}  // namespace
}  // namespace serial
