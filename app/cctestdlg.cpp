/*
 * Controls the running program: window messages, hot keys, tray clicks and menu commands become
 * state changes and type switches on the target monitor. CurrentState derives the state from two
 * flags; SetTarget and SetConflictState change them and call EnterState, which brings tray icon,
 * hot keys and windows into line. User requests pass through RunUserRequest and OnRequestType to
 * ApplyType, while a re-apply sends the same message directly. m_bBusy keeps operations from
 * overlapping. Message boxes and dialogs run the event loop, so the program can end inside them;
 * code that goes on afterwards tests m_bDestroyed.
 */
#include "app/cctestdlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QStringList>

#include <map>
#include <string>

#include "app/appresources.h"
#include "app/caboutdlg.h"
#include "app/cctestapp.h"
#include "app/cpopupmenu.h"
#include "app/ctrayicon.h"
#include "app/ifloatingwindow.h"
#include "app/iselectiondialog.h"
#include "app/isettingspage.h"
#include "app/isplashwindow.h"
#include "app/itrayicon.h"
#include "app/typerequestlog.h"
#include "engine/apply/conversionwriter.h"
#include "engine/apply/standardloader.h"
#include "engine/apply/targetaccess.h"
#include "engine/apply/typerequest.h"
#include "engine/simulationtype.h"
#include "libmonlock/libmonlock.h"
#include "monitor/core/featureaccess.h"
#include "monitor/core/modeltable.h"
#include "platform/catomtable.h"
#include "platform/cmessagemap.h"
#include "platform/hotkeys.h"
#include "platform/hwlog.h"
#include "settings/cmonitoraccessguard.h"
#include "settings/csettingstandard.h"
#include "windows/cdlgsimulationsetting.h"
#include "windows/vocab/stringids.h"
#include "windows/vocab/stringtable.h"
#include "windows/vocab/uwm.h"

namespace {

// The type must be valid, because the names looked up for it are used without a test.
std::string HotKeySubkey(int type)
{
    return std::string(NamesOfSimulationType(type)->hotKeySubkey);
}

}  // namespace

// Sets up only what needs no other part; the windows, the tray icon and the first target wait for
// OnInitDialog.
CCTestDlg::CCTestDlg(CCTestApp& app, ControllerParts parts, QWidget* parent)
    : QDialog(parent), m_app(app), m_parts(std::move(parts))
{
    setWindowTitle(hwstrings::LoadString(hwstrings::IDS_APP_TITLE));
    setWindowIcon(AppIcon(kIconActive));
    m_captureTimer.setSingleShot(true);
    // The time-out goes through WindowProc as WM_TIMER, so after Exit it is dropped there like any
    // other message.
    connect(&m_captureTimer, &QTimer::timeout, this,
            [this] { SendMessage(GetSafeHwnd(), WM_TIMER, kCaptureTimerId, 0); });
    connect(&m_trayTimer, &QTimer::timeout, this, &CCTestDlg::TryAddTrayIcon);
}

CCTestDlg::~CCTestDlg()
{
    // Covers a controller that is deleted without an exit command; after an earlier Exit this call
    // returns at once.
    Exit();
}

// The order matters: the lock library, the windows and the tray object must exist before the first
// target is set, since entering a state uses them. False means that Exit ran on the way, which the
// event loop of a message box makes possible.
bool CCTestDlg::OnInitDialog()
{
    m_app.m_pMainWnd = this;
    QMLInit();
    // Remembered so that Exit releases the library once, and only if it was initialised here.
    m_bLockLibraryInitialised = true;
    m_uTaskbarCreatedMsg = RegisterWindowMessageA("TaskbarCreated");
    {
        // Creates the parameter folder when it is missing.
        CSettingStandard store;
        store.GetParamFolder();
    }
    DisableNewTritanHotKey();
    if (GetEnableSplash() && FindConflictingApplication() == 0 && m_parts.splash) {
        m_splash = m_parts.splash();
        if (m_splash) {
            // Posted, not sent: the splash starts when the event loop gets to it, not in the
            // middle of this start-up.
            PostMessage(m_splash->GetSafeHwnd(), WM_COMMAND, kSplashStartCommand, 0);
        }
    }
    // A key code of 0 means "no hot key"; LoadTypeSettings fills in the stored keys later.
    for (auto& p : m_param) {
        p.m_hotKeyVk = 0;
        p.m_hotKeyMod = 0;
    }
    // Each of these parts is optional. A missing factory leaves the pointer null, and the code
    // that uses the part has to test for that.
    if (m_parts.settingsPage) {
        m_settingsPage = m_parts.settingsPage(*this);
    }
    if (m_parts.floating) {
        m_floating = m_parts.floating(*this);
    }
    if (m_parts.selection) {
        m_monSelDlg = m_parts.selection(*this);
    }
    // The tray icon is the one part with a default, used when no factory is given.
    m_tray = m_parts.tray ? m_parts.tray(*this) : std::make_unique<CTrayIcon>(GetSafeHwnd());
    // Discovery reports the target synchronously and so enters the first state
    // before the tray icon exists.
    if (m_monSelDlg) {
        m_monSelDlg->RescanAndSaveTarget();
    } else {
        // With nothing to look for monitors, the program starts in Standby: no device and row -1.
        SetTarget(0, -1);
    }
    if (m_bDestroyed) {
        return false;
    }
    // A desktop whose tray host is not up yet gets it time: once a second,
    // without blocking the program, as long as the shell's time-out allows.
    m_trayRounds = 0;
    TryAddTrayIcon();
    if (!m_bTrayAdded && !m_bDestroyed) {
        m_trayTimer.start(m_parts.trayRoundMs);
    }
    return !m_bDestroyed;
}

