// Capture on GNOME's Wayland session on a private session bus: the attached
// extension (a stand-in exporting its Shell object) is asked for the target
// monitor's picture, which is converted and saved as any grab is; a failed
// answer fails the capture as a failed grab does, and no one but the
// attached extension is ever asked.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QFile>
#include <QImage>

#include <cstdio>
#include <memory>

#include "app/ccapturecommand.h"
#include "app/gnome/cgnomescreencapture.h"
#include "app/gnome/cgnomeservice.h"
#include "engine/apply/capturerequest.h"
#include "engine/cdisplayarea.h"
#include "platform/cfakescreencapture.h"
#include "settings/csettingstandard.h"
#include "tests/support/fakemutter.h"
#include "tests/support/logrecorder.h"
#include "tests/support/privatebus.h"
#include "tests/support/virtualmonitor.h"
#include "windows/vocab/stringtable.h"

namespace {

// Two GNOME monitors side by side; the target is the right one.
constexpr int kLeft = 64;
// The target covers x from 64 to 127, right of a monitor that starts at 0.
constexpr int kWidth = 64;
constexpr int kHeight = 32;

QImage Picture()
{
    QImage picture(kWidth, kHeight, QImage::Format_RGB32);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // Red grows by 4 per column up to 252 and green by 7 per row up to 217. Blue changes
            // between 0xD0 and 0x30 from one pixel to the next, so a shift by a single pixel
            // changes the result.
            picture.setPixel(x, y, qRgb((x * 4) & 0xFF, (y * 7) & 0xFF, (x + y) % 2 ? 0x30 : 0xD0));
        }
    }
    picture.setPixel(0, 0, qRgb(0, 0, 0));
    return picture;
}

// PNG loses nothing, so the program decodes exactly the pixels of the picture and the saved files
// can be compared byte for byte.
QByteArray Png(const QImage& picture)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
}

// The same picture converted the way every capture is.
std::string Expected(const QImage& picture, SimulationType type)
{
    CFakeScreenCapture screen(kLeft, 0, kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // QImage::pixel returns 0xFFRRGGBB for this format; the mask removes the alpha byte
            // and leaves the colour that SetPixel is given elsewhere.
            screen.SetPixel(kLeft + x, y, picture.pixel(x, y) & 0xFFFFFF);
        }
    }
    CSettingStandard store;
    CaptureConversion c;
    EXPECT_EQ(ChooseCaptureConversion(store, type, std::nullopt, c),
              CaptureConversionResult::Ready);
    CDisplayArea area;
    EXPECT_EQ(area.Capture(screen, kLeft, 0, kLeft + kWidth, kHeight), kDisplayAreaOk);
    // Applied exactly once, so a capture that converted the picture twice would not match.
    area.ApplySimulation(c.gamma, c.gamma, c.matrix);
    const std::string path = hwtest::MakeTempDir("expected") + "/e.bmp";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_EQ(area.SaveBitmap(f), kDisplayAreaOk);
    std::fclose(f);
    return hwtest::ReadFile(path);
}

// The least a CGnomeService can be built on: it reports the state "active" and has no menu, no
// matrices and no reaction to calls.
class NoProgram : public IGnomeProgram {
public:
    QString GnomeState() const override { return QStringLiteral("active"); }
    QString GnomeTooltip() const override { return {}; }
    QList<GnomeMenuItem> GnomeMenu() const override { return {}; }
    QList<GnomeMatrix> GnomeMatrices() const override { return {}; }
    bool GnomeActivate(const QString&) override { return false; }
    void GnomeHotKey(int) override {}
    void GnomeAttached() override {}
    void GnomeDetached(bool) override {}
};

// What the extension exports on its own connection for the program.
class FakeShell : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.hueweave.Hueweave1.Shell")
public:
    QByteArray answer;  // the file's contents
    QString error;      // an error reply instead, when set
    QStringList asked;  // the connectors asked for
public Q_SLOTS:
    QDBusUnixFileDescriptor Capture(const QString& connector)
    {
        // Noted before the error branch, so requests that end in an error are counted too.
        asked << connector;
        if (!error.isEmpty()) {
            // Once the error reply has been sent, Qt ignores the value the slot returns; the empty
            // descriptor only satisfies the signature.
            sendErrorReply(error, QStringLiteral("The screenshot failed"));
            return {};
        }
        // A file without a name, read from its start by the program.
        std::FILE* file = std::tmpfile();
        std::fwrite(answer.constData(), 1, static_cast<size_t>(answer.size()), file);
        std::fflush(file);
        // QDBusUnixFileDescriptor makes its own duplicate, so closing the stream leaves the
        // contents reachable through the reply. Duplicates share one file position, which is at
        // the end after the write, hence the need to read from the start.
        QDBusUnixFileDescriptor fd(fileno(file));
        std::fclose(file);
        return fd;
    }
};

