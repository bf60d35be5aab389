// libpanelinfo against a private X server with two RandR monitors.
#include <gtest/gtest.h>
#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <stdlib.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "libpanelctl/model/vmonprofile.h"
#include "libpanelinfo/libpanelinfo.h"
#include "tests/support/hwtest.h"
#include "vmon/vmonbus.h"

namespace {

class PanelInfo : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("XDG_RUNTIME_DIR", hwtest::MakeTempDir("run").c_str(), 1);
        ASSERT_TRUE(m_x.Ok());
        ASSERT_EQ(
            m_x.Client("xrandr", {"--setmonitor", "left", "800/211x900/238+0+0", "none"}).exitCode,
            0);
        ASSERT_EQ(m_x.Client("xrandr", {"--setmonitor", "right", "800/211x900/238+800+0", "none"})
                      .exitCode,
                  0);
        int count = -1;
        ASSERT_EQ(QrkFindMonitors(&count, 1), 0);
        ASSERT_EQ(count, 2);
    }

    static void PlugVirtual(const std::string& serial, const std::string& monitor,
                            const std::string& xDisplay = "")
    {
        std::string error;
        ASSERT_GT(vmon::AddDevice(vmon::DeviceSpec{"QV-B05", serial, {}, monitor, xDisplay}, error),
                  0)
            << error;
    }

    static int BySerial(const std::string& serial, MonitorInfo& info)
    {
        std::memset(&info, 0, sizeof info);
        std::strncpy(info.serial, serial.c_str(), sizeof info.serial - 1);
        return QrkGetMonitorInfo(0, &info, 1);
    }

    hwtest::XvfbServer m_x{1600, 900};
};

struct Area {
    int left, top, width, height;
};

void ExpectArea(const MonitorInfo& info, Area a)
{
    EXPECT_EQ(info.left, a.left);
    EXPECT_EQ(info.top, a.top);
    EXPECT_EQ(info.width, a.width);
    EXPECT_EQ(info.height, a.height);
    EXPECT_EQ(info.colorDepth, 32);  // 24-bit depth, 32 bits per pixel
}

constexpr Area kLeft = {0, 0, 800, 900};
constexpr Area kRight = {800, 0, 800, 900};

}  // namespace

TEST_F(PanelInfo, DisplaysByIndex)
{
    MonitorInfo info{};
    ASSERT_EQ(QrkGetMonitorInfo(0, &info, 0), 0);
    ExpectArea(info, kLeft);
    EXPECT_STREQ(info.name, "left");
    EXPECT_NE(info.primary, 0);  // it holds the desktop origin
    std::memset(&info, 0, sizeof info);
    ASSERT_EQ(QrkGetMonitorInfo(1, &info, 0), 0);
    ExpectArea(info, kRight);
    EXPECT_EQ(info.primary, 0);
    EXPECT_LT(QrkGetMonitorInfo(2, &info, 0), 0);
    EXPECT_LT(QrkGetMonitorInfo(-1, &info, 0), 0);
    EXPECT_LT(QrkGetMonitorInfo(0, nullptr, 0), 0);
}

TEST_F(PanelInfo, PointsAndRectangles)
{
    struct PointCase {
        int x, y;
        const Area* area;  // null: outside every display
    };
    const PointCase points[] = {
        {100, 100, &kLeft}, {799, 899, &kLeft}, {800, 0, &kRight},  {1500, 450, &kRight},
        {1600, 0, nullptr}, {-1, 10, nullptr},  {10, 900, nullptr},
    };
    for (const auto& p : points) {
        MonitorInfo info{};
        const int r = QrkGetMonitorInfoFromPoint(p.x, p.y, &info);
        if (p.area) {
            ASSERT_EQ(r, 0) << p.x << "," << p.y;
            ExpectArea(info, *p.area);
        } else {
            EXPECT_LT(r, 0) << p.x << "," << p.y;
        }
    }

    struct RectCase {
        QrkRect rect;
        const Area* area;
    };
    const RectCase rects[] = {
        {{100, 100, 400, 300}, &kLeft},     {{900, 100, 1200, 300}, &kRight},
        {{700, 100, 1100, 300}, &kRight},    // 100 px on the left, 300 on the right
        {{500, 100, 900, 300}, &kLeft},      // 300 on the left, 100 on the right
        {{-300, -300, 100, 100}, &kLeft},    // partly off the desktop
        {{1700, 0, 1900, 200}, nullptr},     // beside the desktop
        {{900, 1000, 1000, 1100}, nullptr},  // below it
        {{1000, 200, 1000, 200}, &kRight},   // empty: its corner counts
    };
    for (const auto& c : rects) {
        MonitorInfo info{};
        const int r = QrkGetMonitorInfoFromRect(c.rect, &info);
        if (c.area) {
            ASSERT_EQ(r, 0) << c.rect.left << "," << c.rect.top;
            ExpectArea(info, *c.area);
        } else {
            EXPECT_LT(r, 0) << c.rect.left << "," << c.rect.top;
        }
    }
}

