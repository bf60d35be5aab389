// The controller on GNOME's Wayland session, driven as the extension drives
// it over a private session bus: its hot keys take the X11 hot key's path
// with the same rules, the menu is the tray menu, the state is the
// controller's, and the extension going away leaves the program in Standby
// unless the screen is locked.
#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>

#include "app/cgnomebridge.h"
#include "app/cpopupmenu.h"
#include "settings/cregistry.h"
#include "tests/gui/app/controllerfakes.h"
#include "tests/support/fakemutter.h"
#include "tests/support/hwchild.h"
#include "tests/support/privatebus.h"
#include "windows/vocab/stringids.h"
#include "windows/vocab/stringtable.h"

namespace {

using namespace apptest;

// Three connections share one private bus: m_shell speaks as the extension, m_mutterBus as Mutter,
// and the bridge gets its own, so calls between them pass through the daemon. A case puts its
// monitors in place first and then calls Start, because the controller looks for its target while
// it starts.
class GnomeBridge : public ::testing::Test {
protected:
    void SetUp() override
    {
        QrmRelease();
        // The expected menu labels are English, and one case switches to Japanese, so the language
        // is set again before each case.
        hwstrings::SetLanguage(hwstrings::Language::English);
        ASSERT_TRUE(m_bus.Up()) << "no private dbus-daemon";
        m_shell = m_bus.Connect(QStringLiteral("shell"));
        // GNOME's display configuration, with no monitors unless a case
        // gives it some.
        RegisterFakeMutterTypes();
        setenv("WAYLAND_DISPLAY", "wayland-test", 1);
        m_mutterBus = m_bus.Connect(QStringLiteral("mutter"));
        m_config = new FakeDisplayConfig(&m_mutterObject);
        // The object is registered before the name is claimed, so a client that sees the name can
        // already reach the object. ExportAdaptors is what publishes the FakeDisplayConfig
        // attached to the plain m_mutterObject.
        ASSERT_TRUE(m_mutterBus.registerObject(QStringLiteral("/org/gnome/Mutter/DisplayConfig"),
                                               &m_mutterObject, QDBusConnection::ExportAdaptors));
        ASSERT_TRUE(m_mutterBus.registerService(QStringLiteral("org.gnome.Mutter.DisplayConfig")));
    }

    void TearDown() override
    {
        // The dialog was given the indicator the bridge made, and the bridge was started with the
        // dialog, so the dialog goes first, while the bridge still stands.
        m_dlg.reset();
        m_bridge.reset();
        QrmRelease();
        unsetenv("WAYLAND_DISPLAY");
    }

    // Builds the bridge and the controller, runs its start-up and attaches m_shell as the
    // extension. A failing ASSERT in here leaves only Start, not the case that called it.
    void Start()
    {
        m_bridge = std::make_unique<CGnomeBridge>(m_bus.Connect(QStringLiteral("program")),
                                                  hwtest::MakeTempDir("drm"));
        // No GNOME on this bus: the lock is the test's word.
        m_bridge->Service().isLocked = [this] { return m_locked; };
        ControllerParts parts;
        // The controller owns the fake. m_sel is only borrowed, to steer and inspect it, and is
        // good for as long as m_dlg lives; m_float below works the same way.
        parts.selection = [this](CCTestDlg& c) -> std::unique_ptr<ISelectionDialog> {
            auto s = std::make_unique<FakeSelection>(c.GetSafeHwnd());
            m_sel = s.get();
            return s;
        };
        parts.floating = [this](CCTestDlg&) -> std::unique_ptr<IFloatingWindow> {
            auto f = std::make_unique<FakeFloating>();
            m_float = f.get();
            return f;
        };
        // The bridge needs the controller it serves, so it is started here, where the controller
        // asks for its tray and hands itself over. EXPECT is used because ASSERT cannot return
        // from a lambda that yields a value.
        parts.tray = [this](CCTestDlg& c) -> std::unique_ptr<ITrayIcon> {
            QString error;
            EXPECT_TRUE(m_bridge->Start(c, &error)) << error.toStdString();
            return m_bridge->MakeIndicator();
        };
        // Registering succeeds without grabbing anything, so key presses reach the controller only
        // through the bus.
        parts.registerHotKey = [](HWND, int, UINT, UINT) { return true; };
        parts.unregisterHotKey = [](HWND, int) { return true; };
        parts.trayRoundMs = 5;
        m_dlg = std::make_unique<CCTestDlg>(m_app, std::move(parts));
        // Connected before OnInitDialog so that an end during start-up would be recorded too.
        QObject::connect(m_dlg.get(), &CCTestDlg::ProgramEnded,
                         [this](int code) { m_ended = code; });
        ASSERT_TRUE(m_dlg->OnInitDialog());
        // The extension: hot keys and menu items come only from the peer that attached.
        ASSERT_EQ(Call(QStringLiteral("Attach"), {QStringLiteral("1")}).type(),
                  QDBusMessage::ReplyMessage);
    }

