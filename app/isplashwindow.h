#pragma once
// The start-up splash. The controller creates it when the settings ask for it
// and starts its show with WM_COMMAND 10000.
#include "platform/messagetypes.h"

inline constexpr WPARAM kSplashStartCommand = 10000;

class ISplashWindow {
public:
    virtual ~ISplashWindow() = default;
    virtual HWND GetSafeHwnd() const = 0;
};
