/*
 * Starts the program: runVelatrix gets the command line, and its result becomes the exit code.
 */
#include "app/AppMain.h"

int main(int argc, char** argv) { return velatrix::app::runVelatrix(argc, argv); }
