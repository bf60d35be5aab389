// The one conversion between the system's monitor areas (device pixels from
// the primary display's corner) and Qt's window positions, over layouts
// written out by hand: no screen is needed.
#include <gtest/gtest.h>

#include "windows/desktoppixels.h"

namespace {

using hwdesktop::Layout;

// Two 1920x1080 monitors side by side at the given root positions; Qt keeps
// each screen's device corner and shrinks it by the scale from there.
Layout SideBySide(int primaryX, int otherX, qreal ratio)
{
    const QSize logical = (QSizeF(1920, 1080) / ratio).toSize();
    return Layout{
        QPoint(primaryX, 0),
        {{QRect(QPoint(primaryX, 0), logical), ratio}, {QRect(QPoint(otherX, 0), logical), ratio}}};
}

struct Case {
    const char* name;
    Layout layout;
    QPoint device;   // from the primary's corner
    QPoint logical;  // Qt's
};

TEST(DesktopPixels, PointsMapBothWaysOnEveryScreen)
{
    const Case cases[] = {
        {"100 %, primary at the root's corner", SideBySide(0, 1920, 1.0), {2880, 540}, {2880, 540}},
        {"100 %, primary right of the other", SideBySide(1920, 0, 1.0), {-960, 540}, {960, 540}},
        {"200 %, middle of the primary", SideBySide(0, 1920, 2.0), {960, 540}, {480, 270}},
        {"200 %, middle of the second", SideBySide(0, 1920, 2.0), {2880, 540}, {2400, 270}},
        {"200 %, primary right of the other", SideBySide(1920, 0, 2.0), {300, 200}, {2070, 100}},
        {"200 %, on the one left of the primary",
         SideBySide(1920, 0, 2.0),
         {-960, 540},
         {480, 270}},
        {"150 %", SideBySide(0, 1920, 1.5), {1500, 300}, {1000, 200}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hwdesktop::ToLogical(c.device, c.layout), c.logical) << c.name;
        EXPECT_EQ(hwdesktop::ToDevice(c.logical, c.layout), c.device) << c.name;
    }
}

TEST(DesktopPixels, AWindowsRectangleIsScaledByTheScreenUnderItsCentre)
{
    const Layout layout = SideBySide(0, 1920, 2.0);
    // 250 x 200 of Qt's pixels on the second screen, 50 in from its corner.
    EXPECT_EQ(hwdesktop::ToDevice(QRect(1970, 10, 250, 200), layout), QRect(2020, 20, 500, 400));
    // A point beyond every screen takes the nearest one's scale.
    EXPECT_EQ(hwdesktop::ToLogical(QPoint(4000, 540), layout), QPoint(1920 + 1040, 270));
    // With no screen at all only the primary's corner is known.
    EXPECT_EQ(hwdesktop::ToLogical(QPoint(10, 20), Layout{QPoint(5, 5), {}}), QPoint(15, 25));
}

}  // namespace
