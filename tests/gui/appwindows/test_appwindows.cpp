// The controller with its real floating palette and settings dialog: a click
// on a type button switches the virtual monitor, the settings dialog edits,
// stores and discards hot keys, and the states show and hide the palette.
#include <gtest/gtest.h>

#include <QMessageBox>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>

#include "app/cfloatingwindow.h"
#include "app/cpopupmenu.h"
#include "app/csettingspage.h"
#include "engine/simulationtype.h"
#include "settings/cregistry.h"
#include "tests/gui/app/controllerfakes.h"
#include "tests/support/hwchild.h"
#include "windows/cfloatingctrl.h"
#include "windows/chotkeyfield.h"
#include "windows/cpicbutton.h"
#include "windows/cpicbuttonb.h"
#include "windows/cpicbuttonc.h"
#include "windows/cpicturecheckbox.h"
#include "windows/csettingspanel.h"
#include "windows/vocab/stringtable.h"

namespace {

using namespace apptest;

// The modifiers the untouched TypeP key is registered with. In Win32 hot key bits this is 1 | 2 |
// 4 = 7, to be compared with the masks in HotKeyTable and not with the stored m_hotKeyMod.
constexpr UINT kAllMods = MOD_ALT | MOD_CONTROL | MOD_SHIFT;

// sendEvent delivers straight to the widget and returns after its handlers have run, so the
// effects of a click can be checked on the next line without waiting for the event loop.
void ClickCentre(QWidget* w)
{
    const QPointF local(w->rect().center());
    const QPointF global(w->mapToGlobal(w->rect().center()));
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    // The buttons argument is the state after the event: Left is still down for the press, and
    // nothing is down for the release.
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

// A monitor whose colour mode is its model's conversion mode, so the
// palette marks the type in force.
VirtualMonitor PlugInConversionMode()
{
    // Each test calls this before Start, so the changed mode is already in place when OnInitDialog
    // runs.
    auto mon = VirtualMonitor::Plug("QV-B05");
    mon.Change([](vmon::VmonState& s) { s.colourMode = 5; });
    return mon;
}

// Builds the controller from the real palette and settings page, with fakes for the selection, the
// tray and the hot key registration. Each factory notes a plain pointer to what it makes while the
// controller takes ownership, so those pointers are good only as long as m_dlg lives.
class AppWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        QrmRelease();
        hwstrings::SetLanguage(hwstrings::Language::English);
    }
    void TearDown() override
    {
        // The controller has to go first, by hand. Members are destroyed in reverse order, so
        // m_keys would otherwise be gone before m_dlg, whose hot key callbacks still refer to it.
        m_dlg.reset();
        QrmRelease();
    }

    // Runs the controller's start-up as far as OnInitDialog. The virtual monitor must be plugged
    // in by then, and m_sel, m_float, m_panel and m_tray are null until their factories have been
    // called.
    CCTestDlg& Start()
    {
        ControllerParts parts;
        parts.selection = [this](CCTestDlg& c) -> std::unique_ptr<ISelectionDialog> {
            auto s = std::make_unique<FakeSelection>(c.GetSafeHwnd());
            m_sel = s.get();
            return s;
        };
        parts.floating = [this](CCTestDlg& c) -> std::unique_ptr<IFloatingWindow> {
            auto f = std::make_unique<CFloatingWindow>(c, m_app);
            m_float = &f->Window();
            return f;
        };
        // Tests touch m_panel only after the dialog has been opened, since nothing sets it before
        // this factory runs.
        parts.settingsPage = [this](CCTestDlg& c) -> std::unique_ptr<ISettingsPage> {
            auto p = std::make_unique<CSettingsPage>(c, m_app);
            m_panel = &p->Panel();
            return p;
        };
        parts.tray = [this](CCTestDlg&) -> std::unique_ptr<ITrayIcon> {
            auto t = std::make_unique<FakeTray>();
            m_tray = t.get();
            return t;
        };
        // Registrations end up in m_keys instead of the system, so a test can read which window
        // holds which id, modifiers and key, and no real key combination is taken.
        parts.registerHotKey = [this](HWND w, int id, UINT m, UINT vk) {
            return m_keys.Register(w, id, m, vk);
        };
        parts.unregisterHotKey = [this](HWND w, int id) { return m_keys.Unregister(w, id); };
        parts.trayRoundMs = 5;
        m_dlg = std::make_unique<CCTestDlg>(m_app, std::move(parts));
        // EXPECT and not ASSERT, because a googletest ASSERT can only be used in a function that
        // returns void.
        EXPECT_TRUE(m_dlg->OnInitDialog());
        return *m_dlg;
    }