// Called once directly and then by the timer until the icon is there. A failed call counts as one
// round, and the call that reaches kTrayRounds reports the failure and ends the program.
void CCTestDlg::TryAddTrayIcon()
{
    if (m_bDestroyed || m_bTrayAdded) {
        m_trayTimer.stop();
        return;
    }
    if (AddOrUpdateTrayIcon(kTrayAdd, StateIcon(), hwstrings::LoadString(hwstrings::IDS_VERSION))) {
        m_trayTimer.stop();
        return;
    }
    if (++m_trayRounds < kTrayRounds) {
        return;
    }
    // Stopped before the message box, whose event loop would otherwise let the timer fire again
    // and open one box over another.
    m_trayTimer.stop();
    m_app.MessageBox(hwstrings::LoadString(hwstrings::IDS_TRAY_ICON_FAILED), MB_ICONERROR);
    Exit();
}

// Entry point for posted and sent messages alike. The three messages about changes at the monitor
// share one handler, and a message without an entry returns 0.
LRESULT CCTestDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    static const CMessageMap<CCTestDlg> map{
        {UWM_REQUEST_TYPE, &CCTestDlg::OnRequestType},
        {UWM_FLOATING_SHOWN, &CCTestDlg::OnFloatingShown},
        {UWM_MODE_CHANGED, &CCTestDlg::OnMonitorChanged},
        {UWM_MATRIX_CHANGED, &CCTestDlg::OnMonitorChanged},
        {UWM_STATUS_CHANGED, &CCTestDlg::OnMonitorChanged},
        {UWM_CONFLICT_STATE, &CCTestDlg::OnConflictState},
        {UWM_MONITOR_READY, &CCTestDlg::OnMonitorReady},
        {UWM_TARGET_CHANGED, &CCTestDlg::OnTargetChanged},
        {UWM_SELECTION_SHOWN, &CCTestDlg::OnSelectionShown},
        {UWM_PROMPT_SELECTION, &CCTestDlg::OnPromptSelection},
        {UWM_TRAY_NOTIFY, &CCTestDlg::OnTrayNotify},
        {WM_HOTKEY, &CCTestDlg::OnHotKey},
        {WM_COMMAND, &CCTestDlg::OnCommand},
        {WM_TIMER, &CCTestDlg::OnTimer},
    };
    // After Exit the hot keys and the lock library are released, so messages still in the queue
    // must not reach a handler.
    if (m_bDestroyed) {
        return 0;
    }
    LRESULT result = 0;
    if (map.Dispatch(*this, message, wParam, lParam, result)) {
        return result;
    }
    // This number is known only at run time and so has no place in the static map; 0 stands for no
    // registered message.
    if (m_uTaskbarCreatedMsg != 0 && message == m_uTaskbarCreatedMsg) {
        // The state's own icon, also in WaitCN with a target selected.
        AddOrUpdateTrayIcon(kTrayAdd, StateIcon(), hwstrings::LoadString(hwstrings::IDS_VERSION));
    }
    return 0;
}

// ---- type switching --------------------------------------------------------

TypeRequestResult CCTestDlg::ApplyType(int type, bool userRequest)
{
    // Checked before the type is used as an index into m_param. An invalid type ends as
    // UnknownRow, with nothing written to the monitor and no log line.
    const bool valid = IsValidSimulationType(type);
    // Taken once, so that the write, the comparison and the log line speak of the same monitor.
    const TargetMonitor target = m_app.Target();
    TypeRequestResult result = TypeRequestResult::UnknownRow;
    {
        // One hold of the guard from the write to telling the poll about it:
        // a cycle in between would take the write for a change at the
        // monitor.
        CMonitorAccessGuard guard;
        if (valid) {
            result = ApplyTypeToMonitor(target, static_cast<SimulationType>(type),
                                        m_param[static_cast<size_t>(type)], *this);
        }
        if (userRequest && m_monSelDlg) {
            m_monSelDlg->IgnoreNextMatrixChange();
        }
        // After a re-apply too: the poll must compare with what is shown
        // now, not with the foreign matrix that caused the re-apply, or the
        // same change made again would go unseen.
        if (valid && TypeRequestShown(result) && m_monSelDlg) {
            // The lambda asks the monitor whether this type's conversion is still the one shown.
            // It holds local variables by reference, so it must not be kept beyond the call.
            m_monSelDlg->AcceptMatrixInForce([&] {
                return ConversionStillShown(target.device, target.row,
                                            m_param[static_cast<size_t>(type)]);
            });
        }
    }
    if (valid) {
        LogTypeRequest(target, type, result,
                       userRequest ? TypeRequestOrigin::User : TypeRequestOrigin::Reapply);
    }
    // Sent outside the guard's scope, so the guard is not held while the windows change to WaitCN.
    // SendMessage returns only when that is done, so the caller gets the result in the new state.
    if (result == TypeRequestResult::Conflicting) {
        SendMessage(GetSafeHwnd(), UWM_CONFLICT_STATE, 1, 0);
    }
    return result;
}

// wParam is non-zero for the user's own request and 0 for a re-apply; lParam is the type.
LRESULT CCTestDlg::OnRequestType(WPARAM wParam, LPARAM lParam)
{
    // The result goes back to the hot key or the palette that sent it.
    return static_cast<LRESULT>(ApplyType(static_cast<int>(lParam), wParam != 0));
}

