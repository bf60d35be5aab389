#include "bmpreader.h"

namespace {

uint32_t U16(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0] | (p[1] << 8));
}

uint32_t U32(const uint8_t* p)
{
    return U16(p) | (U16(p + 2) << 16);
}

}  // namespace

bool LooksLikeBmp(const uint8_t* data, size_t size)
{
    return size >= 2 && data[0] == 'B' && data[1] == 'M';
}

bool ReadBmp(const uint8_t* data, size_t size, RgbImage& image, std::string& error)
{
    if (size < 54 || !LooksLikeBmp(data, size)) {
        error = "not a Windows bitmap";
        return false;
    }
    const uint32_t offset = U32(data + 10);
    const uint32_t headerSize = U32(data + 14);
    const auto width = static_cast<int32_t>(U32(data + 18));
    const auto height = static_cast<int32_t>(U32(data + 22));
    const uint32_t planes = U16(data + 26);
    const uint32_t bits = U16(data + 28);
    const uint32_t compression = U32(data + 30);
    if (headerSize < 40 || planes != 1) {
        error = "unsupported bitmap header";
        return false;
    }
    if ((bits != 24 && bits != 32) || compression != 0) {
        error = "only uncompressed 24- and 32-bit bitmaps are read";
        return false;
    }
    // A negative height stores the rows top-down.
    const bool topDown = height < 0;
    const uint64_t rows = topDown ? uint64_t{0} - static_cast<uint64_t>(int64_t{height})
                                  : static_cast<uint64_t>(height);
    if (width <= 0 || rows == 0 || static_cast<uint64_t>(width) * rows > kMaxImagePixels) {
        error = "bitmap size out of range";
        return false;
    }
    const uint64_t rowBytes = (static_cast<uint64_t>(width) * bits + 31) / 32 * 4;
    if (offset < 14 + uint64_t{headerSize} || offset > size ||
        rowBytes * rows > size - uint64_t{offset}) {
        error = "bitmap file is truncated";
        return false;
    }
    const unsigned bytesPerPixel = bits / 8;
    image.width = width;
    image.height = static_cast<int32_t>(rows);
    image.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(rows), 0);
    for (uint64_t y = 0; y < rows; ++y) {
        const uint64_t stored = topDown ? y : rows - 1 - y;
        const uint8_t* p = data + offset + stored * rowBytes;
        uint32_t* out = image.pixels.data() + y * static_cast<uint64_t>(width);
        for (int32_t x = 0; x < width; ++x, p += bytesPerPixel) {
            out[x] = (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
        }
    }
    return true;
}
