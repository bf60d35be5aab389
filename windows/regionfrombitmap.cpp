#include "windows/regionfrombitmap.h"

#include <QImage>
#include <QRect>
#include <vector>

bool RegionFromBitmap(const QImage& bitmap, std::uint32_t transparent, QRegion* out)
{
    if (!out || bitmap.isNull() || bitmap.width() <= 0 || bitmap.height() <= 0) {
        return false;
    }
    // 0x00RRGGBB per pixel; alpha plays no part in the outline.
    const QImage pixels = bitmap.convertToFormat(QImage::Format_RGB32);
    if (pixels.isNull()) {
        return false;
    }
    constexpr std::uint32_t kRgb = 0x00FFFFFF;
    std::uint32_t key = 0;
    if (transparent == kTransparentAutomatic) {
        key = reinterpret_cast<const std::uint32_t*>(pixels.constScanLine(0))[0] & kRgb;
    } else {
        key = ((transparent & 0xFF) << 16) | (transparent & 0xFF00) | ((transparent >> 16) & 0xFF);
    }

    const int width = pixels.width();
    const int height = pixels.height();
    // Rectangles one row high, top to bottom and left to right: the banded
    // order QRegion takes in one piece, far cheaper than a union per run.
    std::vector<QRect> runs;
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(pixels.constScanLine(y));
        int x = 0;
        while (x < width) {
            while (x < width && (row[x] & kRgb) == key) {
                ++x;
            }
            const int start = x;
            while (x < width && (row[x] & kRgb) != key) {
                ++x;
            }
            if (x > start) {
                runs.emplace_back(start, y, x - start, 1);
            }
        }
    }
    QRegion region;
    if (!runs.empty()) {
        region.setRects(runs.data(), static_cast<int>(runs.size()));
    }
    *out = region;
    return true;
}
