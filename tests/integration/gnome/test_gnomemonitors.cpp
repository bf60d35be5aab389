// GNOME's monitors as multistep-class monitors behind libpanelctl: read from
// a stand-in for GNOME's display configuration on a private bus, their EDID
// found under a DRM folder by listing it, their state files named by numbers
// only, their colours from the EDID or sRGB's, and what they show read back
// as the matrix the extension applies.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusMetaType>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "app/gnome/gnomemonitors.h"
#include "libpanelctl/libpanelctl.h"
#include "libpanelctl/model/gnomeoutputs.h"
#include "monitor/core/featureaccess.h"
#include "tests/support/cfakectmdriver.h"
#include "tests/support/fakemutter.h"
#include "tests/support/hwtest.h"
#include "tests/support/privatebus.h"

namespace fs = std::filesystem;

namespace {

// The process plays both sides on one private bus: m_mutterBus exports the fake display
// configuration and m_program is the connection the tests hand to Sync. Tests edit
// m_config->monitors, call Sync, then ask the library through QrmUpdate, so those three steps have
// to come in that order.
class GnomeMonitors : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // QCoreApplication keeps references to argc and argv for as long as it lives, so they are
        // static. The application is made once per process, when none exists yet, and is left in
        // place for later suites.
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "test_gnomemonitors";
            static char* argv[] = {name, nullptr};
            new QCoreApplication(argc, argv);
        }
        RegisterFakeMutterTypes();
    }

    void SetUp() override
    {
        // The Qrm calls take no handle, so what they hold is not tied to a fixture object.
        // Releasing here as well as in TearDown starts each test with no monitors from an earlier
        // one.
        QrmRelease();
        setenv("XDG_RUNTIME_DIR", hwtest::MakeTempDir("run").c_str(), 1);
        setenv("WAYLAND_DISPLAY", "wayland-test", 1);
        m_drm = hwtest::MakeTempDir("drm");
        // A fatal failure in SetUp makes googletest skip the test body but still run TearDown.
        ASSERT_TRUE(m_bus.Up());
        m_mutterBus = m_bus.Connect(QStringLiteral("mutter"));
        // The adaptor is a child of m_mutterObject, which deletes it; m_config is a plain pointer
        // for changing the monitor list. The object is exported before the service name is taken,
        // so whoever finds the name also finds the object.
        m_config = new FakeDisplayConfig(&m_mutterObject);
        ASSERT_TRUE(m_mutterBus.registerObject(QStringLiteral("/org/gnome/Mutter/DisplayConfig"),
                                               &m_mutterObject, QDBusConnection::ExportAdaptors));
        ASSERT_TRUE(m_mutterBus.registerService(QStringLiteral("org.gnome.Mutter.DisplayConfig")));
        m_program = m_bus.Connect(QStringLiteral("program"));
    }

    void TearDown() override
    {
        QrmRelease();
        unsetenv("WAYLAND_DISPLAY");
    }

    // Lays the file out as the kernel's DRM folder does, <m_drm>/card0-DP-1/edid for connector
    // DP-1. The stream is a temporary, so the file is written and closed when the call returns and
    // can be read at once.
    void PutEdid(const std::string& entry, const std::vector<std::uint8_t>& bytes)
    {
        fs::create_directories(m_drm + "/" + entry);
        std::ofstream(m_drm + "/" + entry + "/edid", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }

    std::string m_drm;
    PrivateBus m_bus;
    // QDBusConnection has no default constructor; an empty name gives a disconnected handle until
    // SetUp assigns the real one.
    QDBusConnection m_mutterBus{QString()};
    QDBusConnection m_program{QString()};
    QObject m_mutterObject;
    FakeDisplayConfig* m_config = nullptr;
};

