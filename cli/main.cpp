#include <QCoreApplication>
#include <algorithm>
#include <csignal>
#include <iostream>

#include "WorkbenchVersion.h"
#include "cli/CliRun.h"
#include "cli/TrafficCommands.h"

namespace {
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) {
    g_stop = 1;
}
}  // namespace

int main(int argc, char** argv) {
    // The serial line needs the application's thread set up, though no event loop ever runs.
    QCoreApplication app(argc, argv);
    std::vector<std::string> args(argv + 1, argv + argc);
    if (std::find(args.begin(), args.end(), "--version") != args.end()) {
        std::cout << "cctalk " << WORKBENCH_VERSION_TEXT << '\n';
        return 0;
    }
    if (cli::IsTrafficCommand(args)) {
        // Ctrl+C ends a monitor run cleanly: the last frames are printed and the capture closed.
        std::signal(SIGINT, OnSignal);
        std::signal(SIGTERM, OnSignal);
        return cli::RunTrafficCli(args, std::cout, std::cerr, [] { return g_stop != 0; });
    }
    return cli::RunCli(args, std::cout, std::cerr);
}