TEST_F(PanelInfo, VirtualMonitorIsFoundOnTheDisplayItNames)
{
    PlugVirtual("RIGHT001", "right");
    PlugVirtual("LEFT0001", "left", m_x.Display() + ".0");
    PlugVirtual("ELSEWHER", "left", ":999");
    PlugVirtual("NOWHERE1", "middle");
    MonitorInfo info{};
    ASSERT_EQ(BySerial("RIGHT001", info), QRK_FOUND);
    ExpectArea(info, kRight);
    ASSERT_EQ(BySerial("LEFT0001", info), QRK_FOUND);
    ExpectArea(info, kLeft);
    EXPECT_LT(BySerial("ELSEWHER", info), 0);
    EXPECT_LT(BySerial("NOWHERE1", info), 0);
    EXPECT_LT(BySerial("UNKNOWN1", info), 0);
    EXPECT_LT(BySerial("", info), 0);
}

TEST_F(PanelInfo, ASingleDisplayIsACandidateAndRescansSeeTheNewLayout)
{
    ASSERT_EQ(m_x.Client("xrandr", {"--delmonitor", "left"}).exitCode, 0);
    ASSERT_EQ(m_x.Client("xrandr", {"--delmonitor", "right"}).exitCode, 0);
    MonitorInfo info{};
    // Not rescanned yet: the old layout stands.
    ASSERT_EQ(QrkGetMonitorInfoFromPoint(1000, 10, &info), 0);
    ExpectArea(info, kRight);
    int count = 0;
    ASSERT_EQ(QrkFindMonitors(&count, 1), 0);
    ASSERT_EQ(count, 1);
    ASSERT_EQ(BySerial("UNKNOWN1", info), QRK_CANDIDATE);
    ExpectArea(info, {0, 0, 1600, 900});
    EXPECT_NE(info.primary, 0);
}

TEST_F(PanelInfo, EdidSerialOfAnOutputFindsItsDisplay)
{
    // Give the server's output an EDID with a text serial and a numeric one.
    std::vector<std::uint8_t> edid(128, 0);
    const std::uint8_t header[8] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
    std::memcpy(edid.data(), header, 8);
    edid[12] = 0x39;  // 12345 little-endian
    edid[13] = 0x30;
    const std::uint8_t descriptor[5] = {0, 0, 0, 0xFF, 0};
    std::memcpy(&edid[54], descriptor, 5);
    std::memcpy(&edid[59], "EDIDSER1\n    ", 13);

    xcb_connection_t* c = xcb_connect(m_x.Display().c_str(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(c));
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    auto* res = xcb_randr_get_screen_resources_current_reply(
        c, xcb_randr_get_screen_resources_current(c, screen->root), nullptr);
    ASSERT_NE(res, nullptr);
    ASSERT_GT(xcb_randr_get_screen_resources_current_outputs_length(res), 0);
    const xcb_randr_output_t output = xcb_randr_get_screen_resources_current_outputs(res)[0];
    std::free(res);
    auto* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 4, "EDID"), nullptr);
    ASSERT_NE(atom, nullptr);
    auto* err = xcb_request_check(
        c, xcb_randr_change_output_property_checked(c, output, atom->atom, XCB_ATOM_INTEGER, 8,
                                                    XCB_PROP_MODE_REPLACE, 128, edid.data()));
    std::free(atom);
    xcb_disconnect(c);
    if (err) {
        std::free(err);
        GTEST_SKIP() << "this X server keeps no output properties";
    }
    // The output's own (automatic) monitor now carries the serial; show it
    // by taking the user's monitors away.
    ASSERT_EQ(m_x.Client("xrandr", {"--delmonitor", "left"}).exitCode, 0);
    ASSERT_EQ(m_x.Client("xrandr", {"--delmonitor", "right"}).exitCode, 0);
    ASSERT_EQ(QrkFindMonitors(nullptr, 1), 0);
    MonitorInfo info{};
    ASSERT_EQ(BySerial("EDIDSER1", info), QRK_FOUND);
    ExpectArea(info, {0, 0, 1600, 900});
    ASSERT_EQ(BySerial("12345", info), QRK_FOUND);
    std::memset(&info, 0, sizeof info);
    ASSERT_EQ(QrkGetMonitorInfo(0, &info, 0), 0);
    EXPECT_STREQ(info.serial, "EDIDSER1");
}

TEST(PanelInfoWithoutX, NoDisplayMeansNoDisplays)
{
    unsetenv("DISPLAY");
    int count = 7;
    EXPECT_EQ(QrkFindMonitors(&count, 1), QRK_E_DISPLAY);
    EXPECT_EQ(count, 0);
    MonitorInfo info{};
    EXPECT_LT(QrkGetMonitorInfoFromPoint(0, 0, &info), 0);
    EXPECT_LT(QrkGetMonitorInfo(0, &info, 0), 0);
    std::strncpy(info.serial, "ANY", sizeof info.serial - 1);
    EXPECT_LT(QrkGetMonitorInfo(0, &info, 1), 0);
}