// Loads the parameters of the enabled types again. The hot keys are loaded and registered only
// while m_bHotKeysLoaded is 0, so later calls leave keys edited in the settings alone. With prompt
// set, keys that could not be registered lead to a question at the end.
void CCTestDlg::LoadTypeSettings(bool prompt)
{
    // Returns before m_bHotKeysLoaded is set, so a first load stopped by a conflict is tried again
    // at the next entry into Active.
    if (FindConflictingApplication() != 0) {
        return;
    }
    CSettingStandard store;
    // Mode and degree are read once before the loop, so that one load treats the types alike.
    const bool detailed = store.IsDetailedMode();
    const std::int32_t degree = ProgramDegree(store);
    const TargetMonitor target = m_app.Target();
    bool failed[kSimulationTypeCount] = {};
    int failures = 0;
    // The types whose load stopped, by the reason: one line for each reason.
    std::map<std::string, QStringList> stopped;
    for (int type = 0; type < kSimulationTypeCount; ++type) {
        // While it is disabled, TypeT keeps its earlier parameters and key, and no key is
        // registered for it.
        if (type == TypeT && !IsTritanEnabled()) {
            continue;
        }
        CParameter& p = m_param[static_cast<size_t>(type)];
        const QString name = QString::fromLatin1(NamesOfSimulationType(type)->typeCurrent.data());
        if (detailed) {
            if (LoadDetailed(store, type, p, target.device) != 0) {
                stopped["the detailed parameters could not be loaded"].append(name);
            }
        } else {
            const LoadResult loaded =
                LoadStandard(store, static_cast<SimulationType>(type), p, false, target, degree);
            if (loaded != LoadResult::Loaded) {
                stopped[DescribeLoadResult(loaded)].append(name);
            }
        }
        if (m_app.m_bHotKeysLoaded == 0) {
            LoadHotKey(p, HotKeySubkey(type));
            if (!RegisterTypeHotKey(type)) {
                failed[type] = true;
                ++failures;
                // Cleared in memory, so that the settings page shows no key and HotKeyType cannot
                // match it. Whether the cleared key is also stored depends on the answer below.
                p.m_hotKeyVk = 0;
                p.m_hotKeyMod = 0;
            }
            ShowHotKeyInControl(type);
        }
    }
    // The earlier parameters stay in use. Without a target (the settings
    // closed in Standby) there is nothing to load from.
    if (target.device == 0) {
        stopped.clear();
    }
    for (const auto& [reason, types] : stopped) {
        qCWarning(lcApply).noquote() << QStringLiteral("loading the parameters of %1 from %2: %3")
                                            .arg(types.join(QStringLiteral(", ")),
                                                 hwlog::MonitorName(target.second, target.first),
                                                 QString::fromStdString(reason));
    }
    // Set after the loop, because the loop tests it for each type. Standby and Exit clear it again
    // when they release the keys.
    m_app.m_bHotKeysLoaded = 1;
    if (!prompt || failures == 0) {
        return;
    }
    const int answer = m_app.ShowAppMessage(hwstrings::IDS_HOTKEYS_IN_USE);
    if (m_bDestroyed) {
        // Ended while asking (a signal): the user said neither, so the
        // stored keys stay as they are.
        return;
    }
    if (answer == IDNO) {
        // No ends the program. The exit is posted, so that EnterState and its callers can return
        // first.
        PostMessage(GetSafeHwnd(), WM_COMMAND, ID_EXIT, 0);
        return;
    }
    // Yes gives up the refused keys for good: the cleared values replace the stored ones, while
    // the keys of the other types are not written.
    for (int type = 0; type < kSimulationTypeCount; ++type) {
        if (failed[type]) {
            SaveHotKey(m_param[static_cast<size_t>(type)], HotKeySubkey(type));
        }
    }
}

// Answers a change at the monitor by loading the parameters again and then either giving way or
// writing the type once more. In a colour mode other than the model's own it gives way and clears
// the highlight. While the selection dialog is shown it writes nothing.
void CCTestDlg::ReapplyCurrentType()
{
    const SimulationType type = GetTypeCurrent();
    LoadTypeSettings(false);
    const int row = m_app.m_nModelIndex;
    // The multistep row is re-applied whatever colour mode the monitor is in.
    if (row != kMultistepRow) {
        const ModelTableRow* model = GetModelRow(row);
        std::uint16_t mode = 0xFFFF;
        if (model) {
            // Held for this read alone; the request sent below takes the guard itself in
            // ApplyType.
            CMonitorAccessGuard guard;
            mode = GetColourMode(m_app.m_hTargetDevice);
        }
        if (!model || mode != model->colourMode) {
            FloatingSetType(-1);
            return;
        }
    }
    if (m_monSelDlg && m_monSelDlg->IsShown()) {
        return;
    }
    FloatingSetType(type);
    // 0 marks a re-apply. It goes straight to ApplyType, past the readiness, admission and lock
    // steps of RunUserRequest.
    SendMessage(GetSafeHwnd(), UWM_REQUEST_TYPE, 0, type);
}

LRESULT CCTestDlg::OnMonitorChanged(WPARAM, LPARAM)
{
    ReapplyCurrentType();
    return 0;
}

// ---- states ------------------------------------------------------------------

CCTestDlg::State CCTestDlg::CurrentState() const
{
    // The conflict flag comes first: with a conflict and a selected target the state is WaitCN,
    // not Active. The state is worked out afresh from the flags at each call, so it cannot
    // disagree with them.
    if (m_bConflictFree == 0) {
        return kWaitCN;
    }
    return m_app.m_bTargetSelected ? kActive : kStandby;
}

UINT CCTestDlg::StateIcon() const
{
    return CurrentState() == kActive ? kIconActive : kIconInactive;
}

