// The program's service for its GNOME Shell extension on a private session
// bus: the interface it shows is the XML file the extension reads, the
// properties follow the program, the calls reach it, and only the peer that
// attached may say an effect is applied or that it detaches.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QFile>
#include <QStringList>
#include <QXmlStreamReader>

#include <memory>

#include "app/gnome/cgnomeservice.h"
#include "app/gnome/gnomesession.h"
#include "tests/support/hwwait.h"
#include "tests/support/privatebus.h"

namespace {

// The interface's members in order, one line each, from introspection XML.
QStringList Members(const QString& xml, const QString& interface)
{
    // Reduces XML to comparable lines. An attribute that is absent becomes an empty string, so a
    // read-only string property State gives "property State s  read" with two blanks where the
    // direction would be, and a method gives just "method Detach" after trimming. Arguments get
    // lines of their own, after the member they belong to.
    QStringList out;
    QXmlStreamReader reader(xml);
    bool inside = false;
    // atEnd is also true after a parse error, so malformed XML ends the loop and returns the lines
    // gathered so far.
    while (!reader.atEnd()) {
        reader.readNext();
        const auto a = reader.attributes();
        if (reader.isStartElement() && reader.name() == QLatin1String("interface")) {
            // Introspection of a live object also lists the standard D-Bus interfaces; their
            // members are skipped because the name differs.
            inside = a.value(QLatin1String("name")) == interface;
        } else if (reader.isEndElement() && reader.name() == QLatin1String("interface")) {
            inside = false;
        } else if (inside && reader.isStartElement()) {
            out << QStringLiteral("%1 %2 %3 %4 %5")
                       .arg(reader.name().toString(), a.value(QLatin1String("name")).toString(),
                            a.value(QLatin1String("type")).toString(),
                            a.value(QLatin1String("direction")).toString(),
                            a.value(QLatin1String("access")).toString())
                       .trimmed();
        }
    }
    return out;
}

// Both ends of the conversation as plain data: the getters return fields a test may change at any
// moment, and the calls coming from the service are recorded in lists and a counter for the test
// to compare.
class FakeProgram : public IGnomeProgram {
public:
    QString GnomeState() const override { return state; }
    QString GnomeTooltip() const override { return tooltip; }
    QList<GnomeMenuItem> GnomeMenu() const override { return menu; }
    QList<GnomeMatrix> GnomeMatrices() const override { return matrices; }
    // True needs an item with this id that is enabled. An unknown id and a disabled item both give
    // false and leave no record, which lets a test tell a refused call from one that ran.
    bool GnomeActivate(const QString& id) override
    {
        for (const GnomeMenuItem& item : menu) {
            if (item.id == id && item.enabled) {
                activated << id;
                return true;
            }
        }
        return false;
    }
    void GnomeHotKey(int type) override { hotKeys << type; }
    void GnomeAttached() override { ++attached; }
    // Keeps the flag of each detach in order, so {false, true} reads as one ordinary detach
    // followed by one at the lock screen.
    void GnomeDetached(bool atLockScreen) override { detached << atLockScreen; }

