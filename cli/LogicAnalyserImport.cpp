#include "cli/LogicAnalyserImport.h"

#include <fcntl.h>
#ifndef _WIN32
#include <spawn.h>
#include <sys/wait.h>
#endif
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#ifndef _WIN32
extern char** environ;
#endif

namespace cli {

namespace {

struct Outcome {
    bool started = false;
    int exitCode = -1;
    std::string err;
};

// Runs the program with its standard output to outPath and its errors collected; ENOENT in errno
// when it is not installed.
Outcome RunTool(const std::vector<std::string>& argv, const std::string& outPath) {
    Outcome outcome;
#ifdef _WIN32
    // The Windows build starts no outside decoder: sigrok files are converted elsewhere.
    (void)argv;
    (void)outPath;
    errno = ENOENT;
    return outcome;
#else
    const std::string errPath = outPath + ".err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> args = argv;
    std::vector<char*> cargv;
    for (auto& a : args) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, cargv[0], &actions, nullptr, cargv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        std::remove(errPath.c_str());
        errno = spawned;
        return outcome;
    }
    outcome.started = true;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) outcome.exitCode = WEXITSTATUS(status);
    std::ifstream in(errPath);
    std::stringstream text;
    text << in.rdbuf();
    outcome.err = text.str();
    std::remove(errPath.c_str());
    return outcome;
#endif
}

std::string TempFile(const char* what) {
    const char* dir = std::getenv("TMPDIR");
    std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/cctalk-" + what + "-XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd < 0) return {};
    close(fd);
    return pattern;
}

std::string FirstLine(const std::string& text) {
    std::string line = text.substr(0, text.find('\n'));
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    return line;
}

cctalk::LogicImport Failed(std::string error) {
    cctalk::LogicImport result;
    result.error = std::move(error);
    return result;
}

}  // namespace

cctalk::LogicImport ImportSigrok(const std::string& file, const std::string& channel, std::uint32_t baud,
                                 const std::string& sigrokCli) {
    const std::string outPath = TempFile("sigrok");
    if (outPath.empty()) return Failed(std::string("cannot make a temporary file: ") + std::strerror(errno));
    struct Cleanup {
        std::string path;
        ~Cleanup() { std::remove(path.c_str()); }
    } cleanup{outPath};

    // The recording's own description first: it says whether the file is one, its sample rate and
    // its channels (sigrok-cli decodes a channel that does not exist without complaint).
    Outcome show = RunTool({sigrokCli, "-i", file, "--show"}, outPath);
    if (!show.started)
        return Failed(errno == ENOENT
                          ? sigrokCli + " not found: install the sigrok-cli package to import .sr files"
                          : "cannot run " + sigrokCli + ": " + std::strerror(errno));
    std::ifstream shown(outPath);
    double samplerate = 0;
    std::vector<std::string> channels;
    for (std::string line; std::getline(shown, line);) {
        if (line.rfind("Samplerate: ", 0) == 0) samplerate = std::strtod(line.c_str() + 12, nullptr);
        // "- NAME: logic"
        const auto colon = line.rfind(": logic");
        if (line.rfind("- ", 0) == 0 && colon != std::string::npos && colon + 7 == line.size())
            channels.push_back(line.substr(2, colon - 2));
    }
    if (show.exitCode != 0 || samplerate <= 0) {
        const std::string why = FirstLine(show.err);
        return Failed("not a sigrok recording" + (why.empty() ? std::string() : " (" + why + ")"));
    }
    bool known = false;
    std::string names;
    for (const auto& c : channels) {
        known = known || c == channel;
        names += (names.empty() ? "" : ", ") + c;
    }
    if (!known) return Failed("no channel '" + channel + "' (the recording has: " + names + ")");

    const Outcome run = RunTool({sigrokCli, "-i", file, "-P",
                                 "uart:rx=" + channel + ":baudrate=" + std::to_string(baud) + ":format=hex",
                                 "-A", "uart=rx-data", "--protocol-decoder-samplenum"},
                                outPath);
    if (run.exitCode != 0) return Failed("sigrok-cli failed: " + FirstLine(run.err));
    std::ifstream lines(outPath);
    return cctalk::ReadSigrokUartLines(lines, samplerate, baud);
}

int RunImport(const ImportCommand& command, std::ostream& out, std::ostream& err) {
    cctalk::LogicImport imported;
    if (command.from == ImportCommand::From::Sigrok) {
        imported = ImportSigrok(command.file, command.channel, command.baud, command.sigrokCli);
    } else {
        std::ifstream in(command.file, std::ios::binary);
        if (!in) {
            err << "cctalk: cannot read " << command.file << ": " << std::strerror(errno) << '\n';
            return 2;
        }
        imported = cctalk::ReadSaleaeCsv(in);
    }
    if (!imported.error.empty()) {
        err << "cctalk: " << command.file << ": " << imported.error << '\n';
        return 2;
    }
    std::string error;
    // A Saleae export does not say the rate; the capture keeps 0 (unknown) unless one was given.
    const std::uint32_t baud =
        command.from == ImportCommand::From::Saleae && !command.baudGiven ? 0 : command.baud;
    if (!cctalk::WriteImportedCapture(imported.bytes, baud, command.output, error)) {
        err << "cctalk: " << error << '\n';
        return 2;
    }
    out << "imported " << imported.bytes.size() << " bytes into " << command.output;
    if (imported.framingErrors)
        out << " (" << imported.framingErrors << " with a framing error, kept as read)";
    out << '\n';
    return 0;
}

}  // namespace cli
