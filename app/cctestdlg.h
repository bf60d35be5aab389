#pragma once
// The controller: a hidden dialog that owns the program's state (Active,
// Standby, WaitCN), applies simulation types to the target monitor, holds the
// hot keys and the tray icon, and reacts to what the polling thread and the
// monitor selection dialog report. It doubles as the settings dialog, shown
// only while the user edits hot keys and start-up options.
#include <QDialog>
#include <QMenu>
#include <QTimer>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "app/controllerparts.h"
#include "engine/apply/typerequest.h"
#include "engine/cparameter.h"
#include "platform/cmessagetarget.h"
#include "platform/messagetypes.h"
#include "settings/creadwritereg.h"

class CCTestApp;
class IFloatingWindow;
class ISelectionDialog;
class ISettingsPage;
class ISplashWindow;
class ITrayIcon;

class CCTestDlg : public QDialog, public CMessageTarget, public CReadWriteReg {
    Q_OBJECT
public:
    enum State { kActive = 0, kStandby = 1, kWaitCN = 2 };
    // AddOrUpdateTrayIcon actions.
    enum TrayAction { kTrayAdd = 0, kTrayModify = 1, kTrayDelete = 2 };

    static constexpr UINT kCaptureTimerId = 100;
    static constexpr int kCaptureDelayMs = 1000;
    static constexpr int kTrayRounds = 60;

    CCTestDlg(CCTestApp& app, ControllerParts parts, QWidget* parent = nullptr);
    ~CCTestDlg() override;

    // The initialisation sequence, from the lock library to the tray icon.
    // False when the program has to end (it has then said why).
    bool OnInitDialog();

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // userRequest: a hot key or the floating window, not a re-apply. Says
    // in the log how it ended.
    TypeRequestResult ApplyType(int type, bool userRequest);
    void ReapplyCurrentType();
    void EnterState(State state);
    void SetConflictState(WPARAM flag);
    void SetTarget(std::int32_t device, int row);
    // 0-3 that type, 4 the recorded current type, anything else none.
    void RefreshFloatingHighlight(int code);
    bool IsTargetModeMatching();
    bool IsCaptureAvailable();
    void LoadTypeSettings(bool prompt);

    bool RegisterTypeHotKey(int type);
    void UnregisterTypeHotKey(int type);
    void UnregisterTypeHotKeys();
    void RegisterAllHotKeys();
    bool IsTritanEnabled() const { return true; }

    bool AddOrUpdateTrayIcon(int action, UINT iconId, const QString& tip);

    // A hot key of this type (0-3) pressed where the program cannot grab
    // keys itself (GNOME Shell): the same rules and steps as a grabbed key.
    void OnExtensionHotKey(int type);
    // A tray menu item chosen outside the tray (GNOME Shell's indicator):
    // run as the tray's menu would; false when the menu cannot be shown now
    // or the item is not there or greyed.
    bool RunMenuCommand(UINT command);
    // The compositor's adapter that showed the simulation went away and the
    // screen is normal. At the lock screen it comes back at unlock and the
    // state stays; otherwise an Active program goes to Standby.
    void OnDisplayAdapterDetached(bool atLockScreen);

    // The settings dialog's ending: OK, the close box, and the silent discard
    // of Standby and WaitCN.
    void OnSettingsOK();
    void OnSettingsClose();
    void DiscardAndCloseSettings();
    // The settings dialog's floating-window box (1070) and its "[*]..."
    // buttons (1035, 1040, 1045, 1053 for types 0-3).
    void OnFloatingCheck();
    void OnParameterButton(int type);

    // Ends the program as the Exit command does: tray icon removed, hot keys
    // released, the lock library and the selection dialog let go; then
    // ProgramEnded(0). Idempotent. The monitor is left showing the type in
    // force, as it keeps any other setting; the help, the manual page and
    // the README tell the user how to get the normal picture back (Original
    // first, `hueweave-sim apply --type NA`, or the xrandr line for an output).
    void Exit();
    bool IsDestroyed() const { return m_bDestroyed; }

