// The controller's state machine and rules, driven through its window
// messages as the polling thread, the selection dialog, the tray and the X
// server would drive them, on virtual monitors.
#include <gtest/gtest.h>

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>

#include "app/appresources.h"
#include "app/caboutdlg.h"
#include "app/cpopupmenu.h"
#include "hwversion.h"
#include "platform/catomtable.h"
#include "platform/cnamedmutex.h"
#include "settings/cregistry.h"
#include "tests/gui/app/controllerfakes.h"
#include "tests/support/hwchild.h"
#include "windows/vocab/stringtable.h"

namespace {

using namespace apptest;

// The stored default hot keys: Shift+Ctrl+Alt and F2-F5, as the key grab
// delivers them.
constexpr UINT kDefaultMods = MOD_ALT | MOD_CONTROL | MOD_SHIFT;
// Adding a type gives the key of that type: 0x71 + 0 is F2 and 0x71 + 3 is F5 (0x74).
constexpr UINT kF2 = 0x71;

// Runs a real CCTestDlg on fakes for the selection dialog, floating window, tray and hot keys. A
// test sets the m_with and other option flags first, calls Start, sends window messages, and then
// reads the fakes, the registry and the virtual monitor.
class Controller : public ::testing::Test {
protected:
    void SetUp() override
    {
        QrmRelease();
        hwstrings::SetLanguage(hwstrings::Language::English);
    }

    void TearDown() override
    {
        // The controller goes first, so that nothing of it is left to run when QrmRelease is
        // called.
        m_dlg.reset();
        QrmRelease();
    }

    // Turns the fixture's flags into ControllerParts, builds the controller and initialises it.
    // Flags changed after this call no longer affect which parts exist. Pass false when the
    // program is expected to end during initialisation.
    CCTestDlg& Start(bool expectInit = true)
    {
        ControllerParts parts;
        parts.selection = [this](CCTestDlg& c) -> std::unique_ptr<ISelectionDialog> {
            auto s = std::make_unique<FakeSelection>(c.GetSafeHwnd());
            s->selectFirst = m_selectFirst;
            // The controller takes ownership of the fake and the fixture keeps only a raw pointer,
            // which must not be used once m_dlg is reset. The floating window and tray below work
            // the same way.
            m_sel = s.get();
            return s;
        };
        // Without the flag the factory stays empty, which is how a controller without a floating
        // window is made. Capture follows the same pattern.
        if (m_withFloating) {
            parts.floating = [this](CCTestDlg&) -> std::unique_ptr<IFloatingWindow> {
                auto f = std::make_unique<FakeFloating>();
                m_float = f.get();
                return f;
            };
        }
        parts.tray = [this](CCTestDlg&) -> std::unique_ptr<ITrayIcon> {
            auto t = std::make_unique<FakeTray>();
            t->hostAvailable = m_hostAvailable;
            m_tray = t.get();
            return t;
        };
        if (m_withCapture) {
            parts.capture = [this](CCTestDlg&) { ++m_captures; };
        }
        parts.registerHotKey = [this](HWND w, int id, UINT m, UINT vk) {
            return m_keys.Register(w, id, m, vk);
        };
        parts.unregisterHotKey = [this](HWND w, int id) { return m_keys.Unregister(w, id); };
        // Short rounds keep the tray tests quick: sixty of them take about 60 * 5 = 300 ms.
        parts.trayRoundMs = 5;
        m_dlg = std::make_unique<CCTestDlg>(m_app, std::move(parts));
        // Connected before OnInitDialog, because the program can already end while that call runs,
        // for example during the question about taken hot keys.
        QObject::connect(m_dlg.get(), &CCTestDlg::ProgramEnded, [this](int code) {
            m_ended = code;
            if (m_exitLoops) {
                QCoreApplication::exit(code);
            }
        });
        // A non-fatal check, since gtest's ASSERT macros cannot be used in a function that returns
        // a value.
        EXPECT_EQ(m_dlg->OnInitDialog(), expectInit);
        return *m_dlg;
    }

    HWND Hwnd() const { return m_dlg->GetSafeHwnd(); }
    LRESULT Send(UINT message, WPARAM w = 0, LPARAM l = 0)
    {
        // SendMessage returns after the controller has handled the message, so a test can check
        // the direct effects on the next line. Effects that are posted need WaitFor.
        return SendMessage(Hwnd(), message, w, l);
    }
    // WM_HOTKEY as the key grab delivers it: RegisterHotKey modifiers, written
    // out here rather than converted from the stored ones, so that a wrong
    // conversion in the controller cannot cancel itself out.
    void PressHotKey(UINT vk, UINT grabMods = kDefaultMods)
    {
        // The modifiers go into the low word and the key into the high word: Alt 1, Ctrl 2 and
        // Shift 4 make 7, so the default F2 key is 0x00710007. wParam is 0 for every type, so the
        // controller has to find the type from key and modifiers.
        Send(WM_HOTKEY, 0, MAKELPARAM(grabMods, vk));
    }
    SimulationType TypeCurrent()
    {
        // A fresh CRegistry reads what is recorded in the store, not what the controller believes
        // it recorded.
        CRegistry reg;
        return reg.GetTypeCurrent();
    }

