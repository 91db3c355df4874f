#include <QCoreApplication>
#include <algorithm>
#include <iostream>

#include "WorkbenchVersion.h"
#include "cli/CliRun.h"

int main(int argc, char** argv) {
    // The serial line needs the application's thread set up, though no event loop ever runs.
    QCoreApplication app(argc, argv);
    std::vector<std::string> args(argv + 1, argv + argc);
    if (std::find(args.begin(), args.end(), "--version") != args.end()) {
        std::cout << "cctalk " << WORKBENCH_VERSION_TEXT << '\n';
        return 0;
    }
    return cli::RunCli(args, std::cout, std::cerr);
}
