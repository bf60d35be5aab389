#include "app/ctrayicon.h"

#include <QApplication>
#include <QWidget>
#include <cmath>

#include "app/appresources.h"
#include "platform/cmessagetarget.h"
#include "windows/vocab/uwm.h"

CTrayIcon::CTrayIcon(HWND owner) : m_owner(owner)
{
    connect(&m_icon, &QSystemTrayIcon::activated, this, &CTrayIcon::OnActivated);
}

CTrayIcon::~CTrayIcon()
{
    m_icon.hide();
}

bool CTrayIcon::IsHostAvailable() const
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

bool CTrayIcon::Add(UINT iconId, const QString& tip)
{
    if (!IsHostAvailable()) {
        return false;
    }
    m_icon.setIcon(AppIcon(iconId));
    m_icon.setToolTip(tip);
    m_icon.show();
    FitDockedIcon();
    m_added = true;
    return true;
}

void CTrayIcon::FitDockedIcon()
{
    // Qt's XEmbed icon asks the tray host for 22 x 22 of its own pixels:
    // at 200 % that is 44 x 44 device pixels, and a host whose panel is 22
    // high (trayer, most XEmbed trays) gives a slot of 44 x 22 with the
    // icon cut or shrunk in it. Asking for 22 device pixels, the standard
    // tray size, gets a square slot at any scale. Nothing to do where Qt
    // docks through StatusNotifierItem (no such window).
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->objectName() != QLatin1String("QSystemTrayIconSys")) {
            continue;
        }
        const qreal ratio = window->devicePixelRatioF();
        if (ratio <= 1.0) {
            return;
        }
        const int side = static_cast<int>(std::ceil(kTraySize / ratio));
        window->setMinimumSize(side, side);
        window->resize(side, side);
    }
}

bool CTrayIcon::Modify(UINT iconId, const QString& tip)
{
    if (!m_added) {
        return false;
    }
    m_icon.setIcon(AppIcon(iconId));
    m_icon.setToolTip(tip);
    // Docked anew after the tray host came back, the icon asks again.
    FitDockedIcon();
    return true;
}

bool CTrayIcon::Delete()
{
    if (!m_added) {
        return false;
    }
    m_icon.hide();
    m_added = false;
    return true;
}

void CTrayIcon::OnActivated(QSystemTrayIcon::ActivationReason reason)
{
    // The mouse messages the controller tells apart; a single left click
    // means nothing to it.
    switch (reason) {
        case QSystemTrayIcon::DoubleClick:
            PostMessage(m_owner, UWM_TRAY_NOTIFY, 0, WM_LBUTTONDBLCLK);
            break;
        case QSystemTrayIcon::Context:
            PostMessage(m_owner, UWM_TRAY_NOTIFY, 0, WM_RBUTTONUP);
            break;
        case QSystemTrayIcon::Trigger:
            PostMessage(m_owner, UWM_TRAY_NOTIFY, 0, WM_LBUTTONUP);
            break;
        default:
            break;
    }
}
