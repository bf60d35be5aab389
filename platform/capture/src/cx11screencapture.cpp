#include "platform/cx11screencapture.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/displays.h"
#include "platform/x11connection.h"

namespace {

using hwx11::Own;

// One colour channel of the root visual: where it sits in a pixel and how
// to widen it to 8 bits.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    uint32_t max = 0;  // mask >> shift

    explicit Channel(uint32_t m) : mask(m)
    {
        if (mask != 0) {
            while (((mask >> shift) & 1u) == 0) {
                ++shift;
            }
            max = mask >> shift;
        }
    }
    uint8_t Value(uint32_t pixel) const
    {
        if (max == 0) {
            return 0;
        }
        const uint32_t v = (pixel & mask) >> shift;
        return max == 255 ? static_cast<uint8_t>(v)
                          : static_cast<uint8_t>((v * 255 + max / 2) / max);
    }
};

const xcb_screen_t* ScreenOf(xcb_connection_t* c, int number)
{
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; it.rem > 0; xcb_screen_next(&it), ++i) {
        if (i == number) {
            return it.data;
        }
    }
    return nullptr;
}

const xcb_visualtype_t* RootVisual(const xcb_screen_t* screen)
{
    for (xcb_depth_iterator_t d = xcb_screen_allowed_depths_iterator(screen); d.rem > 0;
         xcb_depth_next(&d)) {
        for (xcb_visualtype_iterator_t v = xcb_depth_visuals_iterator(d.data); v.rem > 0;
             xcb_visualtype_next(&v)) {
            if (v.data->visual_id == screen->root_visual) {
                return v.data;
            }
        }
    }
    return nullptr;
}

const xcb_format_t* FormatOf(xcb_connection_t* c, uint8_t depth)
{
    const xcb_setup_t* setup = xcb_get_setup(c);
    for (xcb_format_iterator_t f = xcb_setup_pixmap_formats_iterator(setup); f.rem > 0;
         xcb_format_next(&f)) {
        if (f.data->depth == depth) {
            return f.data;
        }
    }
    return nullptr;
}

}  // namespace

CX11ScreenCapture::CX11ScreenCapture(std::string display) : m_display(std::move(display)) {}

bool CX11ScreenCapture::GrabDib24(int32_t left, int32_t top, int32_t width, int32_t height,
                                  uint8_t* bits, size_t size)
{
    if (width <= 0 || height <= 0 || bits == nullptr) {
        return false;
    }
    const size_t rowBytes = (static_cast<size_t>(width) * 3 + 3) / 4 * 4;
    if (size / rowBytes < static_cast<size_t>(height)) {
        return false;
    }
    int screenNumber = 0;
    const hwx11::Connection c = hwx11::Connection::Open(m_display.c_str(), &screenNumber);
    if (!c) {
        return false;
    }
    const xcb_screen_t* screen = ScreenOf(c.get(), screenNumber);
    if (!screen) {
        return false;
    }
    const xcb_visualtype_t* visual = RootVisual(screen);
    const xcb_format_t* format = FormatOf(c.get(), screen->root_depth);
    if (!visual || !format ||
        (format->bits_per_pixel != 16 && format->bits_per_pixel != 24 &&
         format->bits_per_pixel != 32) ||
        visual->_class != XCB_VISUAL_CLASS_TRUE_COLOR) {
        return false;  // palette displays are not grabbed
    }
    const Channel red(visual->red_mask);
    const Channel green(visual->green_mask);
    const Channel blue(visual->blue_mask);
    const bool lsbFirst = xcb_get_setup(c.get())->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
    const unsigned bytesPerPixel = format->bits_per_pixel / 8u;

    // The rectangle is in virtual-screen coordinates, the same ones monitor
    // information reports areas in.
    std::vector<hwdisplays::Display> displays;
    int32_t originX = 0;
    int32_t originY = 0;
    hwdisplays::ScanDisplaysOn(c.get(), screenNumber, displays, originX, originY);
    const int64_t rx = int64_t{left} + originX;
    const int64_t ry = int64_t{top} + originY;

    std::memset(bits, 0, rowBytes * static_cast<size_t>(height));
    const int64_t x0 = std::max<int64_t>(rx, 0);
    const int64_t y0 = std::max<int64_t>(ry, 0);
    const int64_t x1 = std::min<int64_t>(rx + width, screen->width_in_pixels);
    const int64_t y1 = std::min<int64_t>(ry + height, screen->height_in_pixels);
    if (x0 >= x1 || y0 >= y1) {
        return true;  // nothing of the rectangle is on the screen
    }
    const auto w = static_cast<uint16_t>(x1 - x0);
    // Bands of about 4 MB keep each reply moderate.
    const int64_t bandRows = std::max<int64_t>(1, (int64_t{4} << 20) / (int64_t{w} * 4));
    for (int64_t yb = y0; yb < y1; yb += bandRows) {
        const auto h = static_cast<uint16_t>(std::min(bandRows, y1 - yb));
        xcb_generic_error_t* error = nullptr;
        auto image = Own(xcb_get_image_reply(
            c.get(),
            xcb_get_image(c.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root,
                          static_cast<int16_t>(x0), static_cast<int16_t>(yb), w, h, ~0u),
            &error));
        std::free(error);
        if (!image) {
            return false;
        }
        const uint8_t* data = xcb_get_image_data(image.get());
        const size_t length = static_cast<size_t>(xcb_get_image_data_length(image.get()));
        const size_t pad = format->scanline_pad;
        const size_t stride = (w * size_t{format->bits_per_pixel} + pad - 1) / pad * pad / 8;
        if (length < stride * h) {
            return false;
        }
        for (uint16_t i = 0; i < h; ++i) {
            const int64_t rowInRect = yb + i - ry;
            uint8_t* out = bits + static_cast<size_t>(height - 1 - rowInRect) * rowBytes +
                           static_cast<size_t>(x0 - rx) * 3;
            const uint8_t* in = data + stride * i;
            for (uint16_t x = 0; x < w; ++x, in += bytesPerPixel, out += 3) {
                uint32_t pixel = 0;
                for (unsigned b = 0; b < bytesPerPixel; ++b) {
                    const unsigned shift = lsbFirst ? 8 * b : 8 * (bytesPerPixel - 1 - b);
                    pixel |= uint32_t{in[b]} << shift;
                }
                out[0] = blue.Value(pixel);
                out[1] = green.Value(pixel);
                out[2] = red.Value(pixel);
            }
        }
    }
    return true;
}