    // Sends one method call as the extension and returns the reply, or an error message after ten
    // seconds. The program answers on this same thread, so the wait must keep the event loop
    // running: with QDBus::Block the call would hold up its own answer until the timeout.
    QDBusMessage Call(const QString& method, const QVariantList& args = {},
                      const QString& interface = QString::fromLatin1(kGnomeInterface))
    {
        QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kGnomeServiceName),
                                                           QString::fromLatin1(kGnomeObjectPath),
                                                           interface, method);
        call.setArguments(args);
        return m_shell.call(call, QDBus::BlockWithGui, 10000);
    }
    // Properties.Get wraps its value in a D-Bus variant, which is unpacked here. An error reply
    // gives an invalid QVariant, so State would then return an empty string and the comparison
    // would fail.
    QVariant Property(const QString& name)
    {
        const QDBusMessage reply =
            Call(QStringLiteral("Get"), {QString::fromLatin1(kGnomeInterface), name},
                 QStringLiteral("org.freedesktop.DBus.Properties"));
        return reply.arguments().value(0).value<QDBusVariant>().variant();
    }
    // An array of structures arrives still marshalled as a QDBusArgument, and the stream operator
    // turns it into the list.
    QList<GnomeMenuItem> Menu()
    {
        QList<GnomeMenuItem> menu;
        Property(QStringLiteral("Menu")).value<QDBusArgument>() >> menu;
        return menu;
    }
    QString State() { return Property(QStringLiteral("State")).toString(); }
    // Presses a hot key by its bus name. Pump runs the events still queued after the reply, so a
    // case can check the result at once.
    void HotKey(const char* which)
    {
        const QDBusMessage reply = Call(QStringLiteral("HotKey"), {QString::fromLatin1(which)});
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        Pump();
    }
    SimulationType TypeCurrent()
    {
        CRegistry reg;
        return reg.GetTypeCurrent();
    }

    PrivateBus m_bus;
    // QDBusConnection has no default constructor, so this is an unconnected placeholder until
    // SetUp assigns the real connection.
    QDBusConnection m_shell{QString()};
    QDBusConnection m_mutterBus{QString()};
    QObject m_mutterObject;
    FakeDisplayConfig* m_config = nullptr;
    // Members are destroyed in reverse order, so the dialog goes before both the bridge and the
    // application object it was constructed with.
    CCTestApp m_app;
    std::unique_ptr<CGnomeBridge> m_bridge;
    std::unique_ptr<CCTestDlg> m_dlg;
    FakeSelection* m_sel = nullptr;
    FakeFloating* m_float = nullptr;
    // Read afresh by the isLocked callback at each query, so a case can change it after Start.
    bool m_locked = false;
    // Stays -1 until ProgramEnded, which tells a program still running from one that ended with
    // code 0.
    int m_ended = -1;
};

TEST_F(GnomeBridge, EachHotKeyOfTheShellSwitchesTheMonitor)
{
    const auto mon = VirtualMonitor::Plug("QV-B05");
    Start();
    ASSERT_EQ(TypeCurrent(), TypeNA);
    // "original" comes last so that it has a real conversion to undo; at the start the type is
    // already TypeNA and the press would prove nothing.
    const struct {
        const char* which;
        SimulationType type;
    } keys[] = {{"deutan", TypeD}, {"protan", TypeP}, {"tritan", TypeT}, {"original", TypeNA}};
    for (const auto& k : keys) {
        HotKey(k.which);
        EXPECT_EQ(TypeCurrent(), k.type) << k.which;
        EXPECT_EQ(m_float->Last(), k.type) << k.which;
        // The ramp shown must be the identity for "original" and must not be for the other three:
        // for "deutan" the right side is false, so an unchanged monitor fails.
        EXPECT_EQ(IsIdentity(mon.Shown()), k.type == TypeNA) << k.which;
    }
}