    State CurrentState() const;
    // The tray icon that belongs to the current state.
    UINT StateIcon() const;
    // The popup a right click on the tray icon opens now.
    std::unique_ptr<QMenu> BuildPopupMenu();

    const CParameter& Parameter(int type) const { return m_param[static_cast<size_t>(type)]; }
    // The set the settings dialog's hot-key fields edit.
    CParameter& EditParameter(int type) { return m_param[static_cast<size_t>(type)]; }
    ISelectionDialog* Selection() const { return m_monSelDlg.get(); }
    IFloatingWindow* Floating() const { return m_floating.get(); }
    bool TrayAdded() const { return m_bTrayAdded; }

    std::int32_t m_bConflictFree = 1;
    std::int32_t m_bMonitorReady = 1;

Q_SIGNALS:
    // The program is over; the event loop should end with this code.
    void ProgramEnded(int exitCode);

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    LRESULT OnRequestType(WPARAM wParam, LPARAM lParam);
    LRESULT OnFloatingShown(WPARAM wParam, LPARAM lParam);
    LRESULT OnMonitorChanged(WPARAM wParam, LPARAM lParam);
    LRESULT OnConflictState(WPARAM wParam, LPARAM lParam);
    LRESULT OnMonitorReady(WPARAM wParam, LPARAM lParam);
    LRESULT OnTargetChanged(WPARAM wParam, LPARAM lParam);
    LRESULT OnSelectionShown(WPARAM wParam, LPARAM lParam);
    LRESULT OnPromptSelection(WPARAM wParam, LPARAM lParam);
    LRESULT OnTrayNotify(WPARAM wParam, LPARAM lParam);
    LRESULT OnHotKey(WPARAM wParam, LPARAM lParam);
    // typeOfKey: the type the pressed key stands for, -1 for none; asked
    // only once the rules admit a key.
    void RunHotKey(const std::function<int()>& typeOfKey);
    LRESULT OnCommand(WPARAM wParam, LPARAM lParam);
    LRESULT OnTimer(WPARAM wParam, LPARAM lParam);

    void OnSettings();
    void OnCapture();
    void OnFloatingWindow();
    void OnAbout();
    void OnMonitorSelection();
    // A Severity item: stored, and the current type shown with it at once.
    void OnSeverity(std::uint32_t percent);
    void ShowPopupMenu();
    void BringToForeground();
    void TryAddTrayIcon();
    void FloatingSetType(int type);
    void FloatingEnableButtons(bool enable);
    void ShowHotKeyInControl(int type);
    void RestoreHotKeysFromRegistry(bool showInControls);
    bool IsMonitorReadyNow();
    // A switch the user asked for (a hot key, a Severity item): readiness
    // first, then chooseType (-1: the request goes no further), then the
    // short lock, then the apply step as the palette's. Logs how it ended.
    void RunUserRequest(const std::function<int()>& chooseType);
    // The type whose stored key and modifiers (control encoding) these are,
    // -1 for none.
    int HotKeyType(UINT vk, UINT modifiers) const;

    CCTestApp& m_app;
    ControllerParts m_parts;

    std::unique_ptr<ISelectionDialog> m_monSelDlg;
    std::array<CParameter, 4> m_param;
    std::unique_ptr<ISplashWindow> m_splash;
    std::unique_ptr<IFloatingWindow> m_floating;
    std::unique_ptr<ISettingsPage> m_settingsPage;
    std::unique_ptr<ITrayIcon> m_tray;
    UINT m_uTaskbarCreatedMsg = 0;
    bool m_bFloatingWasVisible = false;
    bool m_bSplashWasChecked = false;

    QTimer m_captureTimer;
    QTimer m_trayTimer;
    int m_trayRounds = 0;
    bool m_bTrayAdded = false;
    bool m_bLockLibraryInitialised = false;
    bool m_bDestroyed = false;
};