    QString state = QStringLiteral("active");
    QString tooltip = QStringLiteral("Hueweave Version 1");
    // The rows cover the cases the tests need: an enabled item, a row with an empty id, a label
    // outside ASCII that has to survive the bus, and an item that exists but is disabled.
    QList<GnomeMenuItem> menu = {
        {QStringLiteral("capture"), QStringLiteral("Capture"), true, false},
        {QString(), QString(), false, false},
        {QStringLiteral("floating"), QStringLiteral("フローティングウィンドウ"), true, true},
        {QStringLiteral("monitor-selection"), QStringLiteral("Monitor Selection..."), false, false},
    };
    // Each row adds up to 1, for example 0.25 + 0.75 + 0, and the matrix is not symmetric, so
    // swapped rows and columns would show in a comparison.
    QList<GnomeMatrix> matrices = {
        {QStringLiteral("DP-1"), {0.5, 0.5, 0, 0.25, 0.75, 0, 0, 0.125, 0.875}}};
    QStringList activated;
    QList<int> hotKeys;
    int attached = 0;
    QList<bool> detached;
};

// Receives the service's signals on a client connection.
class SignalSink : public QObject {
    Q_OBJECT
public:
    QList<QDBusMessage> messages;
public Q_SLOTS:
    // QDBusConnection::connect takes the slot by its string signature, so this has to be a real
    // slot of a Q_OBJECT class. Taking the whole QDBusMessage accepts a signal with whatever
    // arguments and keeps its signature for checking.
    void Take(const QDBusMessage& message) { messages << message; }
};

// A stand-in for GNOME Shell's extensions interface.
class FakeShellExtensions : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.Shell.Extensions")
public:
    // Adaptors are made with new and belong to the parent object, which deletes them; the parent
    // is what gets registered on the bus.
    explicit FakeShellExtensions(QObject* parent) : QDBusAbstractAdaptor(parent) {}
    QVariantMap info;
    QStringList asked;
public Q_SLOTS:
    // Answers with the current info whatever uuid is asked for and notes the uuid, so the test
    // itself has to check that the right extension was asked about. An empty info stands for an
    // extension the shell does not know.
    QVariantMap GetExtensionInfo(const QString& uuid)
    {
        asked << uuid;
        return info;
    }
};

// The service and its clients share this thread but sit on separate connections of one private
// bus, so calls really travel through the daemon and each client has its own sender name. The
// service tells the attached peer from others by that.
class GnomeService : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Static for the same reason as in other Qt tests: the application refers to argc and argv
        // for its whole life.
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "test_gnomeservice";
            static char* argv[] = {name, nullptr};
            new QCoreApplication(argc, argv);
        }
    }

    void SetUp() override
    {
        ASSERT_TRUE(m_bus.Up()) << "no private dbus-daemon";
        m_service = std::make_unique<CGnomeService>(m_program, m_bus.Connect("program"));
        // No GNOME on this bus: the lock is the screen saver's word alone.
        m_service->isLocked = [this] { return m_locked; };
        QString error;
        // Start takes the well-known bus name, which can fail; the assertion then skips the test
        // body and prints the service's own explanation.
        ASSERT_TRUE(m_service->Start(&error)) << error.toStdString();
    }

    // Returns the reply as it came, error replies included, so callers check type(). BlockWithGui
    // keeps the event loop running during the wait; with a plain blocking call the service on this
    // thread could not answer, and the call would end in an error after 10000 ms.
    QDBusMessage Call(QDBusConnection& peer, const QString& method, const QVariantList& args = {},
                      const QString& interface = QString::fromLatin1(kGnomeInterface))
    {
        QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kGnomeServiceName),
                                                           QString::fromLatin1(kGnomeObjectPath),
                                                           interface, method);
        call.setArguments(args);
        // The service answers on this thread's event loop.
        return peer.call(call, QDBus::BlockWithGui, 10000);
    }

    // Get wraps the value in a D-Bus variant, hence the second unwrapping. On an error reply the
    // check is recorded, the test goes on, and the caller gets an invalid QVariant.
    QVariant Property(QDBusConnection& peer, const QString& name)
    {
        const QDBusMessage reply =
            Call(peer, QStringLiteral("Get"), {QString::fromLatin1(kGnomeInterface), name},
                 QStringLiteral("org.freedesktop.DBus.Properties"));
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        return reply.arguments().value(0).value<QDBusVariant>().variant();
    }

    // Qt hands over an array of structures as an undecoded QDBusArgument, since it can't know the
    // C++ type meant; streaming it into the list does the decoding.
    static QList<GnomeMenuItem> MenuOf(const QVariant& v)
    {
        QList<GnomeMenuItem> menu;
        v.value<QDBusArgument>() >> menu;
        return menu;
    }

    // Members are destroyed in reverse order, so the service goes first, while the program it
    // refers to, the flag its isLocked callback reads and the bus still exist. Keep m_service
    // last.
    PrivateBus m_bus;
    FakeProgram m_program;
    bool m_locked = false;
    std::unique_ptr<CGnomeService> m_service;
};

