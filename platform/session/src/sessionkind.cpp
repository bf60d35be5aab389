#include "platform/sessionkind.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace hwsession {

namespace {

std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

bool DesktopListHas(const std::string& list, const std::string& name)
{
    std::string::size_type start = 0;
    while (start <= list.size()) {
        std::string::size_type end = list.find(':', start);
        if (end == std::string::npos) {
            end = list.size();
        }
        if (Lower(list.substr(start, end - start)) == name) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

std::string Env(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

}  // namespace

SessionKind ClassifySession(const SessionFacts& facts)
{
    const std::string type = Lower(facts.sessionType);
    // A session started by hand (a script, a test bed) may name no type; a
    // Wayland display it was given says enough.
    const bool wayland = type == "wayland" || (type.empty() && !facts.waylandDisplay.empty());
    if (!wayland) {
        return SessionKind::X11;
    }
    // GNOME on X11 also has the shell on the bus, and there the X server's
    // colour matrix works: only a Wayland session is GNOME's business here.
    if (!facts.currentDesktop.empty()) {
        // "ubuntu:GNOME", "GNOME-Classic:GNOME", "Pop:GNOME": GNOME anywhere
        // in the list. A desktop that says it is another one is believed
        // even when a shell happens to own the name.
        return DesktopListHas(facts.currentDesktop, "gnome") ? SessionKind::GnomeWayland
                                                             : SessionKind::OtherWayland;
    }
    return facts.shellOnBus ? SessionKind::GnomeWayland : SessionKind::OtherWayland;
}

SessionFacts SessionFactsFromEnvironment()
{
    SessionFacts facts;
    facts.sessionType = Env("XDG_SESSION_TYPE");
    facts.currentDesktop = Env("XDG_CURRENT_DESKTOP");
    facts.waylandDisplay = Env("WAYLAND_DISPLAY");
    return facts;
}

const char* SessionKindName(SessionKind kind)
{
    switch (kind) {
        case SessionKind::GnomeWayland:
            return "GNOME on Wayland";
        case SessionKind::OtherWayland:
            return "Wayland (not GNOME)";
        case SessionKind::X11:
            break;
    }
    return "X11";
}

}  // namespace hwsession
