#pragma once
// What `hueweave --help` and `--version` print. Neither needs a display.
#include <string>

std::string HelpText();
std::string VersionText();

// --help / -h and --version / -V: prints and sets exitCode; true when the
// program should end there. Qt's own options pass; any other argument (or a
// Qt option without its value) prints the reason and the usage to stderr and
// ends with 2.
bool HandleCommandLine(int argc, char** argv, int& exitCode);

// The value of Qt's -display option, or nullptr. The program's own first
// look at the display must use it too, not only Qt.
const char* DisplayOption(int argc, char** argv);