    // Declared before m_dlg and therefore destroyed after it, because the controller is built on
    // this object.
    CCTestApp m_app;
    std::unique_ptr<CCTestDlg> m_dlg;
    FakeSelection* m_sel = nullptr;
    FakeFloating* m_float = nullptr;
    FakeTray* m_tray = nullptr;
    HotKeyTable m_keys;
    bool m_selectFirst = true;
    bool m_withFloating = true;
    bool m_withCapture = false;
    bool m_hostAvailable = true;
    bool m_exitLoops = false;  // ending leaves the event loops, as in the program
    int m_captures = 0;
    // -1 means that ProgramEnded has not been reported. 0 cannot serve for that, as it is the code
    // of a normal exit.
    int m_ended = -1;
};

TEST_F(Controller, StartsActiveOnTheDiscoveredTargetWithKeysTrayAndCurrentType)
{
    const auto mon = VirtualMonitor::Plug("QV-B05");
    mon.Change([](vmon::VmonState& s) { s.colourMode = 5; });  // the model's conversion mode
    Start();
    EXPECT_EQ(m_dlg->CurrentState(), CCTestDlg::kActive);
    EXPECT_TRUE(m_tray->added);
    EXPECT_EQ(m_tray->icon, kIconActive);
    EXPECT_EQ(m_tray->tip, QStringLiteral("Hueweave Version " HUEWEAVE_VERSION));
    EXPECT_EQ(m_app.m_strLockName1, "SN123456");
    EXPECT_EQ(m_app.m_strLockName2, "QV-B05");
    EXPECT_EQ(m_app.m_nModelIndex, 1);
    EXPECT_EQ(m_app.m_bHotKeysLoaded, 1);
    ASSERT_EQ(m_keys.held.size(), 4u);
    // The type number doubles as the hot key id, and the keys follow in the same order, so id 3
    // (TypeNA) holds F5.
    for (int type = 0; type < 4; ++type) {
        // Stored Shift+Ctrl+Alt becomes the grab's Alt|Ctrl|Shift.
        const auto key = m_keys.held.at({Hwnd(), type});
        EXPECT_EQ(key.first, static_cast<UINT>(MOD_ALT | MOD_CONTROL | MOD_SHIFT)) << type;
        EXPECT_EQ(key.second, kF2 + static_cast<UINT>(type)) << type;
    }
    // The floating window is shown (EnableFloating absent counts as 1) and
    // marks the recorded type, which was re-applied: Original.
    EXPECT_TRUE(m_float->shown);
    // TypeNA is the type without a conversion, so the mark on it and an identity matrix at the
    // monitor belong together.
    EXPECT_EQ(m_float->Last(), TypeNA);
    EXPECT_TRUE(IsIdentity(mon.Shown()));
    EXPECT_EQ(m_app.m_pMainWnd, m_dlg.get());
}

TEST_F(Controller, AMonitorInAnotherColourModeIsLeftAloneUntilAKeyIsPressed)
{
    const auto mon = VirtualMonitor::Plug("QV-B05");
    mon.Change([](vmon::VmonState& s) { s.colourMode = 1; });
    Start();
    EXPECT_EQ(m_dlg->CurrentState(), CCTestDlg::kActive);
    // Starting is no request by the user, so a monitor in another colour mode must not be touched
    // at all, and no type is marked (-1).
    EXPECT_EQ(mon.Writes(), 0u);
    EXPECT_EQ(m_float->Last(), -1);
    EXPECT_EQ(mon.State().colourMode, 1u);
    // The key is a request: it may switch the colour mode from 1 to the conversion mode 5 before
    // it applies the type.
    PressHotKey(kF2 + TypeP);
    EXPECT_EQ(mon.State().colourMode, 5u);
    EXPECT_EQ(m_float->Last(), TypeP);
}

TEST_F(Controller, EachHotKeySwitchesTheMonitorToItsTypeOnEveryMatrixMethod)
{
    for (const char* profile : {"QV-B05", "QV-A02", "multistep"}) {
        SCOPED_TRACE(profile);
        // Each profile gets its own runtime directory and a QrmRelease before its monitor is
        // plugged in, so that it starts apart from the profile before.
        setenv("XDG_RUNTIME_DIR", hwtest::MakeTempDir("run").c_str(), 1);
        QrmRelease();
        const auto mon = VirtualMonitor::Plug(profile);
        Start();
        ASSERT_EQ(m_dlg->CurrentState(), CCTestDlg::kActive);
        std::vector<std::vector<double>> shown;
        // The recorded type at the start is TypeNA, so it comes last and each key makes a real
        // change. shown[0] to shown[3] are then P, D, T and NA.
        for (int type : {TypeP, TypeD, TypeT, TypeNA}) {
            // The counters are compared as differences, because starting up and the earlier keys
            // may have raised them already. Each key must add exactly one ignore and one accept.
            const int ignoresBefore = m_sel->ignores;
            const int acceptsBefore = m_sel->accepts;
            PressHotKey(kF2 + static_cast<UINT>(type));
            EXPECT_EQ(TypeCurrent(), type);
            EXPECT_EQ(m_float->Last(), type);
            EXPECT_EQ(m_sel->ignores, ignoresBefore + 1) << "the poll must not re-apply our write";
            EXPECT_EQ(m_sel->accepts, acceptsBefore + 1) << "the poll compares with what we left";
            EXPECT_TRUE(m_sel->lastAcceptShown);
            shown.push_back(mon.Shown());
        }
        EXPECT_FALSE(IsIdentity(shown[0]));
        EXPECT_NE(shown[0], shown[1]);
        EXPECT_NE(shown[1], shown[2]);
        EXPECT_NE(shown[2], shown[3]);
        if (std::string(profile) != "multistep") {
            // The multistep panel slot keeps the monitor's own white gains.
            EXPECT_TRUE(IsIdentity(shown[3]));
        }
        // Ends this controller before the next pass changes the directory. Start would otherwise
        // build the new one while the old one still exists, since the assignment destroys the old
        // object last.
        m_dlg.reset();
    }
}

TEST_F(Controller, HotKeysAreIgnoredWhenTheRulesSaySo)
{
    const auto mon = VirtualMonitor::Plug("QV-B05");
    Start();
    // arrange sets up one obstacle and restore removes it again. The cases share one controller,
    // so a restore that leaves something behind would make the later cases pass for the wrong
    // reason.
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::function<void()> restore;
        UINT mods;
    };
    // Lives outside the table because the lambdas capture it by reference: arrange starts the
    // process that holds the lock, and restore ends it.
    std::unique_ptr<hwtest::Child> holder;
    const Case cases[] = {
        {"monitor not ready", [&] { mon.Change([](vmon::VmonState& s) { s.readyValue = 2; }); },
         [&] { mon.Change([](vmon::VmonState& s) { s.readyValue = 1; }); }, kDefaultMods},
        {"WaitCN", [&] { Send(UWM_CONFLICT_STATE, 1); }, [&] { Send(UWM_CONFLICT_STATE, 0); },
         kDefaultMods},
        {"selection dialog open", [&] { m_sel->shown = true; }, [&] { m_sel->shown = false; },
         kDefaultMods},
        {"busy", [&] { m_app.m_bBusy = 1; }, [&] { m_app.m_bBusy = 0; }, kDefaultMods},
        {"short lock held by another application",
         [&] {
             holder = std::make_unique<hwtest::Child>(hwtest::BinPath("monlock_holder"),
                                                      std::vector<std::string>{});
             ASSERT_EQ(holder->Ask("init"), "00000000");
             ASSERT_EQ(holder->Ask("short SN123456 QV-B05 0"), "00000000");
         },
         [&] { holder.reset(); }, kDefaultMods},
        {"other modifiers", [] {}, [] {}, MOD_CONTROL | MOD_SHIFT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(TypeCurrent(), TypeNA);
        c.arrange();
        // Taken after arrange, so that only what the key press does is measured.
        const auto writes = mon.Writes();
        // The last case sends Ctrl and Shift without Alt, 2 | 4 = 6 instead of 7. The right key
        // with the wrong modifiers must not match.
        PressHotKey(kF2 + TypeD, c.mods);
        EXPECT_EQ(TypeCurrent(), TypeNA);
        EXPECT_EQ(mon.Writes(), writes);
        c.restore();
    }
    // And with everything back in order the same key works.
    PressHotKey(kF2 + TypeD);
    EXPECT_EQ(TypeCurrent(), TypeD);
    EXPECT_FALSE(IsIdentity(mon.Shown()));
}

// A key that changes nothing at the monitor says why in one warning that
// names the monitor and the step that stopped it; a key the rules ignore on
// purpose (WaitCN) says nothing. The hot key asks whether the monitor is
// ready before it tries the short lock: with both in the way, readiness is
// named.
TEST_F(Controller, AHotKeyThatChangesNothingSaysWhyInOneWarning)
{
    const auto mon = VirtualMonitor::Plug("QV-B05");
    Start();
    // Every expected line contains the monitor's name and serial in this form, so a change to the
    // wording has to be made here once.
    const std::string monitor = "monitor \"QV-B05\" (serial \"SN123456\")";
    std::unique_ptr<hwtest::Child> holder;
    std::unique_ptr<CNamedMutex> other;
    const auto holdLock = [&] {
        holder = std::make_unique<hwtest::Child>(hwtest::BinPath("monlock_holder"),
                                                 std::vector<std::string>{});
        ASSERT_EQ(holder->Ask("init"), "00000000");
        ASSERT_EQ(holder->Ask("short SN123456 QV-B05 0"), "00000000");
    };
    const auto notReady = [&] { mon.Change([](vmon::VmonState& s) { s.readyValue = 2; }); };
    const auto ready = [&] { mon.Change([](vmon::VmonState& s) { s.readyValue = 1; }); };
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::function<void()> restore;
        std::vector<std::string> said;
    };
    // said holds the complete log output of the key press. An empty list, as for WaitCN, demands
    // silence.
    const Case cases[] = {
        {"the monitor refuses the write",
         [&] { mon.FailFeature(0xFF00, 63, vmon::kFaultSet); },
         [&] { mon.FailFeature(0xFF00, 63, 0); },
         {"hueweave.apply: switching " + monitor + " to TypeD: writing the conversion failed"}},
        {"short lock held by another application",
         holdLock,
         [&] { holder.reset(); },
         {"hueweave.apply: switching " + monitor +
          " to TypeD: locked by another application that is talking to the monitor"}},
        {"a conflicting application",
         [&] {
             other = std::make_unique<CNamedMutex>();
             ASSERT_TRUE(other->Create("Global\\Quorvi.Gamutry.LT"));
         },
         [&] {
             other.reset();
             // The refused key has itself taken the controller to WaitCN, so freeing the mutex is
             // not enough. The report that the conflict is over must follow to bring Active back
             // for the next case.
             Send(UWM_CONFLICT_STATE, 0);
         },
         {"hueweave.apply: switching " + monitor +
          " to TypeD: another application that drives the monitors is running"}},
        {"monitor not ready",
         notReady,
         ready,
         {"hueweave.apply: switching " + monitor +
          ": the monitor is not ready to take a conversion"}},
        {"not ready and the short lock held",
         [&] {
             notReady();
             holdLock();
         },
         [&] {
             ready();
             holder.reset();
         },
         {"hueweave.apply: switching " + monitor +
          ": the monitor is not ready to take a conversion"}},
        {"WaitCN", [&] { Send(UWM_CONFLICT_STATE, 1); }, [&] { Send(UWM_CONFLICT_STATE, 0); }, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(TypeCurrent(), TypeNA);
        c.arrange();
        // Created after arrange and once per case, so that neither the preparation nor an earlier
        // case adds lines to the comparison.
        LogRecorder log;
        const auto shown = mon.Shown();
        PressHotKey(kF2 + TypeD);
        EXPECT_EQ(mon.Shown(), shown);
        EXPECT_EQ(log.Take(), c.said);
        c.restore();
        // The recorded type is not checked after a failed key here, so it is set back by hand. The
        // next pass insists on starting from TypeNA.
        CRegistry().SetTypeCurrent(TypeNA);
    }
    // A key that works says nothing.
    LogRecorder log;
    PressHotKey(kF2 + TypeD);
    EXPECT_EQ(TypeCurrent(), TypeD);
    EXPECT_EQ(log.Take(), std::vector<std::string>{});
}

// A load that stops leaves the earlier parameters in use and says so once
// for all the types it stopped for, naming the monitor and the reason.
TEST_F(Controller, ALoadThatStopsSaysWhyOnceForAllItsTypes)
{
    const auto mon = VirtualMonitor::Plug("QV-B05");
    Start();
    // The fault is set only after Start, so the first load has succeeded and there are earlier
    // parameters to fall back on.
    mon.FailFeature(0xFF00, 173, vmon::kFaultGet);
    LogRecorder log;
    // This message makes the controller load the parameters of all four types again. They stop at
    // the same reading, so one line lists them together instead of four lines repeating the
    // reason.
    Send(UWM_MATRIX_CHANGED);
    // The recorded type, Original, is shown already: the re-apply is silent.
    EXPECT_EQ(log.Take(),
              std::vector<std::string>{
                  "hueweave.apply: loading the parameters of TypeP, TypeD, TypeT, TypeNA from "
                  "monitor \"QV-B05\" (serial \"SN123456\"): reading the panel's chromaticities "
                  "failed"});
}

TEST_F(Controller, AStoredExtendedKeyBitDoesNotStopTheKey)
{
    const auto mon = VirtualMonitor::Plug("QV-B05");
    // Stored before Start, because the controller reads its hot keys while it initialises.
    CRegistry reg;
    ASSERT_TRUE(reg.WriteDword("VKey", 'D', std::string(CRegistry::kHotkeyKey) + "\\typeD"));
    ASSERT_TRUE(reg.WriteDword("Mod", 2 | 4 | 8, std::string(CRegistry::kHotkeyKey) + "\\typeD"));
    Start();
    // Stored modifiers use the hot key control's bits: Shift 1, Ctrl 2, Alt 4, extended 8. The
    // stored 14 has to become Alt 1 | Ctrl 2 = 3, with the extended bit dropped. Passing 2 | 4
    // through unchanged would mean Ctrl+Shift to the grab.
    EXPECT_EQ(m_keys.held.at({Hwnd(), TypeD}),
              std::make_pair(static_cast<UINT>(MOD_CONTROL | MOD_ALT), static_cast<UINT>('D')));
    // Stored Ctrl+Alt (control encoding 2 | 4) arrives as the grab's Alt|Ctrl.
    PressHotKey('D', MOD_CONTROL | MOD_ALT);
    EXPECT_EQ(TypeCurrent(), TypeD);
}

TEST_F(Controller, AConflictingApplicationSendsItToWaitCNAndItsEndBringsActiveBack)
{
    const auto mon = VirtualMonitor::Plug("QV-B05");
    Start();
    ASSERT_TRUE(m_float->shown);
    // With the selection dialog open, entering WaitCN must also ask it to close. That is looked
    // for further down.
    m_sel->shown = true;
    CRegistry reg;
    ASSERT_TRUE(reg.SetEnableFloating(true));

    Send(UWM_CONFLICT_STATE, 1);
    EXPECT_EQ(m_dlg->CurrentState(), CCTestDlg::kWaitCN);
    EXPECT_EQ(m_tray->icon, kIconInactive);
    EXPECT_FALSE(m_float->shown);
    EXPECT_EQ(m_float->endDrags, 1);
    EXPECT_TRUE(reg.GetEnableFloating()) << "the next Active shows it again";
    EXPECT_EQ(m_keys.held.size(), 4u) << "WaitCN keeps the keys";
    // The request goes to the selection dialog's own window and may arrive after Send has
    // returned, so the messages recorded there are polled.
    EXPECT_TRUE(WaitFor([&] {
        for (const auto& s : m_sel->m_self.m_seen) {
            if (s.message == UWM_CLOSE_SELECTION) {
                return true;
            }
        }
        return false;
    }));
    // A second report changes nothing.
    Send(UWM_CONFLICT_STATE, 1);
    EXPECT_EQ(m_float->endDrags, 1);

    // Closed by hand, as the fake does not close on the request. An open dialog would count as a
    // reason not to mark or enable the floating window.
    m_sel->shown = false;
    Send(UWM_CONFLICT_STATE, 0);
    EXPECT_EQ(m_dlg->CurrentState(), CCTestDlg::kActive);
    EXPECT_EQ(m_tray->icon, kIconActive);
    EXPECT_TRUE(m_float->shown);
}

TEST_F(Controller, ARequestWhileAConflictingApplicationRunsWritesNothingAndGoesToWaitCN)
{
    const auto mon = VirtualMonitor::Plug("QV-B05");
    Start();
    CNamedMutex other;
    // No conflict report is sent in this test. The controller has to find the mutex itself when
    // the key is pressed, before it writes, and change to WaitCN on its own.
    ASSERT_TRUE(other.Create("Global\\Quorvi.Gamutry.LT"));
    const auto writes = mon.Writes();
    PressHotKey(kF2 + TypeP);
    EXPECT_EQ(mon.Writes(), writes);
    EXPECT_EQ(TypeCurrent(), TypeNA);
    EXPECT_EQ(m_dlg->CurrentState(), CCTestDlg::kWaitCN);
    EXPECT_EQ(m_tray->icon, kIconInactive);
    other.Close();
    // Sent after the mutex is closed. While it existed, going back to Active would run into the
    // same conflict again.
    Send(UWM_CONFLICT_STATE, 0);
    EXPECT_EQ(m_dlg->CurrentState(), CCTestDlg::kActive);
}

TEST_F(Controller, LosingTheTargetGoesToStandbyAndReleasesTheKeys)
{
    auto mon = VirtualMonitor::Plug("QV-B05");
    Start();
    PressHotKey(kF2 + TypeT);
    // Saved now, because Standby clears the target. The same handle and row are needed to report
    // the monitor's return.
    const std::int32_t handle = m_app.m_hTargetDevice;
    const int row = m_app.m_nModelIndex;

    // Handle 0 and row -1 say that there is no target any more.
    Send(UWM_TARGET_CHANGED, 0, -1);
    EXPECT_EQ(m_dlg->CurrentState(), CCTestDlg::kStandby);
    EXPECT_EQ(m_tray->icon, kIconInactive);
    EXPECT_TRUE(m_keys.held.empty());
    EXPECT_EQ(m_app.m_bHotKeysLoaded, 0);
    EXPECT_FALSE(m_float->shown);
    EXPECT_TRUE(m_app.m_strLockName1.empty());
    EXPECT_EQ(m_app.m_hTargetDevice, 0);
    // No row to look up: answered without touching the model table.
    EXPECT_FALSE(m_dlg->IsTargetModeMatching());
    EXPECT_FALSE(m_dlg->IsCaptureAvailable());
    // Without a target this must neither look up the model nor mark a type, although TypeT is
    // still recorded.
    Send(UWM_MODE_CHANGED);  // a late report from the poll
    EXPECT_EQ(m_float->Last(), -1);

    // The monitor comes back: keys again and the recorded type re-applied.
    mon.Change([](vmon::VmonState& s) {
        for (auto& v : s.matrix63) {
            v = 0;
        }
        s.matrix63[0] = s.matrix63[4] = s.matrix63[8] = 512;
    });
    Send(UWM_TARGET_CHANGED, static_cast<WPARAM>(handle), row);
    EXPECT_EQ(m_dlg->CurrentState(), CCTestDlg::kActive);
    EXPECT_EQ(m_keys.held.size(), 4u);
    EXPECT_EQ(m_tray->icon, kIconActive);
    EXPECT_FALSE(IsIdentity(mon.Shown()));
    EXPECT_EQ(TypeCurrent(), TypeT);
}

TEST_F(Controller, ChangesAtTheMonitorAreUndoneOnlyInTheRightColourMode)
{
    const auto mon = VirtualMonitor::Plug("QV-B05");
    Start();
    PressHotKey(kF2 + TypeD);
    // The matrix and mode that TypeD produces are the reference for the rest of the test.
    const auto deutan = mon.Shown();
    const auto mode = mon.State().colourMode;

    // The user picks another colour mode at the monitor: nothing is written
    // and no type is marked.
    mon.Change([](vmon::VmonState& s) { s.colourMode = 1; });
    auto writes = mon.Writes();
    Send(UWM_MODE_CHANGED);
    EXPECT_EQ(mon.Writes(), writes);
    EXPECT_EQ(m_float->Last(), -1);
    EXPECT_EQ(mon.State().colourMode, 1u);

    // Back in the conversion mode the recorded type is marked and shown.
    mon.Change([&](vmon::VmonState& s) { s.colourMode = mode; });
    Send(UWM_MODE_CHANGED);
    EXPECT_EQ(m_float->Last(), TypeD);
    EXPECT_EQ(mon.Shown(), deutan);

    // The matrix changed behind our back: it is written again.
    mon.Change([](vmon::VmonState& s) { s.matrix63[1] += 40; });
    EXPECT_NE(mon.Shown(), deutan);
    writes = mon.Writes();
    for (UINT message : {UWM_MATRIX_CHANGED, UWM_STATUS_CHANGED}) {
        const int acceptsBefore = m_sel->accepts;
        Send(message);
        EXPECT_EQ(mon.Shown(), deutan);
        EXPECT_EQ(m_sel->accepts, acceptsBefore + 1)
            << "after putting the type back the poll compares with it, not with the foreign matrix";
        // Disturbs the matrix again, so that the second message also has something to put right.
        mon.Change([](vmon::VmonState& s) { s.matrix63[1] += 40; });
    }
    EXPECT_GT(mon.Writes(), writes);
    // The single ignore comes from the TypeD key at the top. Had the put-backs counted as
    // requests, there would be three.
    EXPECT_EQ(m_sel->ignores, 1) << "re-applying is no user request";

    // Another client writes again between the put-back and the look at it:
    // the poll is told the reading is not ours.
    m_sel->beforeLook = [&] { mon.Change([](vmon::VmonState& s) { s.matrix63[1] += 40; }); };
    Send(UWM_MATRIX_CHANGED);
    EXPECT_FALSE(m_sel->lastAcceptShown);
    // With the hook removed, the next put-back is still in place when it is looked at, so the
    // reading is accepted as the controller's own again.
    m_sel->beforeLook = nullptr;
    Send(UWM_MATRIX_CHANGED);
    EXPECT_TRUE(m_sel->lastAcceptShown);
}

TEST_F(Controller, MonitorReadyAndSelectionReportsDriveTheFloatingWindow)
{
    const auto mon = VirtualMonitor::Plug("QV-B05");
    Start();
    PressHotKey(kF2 + TypeP);
    // Not ready both unmarks the type and disables the window. The recorded type stays, which is
    // why TypeP is marked again once the monitor is ready.
    Send(UWM_MONITOR_READY, 0);
    EXPECT_EQ(m_dlg->m_bMonitorReady, 0);
    EXPECT_EQ(m_float->Last(), -1);
    EXPECT_FALSE(m_float->enabled);
    Send(UWM_MONITOR_READY, 1);
    EXPECT_EQ(m_float->Last(), TypeP);
    EXPECT_TRUE(m_float->enabled);

    // The test changes the fake's state itself and then sends the report, so both have to agree:
    // shown first, then the message.
    m_sel->shown = true;
    Send(UWM_SELECTION_SHOWN, 5);
    EXPECT_EQ(m_float->Last(), -1);
    EXPECT_FALSE(m_float->enabled);
    m_sel->shown = false;
    Send(UWM_SELECTION_SHOWN, 0);
    EXPECT_TRUE(m_float->enabled);
    EXPECT_EQ(m_float->Last(), TypeP);
}

// The menu's commands in display order. Separators come out as 0, so the comparisons cover the
// grouping as well as the items.
std::vector<UINT> Commands(const QMenu& menu)
{
    std::vector<UINT> out;
    for (const QAction* a : menu.actions()) {
        out.push_back(CPopupMenu::CommandOf(a));
    }
    return out;
}

// Finds the first action with the command and returns nullptr if the menu has none, so use the
// result directly only for a command the current state offers.
const QAction* Item(const QMenu& menu, UINT command)
{
    for (const QAction* a : menu.actions()) {
        if (CPopupMenu::CommandOf(a) == command) {
            return a;
        }
    }
    return nullptr;
}

TEST_F(Controller, ThePopupMenuFollowsTheState)
{
    const auto mon = VirtualMonitor::Plug("QV-B05");
    m_withCapture = true;
    Start();
    PressHotKey(kF2 + TypeP);  // puts the monitor into its conversion mode
    CRegistry reg;

    // The menu is built anew for each look and never updated, so every change of state below needs
    // another BuildPopupMenu.
    auto menu = m_dlg->BuildPopupMenu();
    EXPECT_EQ(Commands(*menu), (std::vector<UINT>{ID_CAPTURE, ID_SETTINGS, ID_MONITOR_SELECTION, 0,
                                                  ID_FLOATING, 0, ID_ABOUT, ID_EXIT}));
    EXPECT_EQ(Item(*menu, ID_CAPTURE)->text(), QStringLiteral("&Capture"));
    EXPECT_EQ(Item(*menu, ID_EXIT)->text(), QStringLiteral("E&xit"));
    EXPECT_EQ(CPopupMenu::CommandOf(menu->defaultAction()), ID_SETTINGS);
    EXPECT_FALSE(Item(*menu, ID_SETTINGS)->isEnabled()) << "no settings dialog in this build";
    EXPECT_FALSE(Item(*menu, ID_CAPTURE)->isEnabled()) << "no recorded target area yet";
    EXPECT_TRUE(Item(*menu, ID_MONITOR_SELECTION)->isEnabled());
    EXPECT_TRUE(Item(*menu, ID_FLOATING)->isCheckable());
    EXPECT_TRUE(Item(*menu, ID_FLOATING)->isChecked());

    // A recorded target width is what Capture was still lacking. The monitor is already in its
    // conversion mode thanks to the key above.
    ASSERT_TRUE(reg.SetTargetWidth(1920));
    // The tick follows the window's visibility and not a stored setting, so hiding the fake is
    // enough to clear it.
    m_float->shown = false;
    menu = m_dlg->BuildPopupMenu();
    EXPECT_TRUE(Item(*menu, ID_CAPTURE)->isEnabled());
    EXPECT_FALSE(Item(*menu, ID_FLOATING)->isChecked());
    mon.Change([](vmon::VmonState& s) { s.colourMode = 1; });
    EXPECT_FALSE(Item(*m_dlg->BuildPopupMenu(), ID_CAPTURE)->isEnabled());

    Send(UWM_TARGET_CHANGED, 0, -1);
    menu = m_dlg->BuildPopupMenu();
    // Standby drops the items that need a target. Monitor selection stays, and is greyed when no
    // monitor is listed.
    EXPECT_EQ(Commands(*menu), (std::vector<UINT>{ID_MONITOR_SELECTION, 0, ID_ABOUT, ID_EXIT}));
    EXPECT_TRUE(Item(*menu, ID_MONITOR_SELECTION)->isEnabled());
    m_sel->count = 0;
    EXPECT_FALSE(Item(*m_dlg->BuildPopupMenu(), ID_MONITOR_SELECTION)->isEnabled());

    Send(UWM_CONFLICT_STATE, 1);
    // A conflict takes precedence over the missing target: only Exit is left.
    EXPECT_EQ(Commands(*m_dlg->BuildPopupMenu()), (std::vector<UINT>{ID_EXIT}));
}

TEST_F(Controller, MenuCommandsActOnlyInTheirStates)
{
    const auto mon = VirtualMonitor::Plug("QV-B05");
    Start();
    // Floating window: Active only, and it marks the current type again.
    ASSERT_TRUE(m_float->shown);
    // The same command hides and shows the window, depending on whether it is visible.
    Send(WM_COMMAND, ID_FLOATING);
    EXPECT_FALSE(m_float->shown);
    Send(WM_COMMAND, ID_FLOATING);
    EXPECT_TRUE(m_float->shown);
    Send(UWM_CONFLICT_STATE, 1);
    Send(WM_COMMAND, ID_FLOATING);
    EXPECT_FALSE(m_float->shown) << "WaitCN hid it and the command does nothing there";
    // Monitor selection: not while waiting, and only with a monitor listed.
    Send(WM_COMMAND, ID_MONITOR_SELECTION);
    EXPECT_EQ(m_sel->showCalls, 0);
    Send(UWM_CONFLICT_STATE, 0);
    Send(WM_COMMAND, ID_MONITOR_SELECTION);
    EXPECT_EQ(m_sel->showCalls, 1);
    // The dialog reports its opening through a message to the controller, which is handled only
    // when events run, so this has to wait.
    ASSERT_TRUE(WaitFor([&] { return m_float->Last() == -1; }))
        << "the selection dialog's report unmarks the type";
    // Marks the dialog as closed, so that the empty monitor list is the only thing that can stop
    // the command.
    m_sel->shown = false;
    m_sel->count = 0;
    Send(WM_COMMAND, ID_MONITOR_SELECTION);
    EXPECT_EQ(m_sel->showCalls, 1);
}

TEST_F(Controller, ItemsOfWindowsThatDoNotExistAreGrey)
{
    const auto mon = VirtualMonitor::Plug("QV-B05");
    m_withFloating = false;
    Start();
    CRegistry reg;
    // With a width recorded, the missing capture part is what keeps Capture grey.
    ASSERT_TRUE(reg.SetTargetWidth(1920));
    const auto menu = m_dlg->BuildPopupMenu();
    EXPECT_FALSE(Item(*menu, ID_FLOATING)->isEnabled());
    EXPECT_FALSE(Item(*menu, ID_CAPTURE)->isEnabled());
    EXPECT_FALSE(Item(*menu, ID_SETTINGS)->isEnabled());
    // And their commands do nothing.
    Send(WM_COMMAND, ID_CAPTURE);
    Send(WM_COMMAND, ID_SETTINGS);
    Send(WM_COMMAND, ID_FLOATING);
    // The flags are checked as well as the windows: a command that set one and then found no
    // window would block the program from then on.
    EXPECT_EQ(m_app.m_bBusy, 0);
    EXPECT_EQ(m_app.m_bSettingsOpen, 0);
    EXPECT_FALSE(m_dlg->isVisible());
}

// Closes the next popup menu and records its commands.
struct MenuCloser {
    std::vector<UINT> commands;
    bool seen = false;
    QTimer timer;
    explicit MenuCloser(UINT choose = 0)
    {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this, choose] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu || seen) {
                return;
            }
            // Set before the menu is closed or an item is chosen, so that a later tick does not
            // act a second time.
            seen = true;
            commands = Commands(*menu);
            const QAction* pick = Item(*menu, choose);
            if (pick) {
                // Selects the item and presses Return, so that the choice takes the same way
                // through QMenu as one made by a user. The cast is needed because Item returns a
                // const pointer.
                menu->setActiveAction(const_cast<QAction*>(pick));
                QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                QApplication::sendEvent(menu, &enter);
            } else {
                menu->close();
            }
        });
        timer.start();
    }
};

