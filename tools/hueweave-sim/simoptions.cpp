/*
 * Turns the command line into checked values in two stages. ParseOptions sorts the arguments by a
 * command's option table into named texts and operands, without judging the texts; the command
 * then passes each text to the parser for its kind. Bad input leaves as a UsageError at either
 * stage, so callers get a usable value or none. The same table also yields the usage line and the
 * help, which keeps them in step with what is accepted.
 */
#include "tools/hueweave-sim/simoptions.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

namespace {

std::string Quote(std::string_view text)
{
    return "\"" + std::string(text) + "\"";
}

// Empty pieces are kept: "1,,2" gives three parts and an empty text gives one. A forgotten number
// is thus refused by the number parser and does not shift the ones after it.
std::vector<std::string_view> Split(std::string_view text)
{
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (true) {
        const size_t comma = text.find(',', start);
        parts.push_back(
            text.substr(start, comma == std::string_view::npos ? comma : comma - start));
        if (comma == std::string_view::npos) {
            return parts;
        }
        start = comma + 1;
    }
}

// Runs before any part is parsed, so a list of the wrong length is reported as such even if its
// parts are bad too.
void CheckCount(size_t got, size_t count, std::string_view what)
{
    if (got != count) {
        throw UsageError(std::string(what) + " needs " + std::to_string(count) +
                         " comma-separated values, got " + std::to_string(got));
    }
}

// Indexed by the SimulationType value and read in both directions, so the order must follow the
// enum.
constexpr std::string_view kTypeLetters[kSimulationTypeCount] = {"P", "D", "T", "NA"};

}  // namespace

// A flag that was given yields an empty text, while nullopt means that the option was absent.
std::optional<std::string> ParsedOptions::Get(std::string_view name) const
{
    const auto it = values.find(name);
    if (it == values.end()) {
        return std::nullopt;
    }
    return it->second;
}

ParsedOptions ParseOptions(std::span<const OptionSpec> specs, std::span<char* const> args)
{
    ParsedOptions parsed;
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        // Only arguments with two dashes are options, so "-" and "-5" are operands. optionsEnded
        // is tested first, which makes a second "--" an operand as well.
        if (optionsEnded || arg.size() < 2 || arg.substr(0, 2) != "--") {
            parsed.operands.emplace_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        const size_t equals = arg.find('=');
        // In "--type=P" the sign is at index 6, so the name is 6 - 2 = 4 characters long. Without
        // a sign, npos as the length takes the rest. Only the first sign splits, so a value may
        // contain others.
        const std::string_view name =
            arg.substr(2, equals == std::string_view::npos ? equals : equals - 2);
        const auto spec = std::find_if(specs.begin(), specs.end(),
                                       [&](const OptionSpec& s) { return s.name == name; });
        if (spec == specs.end()) {
            throw UsageError("unknown option " + Quote(arg.substr(0, equals)));
        }
        if (spec->valueName.empty()) {
            if (equals != std::string_view::npos) {
                throw UsageError("option --" + std::string(name) + " takes no value");
            }
            // The empty text only marks the flag as present, which is what Has looks for.
            parsed.values[std::string(name)] = "";
        } else if (equals != std::string_view::npos) {
            parsed.values[std::string(name)] = std::string(arg.substr(equals + 1));
        } else if (i + 1 < args.size()) {
            // The next argument is taken as it is, even if it starts with dashes, so negative
            // numbers need no "=" form. Advancing i keeps it from being parsed again as an option.
            parsed.values[std::string(name)] = args[++i];
        } else {
            throw UsageError("option --" + std::string(name) + " needs a value (" +
                             std::string(spec->valueName) + ")");
        }
    }
    return parsed;
}

double ParseDouble(std::string_view text, std::string_view what)
{
    double value = 0.0;
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    // The whole text must be used up, so "1.5x" fails, as do a leading space or plus sign, which
    // from_chars does not skip. It does accept "inf" and "nan"; isfinite stops those.
    if (text.empty() || result.ec != std::errc() || result.ptr != end || !std::isfinite(value)) {
        throw UsageError(std::string(what) + ": " + Quote(text) + " is not a number");
    }
    return value;
}

