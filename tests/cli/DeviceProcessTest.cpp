// The device verbs as a user runs them: the cctalk program against a cctalk-vbus process, whose
// devices drop coins and bills on their own clock and pay out coin by coin.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "ProgramRun.h"
#include "vbus/VbusProcess.h"

namespace {

using testsupport::ProgramRun;
using testsupport::RunProgram;

int Lines(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

TEST(DeviceVerbsAgainstVbus, EachWorkflowOnTheVirtualBus) {
    const std::string link = "/tmp/cctalk-vbus-devices-" + std::to_string(getpid());
    vbus::VbusProcess bus(CCTALK_VBUS, {"--quiet", "--link", link, "--credit-ms", "300", "--bill-ms", "400",
                                        "--coin-ms", "50"});
    ASSERT_TRUE(bus.started()) << bus.error();
    const auto run = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"--port", bus.link()});
        return RunProgram(args);
    };

    ProgramRun r = run({"inhibit", "10", "--only", "1,2,5-8", "--master", "inhibit"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(
        r.out,
        "inhibits 0x00F3 (wrote 0x00F3)\nenabled: 1,2,5-8\ninhibited: 3,4,9-16\nmaster inhibit: inhibit\n");

    // Inhibited, it drops no coins until --accept opens it; afterwards it is inhibited again.
    r = run({"credits", "10", "--count", "2", "--accept", "--format", "jsonl"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Lines(r.out), 3) << r.out;
    EXPECT_NE(r.out.find(R"("kind":"coin","channel":)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(R"({"kind":"totals","credits":2,)"), std::string::npos) << r.out;
    r = run({"info", "10", "--format", "json"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find(R"("category":"Coin Acceptor")"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(R"({"channel":3,"id":"EU020A","value":20,"currency":"EU","enabled":false,)"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find(R"("master_inhibit":"inhibit"})"), std::string::npos) << r.out;

    r = run({"bills", "40", "--count", "1"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("totals: 1 bill\n"), std::string::npos) << r.out;

    r = run({"payout", "3", "4", "--format", "jsonl", "--interval", "20"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find(R"({"requested":4,"paid":4,"unpaid":0,"remaining":0,"stopped":null})"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(bus.stop(), 0);
}

}  // namespace
