#include "cli/LogicAnalyserImport.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

extern char** environ;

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
            err << "cctalk: cannot read " << command.file << '\n';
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

namespace cli {

namespace {

bool ImportTakesValue(const std::string& arg) {
    return arg == "--from" || arg == "--channel" || arg == "--baud" || arg == "--output" || arg == "--port";
}

}  // namespace

bool IsImportCommand(const std::vector<std::string>& args) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (ImportTakesValue(args[i])) {
            ++i;
            continue;
        }
        if (!args[i].empty() && args[i][0] == '-') continue;
        return args[i] == "import";
    }
    return false;
}

int RunImportCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    ImportCommand command;
    std::string error;
    if (!ParseImportCommand(args, command, error)) {
        err << "cctalk: " << error << '\n' << ImportUsage();
        return 2;
    }
    return RunImport(command, out, err);
}

std::string ImportUsage() {
    return "       cctalk import --from sigrok FILE.sr --channel NAME [--baud RATE] --output FILE.cap\n"
           "       cctalk import --from saleae FILE.csv [--baud RATE] --output FILE.cap\n";
}

std::string ImportHelp() {
    return "import makes a capture from a logic analyser's recording of the line: a sigrok/PulseView .sr\n"
           "file through sigrok-cli's UART decoder on channel NAME at RATE (default 9600), or the CSV\n"
           "that Saleae Logic 2 exports from an Async Serial analyser (columns start_time and data; type\n"
           "and error when present). Bad input exits 2 with one line naming the place, writing nothing.\n";
}

bool ParseImportCommand(const std::vector<std::string>& args, ImportCommand& command, std::string& error) {
    std::vector<std::string> words;
    bool fromGiven = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--from" || arg == "--channel" || arg == "--baud" || arg == "--output") {
            if (i + 1 >= args.size()) {
                error = arg + " needs a value";
                return false;
            }
            const std::string& value = args[++i];
            if (arg == "--from") {
                fromGiven = true;
                if (value == "sigrok") {
                    command.from = ImportCommand::From::Sigrok;
                } else if (value == "saleae") {
                    command.from = ImportCommand::From::Saleae;
                } else {
                    error = "--from takes sigrok or saleae, not '" + value + "'";
                    return false;
                }
            } else if (arg == "--channel") {
                command.channel = value;
            } else if (arg == "--baud") {
                char* end = nullptr;
                const long rate = std::strtol(value.c_str(), &end, 10);
                if (value.empty() || *end != '\0' || rate < 50 || rate > 10000000) {
                    error = "--baud needs a rate in bits a second, not '" + value + "'";
                    return false;
                }
                command.baud = static_cast<std::uint32_t>(rate);
                command.baudGiven = true;
            } else {
                command.output = value;
            }
            continue;
        }
        if (arg.size() > 1 && arg[0] == '-') {
            error = "unknown option '" + arg + "'";
            return false;
        }
        words.push_back(arg);
    }
    if (words.empty() || words[0] != "import") {
        error = "no import command given";
        return false;
    }
    if (!fromGiven) {
        error = "import: --from sigrok or --from saleae is needed";
        return false;
    }
    if (words.size() != 2) {
        error = words.size() < 2 ? "import: missing FILE" : "import takes one FILE, not '" + words[2] + "'";
        return false;
    }
    command.file = words[1];
    if (command.output.empty()) {
        error = "import: --output FILE.cap is needed";
        return false;
    }
    if (command.from == ImportCommand::From::Sigrok && command.channel.empty()) {
        error = "import --from sigrok: --channel NAME is needed";
        return false;
    }
    if (command.from == ImportCommand::From::Saleae && !command.channel.empty()) {
        error = "import --from saleae: the CSV holds one channel, --channel belongs to sigrok";
        return false;
    }
    return true;
}

}  // namespace cli
