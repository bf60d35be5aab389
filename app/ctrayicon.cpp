#include "ctrayicon.h"

#include "appresources.h"
#include "cmessagetarget.h"
#include "uwm.h"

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
    m_added = true;
    return true;
}

bool CTrayIcon::Modify(UINT iconId, const QString& tip)
{
    if (!m_added) {
        return false;
    }
    m_icon.setIcon(AppIcon(iconId));
    m_icon.setToolTip(tip);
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
