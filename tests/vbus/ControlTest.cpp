// The control protocol: its parser, what the lines do on a bus, and the socket that serves them.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "tests/vbus/VbusTestSupport.h"
#include "vbus/Control.h"
#include "vbus/ControlServer.h"

namespace vbus {
namespace {

TEST(ControlLineTest, ReadsTheLinesItKnows) {
    std::string error;
    auto c = ParseControlLine("coin 10 3", error);
    ASSERT_TRUE(c) << error;
    EXPECT_EQ(c->verb, ControlCommand::Verb::Coin);
    EXPECT_EQ(c->address, 10);
    EXPECT_EQ(c->value, 3);
    EXPECT_EQ(c->path, std::nullopt);
    c = ParseControlLine("\tcoin  10 16 8\r", error);
    ASSERT_TRUE(c) << error;
    EXPECT_EQ(c->value, 16);
    EXPECT_EQ(c->path, 8);
    c = ParseControlLine("stock 3 65535", error);
    ASSERT_TRUE(c) << error;
    EXPECT_EQ(c->verb, ControlCommand::Verb::Stock);
    EXPECT_EQ(c->value, 65535);
    c = ParseControlLine("status 255", error);
    ASSERT_TRUE(c) << error;
    EXPECT_EQ(c->verb, ControlCommand::Verb::Status);
}

TEST(ControlLineTest, RefusesWhatItCannotRead) {
    const std::vector<std::pair<std::string, std::string>> refused = {
        {"", "empty line"},
        {"  \r", "empty line"},
        {"fly 10", "unknown command 'fly'"},
        {"COIN 10 3", "unknown command 'COIN'"},
        {"fly\n\x01\xff",
         "unknown command 'fly??"
         "?'"},  // the answer stays one printable line
        {"coin 10 3\n", "CHANNEL takes 1 to 16, not '3?'"},
        {"coin 10", "coin takes ADDR CHANNEL [PATH]"},
        {"coin 10 3 1 1", "coin takes ADDR CHANNEL [PATH]"},
        {"reset", "reset takes ADDR"},
        {"status 10 1", "status takes ADDR"},
        {"coin 1 3", "ADDR takes 2 to 255, not '1'"},
        {"coin 256 3", "ADDR takes 2 to 255, not '256'"},
        {"coin 10 0", "CHANNEL takes 1 to 16, not '0'"},
        {"coin 10 17", "CHANNEL takes 1 to 16, not '17'"},
        {"coin 10 +3", "CHANNEL takes 1 to 16, not '+3'"},
        {"coin 10 3x", "CHANNEL takes 1 to 16, not '3x'"},
        {"coin 10 3 9", "PATH takes 1 to 8, not '9'"},
        {"bill 40 0x2", "TYPE takes 1 to 16, not '0x2'"},
        {"stock 3 -1", "N takes 0 to 65535, not '-1'"},
        {"stock 3 99999999999999999999", "N takes 0 to 65535, not '99999999999999999999'"},
        {"fault 3 256", "CODE takes 0 to 255, not '256'"},
    };
    for (const auto& [line, why] : refused) {
        std::string error;
        EXPECT_EQ(ParseControlLine(line, error), std::nullopt) << line;
        EXPECT_EQ(error, why) << line;
    }
}

TEST(ControlLineTest, LinesActOnTheDevicesOfTheBus) {
    Bus bus;
    DeviceSettings quiet;  // nothing comes in by itself
    quiet.coinCreditMs = quiet.billCreditMs = quiet.keyIntervalMs = 0;
    AddDefaultDevices(bus, 1, quiet);
    EXPECT_EQ(RunControlLine(bus, "coin 10 3", 0), "ok");
    EXPECT_EQ(bus.deviceAt(10)->reply(test::Req(10, 229), 0),
              test::Ack(10, {1, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(RunControlLine(bus, "bill 40 2", 0), "ok");
    EXPECT_EQ(RunControlLine(bus, "bill 40 1", 0), "error: a bill waits in escrow at 40");
    EXPECT_EQ(RunControlLine(bus, "stock 3 7", 0), "ok");
    EXPECT_EQ(RunControlLine(bus, "fault 2 9", 0), "ok");
    EXPECT_EQ(bus.deviceAt(2)->reply(test::Req(2, 232), 0), test::Ack(2, {9}));
    EXPECT_EQ(RunControlLine(bus, "status 3", 0),
              "ok hopper@3 fault 0, form zeros, disabled, stock 7, counter 0, remaining 0, paid 0, unpaid 0, "
              "total 0");
    EXPECT_EQ(RunControlLine(bus, "status 40", 0),
              "ok bill@40 fault 0, master accept, enabled 0xFFFF, counter 1, mode stacker+escrow, escrow 2 "
              "EU0010A");
    EXPECT_EQ(RunControlLine(bus, "reset 10", 0), "ok");
    EXPECT_EQ(RunControlLine(bus, "status 10", 0),
              "ok coin@10 fault 0, master accept, enabled 0xFFFF, counter 0");
    EXPECT_EQ(RunControlLine(bus, "coin 99 1", 0), "error: no device at 99");
    EXPECT_EQ(RunControlLine(bus, "coin 3 1", 0), "error: the device at 3 is a hopper, not a coin acceptor");
    EXPECT_EQ(RunControlLine(bus, "stock 10 1", 0), "error: the device at 10 is a coin, not a hopper");
    EXPECT_EQ(RunControlLine(bus, "bill-error 10 1", 0),
              "error: the device at 10 is a coin, not a bill validator");
    EXPECT_EQ(RunControlLine(bus, "coin 10", 0), "error: coin takes ADDR CHANNEL [PATH]");
}

// A private directory for sockets, removed afterwards.
class ControlSocketTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = ::testing::TempDir() + "cctalk-control-XXXXXX";
        ASSERT_NE(mkdtemp(m_dir.data()), nullptr);
        m_path = m_dir + "/control";
    }
    void TearDown() override {
        for (int fd : m_fds) ::close(fd);
        ::unlink(m_path.c_str());
        ::rmdir(m_dir.c_str());
    }
    int Connect() {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, m_path.c_str(), sizeof address.sun_path - 1);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0)
            << std::strerror(errno);
        m_fds.push_back(fd);
        return fd;
    }
    // A few turns of the bus's loop, never waiting: what the server does with what is there.
    void Turns(ControlServer& server, int turns = 8) {
        for (int i = 0; i < turns; ++i) {
            std::vector<pollfd> fds;
            server.addPollFds(fds);
            ::poll(fds.data(), fds.size(), 0);
            server.serve(fds, [this](std::string_view line) {
                ++m_lines;
                return "ok " + std::string(line);
            });
        }
    }
    // What the client can read now, until the server closes (true) or nothing more is there.
    std::string Read(int fd, bool* closed = nullptr) {
        std::string text;
        char buffer[65536];
        ssize_t n;
        while ((n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0) text.append(buffer, n);
        if (closed) *closed = n == 0;
        return text;
    }

    std::string m_dir, m_path;
    std::vector<int> m_fds;
    int m_lines = 0;
};

TEST_F(ControlSocketTest, AnswersEachLineAndIsPrivate) {
    ControlServer server;
    ASSERT_EQ(server.listen(m_path), std::nullopt);
    struct stat st {};
    ASSERT_EQ(::lstat(m_path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const int fd = Connect();
    ASSERT_EQ(::send(fd, "coin 10 3\nstatus", 16, 0), 16);
    Turns(server);
    EXPECT_EQ(Read(fd), "ok coin 10 3\n");
    ASSERT_EQ(::send(fd, " 10\n", 4, 0), 4);
    Turns(server);
    EXPECT_EQ(Read(fd), "ok status 10\n");
    // A second bus at the same path is refused while this one serves it.
    ControlServer second;
    EXPECT_EQ(second.listen(m_path), "another bus serves " + m_path);
}

TEST_F(ControlSocketTest, ALineOver4KiBIsRefusedAndTheConnectionClosed) {
    ControlServer server;
    ASSERT_EQ(server.listen(m_path), std::nullopt);
    const int fd = Connect(), other = Connect();
    const std::string longLine = "status 10" + std::string(ControlServer::kMaxLine, ' ') + "\n";
    ASSERT_EQ(::send(fd, longLine.data(), longLine.size(), 0), static_cast<ssize_t>(longLine.size()));
    Turns(server);
    bool closed = false;
    EXPECT_EQ(Read(fd, &closed), "error: line longer than 4096 bytes\n");
    EXPECT_TRUE(closed);
    EXPECT_EQ(m_lines, 0);
    // The others go on.
    ASSERT_EQ(::send(other, "reset 3\n", 8, 0), 8);
    Turns(server);
    EXPECT_EQ(Read(other), "ok reset 3\n");
}

TEST_F(ControlSocketTest, TheNinthClientIsRefused) {
    ControlServer server;
    ASSERT_EQ(server.listen(m_path), std::nullopt);
    std::vector<int> clients;
    for (std::size_t i = 0; i < ControlServer::kMaxClients; ++i) clients.push_back(Connect());
    Turns(server);
    const int ninth = Connect();
    Turns(server);
    bool closed = false;
    EXPECT_EQ(Read(ninth, &closed), "error: too many clients (at most 8)\n");
    EXPECT_TRUE(closed);
    EXPECT_EQ(server.clients(), ControlServer::kMaxClients);
    // One leaves, and a new one gets its place.
    ::close(clients.back());
    m_fds.erase(std::find(m_fds.begin(), m_fds.end(), clients.back()));
    Turns(server);
    const int next = Connect();
    Turns(server);
    ASSERT_EQ(::send(next, "status 2\n", 9, 0), 9);
    Turns(server);
    EXPECT_EQ(Read(next), "ok status 2\n");
}

TEST_F(ControlSocketTest, AClientThatNeverReadsLosesItsAnswersAndHoldsUpNothing) {
    ControlServer server;
    ASSERT_EQ(server.listen(m_path), std::nullopt);
    const int lazy = Connect(), other = Connect();
    int small = 4096;
    ::setsockopt(lazy, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    // Far more answers than the socket buffers and the 64 KiB queue hold.
    const std::string line = "status 10 " + std::string(1000, 'x') + "\n";
    for (int i = 0; i < 2000; ++i) {
        std::size_t sent = 0;
        for (int tries = 0; sent < line.size() && tries < 10000; ++tries) {
            const ssize_t n = ::send(lazy, line.data() + sent, line.size() - sent, MSG_DONTWAIT);
            if (n > 0) sent += static_cast<std::size_t>(n);
            if (sent < line.size()) Turns(server, 1);
        }
        ASSERT_EQ(sent, line.size());
    }
    for (int i = 0; i < 10000 && m_lines < 2000; ++i) Turns(server, 1);
    EXPECT_EQ(m_lines, 2000);  // every line was carried out
    EXPECT_GT(server.answersDropped(), 0u);
    ASSERT_EQ(::send(other, "status 3\n", 9, 0), 9);
    Turns(server);
    EXPECT_EQ(Read(other), "ok status 3\n");
}

TEST_F(ControlSocketTest, APathOthersCouldTakeIsRefused) {
    ASSERT_EQ(::chmod(m_dir.c_str(), 0777), 0);
    ControlServer server;
    EXPECT_EQ(server.listen(m_path),
              "the directory " + m_dir +
                  " of the control socket is writable by other users; choose another --control");
    ASSERT_EQ(::chmod(m_dir.c_str(), 0700), 0);
    { std::ofstream(m_path) << "not a socket"; }
    EXPECT_EQ(server.listen(m_path), m_path + " exists and is not a socket");
    ::unlink(m_path.c_str());
    // A socket left by a bus that died is taken over.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, m_path.c_str(), sizeof address.sun_path - 1);
    const int dead = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(::bind(dead, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(dead);
    EXPECT_EQ(server.listen(m_path), std::nullopt);
}

}  // namespace
}  // namespace vbus
