#include "app/cgnomebridge.h"

#include <QAction>
#include <QMenu>

#include "app/cctestdlg.h"
#include "app/cpopupmenu.h"
#include "app/itrayicon.h"
#include "platform/hwlog.h"
#include "windows/vocab/stringids.h"
#include "windows/vocab/stringtable.h"

namespace {

class CGnomeIndicator : public ITrayIcon {
public:
    explicit CGnomeIndicator(CGnomeBridge& bridge) : m_bridge(bridge) {}
    // The extension shows the indicator whenever it runs; until it
    // attaches there is nothing to show it in, and nothing to wait for.
    bool IsHostAvailable() const override { return true; }
    bool Add(UINT, const QString&) override
    {
        m_bridge.Service().Refresh();
        return true;
    }
    bool Modify(UINT, const QString&) override
    {
        m_bridge.Service().Refresh();
        return true;
    }
    bool Delete() override
    {
        m_bridge.ControllerGone();
        m_bridge.Service().Stop();
        return true;
    }

private:
    CGnomeBridge& m_bridge;
};

}  // namespace

CGnomeBridge::CGnomeBridge(QDBusConnection bus, std::string drmRoot)
    : m_bus(bus), m_service(*this, std::move(bus)), m_monitors(std::move(drmRoot))
{
    // A type switch reaches the shell as soon as its write reaches the
    // monitor's state file, whoever wrote it.
    QObject::connect(&m_files, &QFileSystemWatcher::fileChanged, &m_service,
                     [this] { SendChangedMatrices(); });
    // Most changes of the menu come with a change of state (the tray icon's
    // Modify); the others (the floating window shown or hidden, capture
    // becoming available) are seen here. Refresh says only what changed.
    m_refresh.setInterval(500);
    QObject::connect(&m_refresh, &QTimer::timeout, &m_service, [this] { Tick(); });
}

CGnomeBridge::~CGnomeBridge()
{
    ControllerGone();
    m_service.Stop();
}

bool CGnomeBridge::Start(CCTestDlg& controller, QString* error)
{
    m_controller = &controller;
    QString why;
    if (!SyncMonitors(&why)) {
        qCWarning(lcMonitor, "GNOME's monitors cannot be read: %s", qUtf8Printable(why));
    }
    m_sent = m_monitors.ShownMatrices();
    if (!m_service.Start(error)) {
        m_controller = nullptr;
        return false;
    }
    m_refresh.start();
    return true;
}

std::unique_ptr<ITrayIcon> CGnomeBridge::MakeIndicator()
{
    return std::make_unique<CGnomeIndicator>(*this);
}

void CGnomeBridge::ControllerGone()
{
    m_refresh.stop();
    m_controller = nullptr;
}

QString CGnomeBridge::GnomeState() const
{
    if (!m_controller) {
        return QStringLiteral("standby");
    }
    switch (m_controller->CurrentState()) {
        case CCTestDlg::kActive:
            return QStringLiteral("active");
        case CCTestDlg::kWaitCN:
            return QStringLiteral("waiting");
        case CCTestDlg::kStandby:
            break;
    }
    return QStringLiteral("standby");
}

QString CGnomeBridge::GnomeTooltip() const
{
    // The tray icon's tip.
    return hwstrings::LoadString(hwstrings::IDS_VERSION);
}

QList<GnomeMenuItem> CGnomeBridge::GnomeMenu() const
{
    QList<GnomeMenuItem> items;
    if (!m_controller) {
        return items;
    }
    const std::unique_ptr<QMenu> menu = m_controller->BuildPopupMenu();
    for (const QAction* action : menu->actions()) {
        if (action->isSeparator()) {
            items.append({QString(), QString(), false, false});
            continue;
        }
        if (action->menu()) {
            // The indicator's menu is flat: a submenu's items (Severity) follow
            // one another, each named with the submenu's text.
            const QString parent = CPopupMenu::PlainText(action->text());
            for (const QAction* sub : action->menu()->actions()) {
                items.append({CPopupMenu::CommandName(CPopupMenu::CommandOf(sub)),
                              parent + QLatin1Char(' ') + CPopupMenu::PlainText(sub->text()),
                              action->isEnabled() && sub->isEnabled(), sub->isChecked()});
            }
            continue;
        }
        items.append({CPopupMenu::CommandName(CPopupMenu::CommandOf(action)),
                      CPopupMenu::PlainText(action->text()), action->isEnabled(),
                      action->isChecked()});
    }
    return items;
}

QList<GnomeMatrix> CGnomeBridge::GnomeMatrices() const
{
    return m_heldBack ? QList<GnomeMatrix>{} : m_monitors.ShownMatrices();
}

bool CGnomeBridge::SyncMonitors(QString* error)
{
    const bool ok = m_monitors.Sync(m_bus, error);
    if (!m_files.files().isEmpty()) {
        m_files.removePaths(m_files.files());
    }
    for (const std::string& path : m_monitors.StatePaths()) {
        m_files.addPath(QString::fromStdString(path));
    }
    return ok;
}

void CGnomeBridge::Tick()
{
    if (m_heldBack && GnomeState() == QLatin1String("active")) {
        // Active again (the user chose a monitor): what the monitors show
        // goes out again, all of it.
        m_heldBack = false;
        m_sent.clear();
    }
    SendChangedMatrices();
    m_service.Refresh();
}

void CGnomeBridge::SendChangedMatrices()
{
    if (m_heldBack) {
        return;
    }
    const QList<GnomeMatrix> shown = m_monitors.ShownMatrices();
    for (const GnomeMatrix& m : shown) {
        if (!m_sent.contains(m)) {
            m_service.SendMatrix(m.connector, m.matrix);
        }
    }
    m_sent = shown;
}

bool CGnomeBridge::GnomeActivate(const QString& id)
{
    const UINT command = CPopupMenu::CommandNamed(id);
    return m_controller && command != 0 && m_controller->RunMenuCommand(command);
}

void CGnomeBridge::GnomeHotKey(int type)
{
    if (m_controller) {
        m_controller->OnExtensionHotKey(type);
    }
}

void CGnomeBridge::GnomeAttached() {}

void CGnomeBridge::GnomeDetached(bool atLockScreen)
{
    if (!atLockScreen && GnomeState() == QLatin1String("active")) {
        m_heldBack = true;
    }
    if (m_controller) {
        m_controller->OnDisplayAdapterDetached(atLockScreen);
    }
}