// Puts four peers on the private bus: the display configuration, the program with its service, the
// extension, and another client. A capture goes from the command through m_screen to the attached
// peer's Shell object, and the descriptor it returns comes back the same way.
class GnomeCapture : public ::testing::Test {
protected:
    void SetUp() override
    {
        hwstrings::SetLanguage(hwstrings::Language::English);
        ASSERT_TRUE(m_bus.Up()) << "no private dbus-daemon";
        RegisterFakeMutterTypes();
        m_mutterBus = m_bus.Connect("mutter");
        m_config = new FakeDisplayConfig(&m_mutterObject);
        // The stored target position (64, 0) matches the second entry, so HDMI-2 is the connector
        // to expect.
        m_config->logical = {
            FakeLogical{0, 0, 1, 0, true, {{"DP-1", "QVX", "Panel", "1"}}, {}},
            FakeLogical{kLeft, 0, 1, 0, false, {{"HDMI-2", "QVX", "Panel", "2"}}, {}},
        };
        // The object is in place before the name is claimed, so whoever sees the name can already
        // call it. Both come before the service starts.
        ASSERT_TRUE(m_mutterBus.registerObject(QStringLiteral("/org/gnome/Mutter/DisplayConfig"),
                                               &m_mutterObject));
        ASSERT_TRUE(m_mutterBus.registerService(QStringLiteral("org.gnome.Mutter.DisplayConfig")));

        m_programBus = m_bus.Connect("program");
        m_service = std::make_unique<CGnomeService>(m_program, m_programBus);
        // Replaced so that the result does not depend on whether the session running the tests is
        // locked.
        m_service->isLocked = [] { return false; };
        QString error;
        ASSERT_TRUE(m_service->Start(&error)) << error.toStdString();
        m_screen = std::make_shared<CGnomeScreenCapture>(*m_service, m_programBus);

        // The extension's connection and another client's, both exporting
        // the Shell object; only the first attaches.
        m_shellBus = m_bus.Connect("shell");
        m_otherBus = m_bus.Connect("other");
        // Both peers offer the same good picture, so the saved file could not tell who delivered
        // it; the asked lists do that.
        m_shell.answer = m_other.answer = Png(Picture());
        ASSERT_TRUE(m_shellBus.registerObject(QString::fromLatin1(kGnomeShellObjectPath), &m_shell,
                                              QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(m_otherBus.registerObject(QString::fromLatin1(kGnomeShellObjectPath), &m_other,
                                              QDBusConnection::ExportAllSlots));

        CSettingStandard store;
        store.SetTargetPosX(kLeft);
        store.SetTargetPosY(0);
        store.SetTargetWidth(kWidth);
        store.SetTargetHeight(kHeight);
        store.SetTargetColors(24);
        // TypeD, so that a converted picture differs from an unconverted one.
        store.SetTypeCurrent(TypeD);
    }

    // Makes the Attach call from the given connection; which peer sends it decides who becomes the
    // attached extension.
    void Attach(QDBusConnection& peer)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QString::fromLatin1(kGnomeServiceName), QString::fromLatin1(kGnomeObjectPath),
            QString::fromLatin1(kGnomeInterface), QStringLiteral("Attach"));
        call << QStringLiteral("1");
        // The service answers on this thread's event loop.
        const QDBusMessage reply = peer.call(call, QDBus::BlockWithGui, 10000);
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        ASSERT_TRUE(m_service->IsAttached());
    }

    // Runs the command with a chooser that counts and names a fresh file.
    CCaptureCommand::Result Run(std::string& path, int& asked)
    {
        // Each run gets a new folder, and the path goes back to the caller so that it can look for
        // the file. The counter is only increased, so callers start it at 0.
        path = hwtest::MakeTempDir("gnome") + "/shot.bmp";
        CCaptureCommand command(m_screen, [&](QWidget*, const QString&, const QStringList&) {
            ++asked;
            return QString::fromStdString(path);
        });
        return command.Run({m_monitor.handle, m_monitor.row}, nullptr);
    }

