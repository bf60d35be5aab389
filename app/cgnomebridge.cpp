#include "cgnomebridge.h"

#include <QAction>
#include <QMenu>

#include "cctestdlg.h"
#include "cpopupmenu.h"
#include "itrayicon.h"
#include "stringids.h"
#include "stringtable.h"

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

CGnomeBridge::CGnomeBridge(QDBusConnection bus) : m_service(*this, std::move(bus))
{
    // Most changes of the menu come with a change of state (the tray icon's
    // Modify); the others (the floating window shown or hidden, capture
    // becoming available) are seen here. Refresh says only what changed.
    m_refresh.setInterval(500);
    QObject::connect(&m_refresh, &QTimer::timeout, &m_service, &CGnomeService::Refresh);
}

CGnomeBridge::~CGnomeBridge()
{
    ControllerGone();
    m_service.Stop();
}

bool CGnomeBridge::Start(CCTestDlg& controller, QString* error)
{
    m_controller = &controller;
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
        items.append({CPopupMenu::CommandName(CPopupMenu::CommandOf(action)),
                      CPopupMenu::PlainText(action->text()), action->isEnabled(),
                      action->isChecked()});
    }
    return items;
}

QList<GnomeMatrix> CGnomeBridge::GnomeMatrices() const
{
    return matrices ? matrices() : QList<GnomeMatrix>{};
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
    if (m_controller) {
        m_controller->OnDisplayAdapterDetached(atLockScreen);
    }
}
