// The marker and the selection dialog on a real X server with two RandR
// monitors: the window's shape as the server holds it, where the marker
// lands, and what the screen shows there.
//
// The virtual-monitor fixture comes before any Qt header: Qt's keyword
// macros would rewrite the monitor's fields of the same names.
#include "virtualmonitor.h"

#include <gtest/gtest.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <cstdlib>
#include <memory>

#include "ccustomdrawlist.h"
#include "cindicatordlg.h"
#include "cmonseldlg.h"
#include "cregistry.h"
#include "libmonlock.h"
#include "libpanelinfo.h"
#include "messagerecorder.h"

namespace {

using hwtest::PumpUntil;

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
    }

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
    ASSERT_TRUE(PumpUntil([&] { return Viewable(window); }, 10000));
    EXPECT_EQ(marker.geometry(), QRect(875, 375, 250, 250));

    const QRegion bounding = ServerShape(window, XCB_SHAPE_SK_BOUNDING);
    EXPECT_TRUE((bounding ^ marker.Outline()).isEmpty())
        << "the window is cut along the picture's outline";
    EXPECT_FALSE(bounding.isEmpty());
    EXPECT_TRUE(ServerShape(window, XCB_SHAPE_SK_INPUT).isEmpty())
        << "clicks go through to what lies below";

    // What the screen shows inside the outline is the picture itself.
    ASSERT_TRUE(PumpUntil(
        [&] {
            const QImage shown =
                QGuiApplication::primaryScreen()->grabWindow(0, 875, 375, 250, 250).toImage();
            return (shown.pixel(125, 125) & 0xFFFFFF) ==
                   (marker.Picture().pixel(125, 125) & 0xFFFFFF);
        },
        10000));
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
    ASSERT_TRUE(PumpUntil([&] { return dialog.Marker().isVisible(); }, 10000));
    EXPECT_EQ(dialog.Marker().geometry(), QRect(2880 - 125, 540 - 125, 250, 250));
    EXPECT_EQ(dialog.pos(), QPoint(1920 / 8, 1080 / 8)) << "placed on the primary display";
    const auto window = static_cast<xcb_window_t>(dialog.Marker().winId());
    ASSERT_TRUE(PumpUntil([&] { return Viewable(window); }, 10000));
    PumpUntil([] { return false; }, 300);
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

}  // namespace
