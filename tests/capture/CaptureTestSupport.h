#pragma once

// Shared pieces of the capture tests: temporary files, captures written from chunks, and outside
// programs (tshark, sigrok-cli, cctalk) run as real processes with their output in files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cctalk/Capture.h"

extern char** environ;

namespace capturetest {

struct Chunk {
    double ms;
    std::vector<std::uint8_t> bytes;
};

inline std::string TempPath(const std::string& name) {
    return ::testing::TempDir() + "capture_" + name + "_" + std::to_string(getpid());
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

struct ProgramResult {
    int exitCode = -1;  // -1: could not start, or ended by a signal
    std::string out, err;
};

// Runs a program (found on PATH when the name has no slash) to its end.
inline ProgramResult RunProgram(const std::vector<std::string>& argv) {
    static int serial = 0;
    const std::string base = TempPath("run" + std::to_string(++serial));
    const std::string outPath = base + ".out", errPath = base + ".err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> args = argv;
    std::vector<char*> cargv;
    for (auto& a : args) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    ProgramResult run;
    pid_t pid = -1;
    if (posix_spawnp(&pid, cargv[0], &actions, nullptr, cargv.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    run.out = Slurp(outPath);
    run.err = Slurp(errPath);
    std::remove(outPath.c_str());
    std::remove(errPath.c_str());
    return run;
}

// Lines of a text, without their line breaks.
inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace capturetest
