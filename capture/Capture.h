#pragma once

#include <cstdint>
#include <fstream>
#include <istream>
#include <string>
#include <vector>

namespace cctalk {

// A capture file keeps every byte heard on the line with its arrival time, so that decoding it
// later yields what the live run showed. Its form (all numbers unsigned LEB128 varints unless
// said otherwise):
//   magic     8 bytes "CCTKCAP1"
//   baud      4 bytes, little-endian (0 when unknown)
//   records   each: delta (microseconds since the previous record, the first since the
//             capture began), count, then count bytes that arrived at that moment;
//             count 0 marks the end of the capture at that moment and is the last record.
// A file without its end record was cut short and reads as truncated.
constexpr char kCaptureMagic[8] = {'C', 'C', 'T', 'K', 'C', 'A', 'P', '1'};
// Larger chunks are written as several records; a count above it marks a corrupt file.
constexpr std::size_t kCaptureMaxChunk = 65536;

// Times go in and out as milliseconds, kept to the microsecond; CaptureTimeMs() gives the value
// a time reads back as, so a live decoder can be fed exactly what a later decode will see.
double CaptureTimeMs(double timeMs);

class CaptureWriter {
public:
    // Creates or truncates the file; the error text on failure.
    bool open(const std::string& path, std::uint32_t baud, std::string& error);
    bool isOpen() const { return m_out.is_open(); }
    // Bytes that arrived at timeMs (not earlier than the last record's time).
    void write(double timeMs, const std::uint8_t* bytes, std::size_t count);
    void flush() { m_out.flush(); }
    // Writes the end record at endMs and closes; false when anything failed to reach the file.
    bool close(double endMs);

private:
    void putVarint(std::uint64_t value);
    std::uint64_t deltaTo(double timeMs);

    std::ofstream m_out;
    std::uint64_t m_lastUs = 0;
};

class CaptureReader {
public:
    // Reads the head of the capture at once; error() says what is wrong with it.
    explicit CaptureReader(std::istream& in);

    std::uint32_t baud() const { return m_baud; }
    // The next record's time and bytes. False at the end record (ended()) or on an error
    // (error() not empty).
    bool next(double& timeMs, std::vector<std::uint8_t>& bytes);
    bool ended() const { return m_ended; }
    double endMs() const { return static_cast<double>(m_us) / 1000.0; }
    const std::string& error() const { return m_error; }

private:
    bool getVarint(std::uint64_t& value, const char* what);
    bool fail(const std::string& error);

    std::istream& m_in;
    std::uint32_t m_baud = 0;
    std::uint64_t m_us = 0;
    bool m_ended = false;
    std::string m_error;
};

}  // namespace cctalk
