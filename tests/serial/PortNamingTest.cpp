#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "serial/PortNaming.h"

namespace serial {
namespace {

#ifdef _WIN32
// Windows has no setenv; an empty value removes the variable.
void setenv(const char* name, const char* value, int) {
    _putenv_s(name, value);
}
void unsetenv(const char* name) {
    _putenv_s(name, "");
}
#endif

// The name of port n (COM n+1) when no variable names it.
std::string SystemName(int port) {
#ifdef _WIN32
    return "COM" + std::to_string(port + 1);
#else
    return "/dev/ttyS" + std::to_string(port);
#endif
}

TEST(PortNaming, EnvironmentNamesTheDeviceElseTheSystemName) {
    unsetenv("CCTALK_COM3");
    setenv("CCTALK_COM1", "/dev/ttyUSB0", 1);
    EXPECT_EQ(PortDeviceName(0), "/dev/ttyUSB0");
    EXPECT_EQ(PortDeviceName(2), SystemName(2));
    setenv("CCTALK_COM1", "", 1);  // set but empty counts as unset
    EXPECT_EQ(PortDeviceName(0), SystemName(0));
    unsetenv("CCTALK_COM1");
}

TEST(PortNaming, CommandLinePortArguments) {
    setenv("CCTALK_COM11", "/dev/pts/7", 1);
    struct Case {
        const char* text;
        const char* device;
    };
    const std::string com1 = SystemName(0), com2 = SystemName(1);
    const Case cases[] = {
        {"COM1", com1.c_str()},
        {"com2", com2.c_str()},
        {"COM11", "/dev/pts/7"},
        {"COM12", ""},
        {"COM0", ""},
        {"COM01", ""},
        {"COM300", ""},
        {"", ""},
        {"/dev/ttyUSB1", "/dev/ttyUSB1"},
    };
    for (const Case& c : cases) EXPECT_EQ(DeviceOfPortArgument(c.text), c.device) << c.text;
    unsetenv("CCTALK_COM11");
}

}  // namespace
}  // namespace serial
