// cctalk-vbus: simulated ccTalk devices behind a pseudo-terminal or on a real port. This file reads
// the command line and wires the line, the bus and the program together; the rest is the library.
#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "WorkbenchVersion.h"
#include "vbus/Bus.h"
#include "vbus/BusProgram.h"
#include "vbus/ControlServer.h"
#include "vbus/Options.h"
#include "vbus/Profile.h"
#include "vbus/Terminal.h"

namespace {

volatile sig_atomic_t g_stop = 0;

// cctalk-vbus control: each line to the bus, each answer printed; 0 when every answer was ok.
int RunControlClient(const vbus::Options& options) {
    const std::string path =
        options.control.empty() ? vbus::DefaultControlPath(vbus::DefaultLinkPath()) : options.control;
    bool allOk = true;
    std::string error;
    const bool reached = vbus::SendControlLines(
        path, options.controlLines,
        [&](const std::string& answer) {
            std::printf("%s\n", answer.c_str());
            if (answer != "ok" && answer.rfind("ok ", 0) != 0) allOk = false;
        },
        error);
    std::fflush(stdout);
    if (!reached) std::fprintf(stderr, "cctalk-vbus: %s\n", error.c_str());
    return reached && allOk ? 0 : 1;
}

// The folder of the running program, where the build tree keeps its data files.
std::string ProgramDirectory() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.parent_path().string();
}

int Fail(const std::string& error, int code) {
    std::fprintf(stderr, "cctalk-vbus: %s\n", error.c_str());
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    vbus::Options options;
    if (auto error = vbus::ParseOptions(std::vector<std::string>(argv + 1, argv + argc), options)) {
        // A faulty profile is a fault of the file, said in one line; the rest are usage errors.
        std::fprintf(stderr, "cctalk-vbus: %s\n%s", error->c_str(),
                     options.profileError.empty() ? "try 'cctalk-vbus --help'\n" : "");
        return 2;
    }
    if (options.help) {
        std::fputs(vbus::Usage().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("cctalk-vbus %s\n", WORKBENCH_VERSION_TEXT);
        return 0;
    }
    if (options.controlClient) return RunControlClient(options);
    // The default bus is the shipped profile, so a technician's copy and the built-in bus agree.
    if (!options.profile && !options.only) {
        options.profile = vbus::ReadDefaultProfile(ProgramDirectory(), options.profileError);
        if (!options.profile) return Fail(options.profileError, 2);
    }
    // A real port makes no link; its default control socket is still named after the default link.
    const bool usesLink = options.port.empty() || options.control.empty();
    std::optional<std::string> linkError;
    if (options.link.empty() && usesLink) {
        options.link = vbus::DefaultLinkPath();
        if (const std::string dir = vbus::PrivateLinkDirectory(); !dir.empty())
            linkError = vbus::MakePrivateDirectory(dir);
    }
    if (!linkError && usesLink) linkError = vbus::CheckLinkPath(options.link);
    if (linkError) return Fail(*linkError, 2);

    // On a port the bus sets the rate itself, so a device that did not switch is deaf to the port
    // at any other rate than the line's.
    if (!options.port.empty()) options.line.hostRateMatters = true;
    vbus::Bus bus(options.seed);
    vbus::BusProgram program(options, bus);
    if (auto error = program.start()) return Fail(*error, 2);

    const sigset_t waitMask = vbus::CatchStopSignals(g_stop);
    if (!options.port.empty()) {
        vbus::SerialPort port;
        if (auto error = port.open(options.port, options.line.baud)) return Fail(*error, 1);
        const vbus::LineEnd line{.fd = port.fd(),
                                 .name = options.port,
                                 .hostRate = [&port] { return port.rate(); },
                                 .real = true,
                                 .setRate = [&port](int rate) { return port.setRate(rate); }};
        const int code = program.run(line, options.port, g_stop, waitMask);
        program.finish();
        return code;
    }
    vbus::Terminal term;
    std::optional<std::string> termError = term.open();
    if (!termError) termError = vbus::MakeLink(term.slavePath(), options.link);
    if (termError) return Fail(*termError, 1);

    const vbus::LineEnd line{
        term.master(), term.slave(), term.slavePath(), [&term] { return term.hostRate(); }, false, {}};
    program.run(line, options.link, g_stop, waitMask);
    vbus::RemoveLink(term.slavePath(), options.link);
    program.finish();
    return 0;
}
