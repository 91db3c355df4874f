#pragma once

#include <functional>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "capture/TrafficDecoder.h"

namespace cli {

class PcapWriter;

// `cctalk monitor` and `cctalk decode`: decoded bus traffic, live or from a capture file.
struct TrafficCommand {
    enum class Kind { Monitor, Decode };
    enum class Format { Text, Jsonl };
    Kind kind = Kind::Monitor;
    Format format = Format::Text;
    std::string port = "COM1";
    std::string device;
    int baudCode = 5;      // 9600 baud
    double durationS = 0;  // 0: until interrupted
    std::string capture;   // monitor: also record every byte here
    std::string file;      // decode: the capture to read
    std::string pcap;      // both: also write the records here for Wireshark
};

// Reads the arguments of monitor or decode as the program does; the error line when they are wrong.
bool ParseTrafficCommand(const std::vector<std::string>& args, TrafficCommand& command, std::string& error);

// Writes records in the chosen form, one a line.
void WriteFrames(const std::vector<cctalk::DecodedFrame>& frames, TrafficCommand::Format format,
                 std::ostream& out);

// Decodes a capture from in; on a damaged or foreign file the lines decoded so far are written
// and the error text returned (empty when the whole capture was read).
// Each record with bytes also goes to pcap when one is given.
std::string DecodeCapture(std::istream& in, TrafficCommand::Format format, std::ostream& out,
                          PcapWriter* pcap = nullptr);

// Runs monitor or decode; the exit code. stop is polled while monitoring (Ctrl+C).
int RunTrafficCommand(const TrafficCommand& command, std::ostream& out, std::ostream& err,
                      const std::function<bool()>& stop);

}  // namespace cli
