#pragma once
// The tray icon on the desktop's tray host (XEmbed or StatusNotifierItem, as
// Qt finds). When the host restarts, Qt docks the icon again with the picture
// it was last given, which is always the current state's.
#include <QObject>
#include <QSystemTrayIcon>

#include "app/itrayicon.h"

class CTrayIcon : public QObject, public ITrayIcon {
    Q_OBJECT
public:
    // Mouse input goes to owner as UWM_TRAY_NOTIFY.
    explicit CTrayIcon(HWND owner);
    ~CTrayIcon() override;

    bool IsHostAvailable() const override;
    bool Add(UINT iconId, const QString& tip) override;
    bool Modify(UINT iconId, const QString& tip) override;
    bool Delete() override;

private:
    // The standard tray icon's side in device pixels.
    static constexpr int kTraySize = 22;

    void FitDockedIcon();
    void OnActivated(QSystemTrayIcon::ActivationReason reason);

    HWND m_owner;
    QSystemTrayIcon m_icon;
    bool m_added = false;
};
