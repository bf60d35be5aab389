#pragma once
// What `hueweave --help` and `--version` print. Neither needs a display.
#include <string>

std::string HelpText();
std::string VersionText();

// --help / -h and --version / -V: prints and sets exitCode; true when the
// program should end there. An unknown option prints a hint to stderr and
// ends with 2.
bool HandleCommandLine(int argc, char** argv, int& exitCode);
