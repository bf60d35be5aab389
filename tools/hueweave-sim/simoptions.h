#pragma once
// Command-line parsing shared by the sub-commands of hueweave-sim. Numbers
// are read independently of the user's locale; every malformed value is a
// UsageError that names the option and what was expected.

#include <map>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/simulationtype.h"

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct OptionSpec {
    std::string_view name;       // without the leading "--"
    std::string_view valueName;  // empty for a flag that takes no value
    std::string_view help;
    bool required = false;  // shown in the usage line; missing, it is a UsageError
};

struct ParsedOptions {
    std::map<std::string, std::string, std::less<>> values;  // last one given wins
    std::vector<std::string> operands;

    bool Has(std::string_view name) const { return values.find(name) != values.end(); }
    // The option's text, if it was given.
    std::optional<std::string> Get(std::string_view name) const;
};

// Accepts "--name value" and "--name=value"; "--" ends the options. Throws
// UsageError for an unknown option or a missing value. Required options are
// checked apart (RequireOptions), so that --help works without them.
ParsedOptions ParseOptions(std::span<const OptionSpec> specs, std::span<char* const> args);

// Each throws UsageError naming `what` when text is not exactly one value of
// the kind asked for.
double ParseDouble(std::string_view text, std::string_view what);
int ParseInt(std::string_view text, std::string_view what, int min, int max);
std::vector<double> ParseDoubleList(std::string_view text, std::string_view what, size_t count);
std::vector<int> ParseIntList(std::string_view text, std::string_view what, size_t count, int min,
                              int max);
// "P", "D", "T" or "NA" (any case).
SimulationType ParseSimulationType(std::string_view text, std::string_view what);
std::string_view SimulationTypeLetter(SimulationType type);

// Throws UsageError naming the first required option that was not given.
void RequireOptions(std::span<const OptionSpec> specs, const ParsedOptions& options);

// The required options as a usage line shows them ("--rect X,Y,W,H").
std::string RequiredOptionsUsage(std::span<const OptionSpec> specs);

// The options' help, one per line, aligned.
std::string FormatOptionHelp(std::span<const OptionSpec> specs);
