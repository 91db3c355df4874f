#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace cctalk {

// One byte a logic analyser's UART decoder found, at the start of its start bit.
struct TimedByte {
    double ms = 0;
    std::uint8_t value = 0;
};

struct LogicImport {
    std::vector<TimedByte> bytes;
    std::size_t framingErrors = 0;  // bytes kept although their stop bit was wrong
    std::string error;              // empty when the whole input was read; else names the place
};

// Reads the CSV that Saleae Logic 2 exports from an Async Serial analyser's data table. The first
// line names the columns; these are read, in any order, and others are ignored:
//   start_time  seconds from the start of the recording (required; "Time [s]" of Logic 1 too)
//   data        the byte: 0x41, 65, 0b01000001, or one character that is not a digit (required;
//               "Value" too)
//   type        rows whose type is not "data" are passed over (optional)
//   error       anything but empty marks a framing error; the byte is kept (optional; Logic 1's
//               "Framing Error" column too)
// Times must not go backwards; a recording whose trigger made the first times negative is shifted so
// that it starts at 0.
LogicImport ReadSaleaeCsv(std::istream& in);

// Reads the lines `sigrok-cli -P uart:... -A uart=rx-data --protocol-decoder-samplenum` prints
// ("60-140 uart-1: 02": the data bits' first and last sample, the byte in hex). The byte began one
// bit before its data, at samplerate samples a second.
LogicImport ReadSigrokUartLines(std::istream& in, double samplerate, double baud);

// Writes the bytes as a capture at path, ending one byte time after the last byte (10 bits at baud;
// at the last byte when baud is 0). Written beside the path and renamed into place, so a failure
// leaves nothing half-written; false with the error text then.
bool WriteImportedCapture(const std::vector<TimedByte>& bytes, std::uint32_t baud, const std::string& path,
                          std::string& error);

}  // namespace cctalk
