// The program on a GNOME Wayland session: without its extension running it
// says so, in the session's language, with the line that enables it, and
// ends with 1 instead of waiting for a tray GNOME does not have; with the
// extension it needs no tray host and serves the extension on the bus.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QVariantMap>

#include <fstream>
#include <sstream>

#include "app/gnome/cgnomeservice.h"
#include "tests/support/hwchild.h"
#include "tests/support/hwtest.h"
#include "tests/support/hwwait.h"
#include "tests/support/privatebus.h"

namespace {

// GNOME Shell's extensions interface, answering for our extension.
class FakeExtensions : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.Shell.Extensions")
public:
    explicit FakeExtensions(QObject* parent) : QDBusAbstractAdaptor(parent) {}
    QVariantMap info;
public Q_SLOTS:
    QVariantMap GetExtensionInfo(const QString&) { return info; }
};

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class GnomeStart : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "test_gnomestart_x11";
            static char* argv[] = {name, nullptr};
            new QCoreApplication(argc, argv);
        }
    }

    void SetUp() override
    {
        ASSERT_TRUE(m_x.Ok());
        ASSERT_TRUE(m_bus.Up());
        m_err = hwtest::MakeTempDir("err") + "/stderr";
    }

    // GNOME Shell on the bus, with our extension in this state (empty: not
    // installed).
    void ShellWith(const QVariantMap& info)
    {
        m_shellBus = m_bus.Connect(QStringLiteral("gnome-shell"));
        m_extensions = new FakeExtensions(&m_shellObject);
        m_extensions->info = info;
        ASSERT_TRUE(m_shellBus.registerObject(QStringLiteral("/org/gnome/Shell"), &m_shellObject,
                                              QDBusConnection::ExportAdaptors));
        ASSERT_TRUE(m_shellBus.registerService(QStringLiteral("org.gnome.Shell")));
    }

    std::unique_ptr<hwtest::Child> StartProgram(const char* lang)
    {
        setenv("XDG_SESSION_TYPE", "wayland", 1);
        setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);
        setenv("WAYLAND_DISPLAY", "wayland-test", 1);
        setenv("LANG", lang, 1);
        setenv("DBUS_SESSION_BUS_ADDRESS", m_bus.Address().toStdString().c_str(), 1);
        auto child = std::make_unique<hwtest::Child>(hwtest::BinPath("hueweave"),
                                                     std::vector<std::string>{}, m_err);
        for (const char* name : {"XDG_SESSION_TYPE", "XDG_CURRENT_DESKTOP", "WAYLAND_DISPLAY",
                                 "LANG", "DBUS_SESSION_BUS_ADDRESS"}) {
            unsetenv(name);
        }
        return child;
    }

    hwtest::XvfbServer m_x;
    PrivateBus m_bus;
    std::string m_err;
    QDBusConnection m_shellBus{QString()};
    QObject m_shellObject;
    FakeExtensions* m_extensions = nullptr;
};

TEST_F(GnomeStart, WithoutTheExtensionItSaysHowToEnableItAndEnds)
{
    struct Case {
        const char* what;
        QVariantMap info;
        const char* lang;
        const char* says;
    };
    const Case cases[] = {
        {"not installed", {}, "C.UTF-8", "not installed or not enabled"},
        {"disabled", {{QStringLiteral("state"), 2.0}}, "C.UTF-8", "not installed or not enabled"},
        {"disabled, in Japanese",
         {{QStringLiteral("state"), 2.0}},
         "ja_JP.UTF-8",
         "有効になっていません"},
    };
    ShellWith({});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_extensions->info = c.info;
        auto program = StartProgram(c.lang);
        ASSERT_TRUE(program->Started());
        // It asks the shell on this thread's bus: answer while waiting.
        ASSERT_TRUE(hwtest::WaitFor([&] {
            return ReadFile(m_err).find(c.says) != std::string::npos;
        })) << ReadFile(m_err);
        EXPECT_NE(ReadFile(m_err).find("gnome-extensions enable hueweave@hueweave.org"),
                  std::string::npos);
        // The same words in a message box; Return closes it.
        bool closed = false;
        for (int i = 0; i < 200 && !closed; ++i) {
            m_x.Client("xdotool", {"key", "Return"});
            closed = hwtest::SeenWithin(std::chrono::milliseconds(100),
                                        [&] { return kill(program->Pid(), 0) != 0; });
            if (!closed) {
                // A zombie still answers kill(0): look at its state.
                closed =
                    ReadFile("/proc/" + std::to_string(program->Pid()) + "/stat").find(") Z") !=
                    std::string::npos;
            }
        }
        EXPECT_EQ(program->Wait(), 1);
    }
}

TEST_F(GnomeStart, WithTheExtensionItNeedsNoTrayAndServesTheBus)
{
    ShellWith({{QStringLiteral("state"), 1.0}});
    auto program = StartProgram("C.UTF-8");
    ASSERT_TRUE(program->Started());
    QDBusConnection peer = m_bus.Connect(QStringLiteral("extension"));
    // No tray host runs on this X server.
    ASSERT_TRUE(hwtest::WaitFor([&] {
        return peer.interface()->isServiceRegistered(QString::fromLatin1(kGnomeServiceName));
    })) << ReadFile(m_err);
    // The extension attaches, then chooses Exit in the indicator's menu.
    QDBusMessage attach = QDBusMessage::createMethodCall(
        QString::fromLatin1(kGnomeServiceName), QString::fromLatin1(kGnomeObjectPath),
        QString::fromLatin1(kGnomeInterface), QStringLiteral("Attach"));
    attach << QStringLiteral("1");
    const QDBusMessage attached = peer.call(attach, QDBus::BlockWithGui, 20000);
    ASSERT_EQ(attached.type(), QDBusMessage::ReplyMessage) << attached.errorMessage().toStdString();
    QDBusMessage exit = QDBusMessage::createMethodCall(
        QString::fromLatin1(kGnomeServiceName), QString::fromLatin1(kGnomeObjectPath),
        QString::fromLatin1(kGnomeInterface), QStringLiteral("Activate"));
    exit << QStringLiteral("exit");
    const QDBusMessage reply = peer.call(exit, QDBus::BlockWithGui, 20000);
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    EXPECT_EQ(program->Wait(), 0) << ReadFile(m_err);
    EXPECT_EQ(ReadFile(m_err).find("not installed or not enabled"), std::string::npos);
}

}  // namespace

#include "test_gnomestart_x11.moc"