// The flags behind CurrentState must be set before the call, because code reached from here reads
// them again. Entering the current state once more repeats its actions, as happens when one target
// replaces another.
void CCTestDlg::EnterState(State state)
{
    const QString tip = hwstrings::LoadString(hwstrings::IDS_VERSION);
    switch (state) {
        case kActive:
            // True on the first entry and after Standby, which releases the keys; coming back from
            // WaitCN usually finds them still loaded.
            if (m_app.m_bHotKeysLoaded == 0) {
                LoadTypeSettings(true);
            }
            // Loading may have shown a message box, and a conflict or an exit can arrive in its
            // event loop. Going on would then bring back the active icon and the floating window
            // over what WaitCN or Exit has set.
            if (m_bConflictFree == 0 || m_bDestroyed) {
                break;
            }
            AddOrUpdateTrayIcon(kTrayModify, kIconActive, tip);
            if (m_floating) {
                if (GetEnableFloating()) {
                    m_floating->Show();
                } else {
                    m_floating->Hide();
                }
            }
            RefreshFloatingHighlight(m_monSelDlg && m_monSelDlg->IsShown() ? 5 : 4);
            if (m_bMonitorReady) {
                ReapplyCurrentType();
            }
            break;
        case kStandby:
            AddOrUpdateTrayIcon(kTrayModify, kIconInactive, tip);
            if (isVisible()) {
                DiscardAndCloseSettings();
            }
            if (m_floating && m_floating->IsShown()) {
                m_floating->Hide();
                // Written after the hide so that the option ends up enabled; the next entry into
                // Active then shows the window again.
                SetEnableFloating(true);
            }
            UnregisterTypeHotKeys();
            // Belongs with the release above: if the flag stayed set, the next entry into Active
            // would not register the keys again.
            m_app.m_bHotKeysLoaded = 0;
            break;
        case kWaitCN:
            // Unlike Standby, WaitCN leaves the hot keys registered; RunHotKey turns them away as
            // long as the conflict lasts.
            AddOrUpdateTrayIcon(kTrayModify, kIconInactive, tip);
            if (isVisible()) {
                DiscardAndCloseSettings();
            }
            if (m_floating && m_floating->IsShown()) {
                m_floating->Hide();
                SetEnableFloating(true);
            }
            if (m_monSelDlg && m_monSelDlg->IsShown()) {
                // Posted, so the selection dialog closes from the event loop and not inside this
                // state change.
                PostMessage(m_monSelDlg->GetSafeHwnd(), UWM_CLOSE_SELECTION, 0, 0);
            }
            break;
    }
}

// flag is 1 for a conflict and 0 for none, the reverse of m_bConflictFree. Only a change has an
// effect: a second 1 in a row finds m_bConflictFree already 0 and does nothing. Other values are
// ignored.
void CCTestDlg::SetConflictState(WPARAM flag)
{
    if (flag == 0) {
        if (m_bConflictFree == 0) {
            m_bConflictFree = 1;
            EnterState(m_app.m_bTargetSelected ? kActive : kStandby);
        }
    } else if (flag == 1) {
        if (m_bConflictFree == 1) {
            m_bConflictFree = 0;
            if (m_floating) {
                // Ends a drag in progress before EnterState hides the window.
                m_floating->EndDrag();
            }
            EnterState(kWaitCN);
            // Closing the settings in EnterState loads the stored keys without showing them, so
            // the page is brought up to date here.
            for (int type = 0; type < kSimulationTypeCount; ++type) {
                ShowHotKeyInControl(type);
            }
        }
    }
}

LRESULT CCTestDlg::OnConflictState(WPARAM wParam, LPARAM)
{
    SetConflictState(wParam);
    return 0;
}

// Device 0 means no target. The fields are filled or cleared before EnterState runs, because
// entering Active loads parameters for this target and may write to it.
void CCTestDlg::SetTarget(std::int32_t device, int row)
{
    if (device != 0) {
        m_app.m_bTargetSelected = true;
        m_app.m_hTargetDevice = device;
        m_app.m_nModelIndex = row;
        std::string first;
        std::string second;
        bool identified = false;
        {
            // Held for the read only. EnterState can show a message box, and the guard must not be
            // held for as long as the user takes to answer.
            CMonitorAccessGuard guard;
            identified = ReadIdentity(device, first, second);
        }
        if (!identified) {
            qCWarning(lcMonitor,
                      "the target monitor does not report its identity: its short lock cannot be "
                      "taken, so no type can be switched on it");
        }
        m_app.m_strLockName1 = first;
        m_app.m_strLockName2 = second;
        EnterState(kActive);
    } else {
        m_app.m_hTargetDevice = 0;
        m_app.m_nModelIndex = row;
        m_app.m_strLockName1.clear();
        m_app.m_strLockName2.clear();
        m_app.m_bTargetSelected = false;
        EnterState(kStandby);
    }
}

// wParam carries the device, 0 for none, and lParam its row in the model table.
LRESULT CCTestDlg::OnTargetChanged(WPARAM wParam, LPARAM lParam)
{
    SetTarget(static_cast<std::int32_t>(wParam), static_cast<int>(lParam));
    return 0;
}

bool CCTestDlg::IsMonitorReadyNow()
{
    CMonitorAccessGuard guard;
    return IsMonitorReady(m_app.m_hTargetDevice);
}

// Compares the monitor's colour mode with the one its table row asks for. A row without a mode of
// its own matches without any read from the monitor.
bool CCTestDlg::IsTargetModeMatching()
{
    // Without a target there is no row to compare with.
    const ModelTableRow* model = GetModelRow(m_app.m_nModelIndex);
    if (!model) {
        return false;
    }
    if (model->colourMode == kNoColourMode) {
        return true;
    }
    CMonitorAccessGuard guard;
    return GetColourMode(m_app.m_hTargetDevice) == model->colourMode;
}

// Tests what is known without the monitor first. One guard then covers both reads, so that no
// other access under the guard comes between them.
bool CCTestDlg::IsCaptureAvailable()
{
    if ((GetTargetWidth() == 0 && GetTargetHeight() == 0) || !m_app.m_bTargetSelected) {
        return false;
    }
    const ModelTableRow* model = GetModelRow(m_app.m_nModelIndex);
    if (!model) {
        return false;
    }
    CMonitorAccessGuard guard;
    if (!IsMonitorReady(m_app.m_hTargetDevice)) {
        return false;
    }
    return m_app.m_nModelIndex == kMultistepRow ||
           GetColourMode(m_app.m_hTargetDevice) == model->colourMode;
}

// code is a type, 4 for the current type, or another value such as 5 for none. A type is
// highlighted only with the selection dialog closed, the colour mode matching and the monitor
// ready; otherwise -1 clears the highlight.
void CCTestDlg::RefreshFloatingHighlight(int code)
{
    if (!m_floating) {
        return;
    }
    int type = -1;
    if (code >= 0 && code < kSimulationTypeCount) {
        type = code;
    } else if (code == 4) {
        type = GetTypeCurrent();
    }
    const bool selectionShown = m_monSelDlg && m_monSelDlg->IsShown();
    // The dialog is tested first because the mode test may have to read from the monitor.
    if (!selectionShown && IsTargetModeMatching() && m_bMonitorReady) {
        m_floating->SetType(type);
    } else {
        m_floating->SetType(-1);
    }
}