TEST_F(Controller, TrayClicksFollowTheirRules)
{
    const auto mon = VirtualMonitor::Plug("QV-B05");
    Start();
    {
        // Each click has its own block, so its timer is gone before the next click starts another.
        MenuCloser closer;
        m_app.m_bMessageBoxShown = 1;
        Send(UWM_TRAY_NOTIFY, 0, WM_RBUTTONUP);
        m_app.m_bMessageBoxShown = 0;
        // Can be checked at once: a menu would have been open within Send, and the closer would
        // have seen it there.
        EXPECT_FALSE(closer.seen) << "a click while our message box is open is ignored";
    }
    {
        MenuCloser closer;
        m_app.m_bBusy = 1;
        Send(UWM_TRAY_NOTIFY, 0, WM_RBUTTONUP);
        m_app.m_bBusy = 0;
        EXPECT_FALSE(closer.seen) << "busy: the open window comes forward instead";
    }
    {
        MenuCloser closer(ID_EXIT);
        Send(UWM_TRAY_NOTIFY, 0, WM_RBUTTONUP);
        EXPECT_TRUE(closer.seen);
        // The full Active menu: six commands and two separators.
        EXPECT_EQ(closer.commands.size(), 8u);
    }
    // The chosen command reaches the controller as WM_COMMAND.
    EXPECT_TRUE(WaitFor([&] { return m_ended == 0; }));
    EXPECT_FALSE(m_tray->added);
}