    // SendMessage returns after the message has been handled, so the new state can be checked
    // right after the call.
    LRESULT Send(UINT message, WPARAM w = 0, LPARAM l = 0)
    {
        return SendMessage(m_dlg->GetSafeHwnd(), message, w, l);
    }

    // The settings dialog as the Settings command opens it, with a field focused.
    void OpenSettings(int focusType)
    {
        Send(WM_COMMAND, ID_SETTINGS);
        ASSERT_TRUE(m_dlg->isVisible());
        // A widget gets keyboard focus only in the active window, so the dialog is activated
        // before setFocus. The change may arrive with later events, which is why the last step
        // waits for it. A failed ASSERT here leaves this helper, not the calling test.
        QApplication::setActiveWindow(m_dlg.get());
        m_panel->HotKeyField(focusType)->setFocus();
        ASSERT_TRUE(WaitFor([&] { return m_panel->HotKeyField(focusType)->hasFocus(); }));
    }

    // What is registered for the controller's window under the id that equals the type. A type
    // without a registration gives {0, 0}, so "not held" can be compared like any other value.
    std::pair<UINT, UINT> Held(int type) const
    {
        const auto it = m_keys.held.find({m_dlg->GetSafeHwnd(), type});
        return it == m_keys.held.end() ? std::make_pair(0u, 0u) : it->second;
    }

    static CParameter StoredKey(int type)
    {
        CParameter p;
        // Reads the settings store afresh. Together with m_dlg->Parameter(), the controller's
        // working copy, this lets a test tell an edit in progress from a stored one.
        CRegistry().LoadHotKey(p, std::string(NamesOfSimulationType(type)->hotKeySubkey));
        return p;
    }

    CCTestApp m_app;
    std::unique_ptr<CCTestDlg> m_dlg;
    FakeSelection* m_sel = nullptr;
    CFloatingCtrl* m_float = nullptr;
    CSettingsPanel* m_panel = nullptr;
    FakeTray* m_tray = nullptr;
    HotKeyTable m_keys;
};

}  // namespace

TEST_F(AppWindows, ATypeButtonSwitchesTheMonitorAndStaysPressed)
{
    const auto mon = PlugInConversionMode();
    Start();
    ASSERT_TRUE(m_float->IsShown());
    // The starting point is the identity matrix with TypeNA pressed; without this check the later
    // "not identity" would not prove that the click did the switching.
    ASSERT_TRUE(IsIdentity(mon.Shown()));
    ASSERT_TRUE(m_float->TypeButton(TypeNA)->IsPressed());

    ClickCentre(m_float->TypeButton(TypeD));
    EXPECT_EQ(CRegistry().GetTypeCurrent(), TypeD);
    EXPECT_FALSE(IsIdentity(mon.Shown()));
    EXPECT_TRUE(m_float->TypeButton(TypeD)->IsPressed());
    EXPECT_FALSE(m_float->TypeButton(TypeNA)->IsPressed());
    EXPECT_EQ(m_sel->ignores, 1) << "the poll is told the change is ours";

    ClickCentre(m_float->TypeButton(TypeNA));
    EXPECT_EQ(CRegistry().GetTypeCurrent(), TypeNA);
    EXPECT_TRUE(IsIdentity(mon.Shown()));
}

TEST_F(AppWindows, AClickWhileAnotherApplicationHoldsTheShortLockWritesNothing)
{
    const auto mon = PlugInConversionMode();
    Start();
    // The lock is taken from a separate process, as another application would hold it, and stays
    // held while the click is handled.
    hwtest::Child holder(hwtest::BinPath("monlock_holder"), {});
    ASSERT_EQ(holder.Ask("init"), "00000000");
    ASSERT_EQ(holder.Ask("short SN123456 QV-B05 0"), "00000000");
    // Counted after start-up and after the lock is taken, so a difference could only come from the
    // click.
    const auto writes = mon.Writes();

    ClickCentre(m_float->TypeButton(TypeP));
    EXPECT_EQ(mon.Writes(), writes);
    EXPECT_EQ(CRegistry().GetTypeCurrent(), TypeNA);
    // A refused switch must also leave the palette alone: the type still in force stays pressed,
    // and the clicked button does not.
    EXPECT_TRUE(m_float->TypeButton(TypeNA)->IsPressed());
    EXPECT_FALSE(m_float->TypeButton(TypeP)->IsPressed());
}

