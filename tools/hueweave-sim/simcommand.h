#pragma once
// The sub-commands of hueweave-sim. A sub-command is one entry of the table in
// main.cpp: its name, a one-line summary, its options (which also make its
// help text) and the function that runs it.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/hueweave-sim/simoptions.h"

// Exit codes shared by every sub-command.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;  // the work itself failed
inline constexpr int kExitUsage = 2;    // bad command line; nothing was done

struct SimCommand {
    std::string_view name;
    std::string_view summary;
    std::string_view operands;  // shown after the options in the usage line, e.g. "IN OUT.bmp"
    std::span<const OptionSpec> options;
    // Runs with the parsed command line; throws UsageError for bad values.
    int (*run)(const ParsedOptions& options);
};

extern const SimCommand kMatrixCommand;   // matrixcommand.cpp
extern const SimCommand kConvertCommand;  // convertcommand.cpp
extern const SimCommand kCaptureCommand;  // capturecommand.cpp
extern const SimCommand kApplyCommand;    // applycommand.cpp
extern const SimCommand kIccCommand;      // icccommand.cpp
