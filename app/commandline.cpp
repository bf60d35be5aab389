#include "app/commandline.h"

#include <cstdio>
#include <string_view>

#include "platform/hwpaths.h"
#include "windows/vocab/stringids.h"
#include "windows/vocab/stringtable.h"

namespace {

constexpr const char* kUsage =
    "Usage: hueweave [--help | --version]\n"
    "       hueweave [-display DISPLAY] [-style NAME] [-reverse]\n";

std::string Or(const std::string& text, const char* fallback)
{
    return text.empty() ? std::string(fallback) : text;
}

// Qt's own options, which QApplication takes out of the command line before
// the program sees it; anything else is a mistake worth saying so. Only the
// spellings Qt itself understands are let through, so that nothing is
// accepted and then silently ignored.
struct QtOption {
    const char* name;
    bool takesValue;  // the next word, or (where Qt reads it) "-name=value"
    bool joinedValue;
};

constexpr QtOption kQtOptions[] = {
    {"-display", true, false},
    {"-name", true, false},
    {"-platform", true, false},
    {"-platformpluginpath", true, false},
    {"-platformtheme", true, false},
    {"-plugin", true, false},
    {"-style", true, true},
    {"-stylesheet", true, true},
    {"-qwindowgeometry", true, false},
    {"-geometry", true, false},
    {"-qwindowtitle", true, false},
    {"-title", true, false},
    {"-qwindowicon", true, false},
    {"-icon", true, false},
    {"-session", true, false},
    {"-reverse", false, false},
    {"-sync", false, false},
    {"-nograb", false, false},
    {"-dograb", false, false},
    {"-widgetcount", false, false},
};

// How many words starting at argv[i] Qt takes (0: not a Qt option); -1 when
// its value is missing.
int QtOptionWords(int argc, char** argv, int i)
{
    const std::string_view a = argv[i];
    for (const QtOption& o : kQtOptions) {
        if (a == o.name) {
            if (!o.takesValue) {
                return 1;
            }
            return i + 1 < argc ? 2 : -1;
        }
        const std::string_view name = o.name;
        if (o.joinedValue && a.size() > name.size() + 1 && a.substr(0, name.size()) == name &&
            a[name.size()] == '=') {
            return 1;
        }
    }
    return 0;
}

int Refuse(const std::string& what)
{
    std::fprintf(stderr, "hueweave: %s (try --help)\n%s", what.c_str(), kUsage);
    return 2;
}

}  // namespace

std::string VersionText()
{
    return hwstrings::LoadString(hwstrings::IDS_VERSION, hwstrings::Language::English)
               .toStdString() +
           "\n";
}

std::string HelpText()
{
    const std::string config = Or(hwpaths::ConfigHome(), "~/.config");
    return std::string(kUsage) +
           "\n"
           "Hueweave shows the screen the way people with a colour-vision deficiency\n"
           "see it. It writes a simulation matrix for protan, deutan or tritan vision\n"
           "into a Quorvi monitor's own colour processing, so the whole screen is\n"
           "converted by the monitor itself; \"Original\" shows it unconverted again.\n"
           "Without a Quorvi monitor it drives virtual monitors (hueweave-vmon).\n"
           "\n"
           "It runs in the system tray (one instance per machine; a second start ends\n"
           "at once). Right-click the tray icon for its menu; which items it offers\n"
           "depends on the state: Capture, Settings..., Monitor Selection...,\n"
           "Floating window, About..., Exit. Double-click it for the settings.\n"
           "A coloured icon means a monitor is being simulated; a grey\n"
           "one that no monitor is selected, or that another Quorvi application is\n"
           "using the monitors and Hueweave waits for it to end.\n"
           "\n"
           "Hot keys (work from any application; change them in the settings):\n"
           "  Ctrl+Alt+Shift+F2   protan simulation\n"
           "  Ctrl+Alt+Shift+F3   deutan simulation\n"
           "  Ctrl+Alt+Shift+F4   tritan simulation\n"
           "  Ctrl+Alt+Shift+F5   Original (no simulation)\n"
           "\n"
           "Exit leaves the monitor showing the type in force. For the normal picture,\n"
           "choose Original before Exit (or before uninstalling), or afterwards run\n"
           "hueweave-sim apply --serial SERIAL --type NA (SERIAL as the monitor\n"
           "selection lists it). A graphics output also takes it without Hueweave\n"
           "(xrandr --output OUTPUT --set CTM 0,1,0,0,0,0,0,0,0,1,0,0,0,0,0,0,0,1).\n"
           "\n"
           "Files:\n"
           "  " +
           config +
           "/Quorvi/hkcu.reg\n"
           "        settings: hot keys, target monitor, current type, start-up options\n"
           "  /var/lib/Quorvi/Hueweave/params.ini and paramF.ini, when that folder\n"
           "        exists and is writable, else $XDG_DATA_HOME/Quorvi/Hueweave/\n"
           "        colour-model parameters\n"
           "\n"
           "Needs an X11 display (Wayland sessions: through XWayland) and a system\n"
           "tray. SIGTERM, SIGINT and SIGHUP end it as its Exit command does.\n"
           "\n"
           "Options:\n"
           "  -h, --help     print this help and end\n"
           "  -V, --version  print the version and end\n"
           "  -display DISPLAY  the X display to run on instead of $DISPLAY; Qt's\n"
           "                 other options (-style NAME, -reverse, ...) are taken too.\n"
           "                 Any other argument is refused.\n"
           "\n"
           "Exit status: 0 ended normally (also when Hueweave already runs), 1 no X11\n"
           "display could be opened, 2 bad command line.\n";
}

bool HandleCommandLine(int argc, char** argv, int& exitCode)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "--help" || a == "-h") {
            std::fputs(HelpText().c_str(), stdout);
            exitCode = 0;
            return true;
        }
        if (a == "--version" || a == "-V") {
            std::fputs(VersionText().c_str(), stdout);
            exitCode = 0;
            return true;
        }
    }
    // Checked apart from the above, so that `hueweave -x --help` still helps.
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const int words = QtOptionWords(argc, argv, i);
        if (words < 0) {
            exitCode = Refuse("option " + a + " needs a value");
            return true;
        }
        if (words == 0) {
            exitCode = Refuse(a.size() > 1 && a[0] == '-' ? "unknown option " + a
                                                          : "unexpected argument " + a);
            return true;
        }
        i += words - 1;
    }
    return false;
}

const char* DisplayOption(int argc, char** argv)
{
    const char* display = nullptr;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string_view(argv[i]) == "-display") {
            display = argv[++i];
        }
    }
    return display;
}
