#pragma once
// The splash as the controller holds it.
#include "app/isplashwindow.h"
#include "windows/csplashctrl.h"

class CSplashWindow : public ISplashWindow {
public:
    CSplashWindow() = default;
    HWND GetSafeHwnd() const override { return m_splash.GetSafeHwnd(); }
    CSplashCtrl& Splash() { return m_splash; }

private:
    CSplashCtrl m_splash;
};
