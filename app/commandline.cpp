#include "commandline.h"

#include <cstdio>
#include <cstring>

#include "hwpaths.h"
#include "stringtable.h"

namespace {

std::string Or(const std::string& text, const char* fallback)
{
    return text.empty() ? std::string(fallback) : text;
}

}  // namespace

std::string VersionText()
{
    return hwstrings::LoadString(187, hwstrings::Language::English).toStdString() + "\n";
}

std::string HelpText()
{
    const std::string config = Or(hwpaths::ConfigHome(), "~/.config");
    return "Usage: hueweave [--help | --version]\n"
           "\n"
           "Hueweave shows the screen the way people with a colour-vision deficiency\n"
           "see it. It writes a simulation matrix for protan, deutan or tritan vision\n"
           "into a Quorvi monitor's own colour processing, so the whole screen is\n"
           "converted by the monitor itself; \"Original\" shows it unconverted again.\n"
           "Without a Quorvi monitor it drives virtual monitors (hueweave-vmon).\n"
           "\n"
           "It runs in the system tray (one instance per machine; a second start ends\n"
           "at once). Right-click the tray icon for its menu: monitor selection,\n"
           "about, exit. A coloured icon means a monitor is being simulated; a grey\n"
           "one that no monitor is selected, or that another Quorvi application is\n"
           "using the monitors and Hueweave waits for it to end.\n"
           "\n"
           "Hot keys (work from any application; change them in the settings):\n"
           "  Ctrl+Alt+Shift+F2   protan simulation\n"
           "  Ctrl+Alt+Shift+F3   deutan simulation\n"
           "  Ctrl+Alt+Shift+F4   tritan simulation\n"
           "  Ctrl+Alt+Shift+F5   Original (no simulation)\n"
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
           "\n"
           "Exit status: 0 ended normally (also when Hueweave already runs), 1 no X11\n"
           "display could be opened, 2 bad command line.\n";
}

bool HandleCommandLine(int argc, char** argv, int& exitCode)
{
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
            std::fputs(HelpText().c_str(), stdout);
            exitCode = 0;
            return true;
        }
        if (std::strcmp(a, "--version") == 0 || std::strcmp(a, "-V") == 0) {
            std::fputs(VersionText().c_str(), stdout);
            exitCode = 0;
            return true;
        }
        // Qt's own options (-platform, -display, ...) pass through.
        if (std::strncmp(a, "--", 2) == 0) {
            std::fprintf(stderr, "hueweave: unknown option %s (try --help)\n", a);
            exitCode = 2;
            return true;
        }
    }
    return false;
}
