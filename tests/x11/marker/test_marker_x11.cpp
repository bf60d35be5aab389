// The marker and the selection dialog on a real X server with two RandR
// monitors: the window's shape as the server holds it, where the marker
// lands, and what the screen shows there.
//
// The virtual-monitor fixture comes before any Qt header: Qt's keyword
// macros would rewrite the monitor's fields of the same names.
#include "tests/support/virtualmonitor.h"

#include <gtest/gtest.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <cstdlib>
#include <memory>

#include "libmonlock/libmonlock.h"
#include "libpanelinfo/libpanelinfo.h"
#include "monitor/ui/ccustomdrawlist.h"
#include "monitor/ui/cmonseldlg.h"
#include "settings/cregistry.h"
#include "tests/support/messagerecorder.h"
#include "windows/cindicatordlg.h"

namespace {

using hwtest::WaitFor;

// The X server's view of a window's shape of one kind.
QRegion ServerShape(xcb_window_t window, xcb_shape_sk_t kind)
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    QRegion region;
    auto* reply =
        xcb_shape_get_rectangles_reply(c, xcb_shape_get_rectangles(c, window, kind), nullptr);
    if (reply) {
        const xcb_rectangle_t* r = xcb_shape_get_rectangles_rectangles(reply);
        const int n = xcb_shape_get_rectangles_rectangles_length(reply);
        for (int i = 0; i < n; ++i) {
            region += QRect(r[i].x, r[i].y, r[i].width, r[i].height);
        }
        free(reply);
    }
    xcb_disconnect(c);
    return region;
}

// Whether the server has the window mapped (viewable).
bool Viewable(xcb_window_t window)
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    auto* reply = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
    const bool viewable = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    free(reply);
    xcb_disconnect(c);
    return viewable;
}

// Where the server has a window, in root pixels.
QRect ServerGeometry(xcb_window_t window)
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    QRect rect;
    auto* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    auto* corner = xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, window, root, 0, 0), nullptr);
    if (geometry && corner) {
        rect = QRect(corner->dst_x, corner->dst_y, geometry->width, geometry->height);
    }
    free(geometry);
    free(corner);
    xcb_disconnect(c);
    return rect;
}

// Near-black pixels of the shape that touch its outside: what an
// anti-aliased rim blended with the cut-away black leaves as a ragged ring.
int DarkEdgePixels(const QImage& shown, const QRegion& shape)
{
    int dark = 0;
    for (const QRect& r : shape) {
        for (int y = r.top(); y <= r.bottom(); ++y) {
            for (int x = r.left(); x <= r.right(); ++x) {
                bool edge = false;
                for (const QPoint d : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
                    edge = edge || !shape.contains(QPoint(x, y) + d);
                }
                const QRgb c = shown.pixel(x, y);
                dark += edge && qMax(qRed(c), qMax(qGreen(c), qBlue(c))) < 96 ? 1 : 0;
            }
        }
    }
    return dark;
}

class MarkerX11 : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_x.Ok());
        ASSERT_EQ(m_x.Client("xrandr", {"--setmonitor", "M0", "1920/508x1080/286+0+0", "screen"})
                      .exitCode,
                  0);
        ASSERT_EQ(m_x.Client("xrandr", {"--setmonitor", "M1", "1920/508x1080/286+1920+0", "none"})
                      .exitCode,
                  0);
        m_x.Client("xrandr", {"--output", "screen", "--primary"});
        hwtest::FreshMonitorBus();
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        setenv("QT_SCALE_FACTOR", ScaleFactor(), 1);
        static int argc = 1;
        static char name[] = "test_marker_x11";
        static char* argv[] = {name, nullptr};
        m_app = std::make_unique<QApplication>(argc, argv);
        ASSERT_EQ(QMLInit(), 0);
    }
    void TearDown() override
    {
        QMLRelease();
        m_app.reset();
        unsetenv("QT_SCALE_FACTOR");
    }

    virtual const char* ScaleFactor() const { return "1"; }

    // A screenshot to look at, when asked for.
    static void Keep(const char* file)
    {
        if (const char* dir = std::getenv("HUEWEAVE_SCREENSHOT_DIR")) {
            QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromLocal8Bit(dir) + "/" +
                                                                 file);
        }
    }

    hwtest::XvfbServer m_x{3840, 1080};
    std::unique_ptr<QApplication> m_app;
};

