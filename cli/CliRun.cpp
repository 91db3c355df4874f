/*
 * Carries out parsed commands on a serial link and turns the outcome into printed lines and an
 * exit code. OpenPort prepares the line, and PortFailure can then ask the same Sio object why it
 * did not open. RunSend and RunLatency take a link that is already open, write results to out and
 * explanations to err, and flush out before anything goes to err. StatusLine, ReplyLine and
 * StatusWords only format a status or a frame, so they can be used without a port.
 */
#include "cli/CliRun.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "cctalk/Commands.h"
#include "cctalk/Header.h"
#include "serial/NativeLine.h"
#include "serial/PortNaming.h"

namespace cli {

namespace {
// These two headers gather raw answer bytes instead of one framed reply. RunSend therefore judges
// them by Count rather than by an ack, and ReplyLine looks through the entire byte area.
bool IsCollecting(std::uint8_t header) {
    return cctalk::Is(header, cctalk::Header::AddressClash) ||
           cctalk::Is(header, cctalk::Header::AddressPoll);
}

// Rounds to three decimals, so 12.3456 becomes "12.346".
std::string Fixed3(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}
}  // namespace

std::string StatusLine(std::uint16_t status) {
    static constexpr std::pair<std::uint16_t, const char*> kNames[] = {
        {cctalk::lsNotOk, "not-ok"},    {cctalk::lsBusy, "busy"},
        {cctalk::lsNoEcho, "no-echo"},  {cctalk::lsChecksum, "checksum"},
        {cctalk::lsTimeout, "timeout"}, {cctalk::lsAck, "ack"},
        {cctalk::lsNack, "nack"},       {cctalk::lsBadAddress, "bad-address"},
    };
    // %02X is a minimum width: a 16-bit status can take four digits, which with "0x" and the
    // terminator makes 7 bytes.
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X", status);
    std::string line = std::string("status ") + hex;
    if (status == 0) return line + " ok";
    // Several flags can be set at once; their names come out in table order, not in bit order.
    for (const auto& [flag, name] : kNames)
        if (status & flag) line += std::string(" ") + name;
    return line;
}

std::string ReplyLine(const cctalk::TCcFrame& reply, bool collecting) {
    if (reply.Count == 0) return {};
    // Count is the index of the last byte, not the number of bytes: a Count of 5 prints the six
    // bytes 0 to 5.
    std::size_t end = reply.Count + 1u;
    if (collecting) {
        // Collected bytes have no length of their own to rely on, so the end is found by trimming
        // zeros from the back. If the bytes received were all zero, end reaches 0 and no reply
        // line is printed, although RunSend still reports success because Count is above 0.
        end = 256;
        while (end > 0 && reply.Bytes[end - 1] == 0) --end;
        if (end == 0) return {};
    }
    std::string line = "reply";
    for (std::size_t i = 0; i < end; ++i) line += " " + std::to_string(reply.Bytes[i]);
    return line;
}

std::string ReadProblem(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    // errno is saved at once, because the later fstat and close calls may overwrite it.
    int error = fd < 0 ? errno : 0;
    if (fd >= 0) {
        struct stat info {};
        // A folder opens like a file but reads as nothing.
        if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) error = EISDIR;
        ::close(fd);
    }
    return error ? "cannot read " + path + ": " + std::strerror(error) : std::string();
}

// The order matters: SioDone releases the port first, SioReset opens it, and only then can the
// rate, the framing and the two control lines be set. A negative result from SioReset is what
// counts as failure.
bool OpenPort(serial::Sio& sio, int port, int baudCode) {
    sio.SioDone(port);
    if (sio.SioReset(port, 1024, 1024) < 0) return false;
    sio.SioBaud(port, baudCode);
    sio.SioParms(port, 0, 0, 8);
    sio.SioDTR(port, 'S');
    sio.SioRTS(port, 'S');
    return true;
}

std::string PortFailure(serial::Sio& sio, int port, const std::string& name, const std::string& device) {
    std::string text = name;
    if (device != name) text += " (" + device + ")";
    // A path to something else than a terminal (a file, a folder) fails with a reason that does
    // not say so.
    struct stat info {};
    // stat follows symbolic links, so a link to a character device passes this test. A path that
    // does not exist makes stat fail and falls through to the reason kept by the line.
    if (::stat(device.c_str(), &info) == 0 && !S_ISCHR(info.st_mode)) return text + ": not a serial port";
    // The line keeps its failure as text, so the ENOTTY case is recognised by comparing with the
    // system's wording. It covers character devices that are not terminals, which the stat test
    // above lets through.
    if (const serial::Line* line = sio.line(port); line && !line->openFailure().empty())
        text += ": " + (line->openFailure() == std::strerror(ENOTTY) ? std::string("not a serial port")
                                                                     : line->openFailure());
    return text;
}

// Gives one reason even when several flags are set; the order of the tests is the order of
// importance. Flags without words here, such as a bare nack, give an empty string, and RunSend
// then writes nothing to err.
std::string StatusWords(std::uint16_t status, std::uint8_t address) {
    // The echo comes first: without it no reply can be read at all.
    if (status & cctalk::lsNoEcho)
        return "no echo: nothing loops the line back; is the bus interface connected?";
    if (status & cctalk::lsTimeout)
        return "timeout: nothing answered at address " + std::to_string(address) +
               "; is the device powered, at this address and at this baud rate?";
    if (status & cctalk::lsChecksum)
        return "checksum: the reply does not add up; does the device use the other checksum form (--crc16)?";
    return {};
}

