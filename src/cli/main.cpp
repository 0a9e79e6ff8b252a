// velatrix-cli: assemble and run Velatrix programs from the command line.
// All the work is in CliRun.cpp; main only turns any unexpected failure into
// a message and exit status 70 (kExitInternal).
#include <exception>
#include <iostream>

#include "cli/CliRun.h"

int main(int argc, char** argv) {
    try {
        return velatrix::cli::runCli(argc, argv, std::cout, std::cerr);
    } catch (const std::exception& e) {
        std::cerr << "velatrix-cli: internal error: " << e.what() << '\n';
    } catch (...) {
        std::cerr << "velatrix-cli: internal error\n";
    }
    return velatrix::cli::kExitInternal;
}