TEST_F(MarkerX11, TheServerHoldsThePicturesOutlineAndNoInputShape)
{
    CIndicatorDlg marker;
    ASSERT_FALSE(marker.Outline().isEmpty());
    marker.ShowAt(1000, 500);
    const auto window = static_cast<xcb_window_t>(marker.winId());
    ASSERT_TRUE(WaitFor([&] { return Viewable(window); }));
    EXPECT_EQ(marker.geometry(), QRect(875, 375, 250, 250));

    const QRegion bounding = ServerShape(window, XCB_SHAPE_SK_BOUNDING);
    EXPECT_TRUE((bounding ^ marker.Outline()).isEmpty())
        << "the window is cut along the picture's outline";
    EXPECT_FALSE(bounding.isEmpty());
    EXPECT_TRUE(ServerShape(window, XCB_SHAPE_SK_INPUT).isEmpty())
        << "clicks go through to what lies below";

    // What the screen shows inside the outline is the picture itself.
    ASSERT_TRUE(WaitFor([&] {
        const QImage shown =
            QGuiApplication::primaryScreen()->grabWindow(0, 875, 375, 250, 250).toImage();
        return (shown.pixel(125, 125) & 0xFFFFFF) == (marker.Picture().pixel(125, 125) & 0xFFFFFF);
    }));
    const QImage shown = QGuiApplication::primaryScreen()
                             ->grabWindow(0, 875, 375, 250, 250)
                             .toImage()
                             .convertToFormat(QImage::Format_RGB32);
    int differing = 0;
    for (const QRect& r : marker.Outline()) {
        for (int y = r.top(); y <= r.bottom(); ++y) {
            for (int x = r.left(); x <= r.right(); ++x) {
                differing +=
                    (shown.pixel(x, y) & 0xFFFFFF) != (marker.Picture().pixel(x, y) & 0xFFFFFF);
            }
        }
    }
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(DarkEdgePixels(shown, marker.Outline()), 0) << "a crisp rim along the cut";
    Keep("marker.png");
}

TEST_F(MarkerX11, TwinsWithOneSerialAreToldApartByWhereTheTargetWasShown)
{
    // Two monitors report one serial; each has its manual area, the left one
    // on M0 and the right one on M1. The user chose the right one.
    hwtest::VirtualMonitor::Plug("QV-B05", "TWIN", {});
    hwtest::VirtualMonitor::Plug("QV-C06", "TWIN", {});
    CRegistry reg;
    for (const auto& [key, x] : {std::pair{"TWINQV-B05", 0}, std::pair{"TWINQV-C06", 1920}}) {
        ASSERT_TRUE(reg.SetManualPosX(key, x));
        ASSERT_TRUE(reg.SetManualPosY(key, 0));
        ASSERT_TRUE(reg.SetManualWidth(key, 1920));
        ASSERT_TRUE(reg.SetManualHeight(key, 1080));
    }
    ASSERT_TRUE(reg.SetTargetSerial("TWIN"));
    for (const auto& [x, chosen] : {std::pair{1920, 1}, std::pair{0, 0}, std::pair{555, 0}}) {
        SCOPED_TRACE("recorded at x = " + std::to_string(x));
        ASSERT_TRUE(reg.SetTargetPosX(x));
        ASSERT_TRUE(reg.SetTargetPosY(0));
        hwtest::CMessageRecorder controller;
        CMonSelDlg dialog(controller.GetSafeHwnd());
        dialog.RescanAndSaveTarget();
        ASSERT_EQ(dialog.MonitorCount(), 2);
        ASSERT_EQ(dialog.Entries()[1].nPosX, 1920) << "the twins' areas differ";
        EXPECT_EQ(dialog.CurrentDevice(),
                  dialog.Entries()[static_cast<std::size_t>(chosen)].hDevice)
            << (x == 555 ? "no twin there: the first found" : "not the twin shown there");
        dialog.Destroy();
    }
}