int RunSend(cctalk::Link& link, const CliCommand& command, std::ostream& out, std::ostream* err) {
    const cctalk::TCcFrame request =
        cctalk::MakeRequest(command.address, command.header, command.data.data(), command.data.size());
    cctalk::TCcFrame reply;
    cctalk::Transact(link, request, reply);
    const bool collecting = IsCollecting(command.header);
    // A collecting read has answers when a first byte came, whatever its value.
    const bool success = collecting ? reply.Count > 0 : reply.Status == cctalk::lsAck;
    std::string status = StatusLine(reply.Status);
    // No flag set says "ok", which only a success may say: a framed reply with another header
    // names it, a collecting read that heard nothing says so.
    if (reply.Status == 0 && !success)
        status = std::string("status 0x00 ") +
                 (collecting ? "no-answer" : "header " + std::to_string(reply.Bytes[3]));
    out << status << '\n';
    if (const std::string line = ReplyLine(reply, collecting); !line.empty()) out << line << '\n';
    out.flush();
    // The plain explanation is built first and replaced for encrypted frames, where advice about
    // baud rate or --crc16 would point the wrong way.
    std::string words = StatusWords(reply.Status, command.address);
    // With a code, silence and a reply that does not add up are what a wrong code gives.
    if (command.encrypted && (reply.Status & (cctalk::lsTimeout | cctalk::lsChecksum)))
        words = "address " + std::to_string(command.address) + ": no valid reply: a wrong encryption code?";
    if (err && !success && !collecting && !words.empty()) *err << "cctalk: " << words << '\n';
    return success ? 0 : 1;
}

double Percentile(const std::vector<double>& sorted, double percent) {
    if (sorted.empty()) return 0.0;
    // The rank counts from 1. With four durations, 50 percent gives 2.0 and picks the second,
    // while 90 percent gives 3.6, is rounded up to 4 and picks the last. The clamp keeps 0 percent
    // on the first element instead of one before it.
    const auto rank =
        static_cast<std::size_t>(std::ceil(percent / 100.0 * static_cast<double>(sorted.size())));
    return sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1];
}

int RunLatency(cctalk::Link& link, const CliCommand& command, std::ostream& out, std::ostream& err,
               const StopFlag* stop, std::function<double()> nowMs) {
    if (!nowMs)
        nowMs = [start = std::chrono::steady_clock::now()] {
            return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        };
    std::vector<double> durations;  // of the polls that were answered
    // command.count must not be negative: the cast would turn it into a huge size.
    durations.reserve(static_cast<std::size_t>(command.count));
    int done = 0, ok = 0;
    std::string stopped;
    for (int i = 0; i < command.count; ++i) {
        // The flag is looked at between polls, so a poll already under way finishes and is
        // counted.
        if (stop && *stop) {
            stopped = "interrupted";
            break;
        }
        const double start = nowMs();
        const std::uint16_t status = cctalk::CmdSimplePoll(link, command.address);
        const double took = nowMs() - start;
        ++done;
        // A poll nobody answered only shows how long the wait was, not how fast the device is.
        if (!(status & (cctalk::lsTimeout | cctalk::lsNoEcho))) durations.push_back(took);
        // Only an exact ack counts as ok. An answer with a bad checksum still has its duration
        // kept, so ok can be lower than the number answered: 7 acks, 1 bad checksum and 2 silent
        // polls give count 10, ok 7, timeouts 2.
        if (status == cctalk::lsAck) {
            ++ok;
            continue;
        }
        // A line closes itself when its device goes away; every later poll would fail the same way.
        if (!link.sio.isOpen(link.comPort)) {
            stopped = "port gone";
            break;
        }
    }
    const int answered = static_cast<int>(durations.size());
    // Percentile needs ascending input; the sort also makes ms(100) the maximum.
    std::sort(durations.begin(), durations.end());
    auto ms = [&](double percent) { return answered ? Fixed3(Percentile(durations, percent)) : "null"; };
    double sum = 0;
    for (const double d : durations) sum += d;
    out << "{\"count\":" << done << ",\"ok\":" << ok << ",\"timeouts\":" << done - answered
        << ",\"p50_ms\":" << ms(50) << ",\"p90_ms\":" << ms(90) << ",\"p99_ms\":" << ms(99)
        << ",\"max_ms\":" << ms(100) << ",\"mean_ms\":" << (answered ? Fixed3(sum / answered) : "null");
    if (!stopped.empty()) out << ",\"requested\":" << command.count << ",\"stopped\":\"" << stopped << '"';
    out << "}\n";
    out.flush();
    // The text in stopped is both JSON output and the state tested here, so it must match the
    // wording set in the loop.
    if (stopped == "port gone") {
        err << "cctalk: serial port " << command.port
            << " is gone (device unplugged or closed); stopped after " << done << " of " << command.count
            << " polls\n";
        return 1;
    }
    if (!stopped.empty()) {
        err << "cctalk: interrupted after " << done << " of " << command.count << " polls\n";
        // 130 is the shell convention for a program ended by an interrupt: 128 plus signal number
        // 2.
        return 130;
    }
    // A full run fails when even one poll was not acknowledged.
    return ok == command.count ? 0 : 1;
}

void ListPorts(std::ostream& out) {
    out << "serial ports on this machine:\n";
    const std::vector<serial::PortInfo> ports = serial::ListSerialPorts();
    if (ports.empty()) out << "  (none found)\n";
    for (const serial::PortInfo& info : ports) {
        out << "  " << info.device;
        if (!info.description.empty()) out << "  " << info.description;
        out << '\n';
    }
    out << "port names:\n";
    // Port numbers start at 0 while the names start at 1, so port 0 is listed as COM1.
    for (int port = 0; port < 11; ++port)
        out << "  COM" << port + 1 << " -> " << serial::PortDeviceName(port) << '\n';
}

}  // namespace cli