TEST_F(GnomeService, ShowsTheInterfaceOfTheExtensionsXmlFile)
{
    QFile file(QStringLiteral(HUEWEAVE_INTERFACE_XML));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList want =
        Members(QString::fromUtf8(file.readAll()), QString::fromLatin1(kGnomeInterface));
    // Members returns an empty list if the interface name is not found, and two empty lists would
    // compare equal below; this makes sure there is something to compare.
    ASSERT_GT(want.size(), 10);

    QDBusConnection peer = m_bus.Connect("peer");
    const QDBusMessage reply = Call(peer, QStringLiteral("Introspect"), {},
                                    QStringLiteral("org.freedesktop.DBus.Introspectable"));
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    const QStringList shown =
        Members(reply.arguments().value(0).toString(), QString::fromLatin1(kGnomeInterface));
    // The comparison covers order, names, types, directions and access. Layout and comments in the
    // XML make no difference, nor do other attributes.
    EXPECT_EQ(shown, want) << shown.join(QLatin1Char('\n')).toStdString() << "\n---\n"
                           << want.join(QLatin1Char('\n')).toStdString();
}

TEST_F(GnomeService, PropertiesFollowTheProgram)
{
    QDBusConnection peer = m_bus.Connect("peer");
    EXPECT_EQ(Property(peer, QStringLiteral("State")).toString(), QStringLiteral("active"));
    EXPECT_EQ(Property(peer, QStringLiteral("Tooltip")).toString(),
              QStringLiteral("Hueweave Version 1"));
    EXPECT_EQ(MenuOf(Property(peer, QStringLiteral("Menu"))), m_program.menu);

    SignalSink sink;
    // Subscribed before Refresh, because a signal sent earlier would not be delivered later.
    ASSERT_TRUE(peer.connect(QString::fromLatin1(kGnomeServiceName),
                             QString::fromLatin1(kGnomeObjectPath),
                             QStringLiteral("org.freedesktop.DBus.Properties"),
                             QStringLiteral("PropertiesChanged"), &sink, SLOT(Take(QDBusMessage))));
    // Two of the three properties change. Changing the fields sends nothing by itself; Refresh has
    // to notice the difference and announce it.
    m_program.state = QStringLiteral("standby");
    m_program.menu[0].enabled = false;
    m_service->Refresh();
    ASSERT_TRUE(hwtest::WaitFor([&] { return !sink.messages.isEmpty(); }));
    const QList<QVariant> args = sink.messages.first().arguments();
    EXPECT_EQ(args.value(0).toString(), QString::fromLatin1(kGnomeInterface));
    QVariantMap changed;
    // PropertiesChanged carries the interface name, a map of changed values and a list of
    // invalidated names. The map arrives undecoded, and so does the Menu value inside it, which is
    // why MenuOf is used again.
    args.value(1).value<QDBusArgument>() >> changed;
    // A QVariantMap sorts its keys, so Menu comes before State whatever order they were sent in.
    // Tooltip did not change and must be absent.
    EXPECT_EQ(changed.keys(), (QStringList{QStringLiteral("Menu"), QStringLiteral("State")}));
    EXPECT_EQ(changed.value(QStringLiteral("State")).toString(), QStringLiteral("standby"));
    EXPECT_EQ(MenuOf(changed.value(QStringLiteral("Menu"))), m_program.menu);
    EXPECT_EQ(Property(peer, QStringLiteral("State")).toString(), QStringLiteral("standby"));

    // Nothing changed, nothing said.
    sink.messages.clear();
    m_service->Refresh();
    // That nothing arrives can only be shown by waiting, so this costs the full 200 ms when the
    // test passes. The list was cleared first, or the earlier message would count.
    EXPECT_FALSE(hwtest::SeenWithin(std::chrono::milliseconds(200),
                                    [&] { return !sink.messages.isEmpty(); }));
}

