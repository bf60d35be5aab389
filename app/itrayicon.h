#pragma once
// The notification-area icon. Mouse input comes back to the owner as
// UWM_TRAY_NOTIFY with the mouse message in lParam.
#include <QString>

#include "platform/messagetypes.h"

class ITrayIcon {
public:
    virtual ~ITrayIcon() = default;

    // A tray host runs and can take the icon now.
    virtual bool IsHostAvailable() const = 0;
    // Icon resource 128 or 164; true on success.
    virtual bool Add(UINT iconId, const QString& tip) = 0;
    virtual bool Modify(UINT iconId, const QString& tip) = 0;
    virtual bool Delete() = 0;
};
