#pragma once
// The program's entry: command line, start-up, message loop.
//
//   velatrix [FILE]                 a new empty document, or FILE opened
//   velatrix --screenshot PNG [--demo-cycles N] [FILE]
//       after start-up: assembles and loads the first document, runs N
//       cycles (message boxes answered OK and echoed on the error stream),
//       arranges the tool windows beside it, saves a picture of the main
//       window with its tool windows as PNG and ends.

namespace velatrix::app {

int runVelatrix(int argc, char** argv);

}  // namespace velatrix::app