// Acts only when readiness changes. The flag is set before the highlight is refreshed, because
// RefreshFloatingHighlight tests it.
LRESULT CCTestDlg::OnMonitorReady(WPARAM wParam, LPARAM)
{
    if (wParam == 1) {
        if (m_bMonitorReady == 0) {
            m_bMonitorReady = 1;
            RefreshFloatingHighlight(4);
            // With the selection dialog open the buttons stay disabled; OnSelectionShown enables
            // them when it closes.
            if (!(m_monSelDlg && m_monSelDlg->IsShown())) {
                FloatingEnableButtons(true);
            }
        }
    } else if (wParam == 0) {
        if (m_bMonitorReady == 1) {
            m_bMonitorReady = 0;
            RefreshFloatingHighlight(5);
            FloatingEnableButtons(false);
        }
    }
    return 0;
}

// Opening the dialog clears the highlight and disables the type buttons. Closing it enables them
// and, in a matching colour mode, writes the current type again.
LRESULT CCTestDlg::OnSelectionShown(WPARAM wParam, LPARAM)
{
    if (wParam == kSelectionShown) {
        RefreshFloatingHighlight(5);
        FloatingEnableButtons(false);
    } else if (wParam == 0) {
        // Asks the monitor itself, since m_bMonitorReady holds only the last report. If it is not
        // ready, the buttons stay disabled and nothing is applied.
        if (!IsMonitorReadyNow()) {
            return 0;
        }
        FloatingEnableButtons(true);
        if (IsTargetModeMatching()) {
            RefreshFloatingHighlight(4);
            ReapplyCurrentType();
        } else {
            RefreshFloatingHighlight(5);
        }
    }
    return 0;
}

LRESULT CCTestDlg::OnPromptSelection(WPARAM, LPARAM)
{
    if (m_app.m_bBusy || !m_monSelDlg || m_monSelDlg->IsShown()) {
        return 0;
    }
    // Held while the message is up, so a second prompt arriving in its event loop returns at once.
    m_app.m_bBusy = 1;
    m_app.ShowAppMessage(hwstrings::IDS_SELECT_MONITOR);
    m_app.m_bBusy = 0;
    // Exit may have run while the message was open.
    if (!m_bDestroyed) {
        m_monSelDlg->ShowSelection(static_cast<int>(kSelectionShown));
    }
    return 0;
}

// Keeps the check box on the settings page in step when the floating window is shown or hidden
// elsewhere.
LRESULT CCTestDlg::OnFloatingShown(WPARAM, LPARAM)
{
    if (m_settingsPage) {
        m_settingsPage->SetFloatingChecked(m_floating && m_floating->IsShown());
    }
    return 0;
}

void CCTestDlg::FloatingSetType(int type)
{
    if (m_floating) {
        m_floating->SetType(type);
    }
}

void CCTestDlg::FloatingEnableButtons(bool enable)
{
    if (m_floating) {
        m_floating->EnableTypeButtons(enable);
    }
}

// ---- hot keys ----------------------------------------------------------------

bool CCTestDlg::RegisterTypeHotKey(int type)
{
    const CParameter& p = m_param[static_cast<size_t>(type)];
    // Having no key counts as success; otherwise LoadTypeSettings would report it as a key in use.
    if (p.m_hotKeyVk == 0) {
        return true;
    }
    // The type doubles as the hot-key id, which unregistering goes by. The mask keeps the three
    // modifier bits, and SwapModifiers turns the stored layout into the one for registration;
    // OnHotKey swaps them back.
    if (m_parts.registerHotKey(GetSafeHwnd(), type, SwapModifiers(p.m_hotKeyMod & 7u),
                               p.m_hotKeyVk)) {
        return true;
    }
    qCWarning(lcHotKeys,
              "the hot key of %s (virtual key 0x%02X, modifiers %u) cannot be registered: another "
              "application holds it",
              NamesOfSimulationType(type)->typeCurrent.data(), p.m_hotKeyVk, p.m_hotKeyMod & 7u);
    return false;
}

void CCTestDlg::UnregisterTypeHotKey(int type)
{
    m_parts.unregisterHotKey(GetSafeHwnd(), type);
}

void CCTestDlg::UnregisterTypeHotKeys()
{
    // Takes in TypeT even when it is disabled, since its key may have been registered while it was
    // enabled.
    for (int id = 0; id < kSimulationTypeCount; ++id) {
        m_parts.unregisterHotKey(GetSafeHwnd(), id);
    }
}

void CCTestDlg::RegisterAllHotKeys()
{
    for (int type = 0; type < kSimulationTypeCount; ++type) {
        if (type == TypeT && !IsTritanEnabled()) {
            continue;
        }
        // A refused key is only logged here and stays in m_param, whereas LoadTypeSettings clears
        // it and can ask the user.
        RegisterTypeHotKey(type);
    }
}

void CCTestDlg::ShowHotKeyInControl(int type)
{
    if (m_settingsPage) {
        const CParameter& p = m_param[static_cast<size_t>(type)];
        m_settingsPage->ShowHotKey(type, p.m_hotKeyVk, p.m_hotKeyMod);
    }
}

// lParam holds the virtual key in its high word and the modifiers in its low word: 0x00700002 is
// key 0x70 with modifiers 2. The modifiers are swapped to the stored layout before HotKeyType
// compares them.
LRESULT CCTestDlg::OnHotKey(WPARAM, LPARAM lParam)
{
    const UINT vk = HIWORD(static_cast<uintptr_t>(lParam));
    const UINT modifiers = SwapModifiers(LOWORD(static_cast<uintptr_t>(lParam)));
    qCDebug(lcHotKeys, "hot key pressed: virtual key 0x%02X, modifiers %u", vk, modifiers);
    RunHotKey([&] { return HotKeyType(vk, modifiers); });
    return 0;
}