TEST_F(GnomeService, HotKeysAndMenuItemsReachTheProgram)
{
    QDBusConnection peer = m_bus.Connect("peer");
    QDBusConnection stranger = m_bus.Connect("stranger");
    // Before any extension attached, and from a client that is not it, nothing
    // reaches the program.
    for (QDBusConnection* who : {&peer, &stranger}) {
        // Two rounds. In the first, nobody is attached and peer is refused; then peer attaches. In
        // the second, stranger is refused although an extension is attached by now, and peer
        // attaches once more, which the service accepts from the same client. The Attach is made
        // by peer in both rounds, not by who.
        EXPECT_EQ(Call(*who, QStringLiteral("HotKey"), {QStringLiteral("deutan")}).type(),
                  QDBusMessage::ErrorMessage);
        EXPECT_EQ(Call(*who, QStringLiteral("Activate"), {QStringLiteral("capture")}).type(),
                  QDBusMessage::ErrorMessage);
        ASSERT_EQ(Call(peer, QStringLiteral("Attach"), {QStringLiteral("1")}).type(),
                  QDBusMessage::ReplyMessage);
    }
    EXPECT_TRUE(m_program.hotKeys.isEmpty());
    EXPECT_TRUE(m_program.activated.isEmpty());
    struct HotKeyCase {
        const char* which;
        int type;  // -1: refused
    };
    // Names are matched exactly: a capital letter, a trailing blank or an empty string is refused,
    // not corrected. The accepted four map to 0 to 3 in this order.
    const HotKeyCase hotKeys[] = {{"protan", 0},  {"deutan", 1}, {"tritan", 2},  {"original", 3},
                                  {"Deutan", -1}, {"", -1},      {"deutan ", -1}};
    for (const HotKeyCase& c : hotKeys) {
        // Emptied for each case, so the list shows what this one call did.
        m_program.hotKeys.clear();
        const QDBusMessage reply =
            Call(peer, QStringLiteral("HotKey"), {QString::fromLatin1(c.which)});
        if (c.type < 0) {
            EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage) << c.which;
            EXPECT_TRUE(m_program.hotKeys.isEmpty()) << c.which;
        } else {
            EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << c.which;
            EXPECT_EQ(m_program.hotKeys, QList<int>{c.type}) << c.which;
        }
    }
    struct ActivateCase {
        const char* id;
        bool runs;
    };
    // Three ways to be refused: monitor-selection is in the menu but disabled, the empty id equals
    // that of the second menu row, which is disabled too, and x matches no row. Each must come
    // back as a D-Bus error, not as a silent success.
    const ActivateCase items[] = {{"capture", true},
                                  {"floating", true},
                                  {"monitor-selection", false},
                                  {"", false},
                                  {"x", false}};
    for (const ActivateCase& c : items) {
        m_program.activated.clear();
        const QDBusMessage reply =
            Call(peer, QStringLiteral("Activate"), {QString::fromLatin1(c.id)});
        EXPECT_EQ(reply.type(), c.runs ? QDBusMessage::ReplyMessage : QDBusMessage::ErrorMessage)
            << c.id;
        EXPECT_EQ(m_program.activated.size(), c.runs ? 1 : 0) << c.id;
    }
}

