#include <algorithm>
#include <csignal>
#include <iostream>

#include "WorkbenchVersion.h"
#include "cli/CliApp.h"

namespace {
cli::StopFlag g_stop = 0;
void OnSignal(int) {
    g_stop = 1;
}
}  // namespace

int main(int argc, char** argv) {
    // Ctrl+C or a kill ends a running command cleanly: a monitor run with its last frames printed and
    // its capture closed, a latency run after its current poll with the result so far.
#ifdef _WIN32
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
#else
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
#endif
    std::vector<std::string> args(argv + 1, argv + argc);
    if (std::find(args.begin(), args.end(), "--version") != args.end()) {
        std::cout << "cctalk " << WORKBENCH_VERSION_TEXT << '\n';
        return 0;
    }
    return cli::RunCli(args, std::cout, std::cerr, &g_stop);
}