// The palette takes the short lock and asks nothing before it (its buttons
// are disabled while the monitor is not ready): with the monitor not ready
// and the lock held, the lock is what its warning names.
TEST_F(AppWindows, AClickThatIsRefusedTheShortLockSaysSoInOneWarning)
{
    const auto mon = PlugInConversionMode();
    Start();
    // Changed only after Start, when the palette has already come up for a ready monitor, so the
    // button still accepts the click.
    mon.Change([](vmon::VmonState& s) { s.readyValue = 2; });
    hwtest::Child holder(hwtest::BinPath("monlock_holder"), {});
    ASSERT_EQ(holder.Ask("init"), "00000000");
    ASSERT_EQ(holder.Ask("short SN123456 QV-B05 0"), "00000000");
    const auto writes = mon.Writes();

    LogRecorder log;
    ClickCentre(m_float->TypeButton(TypeP));
    EXPECT_EQ(mon.Writes(), writes);
    // Comparing the whole list checks the wording and also that there is exactly one line. The
    // recorder is created just before the click, so nothing logged during start-up is in it.
    EXPECT_EQ(log.Take(), std::vector<std::string>{
                              "hueweave.apply: switching monitor \"QV-B05\" (serial "
                              "\"SN123456\") to TypeP: locked by another application that is "
                              "talking to the monitor"});
}

TEST_F(AppWindows, StandbyHidesThePaletteAndActiveBringsItBack)
{
    const auto mon = PlugInConversionMode();
    Start();
    ASSERT_TRUE(m_float->IsShown());
    // Kept because the target is about to be taken away; the same pair is sent later to bring
    // Active back.
    const std::int32_t device = m_app.m_hTargetDevice;
    const int row = m_app.m_nModelIndex;
    // Device 0 with row -1 reports that there is no target, which puts the controller in Standby.
    Send(UWM_TARGET_CHANGED, 0, -1);
    EXPECT_EQ(m_dlg->CurrentState(), CCTestDlg::kStandby);
    EXPECT_FALSE(m_float->IsShown());
    // Hiding for Standby must not touch the stored setting, for that is what tells the next Active
    // to show the palette again. The close button below does clear it, so the same round trip then
    // leaves the palette hidden.
    EXPECT_TRUE(CRegistry().GetEnableFloating());
    Send(UWM_TARGET_CHANGED, static_cast<WPARAM>(device), row);
    EXPECT_TRUE(m_float->IsShown());

    // Closed by the user, it stays closed in the next Active.
    ClickCentre(m_float->CloseButton());
    EXPECT_FALSE(m_float->IsShown());
    EXPECT_FALSE(CRegistry().GetEnableFloating());
    Send(UWM_TARGET_CHANGED, 0, -1);
    Send(UWM_TARGET_CHANGED, static_cast<WPARAM>(device), row);
    EXPECT_FALSE(m_float->IsShown());
}

TEST_F(AppWindows, EndingTheProgramKeepsTheStoredVisibility)
{
    const auto mon = PlugInConversionMode();
    Start();
    ASSERT_TRUE(m_float->IsShown());
    m_dlg->Exit();
    EXPECT_FALSE(m_float->IsShown());
    // A palette that goes because the program ends was not closed by the user, so the setting
    // stays on for the next start.
    EXPECT_TRUE(CRegistry().GetEnableFloating());
}

TEST_F(AppWindows, TheSettingsCommandAndTheTrayDoubleClickOpenTheDialog)
{
    const auto mon = PlugInConversionMode();
    Start();
    Send(UWM_TRAY_NOTIFY, 0, WM_LBUTTONDBLCLK);
    EXPECT_TRUE(m_dlg->isVisible());
    EXPECT_EQ(m_dlg->size(), QSize(500, 465));
    EXPECT_TRUE(m_keys.held.empty()) << "typed combinations must reach the fields";
    // Key code 0x71 is F2, the key TypeP has until it is edited.
    EXPECT_EQ(m_panel->HotKeyField(TypeP)->Text().toStdString(), "Ctrl+Alt+Shift+F2");
    EXPECT_TRUE(WaitFor([&] { return m_panel->FloatingCheck()->isChecked(); }));
    // The menu offers Settings now that the dialog exists.
    const auto menu = m_dlg->BuildPopupMenu();
    // The entry is found by its command and not by its text. If it were missing, the flag would
    // stay false and the test would fail.
    bool settingsEnabled = false;
    for (QAction* a : menu->actions()) {
        if (CPopupMenu::CommandOf(a) == ID_SETTINGS) {
            settingsEnabled = a->isEnabled();
        }
    }
    EXPECT_TRUE(settingsEnabled);
}