TEST_F(MarkerX11, SelectingAMonitorMarksItsScreen)
{
    hwtest::VirtualMonitor::Plug("QV-B05", "LEFT", {});
    std::string error;
    ASSERT_GT(vmon::AddDevice(vmon::DeviceSpec{"QV-A01", "RIGHT", {}, "M1", ""}, error), 0)
        << error;
    // The left one is known to no display: a manual area, stored for M0.
    CRegistry().SetManualPosX("LEFTQV-B05", 0);
    CRegistry().SetManualPosY("LEFTQV-B05", 0);
    CRegistry().SetManualWidth("LEFTQV-B05", 1920);
    CRegistry().SetManualHeight("LEFTQV-B05", 1080);
    CRegistry().SetTargetSerial("RIGHT");

    hwtest::CMessageRecorder controller;
    CMonSelDlg dialog(controller.GetSafeHwnd());
    dialog.RescanAndSaveTarget();
    ASSERT_EQ(dialog.MonitorCount(), 2);
    EXPECT_EQ(dialog.List()->topLevelItem(0)->text(3), "Available (manually set)");
    EXPECT_EQ(dialog.List()->topLevelItem(1)->text(3), "Available");
    EXPECT_EQ(CRegistry().GetTargetPosX(), 1920) << "the target's area is stored";
    EXPECT_EQ(CRegistry().GetTargetWidth(), 1920u);

    // Showing selects the target: the marker goes to the middle of M1.
    dialog.ShowSelection(CMonSelDlg::SW_SHOW);
    ASSERT_TRUE(WaitFor([&] { return dialog.Marker().isVisible(); }));
    EXPECT_EQ(dialog.Marker().geometry(), QRect(2880 - 125, 540 - 125, 250, 250));
    EXPECT_EQ(dialog.pos(), QPoint(1920 / 8, 1080 / 8)) << "placed on the primary display";
    const auto window = static_cast<xcb_window_t>(dialog.Marker().winId());
    ASSERT_TRUE(WaitFor([&] { return Viewable(window); }));
    hwtest::Settle(std::chrono::milliseconds(300));
    Keep("selection.png");

    // The manually placed one marks M0 and may have its setting changed.
    dialog.List()->clearSelection();
    dialog.List()->topLevelItem(0)->setSelected(true);
    EXPECT_EQ(dialog.Marker().geometry().center(), QRect(0, 0, 1920, 1080).center());
    EXPECT_TRUE(dialog.ManualButton()->isEnabled());

    // The display moves: a manual area that no longer fits is dropped.
    ASSERT_EQ(m_x.Client("xrandr", {"--delmonitor", "M0"}).exitCode, 0);
    const auto moved =
        m_x.Client("xrandr", {"--setmonitor", "M0", "1600/423x900/238+0+0", "screen"});
    ASSERT_EQ(moved.exitCode, 0) << moved.err;
    SendMessage(dialog.GetSafeHwnd(), WM_DISPLAYCHANGE, 0, 0);
    EXPECT_EQ(dialog.List()->topLevelItem(0)->text(3), "Not available");
    EXPECT_FALSE(dialog.Marker().isVisible());
}

// The same at 200 %: the monitors' areas are device pixels, the windows are
// placed in Qt's pixels, half as many.
class MarkerX11At200 : public MarkerX11 {
protected:
    const char* ScaleFactor() const override { return "2"; }
};