// Here the key has already been matched to a type, so no lookup is needed; an invalid type becomes
// -1 and is refused.
void CCTestDlg::OnExtensionHotKey(int type)
{
    qCDebug(lcHotKeys, "hot key pressed in GNOME Shell: type %d", type);
    RunHotKey([type] { return IsValidSimulationType(type) ? type : -1; });
}

void CCTestDlg::RunHotKey(const std::function<int()>& typeOfKey)
{
    // A key pressed while the user cannot switch (WaitCN, the selection
    // dialog open, a modal operation) goes no further.
    RunUserRequest([&] {
        if (m_bConflictFree == 0 || (m_monSelDlg && m_monSelDlg->IsShown()) || m_app.m_bBusy) {
            // -1 makes the admission lambda in RunUserRequest return false, so the key is not even
            // looked up.
            return -1;
        }
        return typeOfKey();
    });
}

// Common path of hot keys and severity changes. The first lambda chooses the type and admits or
// refuses the request; the second one applies it and passes back the result.
void CCTestDlg::RunUserRequest(const std::function<int()>& chooseType)
{
    // Whether the monitor is ready is asked before anything else, the short
    // lock is taken last.
    static constexpr TypeRequestStep kOrder[] = {
        TypeRequestStep::Ready,
        TypeRequestStep::Admit,
        TypeRequestStep::ShortLock,
    };
    const TargetMonitor target = m_app.Target();
    // Filled in by the lambdas, which hold both by reference. type stays -1 if the request ends
    // before a type was chosen, and the log then gets -1.
    int type = -1;
    bool applied = false;
    const TypeRequestResult result = RunTypeRequest(
        target, kOrder,
        [&] {
            type = chooseType();
            return type >= 0;
        },
        [&] {
            applied = true;
            // Sent, not posted, because the result of ApplyType is needed here; wParam 1 marks the
            // user's own request.
            const LRESULT shown = SendMessage(GetSafeHwnd(), UWM_REQUEST_TYPE, 1, type);
            FloatingSetType(type);
            return static_cast<TypeRequestResult>(shown);
        });
    if (!applied) {
        // What the apply step met is said by ApplyType.
        LogTypeRequest(target, type, result);
    }
}

// The modifiers must be in the stored layout, not the one used for registration. If two types hold
// the same key, the lower type number wins; -1 means no match.
int CCTestDlg::HotKeyType(UINT vk, UINT modifiers) const
{
    for (int type = 0; type < kSimulationTypeCount; ++type) {
        const CParameter& p = m_param[static_cast<size_t>(type)];
        if (p.m_hotKeyVk == vk && (p.m_hotKeyMod & 7u) == modifiers) {
            return type;
        }
    }
    return -1;
}

// ---- tray icon ---------------------------------------------------------------

bool CCTestDlg::AddOrUpdateTrayIcon(int action, UINT iconId, const QString& tip)
{
    if (!m_tray) {
        return false;
    }
    switch (action) {
        case kTrayAdd:
            if (m_tray->Add(iconId, tip)) {
                m_bTrayAdded = true;
                return true;
            }
            return false;
        case kTrayModify:
            // During start-up EnterState gets here before any Add. m_bTrayAdded is left as it is,
            // so a successful Modify does not end the rounds of TryAddTrayIcon.
            return m_tray->Modify(iconId, tip);
        case kTrayDelete:
            m_bTrayAdded = false;
            return m_tray->Delete();
        default:
            return false;
    }
}

// While a message box is open, clicks are dropped. With the selection dialog open or an operation
// running, a click brings that window forward and starts nothing new.
LRESULT CCTestDlg::OnTrayNotify(WPARAM, LPARAM lParam)
{
    if (m_app.m_bMessageBoxShown) {
        return 0;
    }
    const bool selectionShown = m_monSelDlg && m_monSelDlg->IsShown();
    switch (lParam) {
        case WM_LBUTTONDBLCLK:
            // The settings need a target, so a double click without one does nothing; a right
            // click still opens the menu.
            if (!m_app.m_bTargetSelected) {
                break;
            }
            if (selectionShown || m_app.m_bBusy) {
                BringToForeground();
            } else {
                OnSettings();
            }
            break;
        case WM_RBUTTONUP:
            if (selectionShown || m_app.m_bBusy) {
                BringToForeground();
            } else {
                ShowPopupMenu();
            }
            break;
        default:
            break;
    }
    return 0;
}

std::unique_ptr<QMenu> CCTestDlg::BuildPopupMenu()
{
    const State state = CurrentState();
    // The state's number is used as the menu position, so State and CPopupMenu::Position must keep
    // matching values.
    const auto position = static_cast<CPopupMenu::Position>(state);
    CPopupMenu::ItemStates states;
    states.floatingAvailable = m_floating != nullptr;
    states.floatingChecked = m_floating && m_floating->IsShown();
    states.settingsAvailable = m_settingsPage != nullptr;
    // Asked only in Active, because IsCaptureAvailable can read from the monitor.
    if (state == kActive) {
        states.captureEnabled = m_parts.capture && IsCaptureAvailable();
    }
    if (state != kWaitCN) {
        states.monitorSelectionEnabled = m_monSelDlg && m_monSelDlg->MonitorCount() >= 1;
    }
    // The detailed-parameter mode shows each type with its own Degree.
    states.severityShown = state == kActive && !CSettingStandard().IsDetailedMode();
    states.severity = GetSeverity();
    return CPopupMenu::Build(position, states);
}