TEST_F(GnomeMonitors, GnomesMonitorsBecomeMultistepMonitorsWithTheirColours)
{
    hwtest::FakeEdid e;
    e.serialText = "EDID0001";
    e.name = "QVX PANEL";
    PutEdid("card0-DP-1", hwtest::MakeEdid(e));
    // The name eDP-1 ends in DP-1, so a match by the ending alone would find two folders for DP-1.
    PutEdid("card0-eDP-1", hwtest::MakeEdid(hwtest::FakeEdid{}));  // another connector
    m_config->monitors = {FakeMonitor("DP-1", "0x01"), FakeMonitor("HDMI-1", "GNOMESERIAL7")};

    CGnomeMonitors monitors(m_drm);
    QString error;
    ASSERT_TRUE(monitors.Sync(m_program, &error)) << error.toStdString();
    ASSERT_EQ(monitors.StatePaths().size(), 2u);
    for (const std::string& path : monitors.StatePaths()) {
        // This is a set of characters, not a pattern: hex digits, dash, dot and the letters of
        // "ctm". A connector name that leaked into the file name, such as DP-1, would fail at its
        // capital D.
        const std::string name = fs::path(path).filename().string();
        EXPECT_EQ(name.find_first_not_of("0123456789abcdef-.ctm"), std::string::npos) << name;
    }

    ASSERT_EQ(QrmUpdate(), 2);
    struct Want {
        const char* serial;
        const char* model;
        bool edidColours;
    };
    // HDMI-1 has no EDID folder, so its serial is the last eight characters of GNOMESERIAL7, which
    // is ESERIAL7, and its model is the connector name. Devices are looked up by serial below, so
    // the order QrmRetrieve gives them in does not matter.
    const Want wants[] = {{"EDID0001", "QVX PANEL", true}, {"ESERIAL7", "HDMI-1", false}};
    for (int i = 0; i < 2; ++i) {
        std::int32_t device = 0;
        ASSERT_EQ(QrmRetrieve(i, &device), QRM_OK);
        std::string serial;
        std::string model;
        ASSERT_TRUE(ReadIdentity(device, serial, model));
        const auto want = std::find_if(std::begin(wants), std::end(wants),
                                       [&](const Want& w) { return serial == w.serial; });
        ASSERT_NE(want, std::end(wants)) << serial;
        EXPECT_EQ(model, want->model);
        // Red's x as the monitor reports it (x * 10000): the EDID's, or sRGB's 0.64.
        std::uint8_t red[4] = {};
        ASSERT_EQ(QrmGetFeatureArray(device, 0xFF00, 173, red, 4), QRM_OK);
        // The value comes low byte first: 0.64 is 6400, or 0x1900, sent as 00 19. An EDID stores
        // chromaticities in steps of 1/1024, hence 655/1024, about 0.6396.
        const double x = (red[0] | (red[1] << 8)) / 10000.0;
        EXPECT_NEAR(x, want->edidColours ? 655.0 / 1024 : 0.64, 0.001) << serial;
    }

    // Nothing converted yet: the identity on both.
    const QList<GnomeMatrix> shown = monitors.ShownMatrices();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0].connector, QStringLiteral("DP-1"));
    EXPECT_EQ(shown[1].connector, QStringLiteral("HDMI-1"));
    for (const GnomeMatrix& m : shown) {
        EXPECT_EQ(m.matrix, (QList<double>{1, 0, 0, 0, 1, 0, 0, 0, 1}))
            << m.connector.toStdString();
    }
}

TEST_F(GnomeMonitors, AMonitorThatLeavesIsUnplugged)
{
    m_config->monitors = {FakeMonitor("DP-1", "A1"), FakeMonitor("DP-2", "A2")};
    CGnomeMonitors monitors(m_drm);
    QString error;
    ASSERT_TRUE(monitors.Sync(m_program, &error)) << error.toStdString();
    ASSERT_EQ(QrmUpdate(), 2);
    // The same CGnomeMonitors syncs again with a shorter list, so it has to withdraw DP-1, which
    // it published before, and keep DP-2. QrmUpdate must run again for the new count.
    m_config->monitors = {FakeMonitor("DP-2", "A2")};
    ASSERT_TRUE(monitors.Sync(m_program, &error)) << error.toStdString();
    EXPECT_EQ(QrmUpdate(), 1);
    EXPECT_EQ(monitors.ShownMatrices().size(), 1);
    // value(0) gives an empty GnomeMatrix when the list is empty; the size check above does not
    // stop the test.
    EXPECT_EQ(monitors.ShownMatrices().value(0).connector, QStringLiteral("DP-2"));
}