TEST_F(MarkerX11At200, SelectingAMonitorMarksTheMiddleOfItsScreen)
{
    hwtest::VirtualMonitor::Plug("QV-B05", "LEFT", {});
    std::string error;
    ASSERT_GT(vmon::AddDevice(vmon::DeviceSpec{"QV-A01", "RIGHT", {}, "M1", ""}, error), 0)
        << error;
    CRegistry().SetManualPosX("LEFTQV-B05", 0);
    CRegistry().SetManualPosY("LEFTQV-B05", 0);
    CRegistry().SetManualWidth("LEFTQV-B05", 1920);
    CRegistry().SetManualHeight("LEFTQV-B05", 1080);
    CRegistry().SetTargetSerial("RIGHT");
    ASSERT_EQ(QGuiApplication::primaryScreen()->devicePixelRatio(), 2.0);

    hwtest::CMessageRecorder controller;
    CMonSelDlg dialog(controller.GetSafeHwnd());
    dialog.RescanAndSaveTarget();
    ASSERT_EQ(dialog.MonitorCount(), 2);
    EXPECT_EQ(CRegistry().GetTargetPosX(), 1920) << "areas stay in device pixels";

    dialog.ShowSelection(CMonSelDlg::SW_SHOW);
    ASSERT_TRUE(WaitFor([&] { return dialog.Marker().isVisible(); }));
    const auto marker = static_cast<xcb_window_t>(dialog.Marker().winId());
    ASSERT_TRUE(WaitFor([&] { return Viewable(marker); }));
    // Centred on the middle of M1, (2880, 540) in root pixels.
    const QRect expected(2880 - 250, 540 - 250, 500, 500);
    QRect onServer;
    EXPECT_TRUE(WaitFor([&] { return (onServer = ServerGeometry(marker)) == expected; }))
        << onServer.x() << "," << onServer.y() << " " << onServer.width() << "x"
        << onServer.height();
    const auto window = static_cast<xcb_window_t>(dialog.winId());
    ASSERT_TRUE(WaitFor([&] { return Viewable(window); }));
    // Qt places a window on a whole pixel of its own: two device pixels here.
    const QPoint placed = ServerGeometry(window).topLeft();
    EXPECT_LE((placed - QPoint(1920 / 8, 1080 / 8)).manhattanLength(), 1)
        << "placed an eighth into the primary display, not at " << placed.x() << "," << placed.y();
    hwtest::Settle(std::chrono::milliseconds(300));
    Keep("selection-200.png");

    // The outline the server holds is the picture's, at the screen's scale,
    // and the mark fills it up to a crisp rim.
    QRegion doubled;
    for (const QRect& r : dialog.Marker().Outline()) {
        doubled += QRect(r.x() * 2, r.y() * 2, r.width() * 2, r.height() * 2);
    }
    EXPECT_TRUE((ServerShape(marker, XCB_SHAPE_SK_BOUNDING) ^ doubled).isEmpty());
    QImage shown;
    ASSERT_TRUE(WaitFor([&] {
        shown = QGuiApplication::primaryScreen()
                    ->grabWindow(0, expected.x() / 2, expected.y() / 2, 250, 250)
                    .toImage()
                    .convertToFormat(QImage::Format_RGB32);
        return shown.size() == QSize(500, 500) && (shown.pixel(250, 250) & 0xFFFFFF) != 0;
    })) << shown.width()
        << "x" << shown.height();
    EXPECT_EQ(DarkEdgePixels(shown, doubled), 0);

    // The manually placed one marks the middle of M0.
    dialog.List()->clearSelection();
    dialog.List()->topLevelItem(0)->setSelected(true);
    ASSERT_TRUE(WaitFor([&] {
        return ServerGeometry(marker) == QRect(960 - 250, 540 - 250, 500, 500);
    })) << ServerGeometry(marker).x()
        << "," << ServerGeometry(marker).y();
    hwtest::Settle(std::chrono::milliseconds(300));
    Keep("marker-200.png");
}

}  // namespace