TEST_F(Controller, DoubleClickWithoutTargetDoesNothing)
{
    // No monitor is plugged in, so the controller starts in Standby, where a double click has
    // nothing to open.
    Start();
    ASSERT_EQ(m_dlg->CurrentState(), CCTestDlg::kStandby);
    Send(UWM_TRAY_NOTIFY, 0, WM_LBUTTONDBLCLK);
    EXPECT_FALSE(m_dlg->isVisible());
    EXPECT_EQ(m_app.m_bBusy, 0);
}

TEST_F(Controller, FirstStartWithoutRecordedTargetPromptsAndOpensTheSelection)
{
    const auto mon = VirtualMonitor::Plug("QV-B05");
    m_selectFirst = false;
    BoxSeen box;
    // Armed before Start, because the box blocks whoever opens it. Nothing written after that call
    // could press its button.
    const auto answer = AnswerNextBox(QMessageBox::Ok, box);
    Start();
    EXPECT_EQ(m_dlg->CurrentState(), CCTestDlg::kStandby);
    ASSERT_TRUE(WaitFor([&] { return m_sel->showCalls == 1; }));
    EXPECT_TRUE(box.seen);
    EXPECT_EQ(box.text, QStringLiteral("Select the monitor to simulate."));
    EXPECT_EQ(box.title, QStringLiteral("Hueweave"));
    EXPECT_EQ(box.icon, QMessageBox::Information);
    // Both flags are recorded while the box is open. They keep tray clicks and further prompts
    // away until it is answered.
    EXPECT_EQ(box.busyFlag, 1);
    EXPECT_EQ(box.messageBoxShownFlag, 1);
    EXPECT_EQ(m_app.m_bBusy, 0);
    EXPECT_EQ(m_app.m_bMessageBoxShown, 0);

    // Asked again while the dialog is open, or while busy: nothing.
    BoxSeen again;
    const auto answer2 = AnswerNextBox(QMessageBox::Ok, again);
    Send(UWM_PROMPT_SELECTION);
    // The first prompt above met the open dialog. Now the dialog is closed and the busy flag alone
    // has to stop the second prompt.
    m_sel->shown = false;
    m_app.m_bBusy = 1;
    Send(UWM_PROMPT_SELECTION);
    EXPECT_FALSE(again.seen);
    EXPECT_EQ(m_sel->showCalls, 1);
}

