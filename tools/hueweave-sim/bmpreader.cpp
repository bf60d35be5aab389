#include "tools/hueweave-sim/bmpreader.h"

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

namespace {

struct BmpLayout {
    uint32_t offset = 0;
    int32_t width = 0;
    uint64_t rows = 0;
    bool topDown = false;
    unsigned bytesPerPixel = 0;
    uint64_t rowBytes = 0;
};

bool ReadLayout(const uint8_t* data, size_t size, BmpLayout& l, std::string& error)
{
    if (size < kBmpHeaderBytes || !LooksLikeBmp(data, size)) {
        error = "not a Windows bitmap";
        return false;
    }
    l.offset = U32(data + 10);
    const uint32_t headerSize = U32(data + 14);
    l.width = static_cast<int32_t>(U32(data + 18));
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
    l.topDown = height < 0;
    l.rows = l.topDown ? uint64_t{0} - static_cast<uint64_t>(int64_t{height})
                       : static_cast<uint64_t>(height);
    if (l.width <= 0 || l.rows == 0) {
        error = "bitmap size out of range";
        return false;
    }
    if (static_cast<uint64_t>(l.width) * l.rows > kMaxImagePixels) {
        error = "bitmap of " + std::to_string(l.width) + " x " + std::to_string(l.rows) +
                " pixels is larger than the " + std::to_string(kMaxImagePixels) +
                " pixels this tool reads";
        return false;
    }
    if (l.offset < 14 + uint64_t{headerSize}) {
        error = "bitmap pixel offset " + std::to_string(l.offset) + " points into its headers";
        return false;
    }
    l.bytesPerPixel = bits / 8;
    l.rowBytes = (static_cast<uint64_t>(l.width) * bits + 31) / 32 * 4;
    return true;
}

}  // namespace

bool BmpFileSize(const uint8_t* data, size_t size, uint64_t& needed, std::string& error)
{
    BmpLayout l;
    if (!ReadLayout(data, size, l, error)) {
        return false;
    }
    needed = uint64_t{l.offset} + l.rowBytes * l.rows;
    return true;
}

bool ReadBmp(const uint8_t* data, size_t size, RgbImage& image, std::string& error)
{
    BmpLayout l;
    if (!ReadLayout(data, size, l, error)) {
        return false;
    }
    if (l.offset > size) {
        error = "bitmap pixel offset " + std::to_string(l.offset) + " lies beyond the end of the " +
                std::to_string(size) + "-byte file";
        return false;
    }
    if (l.rowBytes * l.rows > size - uint64_t{l.offset}) {
        error = "bitmap file is truncated: its pixels need " + std::to_string(l.rowBytes * l.rows) +
                " bytes, " + std::to_string(size - uint64_t{l.offset}) + " follow the offset";
        return false;
    }
    image.width = l.width;
    image.height = static_cast<int32_t>(l.rows);
    image.pixels.assign(static_cast<size_t>(l.width) * static_cast<size_t>(l.rows), 0);
    for (uint64_t y = 0; y < l.rows; ++y) {
        const uint64_t stored = l.topDown ? y : l.rows - 1 - y;
        const uint8_t* p = data + l.offset + stored * l.rowBytes;
        uint32_t* out = image.pixels.data() + y * static_cast<uint64_t>(l.width);
        for (int32_t x = 0; x < l.width; ++x, p += l.bytesPerPixel) {
            out[x] = (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
        }
    }
    return true;
}
