/*
 * Checks how a session's type, desktop list, Wayland display and the shell's presence on the bus
 * are turned into X11, GnomeWayland or OtherWayland. The first test passes hand-made facts to
 * ClassifySession, so its result does not depend on the environment. The second sets three
 * environment variables, checks that they arrive in the facts, then removes them and classifies
 * what is left.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/sessionkind.h"

using hwsession::ClassifySession;
using hwsession::SessionFacts;
using hwsession::SessionKind;

namespace {

// The facts are listed as session type, current desktop, Wayland display and whether the shell is
// on the bus.
struct Case {
    const char* what;
    SessionFacts facts;
    SessionKind want;
};

}  // namespace

TEST(SessionKind, ClassifiesWhatTheSessionSays)
{
    // A stated type decides first: x11 and tty give X11 whatever the display says, and only an
    // empty type lets the display speak. For Wayland the desktop list comes next, split at colons
    // and compared entry by entry without regard to case, so GNOMEish does not match. The bus
    // counts only when no desktop is named.
    const Case cases[] = {
        {"GNOME on Wayland", {"wayland", "GNOME", "wayland-0", true}, SessionKind::GnomeWayland},
        {"the desktop alone is enough",
         {"wayland", "GNOME", "wayland-0", false},
         SessionKind::GnomeWayland},
        {"Ubuntu's list",
         {"wayland", "ubuntu:GNOME", "wayland-0", true},
         SessionKind::GnomeWayland},
        {"GNOME Classic", {"wayland", "GNOME-Classic:GNOME", "", true}, SessionKind::GnomeWayland},
        {"case does not matter", {"Wayland", "gnome", "", false}, SessionKind::GnomeWayland},
        {"no desktop named, the shell on the bus",
         {"wayland", "", "wayland-0", true},
         SessionKind::GnomeWayland},
        {"no type, a Wayland display and the shell",
         {"", "", "wayland-0", true},
         SessionKind::GnomeWayland},
        {"no type, a Wayland display and GNOME",
         {"", "GNOME", "wayland-1", false},
         SessionKind::GnomeWayland},
        {"GNOME on X11 keeps the X server's matrix", {"x11", "GNOME", "", true}, SessionKind::X11},
        {"GNOME on X11 with a stray Wayland display",
         {"x11", "GNOME", "wayland-0", true},
         SessionKind::X11},
        {"KDE on Wayland", {"wayland", "KDE", "wayland-0", false}, SessionKind::OtherWayland},
        {"another desktop is believed over the bus",
         {"wayland", "sway", "wayland-1", true},
         SessionKind::OtherWayland},
        {"a name that only contains GNOME",
         {"wayland", "GNOMEish:Budgie", "", true},
         SessionKind::OtherWayland},
        {"Wayland, nothing else known", {"wayland", "", "", false}, SessionKind::OtherWayland},
        {"nothing known at all", {"", "", "", false}, SessionKind::X11},
        {"the shell alone is no Wayland session", {"", "", "", true}, SessionKind::X11},
        {"a tty", {"tty", "", "", true}, SessionKind::X11},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClassifySession(c.facts), c.want) << c.what;
    }
}

TEST(SessionKind, ReadsTheEnvironment)
{
    setenv("XDG_SESSION_TYPE", "wayland", 1);
    setenv("XDG_CURRENT_DESKTOP", "ubuntu:GNOME", 1);
    setenv("WAYLAND_DISPLAY", "wayland-7", 1);
    const SessionFacts facts = hwsession::SessionFactsFromEnvironment();
    EXPECT_EQ(facts.sessionType, "wayland");
    EXPECT_EQ(facts.currentDesktop, "ubuntu:GNOME");
    EXPECT_EQ(facts.waylandDisplay, "wayland-7");
    // The three variables say nothing about the bus, so this fact stays false even with GNOME as
    // the desktop.
    EXPECT_FALSE(facts.shellOnBus);
    unsetenv("XDG_SESSION_TYPE");
    unsetenv("XDG_CURRENT_DESKTOP");
    unsetenv("WAYLAND_DISPLAY");
    // Without the variables the facts are three empty texts and false, which is the case of
    // nothing known.
    EXPECT_EQ(ClassifySession(hwsession::SessionFactsFromEnvironment()), SessionKind::X11);
}