TEST_F(GnomeService, OnlyTheAttachedPeerMayReportOrDetach)
{
    QDBusConnection shell = m_bus.Connect("shell");
    QDBusConnection other = m_bus.Connect("other");
    QList<quint32> applied;
    // The lambda runs inside the service's handling of the call, so applied is up to date by the
    // time the reply is back and needs no waiting.
    QObject::connect(m_service.get(), &CGnomeService::effectApplied,
                     [&](const QString&, quint32 serial) { applied << serial; });

    // Nobody attached yet: nobody may report.
    EXPECT_EQ(Call(other, QStringLiteral("Detach")).type(), QDBusMessage::ErrorMessage);
    // The u suffix matters: it makes the argument a D-Bus uint32, while a plain 1 would go out as
    // a signed integer and not fit the method's signature.
    EXPECT_EQ(Call(other, QStringLiteral("EffectApplied"), {QStringLiteral("DP-1"), 1u}).type(),
              QDBusMessage::ErrorMessage);

    const QDBusMessage attach = Call(shell, QStringLiteral("Attach"), {QStringLiteral("1.5.1")});
    ASSERT_EQ(attach.type(), QDBusMessage::ReplyMessage) << attach.errorMessage().toStdString();
    QList<GnomeMatrix> matrices;
    // The reply to Attach already carries the current matrices, so a new extension can show them
    // without waiting for a MatrixChanged signal.
    attach.arguments().value(0).value<QDBusArgument>() >> matrices;
    EXPECT_EQ(matrices, m_program.matrices);
    EXPECT_EQ(m_program.attached, 1);
    EXPECT_TRUE(m_service->IsAttached());

    // Another client may not attach over it, report or detach it.
    EXPECT_EQ(Call(other, QStringLiteral("Attach"), {QStringLiteral("9")}).type(),
              QDBusMessage::ErrorMessage);
    EXPECT_EQ(Call(other, QStringLiteral("EffectApplied"), {QStringLiteral("DP-1"), 7u}).type(),
              QDBusMessage::ErrorMessage);
    EXPECT_EQ(Call(other, QStringLiteral("Detach")).type(), QDBusMessage::ErrorMessage);
    // The refused calls left no trace: the count is still 1, and neither a detach nor an applied
    // effect was recorded.
    EXPECT_EQ(m_program.attached, 1);
    EXPECT_TRUE(m_program.detached.isEmpty());
    EXPECT_TRUE(applied.isEmpty());

    EXPECT_EQ(Call(shell, QStringLiteral("EffectApplied"), {QStringLiteral("DP-1"), 7u}).type(),
              QDBusMessage::ReplyMessage);
    // Just the 7 from shell. The same serial sent by other was refused, so a second entry here
    // would mean that the sender is not checked.
    EXPECT_EQ(applied, QList<quint32>{7u});
    EXPECT_EQ(Call(shell, QStringLiteral("Detach")).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(m_program.detached, QList<bool>{false});
    EXPECT_FALSE(m_service->IsAttached());
    // Detached, it is no longer the peer.
    EXPECT_EQ(Call(shell, QStringLiteral("EffectApplied"), {QStringLiteral("DP-1"), 8u}).type(),
              QDBusMessage::ErrorMessage);
}

TEST_F(GnomeService, DetachAtTheLockScreenIsSaidSo)
{
    QDBusConnection shell = m_bus.Connect("shell");
    ASSERT_EQ(Call(shell, QStringLiteral("Attach"), {QStringLiteral("1")}).type(),
              QDBusMessage::ReplyMessage);
    // The fixture's isLocked callback reads this flag when the service asks, so it has to be set
    // before Detach is called.
    m_locked = true;
    ASSERT_EQ(Call(shell, QStringLiteral("Detach")).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(m_program.detached, QList<bool>{true});
    // At unlock the extension attaches again and gets the matrices back.
    m_locked = false;
    const QDBusMessage attach = Call(shell, QStringLiteral("Attach"), {QStringLiteral("1")});
    QList<GnomeMatrix> matrices;
    attach.arguments().value(0).value<QDBusArgument>() >> matrices;
    EXPECT_EQ(matrices, m_program.matrices);
    // Attaching after a detach counts as a new attachment, and the program is told again.
    EXPECT_EQ(m_program.attached, 2);
}

TEST_F(GnomeService, TheScreenSaversSignalMeansLocked)
{
    // The service's own question, with a screen saver on the bus.
    m_service.reset();
    // The first service had to be destroyed before this one starts, since the bus name has one
    // owner at a time. This one keeps its built-in isLocked, which the fixture otherwise replaces.
    m_service = std::make_unique<CGnomeService>(m_program, m_bus.Connect("program2"));
    QString error;
    ASSERT_TRUE(m_service->Start(&error)) << error.toStdString();
    QDBusConnection saver = m_bus.Connect("saver");
    ASSERT_TRUE(saver.registerService(QStringLiteral("org.gnome.ScreenSaver")));
    QDBusConnection shell = m_bus.Connect("shell");
    ASSERT_EQ(Call(shell, QStringLiteral("Attach"), {QStringLiteral("1")}).type(),
              QDBusMessage::ReplyMessage);
    // Unlocked, and no shell on this bus to ask for its mode.
    ASSERT_EQ(Call(shell, QStringLiteral("Detach")).type(), QDBusMessage::ReplyMessage);
    // The detach just made ended the attachment, so shell must attach again before it may detach a
    // second time.
    ASSERT_EQ(Call(shell, QStringLiteral("Attach"), {QStringLiteral("1")}).type(),
              QDBusMessage::ReplyMessage);
    QDBusMessage active = QDBusMessage::createSignal(QStringLiteral("/org/gnome/ScreenSaver"),
                                                     QStringLiteral("org.gnome.ScreenSaver"),
                                                     QStringLiteral("ActiveChanged"));
    active << true;
    // send only queues the message and does not wait for anyone to receive it.
    ASSERT_TRUE(saver.send(active));
    // The signal and the call travel different connections: wait until
    // the service has heard the signal before the extension detaches.
    ASSERT_TRUE(hwtest::WaitFor([&] { return m_service->isLocked(); }));
    ASSERT_EQ(Call(shell, QStringLiteral("Detach")).type(), QDBusMessage::ReplyMessage);
    // The first detach came before the signal and the second after it, so the same call gives
    // false and then true.
    EXPECT_EQ(m_program.detached, (QList<bool>{false, true}));
}

TEST_F(GnomeService, AShellThatLeavesTheBusIsDetached)
{
    {
        // The handle lives in its own block because Qt closes a bus connection only when no
        // QDBusConnection object refers to it any more. A handle still in scope could keep the
        // shell on the bus after Disconnect.
        QDBusConnection shell = m_bus.Connect("shell");
        ASSERT_EQ(Call(shell, QStringLiteral("Attach"), {QStringLiteral("1")}).type(),
                  QDBusMessage::ReplyMessage);
    }
    m_bus.Disconnect(QStringLiteral("shell"));
    // No Detach call is made here; the service has to learn from the bus that its peer has gone,
    // which happens some time later, hence the wait.
    ASSERT_TRUE(hwtest::WaitFor([&] { return !m_program.detached.isEmpty(); }));
    EXPECT_EQ(m_program.detached, QList<bool>{false});
    EXPECT_FALSE(m_service->IsAttached());
}

TEST_F(GnomeService, MatricesGoOutWithRisingSerials)
{
    QDBusConnection shell = m_bus.Connect("shell");
    SignalSink sink;
    // No Attach is needed to receive this: the signal reaches a client that has merely subscribed.
    ASSERT_TRUE(shell.connect(QString::fromLatin1(kGnomeServiceName),
                              QString::fromLatin1(kGnomeObjectPath),
                              QString::fromLatin1(kGnomeInterface), QStringLiteral("MatrixChanged"),
                              &sink, SLOT(Take(QDBusMessage))));
    // The rows add up to 1 within rounding, for example 0.367322 + 0.860646 - 0.227968, so equal
    // red, green and blue stay equal. The negative entries check that signs survive the bus.
    const QList<double> deutan = {0.367322, 0.860646,  -0.227968, 0.280085, 0.672501,
                                  0.047413, -0.011820, 0.042940,  0.968881};
    const quint32 first = m_service->SendMatrix(QStringLiteral("HDMI-1"), deutan);
    const quint32 second =
        m_service->SendMatrix(QStringLiteral("DP-2"), {1, 0, 0, 0, 1, 0, 0, 0, 1});
    // SendMatrix returns the serial that travels in the signal, the kind of number a client later
    // gives back through EffectApplied. It is not 0, and it rises across connectors rather than
    // per connector.
    EXPECT_NE(first, 0u);
    EXPECT_GT(second, first);
    ASSERT_TRUE(hwtest::WaitFor([&] { return sink.messages.size() == 2; }));
    const QList<QVariant> a = sink.messages[0].arguments();
    // A string, an array of doubles and a uint32: connector, matrix and serial. The messages keep
    // the order they were sent in, since both come from one connection.
    EXPECT_EQ(sink.messages[0].signature(), QStringLiteral("sadu"));
    EXPECT_EQ(a.value(0).toString(), QStringLiteral("HDMI-1"));
    QList<double> got;
    a.value(1).value<QDBusArgument>() >> got;
    EXPECT_EQ(got, deutan);
    EXPECT_EQ(a.value(2).toUInt(), first);
    EXPECT_EQ(sink.messages[1].arguments().value(2).toUInt(), second);
}

TEST_F(GnomeService, ASecondProgramCannotTakeTheName)
{
    FakeProgram second;
    // Ownership of a bus name belongs to a connection, so the rival needs one of its own. The
    // fixture's service already holds the name, and Start must fail with that name in its message
    // instead of waiting for it.
    CGnomeService other(second, m_bus.Connect("second-program"));
    QString error;
    EXPECT_FALSE(other.Start(&error));
    EXPECT_TRUE(error.contains(QLatin1String(kGnomeServiceName))) << error.toStdString();
}

TEST_F(GnomeService, TheExtensionsStateComesFromTheShell)
{
    QDBusConnection peer = m_bus.Connect("peer");
    QString detail;
    // Nobody owns the shell's bus name yet. That is a different answer from Missing, where a shell
    // is there but does not know the extension.
    EXPECT_EQ(QueryExtension(peer, &detail, 0), ExtensionPresence::NoShell);

    QDBusConnection shellBus = m_bus.Connect("gnome-shell");
    QObject shellObject;
    auto* extensions = new FakeShellExtensions(&shellObject);
    // The object is registered before the name, so once the shell can be found it can also be
    // asked.
    ASSERT_TRUE(shellBus.registerObject(QStringLiteral("/org/gnome/Shell"), &shellObject,
                                        QDBusConnection::ExportAdaptors));
    ASSERT_TRUE(shellBus.registerService(QStringLiteral("org.gnome.Shell")));
    struct Case {
        QVariantMap info;
        ExtensionPresence want;
    };
    // The states are doubles, because that is how the shell's JavaScript numbers arrive, so the
    // query has to accept 1.0 and not only an integer. Of the states listed, 1 alone means
    // Enabled; an empty map means Missing, with no state to read.
    const Case cases[] = {
        {{}, ExtensionPresence::Missing},
        {{{QStringLiteral("state"), 1.0}}, ExtensionPresence::Enabled},
        {{{QStringLiteral("state"), 2.0}}, ExtensionPresence::Disabled},
        {{{QStringLiteral("state"), 3.0}, {QStringLiteral("error"), QStringLiteral("boom")}},
         ExtensionPresence::Disabled},
        {{{QStringLiteral("state"), 4.0}}, ExtensionPresence::Disabled},
        // Still being enabled when the wait is over.
        {{{QStringLiteral("state"), 8.0}}, ExtensionPresence::Disabled},
    };
    // The shell answers on this thread: the query must not block it.
    for (const Case& c : cases) {
        extensions->info = c.info;
        // Cleared so that text left by the case before cannot satisfy the check for "boom".
        detail.clear();
        EXPECT_EQ(QueryExtension(peer, &detail, 0), c.want) << detail.toStdString();
        if (c.want == ExtensionPresence::Disabled && c.info.contains(QStringLiteral("error"))) {
            EXPECT_TRUE(detail.contains(QLatin1String("boom"))) << detail.toStdString();
        }
    }
    EXPECT_EQ(extensions->asked.value(0), QString::fromLatin1(kGnomeExtensionUuid));
}

TEST_F(GnomeService, TheSessionKindAsksTheBusForTheShell)
{
    // With the desktop variable unset, the environment says Wayland but does not name GNOME, which
    // leaves the bus to decide.
    qputenv("XDG_SESSION_TYPE", "wayland");
    qunsetenv("XDG_CURRENT_DESKTOP");
    qputenv("WAYLAND_DISPLAY", "wayland-0");
    QDBusConnection peer = m_bus.Connect("peer");
    EXPECT_EQ(DetectSessionKind(peer), hwsession::SessionKind::OtherWayland);
    QDBusConnection shellBus = m_bus.Connect("gnome-shell");
    // Owning the name is enough; no object is exported here. The environment stays as it was, so
    // the changed answer comes from asking the bus again, not from a remembered result.
    ASSERT_TRUE(shellBus.registerService(QStringLiteral("org.gnome.Shell")));
    EXPECT_EQ(DetectSessionKind(peer), hwsession::SessionKind::GnomeWayland);
    // The environment belongs to the whole process, so values left set would reach tests that run
    // later.
    qunsetenv("XDG_SESSION_TYPE");
    qunsetenv("WAYLAND_DISPLAY");
}

}  // namespace

#include "test_gnomeservice.moc"