    hwtest::VirtualMonitor m_monitor = hwtest::PlugAndAddress("QV-B05");
    // Members are destroyed from the bottom up, so the connections go before the bus they use, and
    // m_screen goes before the service it holds a reference to.
    PrivateBus m_bus;
    // QDBusConnection has no default constructor, so the connections start as placeholders and get
    // their real value in SetUp.
    QDBusConnection m_mutterBus{QString()};
    QObject m_mutterObject;
    FakeDisplayConfig* m_config = nullptr;
    QDBusConnection m_programBus{QString()};
    NoProgram m_program;
    std::unique_ptr<CGnomeService> m_service;
    std::shared_ptr<CGnomeScreenCapture> m_screen;
    QDBusConnection m_shellBus{QString()};
    QDBusConnection m_otherBus{QString()};
    FakeShell m_shell;
    FakeShell m_other;
};

}  // namespace

TEST_F(GnomeCapture, SavesTheAttachedExtensionsPictureOfTheTargetConverted)
{
    Attach(m_shellBus);
    std::string path;
    int asked = 0;
    EXPECT_EQ(Run(path, asked), CCaptureCommand::Result::Saved);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(m_shell.asked, QStringList{QStringLiteral("HDMI-2")}) << "the target's connector";
    EXPECT_TRUE(m_other.asked.isEmpty()) << "only the attached extension is asked";
    const std::string saved = hwtest::ReadFile(path);
    // 54 bytes of headers and 32 rows of 64 * 3 = 192 bytes, 6198 in all.
    ASSERT_EQ(saved.size(), 54u + 32u * 192u);
    EXPECT_TRUE(saved == Expected(Picture(), TypeD)) << "the picture converted once";
    // Guards the check above: if TypeD and TypeNA gave the same file, a match would not show that
    // a conversion took place.
    EXPECT_FALSE(saved == Expected(Picture(), TypeNA)) << "converted at all";
}

TEST_F(GnomeCapture, NoPictureFailsAsAFailedGrabWithOneWarningMore)
{
    struct Case {
        const char* what;
        bool attach;
        QString error;
        QByteArray answer;
        QString warned;  // in the added warning line
    };
    // Before the extension attaches, then its failing answers.
    const Case cases[] = {
        {"no attached extension", false, QString(), Png(Picture()), QStringLiteral("not attached")},
        {"an error reply", true, QStringLiteral("org.freedesktop.DBus.Error.Failed"),
         Png(Picture()), QStringLiteral("The screenshot failed")},
        {"not a PNG", true, QString(), QByteArray("GIF89a, not a PNG"),
         QStringLiteral("not a PNG")},
        {"an empty file", true, QString(), QByteArray(), QStringLiteral("not a PNG")},
    };
    for (const Case& c : cases) {
        // Attaches once, at the first case that needs it; the later cases use the same attachment.
        if (c.attach && !m_service->IsAttached()) {
            Attach(m_shellBus);
        }
        m_shell.error = c.error;
        m_shell.answer = c.answer;
        // Emptied so that the size checked below counts this case's requests only.
        m_shell.asked.clear();
        std::string path;
        int asked = 0;
        // Created after Attach, so it holds only what the run itself logs.
        hwtest::LogRecorder log;
        EXPECT_EQ(Run(path, asked), CCaptureCommand::Result::GrabFailed) << c.what;
        EXPECT_EQ(asked, 0) << c.what << ": no file is offered";
        EXPECT_FALSE(QFile::exists(QString::fromStdString(path))) << c.what;
        EXPECT_EQ(m_shell.asked.size(), c.attach ? 1 : 0) << c.what;
        EXPECT_TRUE(m_other.asked.isEmpty()) << c.what << ": a peer not attached is never asked";
        const std::vector<std::string> warnings = log.Take();
        // The first line gives the particular cause, and the second is the general one for any
        // failed grab.
        ASSERT_EQ(warnings.size(), 2u) << c.what;
        // Searching backwards from position 0 can match only at the very start, which makes this a
        // test for the prefix.
        EXPECT_EQ(warnings[0].rfind("hueweave.capture: ", 0), 0u) << warnings[0];
        EXPECT_NE(warnings[0].find(c.warned.toStdString()), std::string::npos) << warnings[0];
        EXPECT_EQ(warnings[1], std::string("hueweave.capture: ") +
                                   DescribeCaptureAreaResult(CaptureAreaResult::GrabFailed))
            << c.what;
    }
}

#include "test_gnomecapture.moc"
