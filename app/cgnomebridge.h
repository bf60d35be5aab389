#pragma once
// The controller on GNOME Shell's Wayland session: the session-bus service
// the extension talks to answers from the controller, the extension's
// indicator stands in for the tray icon and its key bindings for the X11
// key grabs.
#include <QDBusConnection>
#include <QFileSystemWatcher>
#include <QTimer>

#include <functional>
#include <memory>

#include "app/gnome/cgnomeservice.h"
#include "app/gnome/gnomemonitors.h"
#include "app/gnome/gnomeprogram.h"

class CCTestDlg;
class ITrayIcon;

class CGnomeBridge : public IGnomeProgram {
public:
    // drmRoot: where the connectors' EDIDs are (/sys/class/drm).
    explicit CGnomeBridge(QDBusConnection bus, std::string drmRoot = "/sys/class/drm");
    ~CGnomeBridge() override;

    // The controller's tray part: it connects the bridge to the controller
    // and owns the bus name from then on (false with the reason).
    bool Start(CCTestDlg& controller, QString* error);
    // The tray icon the controller keeps: the indicator's state, tooltip and
    // menu follow it; its removal (the program ends) gives up the bus name,
    // which makes the extension drop every effect.
    std::unique_ptr<ITrayIcon> MakeIndicator();

    CGnomeService& Service() { return m_service; }

    // GNOME's monitors read again (at start and when GNOME says they
    // changed); false with the reason.
    bool SyncMonitors(QString* error);
    // Sends each monitor whose shown matrix changed since it was last sent.
    void SendChangedMatrices();

    QString GnomeState() const override;
    QString GnomeTooltip() const override;
    QList<GnomeMenuItem> GnomeMenu() const override;
    QList<GnomeMatrix> GnomeMatrices() const override;
    bool GnomeActivate(const QString& id) override;
    void GnomeHotKey(int type) override;
    void GnomeAttached() override;
    void GnomeDetached(bool atLockScreen) override;

    // The controller is going: nothing is asked of it from now on.
    void ControllerGone();

private:
    void Tick();

    CCTestDlg* m_controller = nullptr;
    QDBusConnection m_bus;
    CGnomeService m_service;
    CGnomeMonitors m_monitors;
    QFileSystemWatcher m_files;
    QTimer m_refresh;
    QList<GnomeMatrix> m_sent;
    // The extension went away while the program was Active: the screen is
    // normal and stays so until the program is Active again.
    bool m_heldBack = false;
};
