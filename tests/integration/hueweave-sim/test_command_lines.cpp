// The three programs' command lines as a user types them: every program
// tells its version, a required option is shown as required, and the tray
// program refuses what it does not understand instead of starting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hwversion.h"
#include "tests/support/hwtest.h"

namespace {

struct Case {
    const char* program;
    std::vector<std::string> args;
    int exitCode;
    std::string out;  // part of the standard output ("" = none at all)
    std::string err;  // part of the standard error ("" = none at all)
};

void Check(const Case& c)
{
    std::string name = c.program;
    for (const auto& a : c.args) {
        name += " " + a;
    }
    SCOPED_TRACE(name);
    // No display: a command line that is let through ends with 1, not 2.
    const auto r = hwtest::Run(hwtest::BinPath(c.program), c.args, {"DISPLAY="});
    EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
    if (c.out.empty()) {
        EXPECT_EQ(r.out, "");
    } else {
        EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
    }
    if (c.err.empty()) {
        EXPECT_EQ(r.err, "");
    } else {
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
}

}  // namespace

TEST(CommandLines, EveryProgramTellsItsVersion)
{
    const Case cases[] = {
        {"hueweave-sim", {"--version"}, 0, "hueweave-sim (Hueweave) " HUEWEAVE_VERSION "\n", ""},
        {"hueweave-sim", {"-V"}, 0, "hueweave-sim (Hueweave) " HUEWEAVE_VERSION "\n", ""},
        {"hueweave-sim", {"--help"}, 0, "hueweave-sim --version\n", ""},
        {"hueweave-vmon", {"--version"}, 0, "hueweave-vmon (Hueweave) " HUEWEAVE_VERSION "\n", ""},
        {"hueweave-vmon", {"-V"}, 0, "hueweave-vmon (Hueweave) " HUEWEAVE_VERSION "\n", ""},
        {"hueweave-vmon", {"--help"}, 0, "hueweave-vmon --version\n", ""},
#ifdef HUEWEAVE_WITH_PROGRAM
        {"hueweave", {"--version"}, 0, "Hueweave Version " HUEWEAVE_VERSION "\n", ""},
#endif
    };
    for (const Case& c : cases) {
        Check(c);
    }
}

TEST(CommandLines, RequiredOptionsShowAsRequiredAndAreAskedFor)
{
    const Case cases[] = {
        {"hueweave-sim",
         {"capture", "--help"},
         0,
         "Usage: hueweave-sim capture --rect X,Y,W,H [options] OUT.bmp\n",
         ""},
        {"hueweave-sim", {"capture", "--help"}, 0, "  --rect X,Y,W,H   (required) the area", ""},
        {"hueweave-sim",
         {"apply", "--help"},
         0,
         "Usage: hueweave-sim apply --serial S --type P|D|T|NA [options]\n",
         ""},
        {"hueweave-sim",
         {"capture", "out.bmp"},
         2,
         "",
         "hueweave-sim: capture: --rect is required (--rect X,Y,W,H)\n"},
        {"hueweave-sim", {"apply", "--type", "P"}, 2, "", "--serial is required (--serial S)"},
        // Options that are not required stay in [options] only.
        {"hueweave-sim", {"convert", "--help"}, 0, "Usage: hueweave-sim convert [options] ", ""},
    };
    for (const Case& c : cases) {
        Check(c);
    }
}

#ifdef HUEWEAVE_WITH_PROGRAM
TEST(CommandLines, TheTrayProgramRefusesWhatItDoesNotUnderstand)
{
    const std::string usage = "Usage: hueweave [--help | --version]\n";
    const Case cases[] = {
        {"hueweave", {"foo"}, 2, "", "hueweave: unexpected argument foo (try --help)\n" + usage},
        {"hueweave", {"-v"}, 2, "", "hueweave: unknown option -v (try --help)\n" + usage},
        {"hueweave", {"--frobnicate"}, 2, "", "unknown option --frobnicate (try --help)"},
        {"hueweave", {"-display"}, 2, "", "option -display needs a value (try --help)"},
        {"hueweave", {"-reverse", "foo"}, 2, "", "unexpected argument foo"},
        // "-style=" is a spelling Qt reads; "-display=" is not.
        {"hueweave", {"-display=:0"}, 2, "", "unknown option -display=:0"},
        // Help wins wherever it stands.
        {"hueweave", {"foo", "--help"}, 0, usage, ""},
        // Qt's own options are let through: the program gets as far as the
        // display, which these runs do not have.
        {"hueweave", {"-display", ":987"}, 1, "", "no X11 display"},
        {"hueweave", {"-style=Fusion", "-reverse"}, 1, "", "no X11 display"},
        {"hueweave", {}, 1, "", "no X11 display"},
    };
    for (const Case& c : cases) {
        Check(c);
    }
}

TEST(CommandLines, TheTrayProgramsHelpListsTheRealTrayMenu)
{
    const auto help = hwtest::Run(hwtest::BinPath("hueweave"), {"--help"}, {"DISPLAY="});
    ASSERT_EQ(help.exitCode, 0);
    // The text wraps, so the items are looked for one by one, in menu order.
    std::size_t at = help.out.find("tray icon for its menu");
    ASSERT_NE(at, std::string::npos) << help.out;
    for (const char* item : {"Capture", "Settings...", "Monitor Selection...", "Floating window",
                             "About...", "Exit"}) {
        at = help.out.find(item, at);
        EXPECT_NE(at, std::string::npos) << item << "\n" << help.out;
    }
}
#endif
