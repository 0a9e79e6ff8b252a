// velatrix-cli: assemble and run Velatrix programs from the command line.
// All the work is in CliRun.cpp; main only turns any unexpected failure into
// a message and exit status 70 (kExitInternal), and makes a closed pipe on
// standard output a write error like any other (SIGPIPE ignored: the write
// fails with EPIPE, and the command says "cannot write to standard output"
// with exit status 2, as it does on a full disk).
#include <csignal>
#include <exception>
#include <iostream>

#include "cli/CliRun.h"

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    try {
        return velatrix::cli::runCli(argc, argv, std::cout, std::cerr);
    } catch (const std::exception& e) {
        std::cerr << "velatrix-cli: internal error: " << e.what() << '\n';
    } catch (...) {
        std::cerr << "velatrix-cli: internal error\n";
    }
    return velatrix::cli::kExitInternal;
}
