#pragma once
// The windows and system pieces the controller is built from. The program
// passes the real ones; tests pass fakes where a real one needs a display.
// A part a test leaves empty is not there: the commands that need it are
// greyed.
#include <functional>
#include <memory>

#include "platform/hotkeys.h"
#include "platform/messagetypes.h"

class CCTestDlg;
class IFloatingWindow;
class ISelectionDialog;
class ISettingsPage;
class ISplashWindow;
class ITrayIcon;

struct ControllerParts {
    std::function<std::unique_ptr<ISelectionDialog>(CCTestDlg&)> selection;
    std::function<std::unique_ptr<IFloatingWindow>(CCTestDlg&)> floating;
    std::function<std::unique_ptr<ISplashWindow>()> splash;
    std::function<std::unique_ptr<ISettingsPage>(CCTestDlg&)> settingsPage;
    // The capture command's work (file dialog, conversion, bitmap file).
    std::function<void(CCTestDlg&)> capture;
    std::function<std::unique_ptr<ITrayIcon>(CCTestDlg&)> tray;
    std::function<bool(HWND, int, UINT, UINT)> registerHotKey = ::RegisterHotKey;
    std::function<bool(HWND, int)> unregisterHotKey = ::UnregisterHotKey;
    // How long to wait between tries while no tray host runs (60 tries).
    int trayRoundMs = 1000;
};