TEST_F(GnomeBridge, TheShellsHotKeysFollowTheRulesOfAGrabbedKey)
{
    const auto mon = VirtualMonitor::Plug("QV-B05");
    Start();
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::function<void()> restore;
    };
    // Declared outside the table because one lambda starts the child and another ends it, both
    // through this reference.
    std::unique_ptr<hwtest::Child> holder;
    const Case cases[] = {
        {"monitor not ready", [&] { mon.Change([](vmon::VmonState& s) { s.readyValue = 2; }); },
         [&] { mon.Change([](vmon::VmonState& s) { s.readyValue = 1; }); }},
        {"WaitCN", [&] { SendMessage(m_dlg->GetSafeHwnd(), UWM_CONFLICT_STATE, 1, 0); },
         [&] { SendMessage(m_dlg->GetSafeHwnd(), UWM_CONFLICT_STATE, 0, 0); }},
        {"selection dialog open", [&] { m_sel->shown = true; }, [&] { m_sel->shown = false; }},
        {"busy", [&] { m_app.m_bBusy = 1; }, [&] { m_app.m_bBusy = 0; }},
        {"short lock held by another application",
         [&] {
             // The lock has to be held by another process, so a helper program takes it and keeps
             // it until restore drops the child.
             holder = std::make_unique<hwtest::Child>(hwtest::BinPath("monlock_holder"),
                                                      std::vector<std::string>{});
             ASSERT_EQ(holder->Ask("init"), "00000000");
             ASSERT_EQ(holder->Ask("short SN123456 QV-B05 0"), "00000000");
         },
         [&] { holder.reset(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(TypeCurrent(), TypeNA);
        c.arrange();
        // Counted after arrange, so only writes caused by the key press can make the difference.
        const auto writes = mon.Writes();
        HotKey("deutan");
        EXPECT_EQ(TypeCurrent(), TypeNA);
        EXPECT_EQ(mon.Writes(), writes);
        c.restore();
    }
    // With every obstacle removed the same key works, which shows that the refusals above came
    // from the arranged conditions and not from a dead key.
    HotKey("deutan");
    EXPECT_EQ(TypeCurrent(), TypeD);
}

TEST_F(GnomeBridge, TheIndicatorShowsTheTrayMenuAndState)
{
    const auto mon = VirtualMonitor::Plug("QV-B05");
    Start();
    EXPECT_EQ(State(), QStringLiteral("active"));
    EXPECT_EQ(Property(QStringLiteral("Tooltip")).toString(),
              hwstrings::LoadString(hwstrings::IDS_VERSION));
    // The two flags are enabled, then checked: severity-60 can be chosen but is not the current
    // one, while severity-100 and floating are both. Severity items stand in the flat list
    // although the tray keeps them in a submenu. The order is compared as well.
    const QList<GnomeMenuItem> active = {
        {QStringLiteral("capture"), QStringLiteral("Capture"), false, false},
        {QStringLiteral("settings"), QStringLiteral("Settings..."), false, false},
        {QStringLiteral("monitor-selection"), QStringLiteral("Monitor Selection..."), true, false},
        {QString(), QString(), false, false},
        {QStringLiteral("severity-100"), QStringLiteral("Severity 100 % (dichromacy)"), true, true},
        {QStringLiteral("severity-80"), QStringLiteral("Severity 80 %"), true, false},
        {QStringLiteral("severity-60"), QStringLiteral("Severity 60 %"), true, false},
        {QStringLiteral("severity-40"), QStringLiteral("Severity 40 %"), true, false},
        {QStringLiteral("severity-20"), QStringLiteral("Severity 20 %"), true, false},
        {QStringLiteral("floating"), QStringLiteral("Floating window"), true, true},
        {QString(), QString(), false, false},
        {QStringLiteral("about"), QStringLiteral("About..."), true, false},
        {QStringLiteral("exit"), QStringLiteral("Exit"), true, false},
    };
    EXPECT_EQ(Menu(), active);

    // SendMessage returns only after the controller has handled the message, so the state can be
    // read without waiting.
    SendMessage(m_dlg->GetSafeHwnd(), UWM_TARGET_CHANGED, 0, -1);
    EXPECT_EQ(State(), QStringLiteral("standby"));
    const QList<GnomeMenuItem> standby = {
        {QStringLiteral("monitor-selection"), QStringLiteral("Monitor Selection..."), true, false},
        {QString(), QString(), false, false},
        {QStringLiteral("about"), QStringLiteral("About..."), true, false},
        {QStringLiteral("exit"), QStringLiteral("Exit"), true, false},
    };
    EXPECT_EQ(Menu(), standby);
    SendMessage(m_dlg->GetSafeHwnd(), UWM_CONFLICT_STATE, 1, 0);
    EXPECT_EQ(State(), QStringLiteral("waiting"));

    // The label follows the language while the name "exit" stays the same, so Activate does not
    // depend on the language. Only Exit is left because the controller is still waiting.
    hwstrings::SetLanguage(hwstrings::Language::Japanese);
    m_bridge->Service().Refresh();
    EXPECT_EQ(
        Menu(),
        (QList<GnomeMenuItem>{{QStringLiteral("exit"), QStringLiteral("終了"), true, false}}));
}

TEST_F(GnomeBridge, MenuItemsRunAsTheTraysDo)
{
    const auto mon = VirtualMonitor::Plug("QV-B05");
    Start();
    // Greyed in this build (no settings dialog): refused, nothing runs.
    EXPECT_EQ(Call(QStringLiteral("Activate"), {QStringLiteral("settings")}).type(),
              QDBusMessage::ErrorMessage);
    ASSERT_TRUE(m_float->shown);
    EXPECT_EQ(Call(QStringLiteral("Activate"), {QStringLiteral("floating")}).type(),
              QDBusMessage::ReplyMessage);
    // The reply says that the item was accepted; its effect is waited for, not expected at once.
    ASSERT_TRUE(WaitFor([&] { return !m_float->shown; }));
    // While the selection dialog has the user, the menu is not offered.
    m_sel->shown = true;
    EXPECT_EQ(Call(QStringLiteral("Activate"), {QStringLiteral("monitor-selection")}).type(),
              QDBusMessage::ErrorMessage);
    // The refused request still brought the open dialog forward once.
    EXPECT_EQ(m_sel->raises, 1);
    m_sel->shown = false;
    EXPECT_EQ(Call(QStringLiteral("Activate"), {QStringLiteral("monitor-selection")}).type(),
              QDBusMessage::ReplyMessage);
    // A count of exactly one also shows that the refused request did not open the dialog.
    ASSERT_TRUE(WaitFor([&] { return m_sel->showCalls == 1; }));
    // Cleared again, because an open selection dialog would have the next item refused.
    m_sel->shown = false;
    // A Severity item inside the tray's submenu runs as the tray's.
    EXPECT_EQ(Call(QStringLiteral("Activate"), {QStringLiteral("severity-60")}).type(),
              QDBusMessage::ReplyMessage);
    ASSERT_TRUE(WaitFor([&] { return CRegistry().GetSeverity() == 60u; }));
    EXPECT_EQ(Call(QStringLiteral("Activate"), {QStringLiteral("exit")}).type(),
              QDBusMessage::ReplyMessage);
    ASSERT_TRUE(WaitFor([&] { return m_ended == 0; }));
}

TEST_F(GnomeBridge, TheExtensionGoingAwayLeavesStandbyUnlessLocked)
{
    const auto mon = VirtualMonitor::Plug("QV-B05");
    Start();
    ASSERT_EQ(Call(QStringLiteral("Attach"), {QStringLiteral("1")}).type(),
              QDBusMessage::ReplyMessage);
    // The same Detach is tried twice, first locked and then unlocked. The Attach in between is
    // needed so that the second one has an extension to lose.
    m_locked = true;
    ASSERT_EQ(Call(QStringLiteral("Detach")).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(m_dlg->CurrentState(), CCTestDlg::kActive) << "locked: back at unlock";
    m_locked = false;
    ASSERT_EQ(Call(QStringLiteral("Attach"), {QStringLiteral("1")}).type(),
              QDBusMessage::ReplyMessage);
    ASSERT_EQ(Call(QStringLiteral("Detach")).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(m_dlg->CurrentState(), CCTestDlg::kStandby);
    // The service still answers property reads after the extension has detached.
    EXPECT_EQ(State(), QStringLiteral("standby"));
}

TEST_F(GnomeBridge, TheProgramsEndGivesUpTheName)
{
    const auto mon = VirtualMonitor::Plug("QV-B05");
    Start();
    QDBusConnection watcher = m_bus.Connect(QStringLiteral("watcher"));
    // Checked while the program runs, so that the later false means the name was given up and not
    // that it was never held. There is no wait after Exit: the name must be gone by the time it
    // returns.
    ASSERT_TRUE(watcher.interface()->isServiceRegistered(QString::fromLatin1(kGnomeServiceName)));
    m_dlg->Exit();
    EXPECT_FALSE(watcher.interface()->isServiceRegistered(QString::fromLatin1(kGnomeServiceName)));
}

// Receives the program's signals.
class SignalSink : public QObject {
    Q_OBJECT
public:
    QList<QDBusMessage> messages;
public Q_SLOTS:
    // Taking the whole QDBusMessage keeps every argument of the signal, with the matrix still
    // marshalled until MatrixOf reads it.
    void Take(const QDBusMessage& message) { messages << message; }
};

// MatrixChanged carries the connector name first, the nine matrix values second and an unsigned
// number third.
QList<double> MatrixOf(const QDBusMessage& m)
{
    QList<double> matrix;
    m.arguments().value(1).value<QDBusArgument>() >> matrix;
    return matrix;
}

const QList<double> kIdentity = {1, 0, 0, 0, 1, 0, 0, 0, 1};

TEST_F(GnomeBridge, AGnomeMonitorsTypeReachesTheShellAsItsMatrix)
{
    // Set before Start so that the controller finds this monitor and becomes Active instead of
    // starting without a target.
    m_config->monitors = {FakeMonitor("DP-1", "GNOME001")};
    Start();
    ASSERT_EQ(m_dlg->CurrentState(), CCTestDlg::kActive) << "the GNOME monitor is the target";
    SignalSink sink;
    ASSERT_TRUE(m_shell.connect(QString::fromLatin1(kGnomeServiceName),
                                QString::fromLatin1(kGnomeObjectPath),
                                QString::fromLatin1(kGnomeInterface),
                                QStringLiteral("MatrixChanged"), &sink, SLOT(Take(QDBusMessage))));
    const QDBusMessage attach = Call(QStringLiteral("Attach"), {QStringLiteral("1")});
    ASSERT_EQ(attach.type(), QDBusMessage::ReplyMessage);

    HotKey("deutan");
    ASSERT_EQ(TypeCurrent(), TypeD);
    // An identity matrix may arrive first, so the wait is for one that differs. The emptiness
    // check comes first because last() must not be called on an empty list.
    ASSERT_TRUE(WaitFor(
        [&] { return !sink.messages.isEmpty() && MatrixOf(sink.messages.last()) != kIdentity; }));
    const QDBusMessage deutan = sink.messages.last();
    EXPECT_EQ(deutan.arguments().value(0).toString(), QStringLiteral("DP-1"));
    EXPECT_NE(deutan.arguments().value(2).toUInt(), 0u);
    // What a returning extension is given is what the monitor shows.
    QList<GnomeMatrix> now;
    Call(QStringLiteral("Attach"), {QStringLiteral("1")})
            .arguments()
            .value(0)
            .value<QDBusArgument>() >>
        now;
    ASSERT_EQ(now.size(), 1);
    EXPECT_EQ(now[0].matrix, MatrixOf(deutan));

    // No emptiness check is needed from here on: the list already holds the deutan signal and is
    // never cleared.
    HotKey("original");
    ASSERT_TRUE(WaitFor([&] { return MatrixOf(sink.messages.last()) == kIdentity; }));

    // The extension disabled while Active: Standby, and nothing converted
    // when it comes back until the user chooses a monitor.
    HotKey("protan");
    // Waiting for the protan matrix makes sure a conversion is in force before the extension
    // detaches; otherwise the empty list below would prove little.
    ASSERT_TRUE(WaitFor([&] { return MatrixOf(sink.messages.last()) != kIdentity; }));
    ASSERT_EQ(Call(QStringLiteral("Detach")).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(m_dlg->CurrentState(), CCTestDlg::kStandby);
    now.clear();
    Call(QStringLiteral("Attach"), {QStringLiteral("1")})
            .arguments()
            .value(0)
            .value<QDBusArgument>() >>
        now;
    EXPECT_TRUE(now.isEmpty());
}

TEST(PopupMenuText, PlainTextDropsTheMnemonic)
{
    // A single & is dropped and && becomes one &. A bracketed mnemonic goes whole, so "設定(&S)..."
    // keeps only its dots, but the unfinished "(&" loses just the &.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"E&xit", "Exit"},    {"&Monitor Selection...", "Monitor Selection..."},
        {"終了(&X)", "終了"}, {"設定(&S)...", "設定..."},
        {"A && B", "A & B"},  {"Plain", "Plain"},
        {"End&", "End"},      {"(&", "("},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CPopupMenu::PlainText(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
    }
    // A command's name leads back to its ID. Names are matched by case, so the label "Exit" is not
    // the name "exit" and gives 0, the answer for no command.
    EXPECT_EQ(CPopupMenu::CommandNamed(CPopupMenu::CommandName(ID_CAPTURE)), ID_CAPTURE);
    EXPECT_EQ(CPopupMenu::CommandNamed(QStringLiteral("Exit")), 0u);
}

}  // namespace

#include "test_gnomebridge.moc"
