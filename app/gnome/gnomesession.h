#pragma once
// What the program asks GNOME at start: whether this is GNOME's Wayland
// session, and whether our extension is there to carry the program.
#include <QDBusConnection>
#include <QString>

#include "platform/sessionkind.h"

inline constexpr char kGnomeExtensionUuid[] = "hueweave@hueweave.org";

// The environment's word, with the bus's on whether GNOME Shell runs.
hwsession::SessionKind DetectSessionKind(const QDBusConnection& bus);

enum class ExtensionPresence {
    Enabled,   // the shell runs it
    Disabled,  // installed, not running (disabled, failed, out of date)
    Missing,   // not installed for this user or the system
    NoShell,   // the shell does not answer
};

// The extension's state from the shell; detail gets the shell's own words
// for a state other than Enabled. An extension the shell is still
// enabling is waited for, up to waitMs.
ExtensionPresence QueryExtension(const QDBusConnection& bus, QString* detail, int waitMs = 5000);
