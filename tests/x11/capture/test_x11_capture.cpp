// Grabbing the virtual screen of a real X server with two RandR monitors,
// the primary one on the right, so that the left one lies at negative x.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "engine/cdisplayarea.h"
#include "engine/cparameter.h"
#include "engine/simulationmath.h"
#include "engine/standardderivation.h"
#include "libpanelinfo/libpanelinfo.h"
#include "platform/cx11screencapture.h"
#include "tests/support/hwtest.h"

namespace {

// Paints rectangles straight onto the root window, as a desktop would show them.
class CRootPainter {
public:
    // A null name makes xcb take the display from DISPLAY, so the painter must be created after
    // the fixture's server is up.
    CRootPainter() : m_c(xcb_connect(nullptr, nullptr))
    {
        m_screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
        m_gc = xcb_generate_id(m_c);
        // The mask 0 leaves every attribute at its default; Fill sets the foreground before each
        // rectangle.
        xcb_create_gc(m_c, m_gc, m_screen->root, 0, nullptr);
    }
    // Closing the connection also releases the graphics context on the server, so it is not freed
    // separately.
    ~CRootPainter() { xcb_disconnect(m_c); }
    CRootPainter(const CRootPainter&) = delete;
    CRootPainter& operator=(const CRootPainter&) = delete;

    bool Ok() const { return xcb_connection_has_error(m_c) == 0; }

    // Takes root window coordinates, not the captures' coordinates. The 0xRRGGBB value goes out
    // unchanged as the pixel value, which needs a true-colour root visual with red in the high
    // byte. Requests may wait in xcb's buffer until Sync.
    void Fill(int16_t x, int16_t y, uint16_t w, uint16_t h, uint32_t rgb)
    {
        xcb_change_gc(m_c, m_gc, XCB_GC_FOREGROUND, &rgb);
        const xcb_rectangle_t r{x, y, w, h};
        xcb_poly_fill_rectangle(m_c, m_screen->root, m_gc, 1, &r);
    }
    // Waits until the server has drawn everything.
    void Sync() { std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr)); }

private:
    xcb_connection_t* m_c;
    xcb_screen_t* m_screen = nullptr;
    xcb_gcontext_t m_gc = 0;
};

// Root x minus 1920 gives the x a capture uses: root 0 becomes -1920, and root 1920 becomes 0, the
// primary's corner.
class X11Capture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_x.Ok());
        ASSERT_EQ(m_x.Client("xrandr", {"--setmonitor", "left", "1920/508x1080/286+0+0", "none"})
                      .exitCode,
                  0);
        // The asterisk makes this monitor primary, which puts the origin at root x 1920.
        ASSERT_EQ(
            m_x.Client("xrandr", {"--setmonitor", "*right", "1920/508x1080/286+1920+0", "none"})
                .exitCode,
            0);
        CRootPainter paint;
        ASSERT_TRUE(paint.Ok());
        // The two large fills come first; painted later, they would cover the single marker
        // pixels.
        paint.Fill(0, 0, 1920, 1080, 0xFF0000);     // left monitor red
        paint.Fill(1920, 0, 1920, 1080, 0x0000FF);  // right monitor blue
        paint.Fill(0, 0, 1, 1, 0x00FF00);           // left monitor's top-left pixel green
        paint.Fill(1920, 0, 1, 1, 0xFFFFFF);        // primary's top-left pixel white
        paint.Fill(1919, 1079, 1, 1, 0x123456);     // left monitor's last pixel
        // The server promises no order between different connections, so a grab might otherwise
        // run before the painting is done.
        paint.Sync();
    }

    hwtest::XvfbServer m_x{3840, 1080};
};

}  // namespace

TEST_F(X11Capture, LeftMonitorIsGrabbedFromNegativeCoordinates)
{
    CX11ScreenCapture screen;
    CDisplayArea area;
    // The four numbers are left, top, right and bottom, the last two exclusive: -1920 to 0 is 1920
    // pixels wide. PixelRgb counts from the top-left of the grabbed area.
    ASSERT_EQ(area.Capture(screen, -1920, 0, 0, 1080), kDisplayAreaOk);
    EXPECT_EQ(area.Info().bmiHeader.biWidth, 1920);
    EXPECT_EQ(area.Info().bmiHeader.biHeight, 1080);
    EXPECT_EQ(area.PixelRgb(0, 0), 0x00FF00u);
    EXPECT_EQ(area.PixelRgb(1, 0), 0xFF0000u);
    EXPECT_EQ(area.PixelRgb(1919, 1079), 0x123456u);
    EXPECT_EQ(area.PixelRgb(1919, 0), 0xFF0000u);
}

