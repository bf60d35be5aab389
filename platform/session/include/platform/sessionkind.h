#pragma once
// Which desktop session the program runs in. On GNOME's Wayland session the
// X server's colour matrix and global key grabs do not exist, so the program
// works there only through its GNOME Shell extension; everywhere else it is
// the X11 program it always was.
#include <string>

namespace hwsession {

enum class SessionKind {
    X11,           // an X server session, or a session that names no type
    GnomeWayland,  // GNOME Shell is the Wayland compositor
    OtherWayland,  // a Wayland compositor that is not GNOME Shell
};

// What the session says about itself.
struct SessionFacts {
    std::string sessionType;     // XDG_SESSION_TYPE
    std::string currentDesktop;  // XDG_CURRENT_DESKTOP, a colon-separated list
    std::string waylandDisplay;  // WAYLAND_DISPLAY
    bool shellOnBus = false;     // org.gnome.Shell has an owner on the session bus
};

SessionKind ClassifySession(const SessionFacts& facts);

// The environment's part of the facts; shellOnBus is the caller's to fill,
// as only it has a bus connection.
SessionFacts SessionFactsFromEnvironment();

const char* SessionKindName(SessionKind kind);

}  // namespace hwsession
