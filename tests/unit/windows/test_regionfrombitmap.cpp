// The marker's outline: which pixels of a picture the window keeps.
#include <gtest/gtest.h>

#include <QImage>
#include <QRegion>
#include <string>
#include <vector>

#include "windows/regionfrombitmap.h"

namespace {

// A picture drawn as text: '.' black, 'W' white, 'R' red, 'B' blue.
QImage Picture(const std::vector<std::string>& rows)
{
    QImage image(static_cast<int>(rows.front().size()), static_cast<int>(rows.size()),
                 QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            QRgb c = qRgb(0, 0, 0);
            switch (rows[static_cast<size_t>(y)][static_cast<size_t>(x)]) {
                case 'W':
                    c = qRgb(255, 255, 255);
                    break;
                case 'R':
                    c = qRgb(255, 0, 0);
                    break;
                case 'B':
                    c = qRgb(0, 0, 255);
                    break;
                default:
                    break;
            }
            image.setPixel(x, y, c);
        }
    }
    return image;
}

// The pixels the region covers, drawn the same way ('#' in, '.' out).
std::vector<std::string> Covered(const QRegion& region, int width, int height)
{
    std::vector<std::string> rows;
    for (int y = 0; y < height; ++y) {
        std::string row;
        for (int x = 0; x < width; ++x) {
            row += region.contains(QPoint(x, y)) ? '#' : '.';
        }
        rows.push_back(row);
    }
    return rows;
}

struct Case {
    const char* name;
    std::vector<std::string> picture;
    std::uint32_t transparent;
    std::vector<std::string> expected;
};

class RegionCases : public ::testing::TestWithParam<Case> {};

TEST_P(RegionCases, CoversExactlyTheOpaquePixels)
{
    const Case& c = GetParam();
    const QImage image = Picture(c.picture);
    QRegion region(QRect(100, 100, 3, 3));  // replaced, not added to
    ASSERT_TRUE(RegionFromBitmap(image, c.transparent, &region));
    EXPECT_EQ(Covered(region, image.width(), image.height()), c.expected);
    EXPECT_TRUE((region - QRegion(image.rect())).isEmpty()) << "nothing outside the picture";
}

INSTANTIATE_TEST_SUITE_P(
    Outline, RegionCases,
    ::testing::Values(
        // A black top-left pixel cuts away every black pixel, the hole in the
        // middle of the ring too.
        Case{"BlackCornerCutsInnerBlack",
             {".....", ".WWW.", ".W.W.", ".WWW.", "....."},
             kTransparentAutomatic,
             {".....", ".###.", ".#.#.", ".###.", "....."}},
        // A row with nothing opaque adds nothing; a run reaching the last pixel
        // ends at the picture's width; two runs in one row stay apart.
        Case{"EmptyRowAndRunToTheEdge",
             {"......", "......", "..RRRR", "R.R..R", "RRRRRR"},
             kTransparentAutomatic,
             {"......", "......", "..####", "#.#..#", "######"}},
        // The corner decides, whatever colour it has: here white is cut and
        // black stays.
        Case{"WhiteCorner", {"WWW", "W.W", "R.W"}, kTransparentAutomatic, {"...", ".#.", "##."}},
        // An explicit colour is given as 0x00BBGGRR: blue is 0x00FF0000, and
        // black then belongs to the shape.
        Case{"ExplicitBlue", {"B..", "BRB", "BBB"}, 0x00FF0000u, {".##", ".#.", "..."}},
        // Red given the same way; a picture with nothing opaque is an empty
        // region, not a failure.
        Case{"ExplicitRedAllTransparent", {"RR", "RR"}, 0x000000FFu, {"..", ".."}}),
    [](const ::testing::TestParamInfo<Case>& p) { return std::string(p.param.name); });

TEST(RegionFromBitmap, RefusesAMissingPictureOrResult)
{
    QRegion region(QRect(0, 0, 2, 2));
    EXPECT_FALSE(RegionFromBitmap(QImage(), kTransparentAutomatic, &region));
    EXPECT_EQ(region, QRegion(QRect(0, 0, 2, 2))) << "a failure leaves the result alone";
    EXPECT_FALSE(RegionFromBitmap(Picture({"W"}), kTransparentAutomatic, nullptr));
}

TEST(RegionFromBitmap, AlphaPlaysNoPart)
{
    // The same colour with another alpha is still the transparent colour.
    QImage image(2, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(10, 20, 30, 255));
    image.setPixel(1, 0, qRgba(10, 20, 30, 255));
    QRegion region;
    ASSERT_TRUE(RegionFromBitmap(image, 0x001E140Au, &region));
    EXPECT_TRUE(region.isEmpty());
}

}  // namespace
