#pragma once
// Where the program keeps its files.

#include <string>

namespace hwpaths {

// $XDG_CONFIG_HOME, else ~/.config; empty when neither can be had.
std::string ConfigHome();

// $XDG_DATA_HOME, else ~/.local/share; empty when neither can be had.
std::string DataHome();

// The folder of the parameter files (params.ini, paramF.ini), without a
// trailing slash: the machine-wide /var/lib/Quorvi/Hueweave when an
// administrator has created it and we may write there, else the user's
// $XDG_DATA_HOME/Quorvi/Hueweave, created when missing. Empty when no
// folder can be had; then problem (when given) says why. An own folder that
// exists but may not be written is still given, so that its files are read.
// $HUEWEAVE_SYSTEM_DATA_DIR stands in for /var/lib.
std::string ParamFolder(std::string* problem = nullptr);

}  // namespace hwpaths
