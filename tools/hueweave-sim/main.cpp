// hueweave-sim SUBCOMMAND [options]: the colour model and the software
// simulation without the tray program.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <span>
#include <string>
#include <string_view>

#include "hwversion.h"
#include "tools/hueweave-sim/simcommand.h"

namespace {

// A sub-command can be found and listed only if it stands here, and the usage text keeps this
// order. The table holds addresses alone, so it does not depend on the order in which the other
// files set up their commands.
const SimCommand* const kCommands[] = {
    &kMatrixCommand, &kConvertCommand, &kCaptureCommand, &kApplyCommand, &kIccCommand,
};

// The name must match exactly, case included; null means that there is no such command.
const SimCommand* FindCommand(std::string_view name)
{
    for (const SimCommand* c : kCommands) {
        if (c->name == name) {
            return c;
        }
    }
    return nullptr;
}

std::string Usage()
{
    std::string text =
        "Usage: hueweave-sim COMMAND [options]\n"
        "       hueweave-sim COMMAND --help\n"
        "       hueweave-sim --version\n\nCommands:\n";
    // Names are padded to the longest plus two spaces: beside a longest name of 7 letters, "icc"
    // gets 4 + 2 = 6.
    size_t width = 0;
    for (const SimCommand* c : kCommands) {
        width = std::max(width, c->name.size());
    }
    for (const SimCommand* c : kCommands) {
        text += "  " + std::string(c->name) + std::string(width - c->name.size() + 2, ' ') +
                std::string(c->summary) + "\n";
    }
    return text;
}

std::string CommandHelp(const SimCommand& c)
{
    std::string text = "Usage: hueweave-sim " + std::string(c.name);
    // Required options are spelled out before the general "[options]", as in "hueweave-sim icc
    // --type P|D|T|NA [options] OUT.icc".
    if (const std::string required = RequiredOptionsUsage(c.options); !required.empty()) {
        text += " " + required;
    }
    text += " [options]";
    if (!c.operands.empty()) {
        text += " " + std::string(c.operands);
    }
    text += "\n" + std::string(c.summary) + "\n\nOptions:\n" + FormatOptionHelp(c.options);
    return text + "\nExit status: 0 done, 1 failed, 2 bad command line.\n";
}

int Fail(const std::string& what)
{
    std::fprintf(stderr, "hueweave-sim: %s\n", what.c_str());
    return kExitUsage;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::span<char* const> args(argv, static_cast<size_t>(argc));
    // Usage shown for a missing command goes to stderr with status 2; help that was asked for goes
    // to stdout with status 0.
    if (args.size() < 2) {
        std::fputs(Usage().c_str(), stderr);
        return kExitUsage;
    }
    const std::string_view first = args[1];
    if (first == "--help" || first == "-h" || first == "help") {
        // An unknown name after "help" gets the general usage, not an error.
        const SimCommand* c = args.size() > 2 ? FindCommand(args[2]) : nullptr;
        std::fputs((c ? CommandHelp(*c) : Usage()).c_str(), stdout);
        return kExitOk;
    }
    if (first == "--version" || first == "-V") {
        std::fputs("hueweave-sim (Hueweave) " HUEWEAVE_VERSION "\n", stdout);
        return kExitOk;
    }
    const SimCommand* command = FindCommand(first);
    if (!command) {
        return Fail("unknown command \"" + std::string(first) + "\" (try --help)");
    }
    try {
        const ParsedOptions options = ParseOptions(command->options, args.subspan(2));
        // Comes before RequireOptions and the run, so help needs no other option. An unknown
        // option still wins over --help, because ParseOptions has thrown by then.
        if (options.Has("help")) {
            std::fputs(CommandHelp(*command).c_str(), stdout);
            return kExitOk;
        }
        RequireOptions(command->options, options);
        return command->run(options);
    } catch (const UsageError& e) {
        // UsageError derives from std::exception, so its handler must stand first; otherwise a bad
        // command line would end with status 1 instead of 2.
        return Fail(std::string(command->name) + ": " + e.what());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "hueweave-sim %s: %s\n", std::string(command->name).c_str(), e.what());
        return kExitFailure;
    }
}