TEST_F(Controller, TakenKeysAtStartAreForgottenForGoodOnYes)
{
    const auto mon = VirtualMonitor::Plug("QV-B05");
    // Makes one of the four registrations fail, as if another program already held that key. The
    // other three succeed.
    m_keys.takenElsewhere.insert({MOD_ALT | MOD_CONTROL | MOD_SHIFT, kF2 + TypeD});
    BoxSeen box;
    const auto answer = AnswerNextBox(QMessageBox::Yes, box);
    Start();
    ASSERT_TRUE(box.seen);
    EXPECT_EQ(box.text, hwstrings::LoadString(136));
    EXPECT_EQ(box.icon, QMessageBox::Question);
    EXPECT_EQ(box.buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(box.defaultButton, QMessageBox::No);
    EXPECT_EQ(m_keys.held.size(), 3u);
    EXPECT_EQ(m_dlg->Parameter(TypeD).m_hotKeyVk, 0);
    CRegistry reg;
    // Starts from a value that is not expected, so that the zeros compared below must come from
    // the registry.
    uint32_t vk = 99;
    uint32_t mod = 99;
    const std::string key = std::string(CRegistry::kHotkeyKey) + "\\typeD";
    // Yes stores explicit zeros instead of removing the entry. A missing entry would bring the
    // default key back at the next start.
    EXPECT_TRUE(reg.ReadDword("VKey", vk, std::nullopt, key));
    EXPECT_TRUE(reg.ReadDword("Mod", mod, std::nullopt, key));
    EXPECT_EQ(vk, 0u);
    EXPECT_EQ(mod, 0u);
    // The other keys still work.
    PressHotKey(kF2 + TypeT);
    EXPECT_EQ(TypeCurrent(), TypeT);
    EXPECT_EQ(m_ended, -1);
}

TEST_F(Controller, TakenKeysAtStartEndTheProgramOnNo)
{
    const auto mon = VirtualMonitor::Plug("QV-B05");
    m_keys.takenElsewhere.insert({MOD_ALT | MOD_CONTROL | MOD_SHIFT, kF2 + TypeP});
    BoxSeen box;
    const auto answer = AnswerNextBox(QMessageBox::No, box);
    Start();
    ASSERT_TRUE(box.seen);
    ASSERT_TRUE(WaitFor([&] { return m_ended == 0; }));
    EXPECT_TRUE(m_dlg->IsDestroyed());
    EXPECT_FALSE(m_tray->added);
    EXPECT_TRUE(m_keys.held.empty());
    EXPECT_EQ(m_sel->destroys, 1);
    // The key stays stored: only Yes forgets it.
    CRegistry reg;
    uint32_t vk = 0;
    // The default key was never written, so a failing read shows that nothing was stored. After a
    // Yes the same read would succeed and give 0.
    EXPECT_FALSE(
        reg.ReadDword("VKey", vk, std::nullopt, std::string(CRegistry::kHotkeyKey) + "\\typeP"));
}

TEST_F(Controller, EndingWhileAskingAboutTakenKeysForgetsNothing)
{
    const auto mon = VirtualMonitor::Plug("QV-B05");
    m_keys.takenElsewhere.insert({MOD_ALT | MOD_CONTROL | MOD_SHIFT, kF2 + TypeD});
    bool asked = false;
    // Used in place of AnswerNextBox, since no button may be pressed here. The box has to end
    // because the program ends.
    QTimer signal;
    signal.setInterval(10);
    QObject::connect(&signal, &QTimer::timeout, [&] {
        if (!asked && qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            asked = true;
            // What SIGTERM does: Exit, and the event loops end.
            PostMessage(Hwnd(), WM_COMMAND, ID_EXIT, 0);
        }
    });
    signal.start();
    // Makes ProgramEnded leave the event loops, the box's own among them. Without it the question
    // would stay open and Start would not return.
    m_exitLoops = true;
    Start(false);
    EXPECT_TRUE(asked);
    EXPECT_EQ(m_ended, 0);
    CRegistry reg;
    uint32_t vk = 0;
    EXPECT_FALSE(
        reg.ReadDword("VKey", vk, std::nullopt, std::string(CRegistry::kHotkeyKey) + "\\typeD"))
        << "the taken key was forgotten without a Yes";
}

TEST_F(Controller, StartingWhileAConflictingApplicationRunsRegistersNoKeysAndWaits)
{
    const auto mon = VirtualMonitor::Plug("QV-B05");
    // The right colour mode at the start means that the recorded type would be applied if no
    // conflict stood in the way.
    mon.Change([](vmon::VmonState& s) { s.colourMode = 5; });
    CNamedMutex other;
    ASSERT_TRUE(other.Create("Mutex string for Quorvi Panel Tuner software"));
    Start();
    EXPECT_TRUE(m_keys.held.empty());
    // Counts attempts as well as successes, so keys that were registered and then released again
    // would also fail the test.
    EXPECT_EQ(m_keys.registerCalls, 0);
    EXPECT_EQ(m_dlg->CurrentState(), CCTestDlg::kWaitCN) << "a type would have been applied";
    EXPECT_EQ(m_tray->icon, kIconInactive);
    EXPECT_EQ(mon.Writes(), 0u);
    other.Close();
    Send(UWM_CONFLICT_STATE, 0);
    EXPECT_EQ(m_dlg->CurrentState(), CCTestDlg::kActive);
    // Registration was only put off: the end of the conflict makes up for it.
    EXPECT_EQ(m_keys.held.size(), 4u);
}

TEST_F(Controller, ATrayHostThatComesLateGetsTheStateIcon)
{
    const auto mon = VirtualMonitor::Plug("QV-B05");
    m_hostAvailable = false;
    Start();
    EXPECT_FALSE(m_tray->added);
    // With rounds of 5 ms this leaves time for about six further attempts, all without a host.
    Pump(30);
    EXPECT_FALSE(m_tray->added);
    // The state changes while no icon exists. The attempt that succeeds later has to use the icon
    // of the state at that time, not the one from the start.
    Send(UWM_CONFLICT_STATE, 1);
    m_tray->hostAvailable = true;
    ASSERT_TRUE(WaitFor([&] { return m_tray->added; }));
    EXPECT_EQ(m_tray->icon, kIconInactive);
    EXPECT_EQ(m_ended, -1);
}

TEST_F(Controller, NoTrayHostAfterSixtyRoundsEndsWithMessage189)
{
    m_hostAvailable = false;
    BoxSeen box;
    const auto answer = AnswerNextBox(QMessageBox::Ok, box);
    Start();
    ASSERT_TRUE(WaitFor([&] { return m_ended == 0; }));
    EXPECT_TRUE(box.seen);
    EXPECT_EQ(box.text, hwstrings::LoadString(189));
    EXPECT_EQ(box.icon, QMessageBox::Critical);
    // One attempt at the start and one per round until the sixtieth; none after.
    EXPECT_EQ(m_tray->addAttempts, 60);
    EXPECT_TRUE(m_tray->history.empty()) << "no host ever took an icon";
}

TEST_F(Controller, TheTrayHostRestartingInWaitCNBringsBackTheInactiveIcon)
{
    const auto mon = VirtualMonitor::Plug("QV-B05");
    Start();
    Send(UWM_CONFLICT_STATE, 1);
    m_tray->added = false;  // the host went away with our icon
    // RegisterWindowMessage gives the same number for the same text everywhere, so the controller
    // recognises this as the announcement that the tray is back and adds its icon again.
    Send(RegisterWindowMessageA("TaskbarCreated"));
    EXPECT_TRUE(m_tray->added);
    EXPECT_EQ(m_tray->icon, kIconInactive);
}

TEST_F(Controller, ExitReleasesEverythingAndEndsWithZero)
{
    const auto mon = VirtualMonitor::Plug("QV-B05");
    Start();
    Send(WM_COMMAND, ID_EXIT);
    EXPECT_EQ(m_ended, 0);
    EXPECT_FALSE(m_tray->added);
    EXPECT_TRUE(m_keys.held.empty());
    EXPECT_EQ(m_sel->destroys, 1);
    EXPECT_EQ(m_app.m_pMainWnd, nullptr);
    // A late report finds nobody listening.
    const auto writes = mon.Writes();
    // Tried with both a change that would be put right and the loss of the target.
    // m_bTargetSelected staying true shows that the second was not handled either.
    Send(UWM_MATRIX_CHANGED);
    Send(UWM_TARGET_CHANGED, 0, -1);
    EXPECT_EQ(mon.Writes(), writes);
    EXPECT_TRUE(m_app.m_bTargetSelected);
    // Exit may be reached twice, for instance from the menu and from a signal, so a second call
    // must not release the parts again.
    m_dlg->Exit();
    EXPECT_EQ(m_sel->destroys, 1);
}

TEST_F(Controller, TheAboutBoxIsModalAndNotOpenedWhileBusy)
{
    Start();
    bool seen = false;
    int busyWhileOpen = 0;
    QString version;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* about = qobject_cast<CAboutDlg*>(QApplication::activeModalWidget());
        if (!about || seen) {
            return;
        }
        seen = true;
        busyWhileOpen = m_app.m_bBusy;
        // The label is found by its object name, so renaming it in the dialog breaks this line at
        // run time and not at compile time.
        version = about->findChild<QLabel*>(QStringLiteral("version"))->text();
        about->accept();
    });
    timer.start();
    // Set by hand first, as if another window were open. The command then has to return without a
    // dialog, or the timer would see it.
    m_app.m_bBusy = 1;
    Send(WM_COMMAND, ID_ABOUT);
    EXPECT_FALSE(seen);
    m_app.m_bBusy = 0;
    Send(WM_COMMAND, ID_ABOUT);
    EXPECT_TRUE(seen);
    EXPECT_EQ(busyWhileOpen, 1);
    EXPECT_EQ(version, QStringLiteral("Hueweave Version " HUEWEAVE_VERSION));
    EXPECT_EQ(m_app.m_bBusy, 0);
}

