// EDID serials and how the display list is settled, without an X server.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "libpanelinfo/libpanelinfo.h"
#include "platform/displays.h"
#include "platform/edid.h"

using hwdisplays::Display;

namespace {

// Checks EDID serials, the settling of display lists and the MonitorInfo layout on data built by
// hand. This helper makes a 128-byte block with the fixed header, the serial number in
// little-endian order at bytes 12 to 15 and, if text is given, a blank-padded text descriptor at
// byte 72. Make builds the displays, which pass through SettleDisplays before ToVirtualScreen,
// since the shift depends on which display is primary.
std::vector<std::uint8_t> Edid(const char* text, std::uint32_t number)
{
    std::vector<std::uint8_t> e(128, 0);
    const std::uint8_t header[8] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
    std::memcpy(e.data(), header, 8);
    for (int i = 0; i < 4; ++i) {
        e[12 + i] = static_cast<std::uint8_t>(number >> (8 * i));
    }
    if (text) {
        e[72 + 3] = 0xFF;
        std::memset(&e[72 + 5], ' ', 13);
        std::memcpy(&e[72 + 5], text, std::min<std::size_t>(13, std::strlen(text)));
    }
    return e;
}

Display Make(const char* name, int l, int t, int w, int h, bool automatic = false,
             bool primary = false)
{
    Display d;
    d.name = name;
    d.left = l;
    d.top = t;
    d.width = w;
    d.height = h;
    d.automatic = automatic;
    d.primary = primary;
    return d;
}

}  // namespace

TEST(Edid, SerialsAreReadOnlyFromAValidBlock)
{
    using V = std::vector<std::string>;
    // The text ends at the newline, and a serial number of 0 adds no entry.
    EXPECT_EQ(edid::Serials(Edid("AB12\n", 0).data(), 128), V({"AB12"}));
    // Thirteen characters fill the whole field, so no newline marks the end. The text serial comes
    // before the number.
    EXPECT_EQ(edid::Serials(Edid("ABCDEFGHIJKLM", 7).data(), 128), V({"ABCDEFGHIJKLM", "7"}));
    EXPECT_EQ(edid::Serials(Edid(nullptr, 4294967295u).data(), 128), V({"4294967295"}));
    // One byte less than a full block is enough to give no serials.
    EXPECT_TRUE(edid::Serials(Edid("AB12\n", 5).data(), 127).empty());
    auto bad = Edid("AB12\n", 5);
    bad[0] = 1;
    EXPECT_TRUE(edid::Serials(bad.data(), 128).empty());
    EXPECT_TRUE(edid::Serials(nullptr, 128).empty());
}

TEST(Displays, AutomaticMonitorSplitByTheUserIsDropped)
{
    // "screen" spans 1600 by 900, exactly the area of the other two together, and is the only
    // automatic entry, so it is dropped. No display is marked primary, so the first one left
    // becomes it.
    std::vector<Display> d = {Make("left", 0, 0, 800, 900), Make("right", 800, 0, 800, 900),
                              Make("screen", 0, 0, 1600, 900, true)};
    hwdisplays::SettleDisplays(d);
    ASSERT_EQ(d.size(), 2u);
    EXPECT_TRUE(d[0].primary);
    EXPECT_FALSE(d[1].primary);

    // Outputs side by side, none split: all stay; RandR's primary wins.
    std::vector<Display> e = {Make("DP-1", 0, 0, 1920, 1080, true),
                              Make("DP-2", 1920, 0, 1920, 1080, true, true)};
    hwdisplays::SettleDisplays(e);
    ASSERT_EQ(e.size(), 2u);
    EXPECT_FALSE(e[0].primary);
    EXPECT_TRUE(e[1].primary);
}

TEST(Displays, VirtualScreenPutsThePrimaryCornerAtTheOrigin)
{
    // The primary display on the right: the left one lies at negative X, and
    // the offset taken off is what maps an area back to the root window.
    std::vector<Display> d = {Make("left", 0, 100, 1280, 1024),
                              Make("right", 1280, 0, 1920, 1080, false, true)};
    hwdisplays::SettleDisplays(d);
    std::int32_t originX = 0;
    std::int32_t originY = 0;
    hwdisplays::ToVirtualScreen(d, originX, originY);
    EXPECT_EQ(originX, 1280);
    EXPECT_EQ(originY, 0);
    // Each corner has the primary's corner (1280, 0) subtracted: 0 - 1280 = -1280, while the top
    // stays at 100.
    EXPECT_EQ(d[0].left, -1280);
    EXPECT_EQ(d[0].top, 100);
    EXPECT_EQ(d[1].left, 0);
    EXPECT_EQ(d[1].top, 0);
}

TEST(MonitorInfoRecord, LayoutIsFixed)
{
    // The size and offsets are written as plain numbers, so adding, resizing or moving a field
    // that shifts them fails here.
    EXPECT_EQ(sizeof(MonitorInfo), 660u);
    EXPECT_EQ(offsetof(MonitorInfo, width), 36u);
    EXPECT_EQ(offsetof(MonitorInfo, colorDepth), 52u);
}