TEST_F(GnomeMonitors, NamesFromGnomeShapeNoPath)
{
    // A connector that is a path, and one that names another connector's
    // folder from outside: neither EDID is read, no file lands elsewhere.
    PutEdid("card0-DP-1", hwtest::MakeEdid(hwtest::FakeEdid{}));
    // The control case: this folder can be read, so the empty results that follow come from the
    // names and not from a missing file. A missing DRM folder also gives an empty result rather
    // than an exception.
    EXPECT_FALSE(ConnectorEdid(m_drm, "DP-1").empty());
    EXPECT_TRUE(ConnectorEdid(m_drm, "../card0-DP-1").empty());
    EXPECT_TRUE(ConnectorEdid(m_drm, "DP-1/../DP-1").empty());
    EXPECT_TRUE(ConnectorEdid(m_drm, "").empty());
    EXPECT_TRUE(ConnectorEdid(m_drm + "/missing", "DP-1").empty());

    m_config->monitors = {FakeMonitor("../../../../tmp/x", "../../y"),
                          FakeMonitor("DP-1\n", "%s%s%n")};
    CGnomeMonitors monitors(m_drm);
    QString error;
    ASSERT_TRUE(monitors.Sync(m_program, &error)) << error.toStdString();
    ASSERT_EQ(monitors.StatePaths().size(), 2u);
    const std::string dir = ctm::StateDir();
    for (const std::string& path : monitors.StatePaths()) {
        // The parent is compared as text, so dir + "/../x" fails too: its parent is dir + "/..",
        // not dir.
        EXPECT_EQ(fs::path(path).parent_path().string(), dir) << path;
        const std::string name = fs::path(path).filename().string();
        EXPECT_EQ(name.find_first_not_of("0123456789abcdef-.ctm"), std::string::npos) << name;
    }
    // Odd names are no reason to drop a monitor; both are still listed.
    EXPECT_EQ(QrmUpdate(), 2);
}

TEST_F(GnomeMonitors, OnlyThisSessionsMonitorsAreListed)
{
    m_config->monitors = {FakeMonitor("DP-1", "A1")};
    CGnomeMonitors monitors(m_drm);
    QString error;
    ASSERT_TRUE(monitors.Sync(m_program, &error)) << error.toStdString();
    ASSERT_EQ(QrmUpdate(), 1);
    // No Sync runs between these calls, so the count falls because QrmUpdate looks at
    // WAYLAND_DISPLAY anew each time. An unset variable matches no session either.
    setenv("WAYLAND_DISPLAY", "wayland-other", 1);
    EXPECT_EQ(QrmUpdate(), 0);
    unsetenv("WAYLAND_DISPLAY");
    EXPECT_EQ(QrmUpdate(), 0);
}

TEST(GnomeOutputs, IdentitiesFromTheEdidOrGnomesSerial)
{
    hwtest::FakeEdid e;
    e.serialText = "EDIDSER1";
    const auto edid = hwtest::MakeEdid(e);
    const std::vector<ctm::GnomeMonitor> monitors = {
        {"DP-1", "QVX", "A", "0x1234", edid},            // the EDID's
        {"DP-2", "QVX", "A", "LONGSERIAL12345678", {}},  // GNOME's, its end
        {"DP-3", "QVX", "A", "0x00000000", {}},          // no serial: the connector
        {"DP-4", "QVX", "A", "0x00", {}},                // likewise
        {"DP-5", "QVX", "A", "0x1234", edid},            // a twin of DP-1
        {"DP-6", "QVX", "A", "LONGSERIAL12345678", {}},  // GNOME's twin of DP-2
    };
    // Results keep the input order, and the earlier of two monitors with the same serial keeps it.
    // The identity field stays empty where IdentityOf can answer from the EDID or the connector
    // name, as for DP-1 and DP-3.
    const auto outputs = ctm::GnomeOutputs(monitors);
    ASSERT_EQ(outputs.size(), 6u);
    EXPECT_EQ(ctm::IdentityOf(outputs[5]), "DP-6") << "the serial is DP-2's already";
    EXPECT_TRUE(outputs[5].identity.empty());
    EXPECT_EQ(ctm::IdentityOf(outputs[0]), "EDIDSER1");
    EXPECT_TRUE(outputs[0].identity.empty());
    // The last eight characters of LONGSERIAL12345678.
    EXPECT_EQ(outputs[1].identity, "12345678");
    EXPECT_TRUE(outputs[2].identity.empty());
    EXPECT_EQ(ctm::IdentityOf(outputs[2]), "DP-3");
    EXPECT_EQ(ctm::IdentityOf(outputs[3]), "DP-4");
    EXPECT_TRUE(outputs[3].identity.empty()) << "GNOME's \"0x00\" is no serial";
    // DP-5 carries the same EDID as DP-1, so without an identity of its own it would also answer
    // EDIDSER1 and the two could not be told apart.
    EXPECT_FALSE(outputs[4].identity.empty()) << "twins are two targets";
    EXPECT_NE(outputs[4].identity, "EDIDSER1");
    EXPECT_NE(outputs[0].output, outputs[4].output);
}

}  // namespace

#include "test_gnomemonitors.moc"
