// The selection marker offscreen: its picture, its outline and where it
// shows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <cstdlib>

#include "windows/cindicatordlg.h"
#include "windows/regionfrombitmap.h"

namespace {

TEST(IndicatorDlg, PictureIsTheMarkOnACutAwayBackground)
{
    CIndicatorDlg marker;
    const QImage& picture = marker.Picture();
    ASSERT_FALSE(picture.isNull()) << "bitmap 167 is built in";
    EXPECT_EQ(picture.size(), QSize(250, 250));
    EXPECT_EQ(picture.pixel(0, 0) & 0xFFFFFF, 0u) << "black corner";
    // When asked, keep a copy to look at.
    if (const char* dir = std::getenv("HUEWEAVE_ARTWORK_DIR")) {
        picture.save(QString::fromLocal8Bit(dir) + QStringLiteral("/bitmap167.png"));
    }

    // The outline is the picture's non-black pixels, nothing else.
    const QRegion& outline = marker.Outline();
    long covered = 0;
    long opaque = 0;
    for (int y = 0; y < 250; ++y) {
        for (int x = 0; x < 250; ++x) {
            const bool in = outline.contains(QPoint(x, y));
            const bool black = (picture.pixel(x, y) & 0xFFFFFF) == 0;
            ASSERT_EQ(in, !black) << x << "," << y;
            covered += in ? 1 : 0;
            opaque += black ? 0 : 1;
        }
    }
    EXPECT_EQ(covered, opaque);
    // A round mark: the centre is in, the corners are out, and it fills a
    // good part of the square.
    EXPECT_TRUE(outline.contains(QPoint(125, 125)));
    for (const QPoint corner : {QPoint(0, 0), QPoint(249, 0), QPoint(0, 249), QPoint(249, 249)}) {
        EXPECT_FALSE(outline.contains(corner));
    }
    EXPECT_GT(opaque, 250L * 250 / 3);
    EXPECT_LT(opaque, 250L * 250 * 9 / 10);
    EXPECT_EQ(marker.mask(), outline) << "the window is shaped by the outline";
}

// Pixels of the shape that touch its outside (a 4-neighbour is cut away or
// beyond the picture) and are nearly black: the dark ragged ring an
// anti-aliased rim blended with the cut-away black leaves.
int DarkEdgePixels(const QImage& picture, const QRegion& shape)
{
    int dark = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            if (!shape.contains(QPoint(x, y))) {
                continue;
            }
            bool edge = false;
            for (const QPoint d : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
                edge = edge || !shape.contains(QPoint(x, y) + d);
            }
            const QRgb c = picture.pixel(x, y);
            dark += edge && qMax(qRed(c), qMax(qGreen(c), qBlue(c))) < 96 ? 1 : 0;
        }
    }
    return dark;
}

// The window is cut along the picture's outline; what it shows along that
// cut is the white rim, at one logical pixel per pixel and enlarged for a
// screen at 200 % (where the shape is the outline doubled and every device
// pixel it keeps must show the mark).
TEST(IndicatorDlg, TheOutlineIsCrispAgainstTheShape)
{
    CIndicatorDlg marker;
    ASSERT_FALSE(marker.Picture().isNull());
    EXPECT_EQ(DarkEdgePixels(marker.Picture(), marker.Outline()), 0);

    for (const qreal ratio : {1.5, 2.0}) {
        const QImage screen = CIndicatorDlg::ScreenPicture(marker.Picture(), ratio);
        const int side = qRound(CIndicatorDlg::kPictureSize * ratio);
        ASSERT_EQ(screen.size(), QSize(side, side)) << ratio;
        // The device pixels the enlarged outline keeps, as the window
        // system gets them.
        QRegion shape;
        for (const QRect& r : marker.Outline()) {
            const QPoint from = (QPointF(r.topLeft()) * ratio).toPoint();
            const QPoint to =
                (QPointF(r.topLeft() + QPoint(r.width(), r.height())) * ratio).toPoint();
            shape += QRect(from, to - QPoint(1, 1));
        }
        int black = 0;
        for (const QRect& r : shape) {
            for (int y = r.top(); y <= r.bottom(); ++y) {
                for (int x = r.left(); x <= r.right(); ++x) {
                    black += x < side && y < side && (screen.pixel(x, y) & 0xFFFFFF) == 0 ? 1 : 0;
                }
            }
        }
        EXPECT_EQ(black, 0) << "cut-away black inside the shape at " << ratio;
        EXPECT_EQ(DarkEdgePixels(screen, shape), 0) << ratio;
    }
}

TEST(IndicatorDlg, ShowAtCentresTheWindow)
{
    CIndicatorDlg marker;
    EXPECT_FALSE(marker.isVisible()) << "hidden until shown";
    marker.ShowAt(1000, 500);
    EXPECT_TRUE(marker.isVisible());
    EXPECT_EQ(marker.geometry(), QRect(875, 375, 250, 250));
    // Odd centres and negative coordinates truncate toward zero.
    marker.ShowAt(-1, 0);
    EXPECT_EQ(marker.geometry().topLeft(), QPoint(-126, -125));
    marker.hide();
    EXPECT_FALSE(marker.isVisible());
}

TEST(IndicatorDlg, TakesNoInput)
{
    CIndicatorDlg marker;
    const Qt::WindowFlags flags = marker.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(flags.testFlag(Qt::WindowTransparentForInput));
    EXPECT_TRUE(marker.testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(marker.testAttribute(Qt::WA_ShowWithoutActivating));

    // Enter and Escape, even if one reached it, leave it where it is.
    marker.ShowAt(400, 400);
    for (const int key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(&marker, &press);
        EXPECT_TRUE(marker.isVisible()) << key;
    }
}

}  // namespace