TEST_F(AppWindows, ANewKeyWorksAtOnceAndOkStoresAllFour)
{
    const auto mon = PlugInConversionMode();
    Start();
    OpenSettings(TypeD);
    QTest::keyClick(m_panel->HotKeyField(TypeD), Qt::Key_D, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(Held(TypeD), std::make_pair(static_cast<UINT>(MOD_CONTROL | MOD_ALT), UINT('D')));
    // Opening the dialog gave up all four registrations, so the table holds just the one made by
    // this edit.
    EXPECT_EQ(m_keys.held.size(), 1u) << "only the edited key while the dialog is open";
    EXPECT_EQ(StoredKey(TypeD).m_hotKeyVk, 0x72) << "not stored before OK";

    ClickCentre(m_panel->OkButton());
    EXPECT_FALSE(m_dlg->isVisible());
    EXPECT_EQ(m_app.m_bBusy, 0);
    EXPECT_EQ(StoredKey(TypeD).m_hotKeyVk, 'D');
    // The stored modifiers are numbered differently from the registered ones: Ctrl+Alt is 6 here,
    // while MOD_CONTROL | MOD_ALT is 2 | 1 = 3.
    EXPECT_EQ(StoredKey(TypeD).m_hotKeyMod, 6);
    for (int type : {TypeP, TypeT, TypeNA}) {
        // Unedited keys follow the type's number: TypeP is 0 and has 0x71 (F2), TypeT is 2 and has
        // 0x73 (F4).
        EXPECT_EQ(StoredKey(type).m_hotKeyVk, 0x71 + type) << type;
    }
    ASSERT_EQ(m_keys.held.size(), 4u);
    EXPECT_EQ(Held(TypeP), std::make_pair(kAllMods, 0x71u));
    EXPECT_EQ(Held(TypeD), std::make_pair(static_cast<UINT>(MOD_CONTROL | MOD_ALT), UINT('D')));

    // The key switches the monitor as any hot key does.
    Send(WM_HOTKEY, 0, MAKELPARAM(MOD_CONTROL | MOD_ALT, 'D'));
    EXPECT_EQ(CRegistry().GetTypeCurrent(), TypeD);
}

// A key without a modifier typed into the dialog: the program's own
// question comes up; No leaves the key the field had and holds, Yes takes it.
TEST_F(AppWindows, AKeyWithoutModifierIsAskedAboutFirst)
{
    const auto mon = PlugInConversionMode();
    Start();
    OpenSettings(TypeD);
    // No comes first because it must leave the old key in place, so the Yes round starts from the
    // same field.
    for (const auto answer : {QMessageBox::No, QMessageBox::Yes}) {
        SCOPED_TRACE(answer == QMessageBox::Yes ? "Yes" : "No");
        QString asked;
        QTimer timer;
        timer.setInterval(10);
        // The question is modal, so keyClick does not return until it is answered. The timer has
        // to be running beforehand; it fires inside the box's own event loop, notes the text and
        // presses the button. The empty check keeps it to one answer per round.
        QObject::connect(&timer, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box && asked.isEmpty()) {
                asked = box->text();
                box->button(answer)->click();
            }
        });
        timer.start();
        QTest::keyClick(m_panel->HotKeyField(TypeD), Qt::Key_C);
        timer.stop();
        EXPECT_EQ(asked, hwstrings::LoadString(208));
        if (answer == QMessageBox::No) {
            EXPECT_EQ(m_panel->HotKeyField(TypeD)->Text(), QStringLiteral("Ctrl+Alt+Shift+F3"));
            EXPECT_EQ(m_dlg->Parameter(TypeD).m_hotKeyVk, 0x72);
            // The dialog holds only the keys edited in it.
            EXPECT_EQ(Held(TypeD), std::make_pair(0u, 0u));
        } else {
            EXPECT_EQ(m_panel->HotKeyField(TypeD)->Text(), QStringLiteral("C"));
            EXPECT_EQ(m_dlg->Parameter(TypeD).m_hotKeyVk, 'C');
            EXPECT_EQ(Held(TypeD), std::make_pair(0u, UINT('C')));
        }
        // The message box took the activation and the focus, so both are handed back before the
        // next round types its key.
        QApplication::setActiveWindow(m_dlg.get());
        m_panel->HotKeyField(TypeD)->setFocus();
        ASSERT_TRUE(WaitFor([&] { return m_panel->HotKeyField(TypeD)->hasFocus(); }));
    }
}

