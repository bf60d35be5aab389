#include "platform/cfakescreencapture.h"

#include <cstring>

CFakeScreenCapture::CFakeScreenCapture(int32_t originX, int32_t originY, int32_t width,
                                       int32_t height)
    : m_originX(originX),
      m_originY(originY),
      m_width(width > 0 ? width : 0),
      m_height(height > 0 ? height : 0),
      m_pixels(static_cast<size_t>(m_width) * static_cast<size_t>(m_height), 0)
{
}

void CFakeScreenCapture::SetPixel(int32_t x, int32_t y, uint32_t rgb)
{
    const int64_t cx = int64_t{x} - m_originX;
    const int64_t cy = int64_t{y} - m_originY;
    if (cx >= 0 && cx < m_width && cy >= 0 && cy < m_height) {
        m_pixels[static_cast<size_t>(cy * m_width + cx)] = rgb & 0xFFFFFF;
    }
}

uint32_t CFakeScreenCapture::Pixel(int32_t x, int32_t y) const
{
    const int64_t cx = int64_t{x} - m_originX;
    const int64_t cy = int64_t{y} - m_originY;
    if (cx >= 0 && cx < m_width && cy >= 0 && cy < m_height) {
        return m_pixels[static_cast<size_t>(cy * m_width + cx)];
    }
    return 0;
}

bool CFakeScreenCapture::GrabDib24(int32_t left, int32_t top, int32_t width, int32_t height,
                                   uint8_t* bits, size_t size)
{
    const size_t rowBytes = (static_cast<size_t>(width) * 3 + 3) / 4 * 4;
    if (m_failing || width <= 0 || height <= 0 || size < rowBytes * static_cast<size_t>(height)) {
        return false;
    }
    std::memset(bits, 0, rowBytes * static_cast<size_t>(height));
    for (int32_t row = 0; row < height; ++row) {
        // Bottom-up: the last screen row of the rectangle comes first.
        uint8_t* p = bits + static_cast<size_t>(height - 1 - row) * rowBytes;
        for (int32_t x = 0; x < width; ++x, p += 3) {
            const uint32_t rgb = Pixel(left + x, top + row);
            p[0] = static_cast<uint8_t>(rgb);
            p[1] = static_cast<uint8_t>(rgb >> 8);
            p[2] = static_cast<uint8_t>(rgb >> 16);
        }
    }
    return true;
}
