#pragma once
// A virtual screen in memory for tests: a top-down RGB picture whose
// top-left pixel sits at (originX, originY) in virtual-screen coordinates.

#include <cstdint>
#include <vector>

#include "platform/iscreencapture.h"

class CFakeScreenCapture : public IScreenCapture {
public:
    CFakeScreenCapture(int32_t originX, int32_t originY, int32_t width, int32_t height);

    void SetPixel(int32_t x, int32_t y, uint32_t rgb);  // virtual-screen coordinates
    uint32_t Pixel(int32_t x, int32_t y) const;         // 0 outside the screen
    void SetFailing(bool failing) { m_failing = failing; }

    bool GrabDib24(int32_t left, int32_t top, int32_t width, int32_t height, uint8_t* bits,
                   size_t size) override;

private:
    int32_t m_originX;
    int32_t m_originY;
    int32_t m_width;
    int32_t m_height;
    bool m_failing = false;
    std::vector<uint32_t> m_pixels;
};