TEST_F(X11Capture, AreaReportedByMonitorInformationGrabsThatDisplay)
{
    // What the monitor selection stores comes from monitor information; the
    // grab must read those numbers the same way.
    int count = 0;
    QrkFindMonitors(&count, 1);
    ASSERT_EQ(count, 2);
    MonitorInfo left{};
    // The point (-1000, 500) is root x 920, well inside the left monitor.
    ASSERT_GE(QrkGetMonitorInfoFromPoint(-1000, 500, &left), 0);
    EXPECT_EQ(left.left, -1920);
    EXPECT_EQ(left.top, 0);
    CX11ScreenCapture screen;
    CDisplayArea area;
    // Monitor information holds a position and a size, while Capture wants edges: -1920 + 1920
    // gives the right edge 0.
    ASSERT_EQ(
        area.Capture(screen, left.left, left.top, left.left + left.width, left.top + left.height),
        kDisplayAreaOk);
    EXPECT_EQ(area.PixelRgb(0, 0), 0x00FF00u);
    EXPECT_EQ(area.PixelRgb(1919, 1079), 0x123456u);
}

TEST_F(X11Capture, PrimaryMonitorStartsAtTheOrigin)
{
    CX11ScreenCapture screen;
    CDisplayArea area;
    // Four columns across the seam: x -2 and -1 are the left monitor's last two, 0 and 1 the
    // primary's first two, so the white marker lands in column 2.
    ASSERT_EQ(area.Capture(screen, -2, 0, 2, 2), kDisplayAreaOk);
    EXPECT_EQ(area.PixelRgb(0, 0), 0xFF0000u);
    EXPECT_EQ(area.PixelRgb(1, 0), 0xFF0000u);
    EXPECT_EQ(area.PixelRgb(2, 0), 0xFFFFFFu);
    EXPECT_EQ(area.PixelRgb(3, 0), 0x0000FFu);
    EXPECT_EQ(area.PixelRgb(2, 1), 0x0000FFu);
}

TEST_F(X11Capture, PartsOffTheScreenAreBlack)
{
    CX11ScreenCapture screen;
    CDisplayArea area;
    // A 20 by 20 area over the bottom-right corner. Pixel (9, 9) is (1919, 1079), the last one on
    // the screen; column 10 and row 10 are the first beyond it.
    ASSERT_EQ(area.Capture(screen, 1910, 1070, 1930, 1090), kDisplayAreaOk);
    EXPECT_EQ(area.PixelRgb(9, 9), 0x0000FFu);
    EXPECT_EQ(area.PixelRgb(10, 9), 0u);
    EXPECT_EQ(area.PixelRgb(9, 10), 0u);
}

TEST(X11CaptureNoServer, FailsWithoutADisplay)
{
    CX11ScreenCapture screen(":4321");
    CDisplayArea area;
    EXPECT_EQ(area.Capture(screen, 0, 0, 4, 4), kDisplayAreaFailed);
}

TEST_F(X11Capture, CaptureCommandSavesTheConvertedArea)
{
    CX11ScreenCapture screen;
    CDisplayArea area;
    // Edges -3 to 3 give the same six columns as the command's "-3,0,6,3", which is x, y, width
    // and height. Both monitors contribute three columns.
    ASSERT_EQ(area.Capture(screen, -3, 0, 3, 3), kDisplayAreaOk);
    CParameter p;
    DeriveStandard(DefaultStandardInputs(TypeP), TypeP, p);
    // Type and gammas must match the command's arguments below, or the files would differ for
    // reasons unrelated to the capture.
    area.ApplySimulation(2.2, 2.2, p.m_rgbToRgb);
    const std::string dir = hwtest::MakeTempDir("capture");
    std::FILE* f = std::fopen((dir + "/expected.bmp").c_str(), "wb");
    ASSERT_EQ(area.SaveBitmap(f), kDisplayAreaOk);
    // Closing flushes the buffered bytes, so the comparison below reads a complete file.
    std::fclose(f);

    const auto r = hwtest::Run(
        hwtest::BinPath("hueweave-sim"),
        {"capture", "--type", "P", "--gamma", "2.2", "--rect", "-3,0,6,3", dir + "/out.bmp"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(hwtest::ReadFile(dir + "/out.bmp"), hwtest::ReadFile(dir + "/expected.bmp"));
}

TEST(X11CaptureCommand, RefusesABadRectangle)
{
    // In turn: zero width, a missing fourth number, a negative height, a right edge of 2147484000
    // that exceeds the 32-bit maximum 2147483647, and text instead of numbers.
    for (const std::string rect :
         {"0,0,0,5", "0,0,5", "0,0,-1,5", "2147483000,0,1000,1", "a,b,c,d"}) {
        const auto r = hwtest::Run(hwtest::BinPath("hueweave-sim"),
                                   {"capture", "--type", "P", "--gamma", "2.2", "--rect", rect,
                                    hwtest::MakeTempDir("bad") + "/out.bmp"});
        EXPECT_EQ(r.exitCode, 2) << rect;
        EXPECT_FALSE(r.err.empty()) << rect;
    }
}