TEST_F(Controller, CaptureWaitsASecondAndRefusesShallowColour)
{
    const auto mon = VirtualMonitor::Plug("QV-B05");
    m_withCapture = true;
    Start();
    PressHotKey(kF2 + TypeP);
    CRegistry reg;
    ASSERT_TRUE(reg.SetTargetWidth(1920));
    // The recorded 15 is refused with an error box before anything is started. With 32 the same
    // command goes through.
    ASSERT_TRUE(reg.SetTargetColors(15));
    BoxSeen box;
    const auto answer = AnswerNextBox(QMessageBox::Ok, box);
    Send(WM_COMMAND, ID_CAPTURE);
    EXPECT_TRUE(box.seen);
    EXPECT_EQ(box.icon, QMessageBox::Critical);
    EXPECT_EQ(m_app.m_bBusy, 0);
    EXPECT_EQ(m_captures, 0);

    ASSERT_TRUE(reg.SetTargetColors(32));
    Send(WM_COMMAND, ID_CAPTURE);
    // Busy is set as soon as the command is accepted, although the capture itself comes later.
    // That is what makes the second command below do nothing.
    EXPECT_EQ(m_app.m_bBusy, 1);
    Send(WM_COMMAND, ID_CAPTURE);  // ignored while the first is pending
    ASSERT_TRUE(WaitFor([&] { return m_captures > 0; }));
    EXPECT_EQ(m_captures, 1);
    EXPECT_EQ(m_app.m_bBusy, 0);
}