TEST_F(AppWindows, TheCloseBoxDiscardsTheEdits)
{
    const auto mon = PlugInConversionMode();
    Start();
    OpenSettings(TypeP);
    QTest::keyClick(m_panel->HotKeyField(TypeP), Qt::Key_Backspace);
    // Backspace empties the field, which the controller keeps as key code 0.
    EXPECT_EQ(m_dlg->Parameter(TypeP).m_hotKeyVk, 0);
    const bool splashBefore = CRegistry().GetEnableSplash();
    QTest::mouseClick(m_panel->SplashCheck(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 9));
    EXPECT_NE(CRegistry().GetEnableSplash(), splashBefore) << "the box writes at once";

    m_dlg->close();
    EXPECT_FALSE(m_dlg->isVisible());
    // The edit must be undone in the controller's copy and in the field, and must never have
    // reached the store. All four keys are registered again as well.
    EXPECT_EQ(m_dlg->Parameter(TypeP).m_hotKeyVk, 0x71);
    EXPECT_EQ(m_panel->HotKeyField(TypeP)->KeyCode(), 0x71);
    EXPECT_EQ(StoredKey(TypeP).m_hotKeyVk, 0x71);
    EXPECT_EQ(m_keys.held.size(), 4u);
    // The splash box writes to the store when it is clicked, so discarding means writing the
    // earlier value back, not just leaving out a save.
    EXPECT_EQ(CRegistry().GetEnableSplash(), splashBefore) << "the splash box is restored";
}

TEST_F(AppWindows, StandbyWhileEditingDiscardsAndCloses)
{
    const auto mon = PlugInConversionMode();
    Start();
    OpenSettings(TypeT);
    QTest::keyClick(m_panel->HotKeyField(TypeT), Qt::Key_T, Qt::ControlModifier);
    // Makes sure the edit was taken; otherwise finding 0x73 (F4) again afterwards would prove
    // nothing.
    ASSERT_EQ(m_dlg->Parameter(TypeT).m_hotKeyVk, 'T');
    Send(UWM_TARGET_CHANGED, 0, -1);
    EXPECT_FALSE(m_dlg->isVisible());
    EXPECT_EQ(m_dlg->Parameter(TypeT).m_hotKeyVk, 0x73);
    EXPECT_EQ(StoredKey(TypeT).m_hotKeyVk, 0x73);
    // Unlike the close box, which registers all four keys again, this way out ends in Standby with
    // none.
    EXPECT_TRUE(m_keys.held.empty()) << "Standby holds no keys";
}

TEST_F(AppWindows, TheFloatingBoxShowsAndHidesThePalette)
{
    const auto mon = PlugInConversionMode();
    Start();
    OpenSettings(TypeP);
    QTest::mouseClick(m_panel->FloatingCheck(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 9));
    EXPECT_FALSE(m_float->IsShown());
    EXPECT_FALSE(m_panel->FloatingCheck()->isChecked());
    EXPECT_FALSE(CRegistry().GetEnableFloating());
    QTest::mouseClick(m_panel->FloatingCheck(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 9));
    EXPECT_TRUE(m_float->IsShown());
    EXPECT_TRUE(m_panel->FloatingCheck()->isChecked());
    // The palette has to come back with the type in force marked, not with bare buttons.
    EXPECT_TRUE(m_float->TypeButton(TypeNA)->IsPressed());
    // The palette's own close button: the box follows.
    ClickCentre(m_float->CloseButton());
    // The box catches up with the palette a little later, so its state is awaited here, while
    // after a click on the box itself it can be read at once.
    ASSERT_TRUE(WaitFor([&] { return !m_panel->FloatingCheck()->isChecked(); }));
    // Closing the dialog puts the palette back as it was when it opened.
    m_dlg->close();
    EXPECT_TRUE(m_float->IsShown());
}
