#pragma once
// What the GNOME service asks of the program. The controller answers; the
// service only carries it to and from the bus.
#include <QList>
#include <QMetaType>
#include <QString>

// One item of the tray menu as the extension shows it. An empty id with an
// empty label is a separator.
struct GnomeMenuItem {
    QString id;
    QString label;
    bool enabled = false;
    bool checked = false;
    bool operator==(const GnomeMenuItem&) const = default;
};

// A monitor's matrix: GNOME's connector name and nine doubles, row-major,
// applied to linear-light RGB.
struct GnomeMatrix {
    QString connector;
    QList<double> matrix;
    bool operator==(const GnomeMatrix&) const = default;
};

Q_DECLARE_METATYPE(GnomeMenuItem)
Q_DECLARE_METATYPE(GnomeMatrix)

class IGnomeProgram {
public:
    virtual ~IGnomeProgram() = default;

    // "active", "standby" or "waiting".
    virtual QString GnomeState() const = 0;
    virtual QString GnomeTooltip() const = 0;
    virtual QList<GnomeMenuItem> GnomeMenu() const = 0;
    // What every monitor is to show now; monitors not listed show the
    // original picture.
    virtual QList<GnomeMatrix> GnomeMatrices() const = 0;
    // The menu item with this id, as the tray menu would run it; false when
    // the menu has no such item or it is greyed now.
    virtual bool GnomeActivate(const QString& id) = 0;
    // A hot key for this simulation type (0-3), as an X11 key press would
    // run it.
    virtual void GnomeHotKey(int type) = 0;
    // The extension is there and shows what GnomeMatrices returned.
    virtual void GnomeAttached() = 0;
    // The extension went away and the screen is normal. atLockScreen: GNOME
    // disabled it for the lock screen and enables it again at unlock.
    virtual void GnomeDetached(bool atLockScreen) = 0;
};