TEST_F(Controller, UpgradeFromThreeHotKeysLeavesTritanWithout)
{
    const auto mon = VirtualMonitor::Plug("QV-B05");
    CRegistry reg;
    // A stored TypeP key without a TypeT entry marks the settings of a program with three keys.
    // TypeT then gets no key, while TypeD and TypeNA get their defaults, which makes three. With
    // nothing stored at all, all four defaults apply.
    ASSERT_TRUE(reg.WriteDword("VKey", 0x71, std::string(CRegistry::kHotkeyKey) + "\\typeP"));
    Start();
    EXPECT_EQ(m_dlg->Parameter(TypeT).m_hotKeyVk, 0);
    EXPECT_EQ(m_keys.held.count({Hwnd(), TypeT}), 0u);
    EXPECT_EQ(m_keys.held.size(), 3u);
}

}  // namespace

namespace {

using namespace apptest;

TEST_F(Controller, AFailingOrVanishingMonitorNeverStopsTheController)
{
    auto mon = VirtualMonitor::Plug("QV-B05");
    Start();
    PressHotKey(kF2 + TypeP);
    ASSERT_EQ(TypeCurrent(), TypeP);
    // The matrix of TypeP while everything works. After each fault is cleared, the TypeP key has
    // to bring back exactly this.
    const auto protan = mon.Shown();
    struct Fault {
        const char* name;
        int page;
        int code;
    } faults[] = {
        {"colour mode unreadable", 0xFF00, 21},
        {"panel red unreadable", 0xFF00, 173},
        {"matrix unwritable", 0xFF00, 63},
    };
    for (const auto& f : faults) {
        SCOPED_TRACE(f.name);
        // Reading and writing the feature fail together, so the key and both reports run into the
        // fault whichever way they use it.
        mon.FailFeature(f.page, f.code, vmon::kFaultGet | vmon::kFaultSet);
        PressHotKey(kF2 + TypeD);
        Send(UWM_MATRIX_CHANGED);
        Send(UWM_MODE_CHANGED);
        EXPECT_EQ(m_dlg->CurrentState(), CCTestDlg::kActive);
        EXPECT_NE(mon.Shown(), std::vector<double>()) << "the monitor still answers";
        mon.FailFeature(f.page, f.code, 0);
        PressHotKey(kF2 + TypeP);
        EXPECT_EQ(mon.Shown(), protan) << "a later key works again";
    }
    // Unplugged between two keys: the key does nothing, and the selection
    // dialog's report then moves to Standby.
    mon.Unplug();
    PressHotKey(kF2 + TypeT);
    // A key that found no monitor must not be recorded, or the wrong type would be applied when
    // the monitor returns.
    EXPECT_EQ(TypeCurrent(), TypeP);
    Send(UWM_TARGET_CHANGED, 0, -1);
    EXPECT_EQ(m_dlg->CurrentState(), CCTestDlg::kStandby);
}

}  // namespace