int ParseInt(std::string_view text, std::string_view what, int min, int max)
{
    int value = 0;
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    // "3.5" stops at the point and is refused. A number too large for an int sets ec and ends here
    // too, before the range test; both bounds of that test are allowed values.
    if (text.empty() || result.ec != std::errc() || result.ptr != end) {
        throw UsageError(std::string(what) + ": " + Quote(text) + " is not a whole number");
    }
    if (value < min || value > max) {
        throw UsageError(std::string(what) + ": " + Quote(text) + " is outside " +
                         std::to_string(min) + " to " + std::to_string(max));
    }
    return value;
}

std::vector<double> ParseDoubleList(std::string_view text, std::string_view what, size_t count)
{
    const auto parts = Split(text);
    CheckCount(parts.size(), count, what);
    std::vector<double> values;
    for (const auto part : parts) {
        values.push_back(ParseDouble(part, what));
    }
    return values;
}

std::vector<int> ParseIntList(std::string_view text, std::string_view what, size_t count, int min,
                              int max)
{
    const auto parts = Split(text);
    CheckCount(parts.size(), count, what);
    std::vector<int> values;
    for (const auto part : parts) {
        values.push_back(ParseInt(part, what, min, max));
    }
    return values;
}

SimulationType ParseSimulationType(std::string_view text, std::string_view what)
{
    std::string upper(text);
    // Changes ASCII letters alone, so the result does not depend on the locale. The error below
    // still quotes the text as it was typed.
    std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) {
        return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    });
    for (int t = 0; t < kSimulationTypeCount; ++t) {
        if (upper == kTypeLetters[t]) {
            return static_cast<SimulationType>(t);
        }
    }
    throw UsageError(std::string(what) + ": " + Quote(text) + " is not one of P, D, T, NA");
}

std::string_view SimulationTypeLetter(SimulationType type)
{
    // The check keeps a value outside the enum from indexing past the table.
    return IsValidSimulationType(type) ? kTypeLetters[type] : std::string_view("?");
}

namespace {

// Gives "--type P|D|T|NA" for an option with a value and "--help" for a flag. Usage line, help and
// the error for a missing option all use this form.
std::string OptionUsage(const OptionSpec& spec)
{
    std::string text = "--" + std::string(spec.name);
    if (!spec.valueName.empty()) {
        text += " " + std::string(spec.valueName);
    }
    return text;
}

}  // namespace

void RequireOptions(std::span<const OptionSpec> specs, const ParsedOptions& options)
{
    for (const auto& s : specs) {
        // Only presence counts: "--type=" passes here and is refused later by ParseSimulationType.
        if (s.required && !options.Has(s.name)) {
            throw UsageError("--" + std::string(s.name) + " is required (" + OptionUsage(s) + ")");
        }
    }
}

std::string RequiredOptionsUsage(std::span<const OptionSpec> specs)
{
    std::string text;
    for (const auto& s : specs) {
        if (s.required) {
            text += (text.empty() ? "" : " ") + OptionUsage(s);
        }
    }
    return text;
}

std::string FormatOptionHelp(std::span<const OptionSpec> specs)
{
    // The first pass builds every left column and finds the widest; padding can start only once
    // that width is known.
    std::vector<std::string> heads;
    size_t width = 0;
    for (const auto& s : specs) {
        const std::string head = "  " + OptionUsage(s);
        width = std::max(width, head.size());
        heads.push_back(head);
    }
    std::string text;
    for (size_t i = 0; i < specs.size(); ++i) {
        // With a widest column of 17, the 8 characters of "  --help" are followed by 9 + 2 = 11
        // spaces, so all help texts start in the same column.
        text += heads[i] + std::string(width - heads[i].size() + 2, ' ');
        if (specs[i].required) {
            text += "(required) ";
        }
        // Continuation lines of a long help text line up under its start.
        const std::string indent(width + 2, ' ');
        std::string_view help = specs[i].help;
        size_t nl;
        // Each pass moves one line out of the view and indents the next. The last line, or a text
        // without a break, is added after the loop.
        while ((nl = help.find('\n')) != std::string_view::npos) {
            text += std::string(help.substr(0, nl)) + "\n" + indent;
            help.remove_prefix(nl + 1);
        }
        text += std::string(help) + "\n";
    }
    return text;
}