// Runs a command as if it had been picked from the tray menu. The menu is built but not shown, and
// only an enabled item with this command is accepted. True means that the command was posted, not
// that it has been carried out; 0 matches no item.
bool CCTestDlg::RunMenuCommand(UINT command)
{
    // The rules of a right click on the tray icon: while a message box, the
    // selection dialog or a modal operation has the user, no menu is shown.
    if (m_bDestroyed || m_app.m_bMessageBoxShown || (m_monSelDlg && m_monSelDlg->IsShown()) ||
        m_app.m_bBusy) {
        BringToForeground();
        return false;
    }
    const std::unique_ptr<QMenu> menu = BuildPopupMenu();
    QList<QAction*> actions = menu->actions();
    // The list grows inside the loop when submenu items are appended. An index survives that,
    // while iterators could be left dangling.
    for (qsizetype i = 0; i < actions.size(); ++i) {
        const QAction* action = actions[i];
        if (action->menu() && action->isEnabled()) {
            actions += action->menu()->actions();  // the Severity items
        } else if (CPopupMenu::CommandOf(action) == command && command != 0 &&
                   action->isEnabled()) {
            PostMessage(GetSafeHwnd(), WM_COMMAND, command, 0);
            return true;
        }
    }
    return false;
}

void CCTestDlg::OnDisplayAdapterDetached(bool atLockScreen)
{
    // The screen is normal again; at the lock screen it comes back with the
    // adapter at unlock, otherwise the program must not claim a simulation
    // it no longer shows.
    if (atLockScreen || m_bDestroyed || CurrentState() != kActive) {
        return;
    }
    // Leads to Standby, which also releases the hot keys and hides the floating window.
    SetTarget(0, -1);
}

void CCTestDlg::ShowPopupMenu()
{
    std::unique_ptr<QMenu> menu = BuildPopupMenu();
    const QAction* chosen = menu->exec(QCursor::pos());
    const UINT command = CPopupMenu::CommandOf(chosen);
    // The menu runs its own event loop, so the program can have ended while it was open.
    if (command != 0 && !m_bDestroyed) {
        PostMessage(GetSafeHwnd(), WM_COMMAND, command, 0);
    }
}

// Raises the first window that applies. A modal dialog comes before the others because it blocks
// their input, so raising one of them would not help the user.
void CCTestDlg::BringToForeground()
{
    if (QWidget* modal = QApplication::activeModalWidget()) {
        modal->raise();
        modal->activateWindow();
    } else if (m_monSelDlg && m_monSelDlg->IsShown()) {
        m_monSelDlg->Raise();
    } else if (isVisible()) {
        raise();
        activateWindow();
    }
}

// ---- commands ----------------------------------------------------------------

LRESULT CCTestDlg::OnCommand(WPARAM wParam, LPARAM)
{
    switch (LOWORD(wParam)) {
        case ID_SETTINGS:
            OnSettings();
            break;
        case ID_EXIT:
            Exit();
            break;
        case ID_CAPTURE:
            OnCapture();
            break;
        case ID_FLOATING:
            OnFloatingWindow();
            break;
        case ID_ABOUT:
            OnAbout();
            break;
        case ID_MONITOR_SELECTION:
            OnMonitorSelection();
            break;
        default:
            // The severity items have no case of their own: SeverityOf gives a percentage for
            // their ids, and a command that has none is ignored.
            if (const auto percent = CPopupMenu::SeverityOf(LOWORD(wParam))) {
                OnSeverity(*percent);
            }
            break;
    }
    return 0;
}

// Opens the settings without waiting for them. m_bBusy and m_bSettingsOpen stay set after the
// return, until OnSettingsOK or RestoreHotKeysFromRegistry clears them.
void CCTestDlg::OnSettings()
{
    if (CurrentState() != kActive || !m_settingsPage) {
        return;
    }
    m_app.m_bBusy = 1;
    m_app.m_bSettingsOpen = 1;
    // A registered key would switch the type instead of reaching the dialog, so the keys are
    // released until it closes.
    UnregisterTypeHotKeys();
    m_settingsPage->Layout();
    // With m_bHotKeysLoaded set, this refreshes the parameters without registering the keys just
    // released.
    LoadTypeSettings(false);
    // This and the splash option are noted for RestoreHotKeysFromRegistry, which puts both back
    // when the settings close without OK.
    m_bFloatingWasVisible = m_floating && m_floating->IsShown();
    m_bSplashWasChecked = m_settingsPage->IsSplashChecked();
    show();
    raise();
    activateWindow();
}

// Keeps the edited keys: they are saved from m_param and then registered. The detailed parameters
// are not saved here, as OnParameterButton has already stored them.
void CCTestDlg::OnSettingsOK()
{
    hide();
    m_app.m_bBusy = 0;
    m_app.m_bSettingsOpen = 0;
    UnregisterTypeHotKeys();
    for (int type = 0; type < kSimulationTypeCount; ++type) {
        if (type == TypeT && !IsTritanEnabled()) {
            continue;
        }
        SaveHotKey(m_param[static_cast<size_t>(type)], HotKeySubkey(type));
    }
    RegisterAllHotKeys();
}

// The way out without OK: the stored keys replace the edited ones, and the floating window and
// splash option return to what OnSettings noted. OnSettings must therefore have run before.
void CCTestDlg::RestoreHotKeysFromRegistry(bool showInControls)
{
    hide();
    m_app.m_bBusy = 0;
    m_app.m_bSettingsOpen = 0;
    for (int type = 0; type < kSimulationTypeCount; ++type) {
        LoadHotKey(m_param[static_cast<size_t>(type)], HotKeySubkey(type));
        if (showInControls) {
            ShowHotKeyInControl(type);
        }
    }
    UnregisterTypeHotKeys();
    RegisterAllHotKeys();
    if (m_floating) {
        if (m_bFloatingWasVisible) {
            m_floating->Show();
        } else {
            m_floating->Hide();
        }
    }
    SetEnableSplash(m_bSplashWasChecked);
}

// Used when the user closes the settings: the parameters are loaded again and the controls show
// the stored keys. DiscardAndCloseSettings, used on a change of state, does neither.
void CCTestDlg::OnSettingsClose()
{
    LoadTypeSettings(false);
    RestoreHotKeysFromRegistry(true);
}

