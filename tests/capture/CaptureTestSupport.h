#pragma once

// Shared pieces of the capture tests: temporary files, captures written from chunks, and outside
// programs (tshark, sigrok-cli, cctalk) run as real processes with their output in files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "capture/Capture.h"
#include "tests/cli/ProgramRun.h"
#include "tests/support/TempFolder.h"

namespace capturetest {

struct Chunk {
    double ms;
    std::vector<std::uint8_t> bytes;
};

// A path in the test program's own temporary folder, which goes with everything in it when the
// program ends.
inline std::string TempPath(const std::string& name) {
    static const testsupport::TempFolder folder;
    return folder.file("capture_" + name);
}

inline std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline bool Exists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

inline std::string WriteCapture(const std::string& name, const std::vector<Chunk>& chunks, double endMs) {
    const std::string path = TempPath(name);
    cctalk::CaptureWriter writer;
    std::string error;
    EXPECT_TRUE(writer.open(path, 9600, error)) << error;
    for (const Chunk& c : chunks) writer.write(c.ms, c.bytes.data(), c.bytes.size());
    EXPECT_TRUE(writer.close(endMs));
    return path;
}

using ProgramResult = testsupport::ProgramRun;

// Runs a program (found on PATH when the name has no slash) to its end.
inline ProgramResult RunProgram(const std::vector<std::string>& argv) {
    return testsupport::RunArgv(argv);
}

// Lines of a text, without their line breaks.
inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace capturetest
