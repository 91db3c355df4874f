#include <gtest/gtest.h>

#include <cstdlib>

#include "cli/CliOptions.h"

namespace cli {
namespace {

using Args = std::vector<std::string>;

TEST(CliOptions, ValidCommandLines) {
    unsetenv("CCTALK_COM1");
    ParseResult r = ParseCommandLine({"send", "2", "254"});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.command.kind, CliCommand::Kind::Send);
    EXPECT_EQ(r.command.device, "/dev/ttyS0");
    EXPECT_EQ(r.command.baudCode, 5);
    EXPECT_EQ(r.command.address, 2);
    EXPECT_EQ(r.command.header, 254);
    EXPECT_TRUE(r.command.data.empty());

    r = ParseCommandLine(
        {"--port", "/dev/pts/3", "--baud", "115200", "send", "0x02", "0xFE", "1", "0Xff", "007"});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.command.device, "/dev/pts/3");
    EXPECT_EQ(r.command.baudCode, 9);
    EXPECT_EQ(r.command.address, 2);
    EXPECT_EQ(r.command.header, 254);
    EXPECT_EQ(r.command.data, (std::vector<std::uint8_t>{1, 255, 7}));

    r = ParseCommandLine({"latency", "2", "--port", "COM3", "--count", "10", "--baud", "110"});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.command.kind, CliCommand::Kind::Latency);
    EXPECT_EQ(r.command.count, 10);
    EXPECT_EQ(r.command.device, "/dev/ttyS2");
    EXPECT_EQ(r.command.baudCode, 0);
    EXPECT_EQ(ParseCommandLine({"latency", "2"}).command.count, 1000);

    EXPECT_EQ(ParseCommandLine({"ports"}).command.kind, CliCommand::Kind::Ports);
    EXPECT_EQ(ParseCommandLine({"--help"}).command.kind, CliCommand::Kind::Help);

    Args full{"send", "2", "214"};
    full.resize(3 + 255, "0");
    EXPECT_TRUE(ParseCommandLine(full).ok);
}

TEST(CliOptions, BadCommandLinesAreRefusedWithAReason) {
    Args tooMuchData{"send", "2", "214"};
    tooMuchData.resize(3 + 256, "0");
    const Args bad[] = {
        {},
        {"send"},
        {"send", "2"},
        {"send", "2", "256"},
        {"send", "256", "254"},
        {"send", "2", "254", "300"},
        {"send", "2", "254", "-1"},
        {"send", "2", "0x"},
        {"send", "2", "0x100"},
        {"send", "2", "1e2"},
        {"send", "2", " 1"},
        {"--bogus", "send", "2", "254"},
        {"--port"},
        {"--port", "COM12", "send", "2", "254"},
        {"--port", "", "send", "2", "254"},
        {"--baud", "9601", "send", "2", "254"},
        {"send", "2", "254", "--count", "3"},
        {"latency", "2", "--count", "0"},
        {"latency", "2", "3"},
        {"latency"},
        {"ports", "x"},
        {"frobnicate"},
        tooMuchData,
    };
    for (const Args& args : bad) {
        const ParseResult r = ParseCommandLine(args);
        std::string joined;
        for (const auto& a : args) joined += a + " ";
        EXPECT_FALSE(r.ok) << joined;
        EXPECT_FALSE(r.error.empty()) << joined;
    }
}

TEST(CliOptions, Bytes) {
    std::uint8_t value = 0;
    EXPECT_TRUE(ParseByte("0", value));
    EXPECT_EQ(value, 0);
    EXPECT_TRUE(ParseByte("0xaB", value));
    EXPECT_EQ(value, 0xAB);
    EXPECT_TRUE(ParseByte("255", value));
    EXPECT_EQ(value, 255);
    for (const char* text : {"", "256", "99999999999999999999", "+1", "0b1", "12a", "x12"})
        EXPECT_FALSE(ParseByte(text, value)) << text;
}

}  // namespace
}  // namespace cli