void CCTestDlg::DiscardAndCloseSettings()
{
    RestoreHotKeysFromRegistry(false);
}

void CCTestDlg::OnFloatingCheck()
{
    if (!m_floating || !m_settingsPage) {
        return;
    }
    if (m_floating->IsShown()) {
        m_floating->Hide();
        m_settingsPage->SetFloatingChecked(false);
        return;
    }
    m_floating->Show();
    m_settingsPage->SetFloatingChecked(true);
    RefreshFloatingHighlight(4);
    // The floating window has just been shown, so the settings window is brought to the front
    // again.
    raise();
    activateWindow();
}

void CCTestDlg::OnParameterButton(int type)
{
    if (!IsValidSimulationType(type)) {
        return;
    }
    // The dialog works on a copy; only OK takes it over and stores it.
    CParameter working = m_param[static_cast<size_t>(type)];
    const TargetMonitor target{m_app.m_hTargetDevice, m_app.m_nModelIndex};
    CDlgSimulationSetting dialog(&working, type, target, this);
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    m_param[static_cast<size_t>(type)] = working;
    CSettingStandard store;
    // Stored at once, so closing the settings dialog without OK later does not take these
    // parameters back.
    store.SaveDetailed(type, working);
    store.WriteVertices(type, working);
}

void CCTestDlg::closeEvent(QCloseEvent* event)
{
    // Keeps Qt from closing the window itself. OnSettingsClose hides it, and the controller goes
    // on running behind the tray icon.
    event->ignore();
    if (isVisible() && !m_bDestroyed) {
        OnSettingsClose();
    }
}

void CCTestDlg::reject()
{
    // Escape does not close the settings dialog.
}

void CCTestDlg::OnCapture()
{
    if (CurrentState() != kActive || !m_parts.capture || m_app.m_bBusy || !IsCaptureAvailable()) {
        return;
    }
    // Stays set through the delay until OnTimer has run the capture, so that operations which test
    // it do not start in between.
    m_app.m_bBusy = 1;
    // Only the low word counts: 16 starts the delay, while 15 gets the message and frees the busy
    // flag at once.
    if ((GetTargetColors() & 0xFFFFu) > 15) {
        m_captureTimer.start(kCaptureDelayMs);
    } else {
        m_app.ShowAppMessage(hwstrings::IDS_CAPTURE_COLOUR_DEPTH);
        m_app.m_bBusy = 0;
    }
}

LRESULT CCTestDlg::OnTimer(WPARAM wParam, LPARAM)
{
    if (wParam != kCaptureTimerId) {
        return 0;
    }
    m_captureTimer.stop();
    if (m_parts.capture) {
        m_parts.capture(*this);
    }
    // Ends the busy time begun in OnCapture, whether a picture was saved or not.
    m_app.m_bBusy = 0;
    return 0;
}

void CCTestDlg::OnFloatingWindow()
{
    if (CurrentState() != kActive || !m_floating) {
        return;
    }
    if (m_floating->IsShown()) {
        m_floating->Hide();
    } else {
        m_floating->Show();
    }
    RefreshFloatingHighlight(4);
}

void CCTestDlg::OnAbout()
{
    if (m_app.m_bBusy) {
        return;
    }
    m_app.m_bBusy = 1;
    {
        // The inner block destroys the dialog before the busy flag is cleared.
        CAboutDlg about;
        about.exec();
    }
    m_app.m_bBusy = 0;
}

void CCTestDlg::OnMonitorSelection()
{
    // Tests the conflict flag and not for Active, because a monitor must also be selectable in
    // Standby, where there is no target yet.
    if (m_bConflictFree && m_monSelDlg && m_monSelDlg->MonitorCount() >= 1) {
        m_monSelDlg->ShowSelection(static_cast<int>(kSelectionShown));
    }
}

void CCTestDlg::OnSeverity(std::uint32_t percent)
{
    if (CurrentState() != kActive || CSettingStandard().IsDetailedMode()) {
        return;
    }
    if (!SetSeverity(percent)) {
        qCWarning(lcApply, "the severity %u %% could not be stored; the monitor keeps %u %%",
                  percent, GetSeverity());
        return;
    }
    // Must come before the request: ApplyType writes what m_param holds, and only this load brings
    // the new severity into it.
    LoadTypeSettings(false);
    // Original has no severity; a monitor switched to another colour mode
    // at its own controls is left so, as a re-apply leaves it.
    RunUserRequest([this] {
        const SimulationType type = GetTypeCurrent();
        if (type == TypeNA || (m_monSelDlg && m_monSelDlg->IsShown()) || m_app.m_bBusy ||
            !IsTargetModeMatching()) {
            return -1;
        }
        return static_cast<int>(type);
    });
}

// Ends the program once; later calls return at the first test. The flag is set before the clean-up
// starts, so that messages caused by the clean-up itself are dropped in WindowProc.
void CCTestDlg::Exit()
{
    if (m_bDestroyed) {
        return;
    }
    m_bDestroyed = true;
    m_trayTimer.stop();
    m_captureTimer.stop();
    hide();
    AddOrUpdateTrayIcon(kTrayDelete, 0, QString());
    UnregisterTypeHotKeys();
    m_app.m_bHotKeysLoaded = 0;
    // False for a controller that ends before OnInitDialog has run, when there is nothing to
    // release.
    if (m_bLockLibraryInitialised) {
        QMLRelease();
        m_bLockLibraryInitialised = false;
    }
    if (m_floating) {
        m_floating->Hide();
    }
    if (m_monSelDlg) {
        m_monSelDlg->Destroy();
    }
    // Cleared so that later message boxes do not use this window as their parent.
    if (m_app.m_pMainWnd == this) {
        m_app.m_pMainWnd = nullptr;
    }
    // Comes last, so that whoever receives it finds the clean-up finished.
    Q_EMIT ProgramEnded(0);
}
