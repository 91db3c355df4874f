#include <QCoreApplication>
#include <iostream>

#include "cli/CliRun.h"

int main(int argc, char** argv) {
    // The serial line needs the application's thread set up, though no event loop ever runs.
    QCoreApplication app(argc, argv);
    std::vector<std::string> args(argv + 1, argv + argc);
    return cli::RunCli(args, std::cout, std::cerr);
}
