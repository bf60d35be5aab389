/*
 * Holds one 24-bit picture, grabbed or handed in, and takes it through conversion to a bitmap
 * file. Capture and SetImage both go through Allocate, which sizes the buffer and fills in the
 * headers; the Apply methods then change the pixels in place, and SaveBitmap ends the cycle. An
 * empty pixel buffer is the shared sign of no picture: converting does nothing, saving fails and
 * PixelRgb gives 0, even while the headers still describe the last size.
 */
#include "engine/cdisplayarea.h"

#include <limits>
#include <memory>

#include "engine/cmodelkernel.h"
#include "engine/csimulationkernel.h"
#include "engine/simulationmath.h"
#include "platform/iscreencapture.h"

namespace {

// Low byte first, whatever the host's byte order. p advances through the reference, so successive
// calls lay fields end to end: 0x4D42 becomes 42 4D.
void Put16(uint8_t*& p, uint16_t v)
{
    *p++ = static_cast<uint8_t>(v);
    *p++ = static_cast<uint8_t>(v >> 8);
}

void Put32(uint8_t*& p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        *p++ = static_cast<uint8_t>(v >> (8 * i));
    }
}

}  // namespace

CDisplayArea::~CDisplayArea() = default;

bool CDisplayArea::CanDescribe(int32_t width, int32_t height)
{
    // Has to come first: height is a divisor below, and a negative value would turn huge when cast
    // to unsigned.
    if (width <= 0 || height <= 0) {
        return false;
    }
    // One limit for every picture; below it the file size (54 + image size)
    // and the buffer (image size + 1) fit in 32 bits too.
    return static_cast<uint64_t>(width) * static_cast<uint64_t>(height) <= kMaxImagePixels &&
           Dib24RowBytes(width) <=
               (std::numeric_limits<uint32_t>::max() - 55) / static_cast<size_t>(height);
}

uint32_t CDisplayArea::Allocate(int32_t width, int32_t height)
{
    // Emptied before the size check, so a refused size leaves no old picture behind to be
    // converted or saved.
    m_pixels.clear();
    m_pixels.shrink_to_fit();
    // A larger area is refused rather than written with a wrong size.
    if (!CanDescribe(width, height)) {
        return kDisplayAreaFailed;
    }
    const size_t rowBytes = Dib24RowBytes(width);
    const size_t imageSize = rowBytes * static_cast<size_t>(height);

    m_bitmap = BitmapDescription{};
    m_bitmap.bmWidth = width;
    m_bitmap.bmHeight = height;
    m_bitmap.bmWidthBytes = static_cast<int32_t>(rowBytes);
    m_bitmap.bmPlanes = 1;
    m_bitmap.bmBitsPixel = 24;

    m_info = BitmapInfo{};
    BitmapInfoHeader& h = m_info.bmiHeader;
    h.biSize = 40;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = 24;
    h.biCompression = 0;
    h.biSizeImage = static_cast<uint32_t>(imageSize);

    m_pixels.assign(imageSize + 1, 0);
    // The two headers take 14 + 40 bytes. A 2x2 picture has rows of 6 bytes padded to 8, so
    // biSizeImage is 16 and bfSize 70; the buffer's spare byte counts in neither.
    m_fileHeader.bfSize = static_cast<uint32_t>(54 + imageSize);
    return kDisplayAreaOk;
}

uint32_t CDisplayArea::Capture(IScreenCapture& screen, int32_t left, int32_t top, int32_t right,
                               int32_t bottom)
{
    // Widened before subtracting, since 32-bit coordinates can overflow: -2000000000 to 2000000000
    // is 4000000000 wide, which the check below refuses. That return precedes Allocate, so an
    // earlier picture stays.
    const int64_t width = int64_t{right} - left;
    const int64_t height = int64_t{bottom} - top;
    if (width <= 0 || height <= 0 || width > std::numeric_limits<int32_t>::max() ||
        height > std::numeric_limits<int32_t>::max()) {
        return kDisplayAreaFailed;
    }
    if (Allocate(static_cast<int32_t>(width), static_cast<int32_t>(height)) != kDisplayAreaOk) {
        return kDisplayAreaFailed;
    }
    if (!screen.GrabDib24(left, top, static_cast<int32_t>(width), static_cast<int32_t>(height),
                          m_pixels.data(), m_info.bmiHeader.biSizeImage)) {
        // Allocate has zeroed the buffer, so without this a failed grab could pass for a black
        // picture.
        m_pixels.clear();
        return kDisplayAreaFailed;
    }
    return kDisplayAreaOk;
}

uint32_t CDisplayArea::SetImage(int32_t width, int32_t height,
                                const std::vector<uint32_t>& topDownRgb)
{
    if (width <= 0 || height <= 0 ||
        topDownRgb.size() != static_cast<size_t>(width) * static_cast<size_t>(height)) {
        return kDisplayAreaFailed;
    }
    if (Allocate(width, height) != kDisplayAreaOk) {
        return kDisplayAreaFailed;
    }
    const size_t rowBytes = Dib24RowBytes(width);
    for (int32_t y = 0; y < height; ++y) {
        // Rows are stored bottom-up: with height 3, input row 0 goes to buffer row 2. Stepping by
        // rowBytes skips the padding, which keeps Allocate's zeros.
        uint8_t* p = m_pixels.data() + static_cast<size_t>(height - 1 - y) * rowBytes;
        const uint32_t* in =
            topDownRgb.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
        for (int32_t x = 0; x < width; ++x, p += 3) {
            p[0] = static_cast<uint8_t>(in[x]);
            p[1] = static_cast<uint8_t>(in[x] >> 8);
            p[2] = static_cast<uint8_t>(in[x] >> 16);
        }
    }
    return kDisplayAreaOk;
}

void CDisplayArea::ApplySimulation(double gammaIn, double gammaOut, CMatrix m)
{
    if (m_pixels.empty()) {
        return;
    }
    const auto kernel = std::make_unique<CSimulationKernel>(gammaIn, gammaOut, m);
    kernel->Apply(m_pixels.data(), m_info.bmiHeader.biWidth, m_info.bmiHeader.biHeight,
                  Dib24RowBytes(m_info.bmiHeader.biWidth));
}

void CDisplayArea::ApplyModel(const CModelKernel& kernel)
{
    if (m_pixels.empty()) {
        return;
    }
    kernel.Apply(m_pixels.data(), m_info.bmiHeader.biWidth, m_info.bmiHeader.biHeight,
                 Dib24RowBytes(m_info.bmiHeader.biWidth));
}

uint32_t CDisplayArea::SaveBitmap(std::FILE* file)
{
    if (m_pixels.empty() || file == nullptr) {
        return kDisplayAreaFailed;
    }
    // Built field by field because the structs may not match the file in memory: alignment can put
    // padding between the 2-byte bfType and the 4-byte bfSize. The order of the calls is the
    // file's layout.
    uint8_t headers[54];
    uint8_t* p = headers;
    Put16(p, m_fileHeader.bfType);
    Put32(p, m_fileHeader.bfSize);
    Put16(p, m_fileHeader.bfReserved1);
    Put16(p, m_fileHeader.bfReserved2);
    Put32(p, m_fileHeader.bfOffBits);
    const BitmapInfoHeader& h = m_info.bmiHeader;
    Put32(p, h.biSize);
    Put32(p, static_cast<uint32_t>(h.biWidth));
    Put32(p, static_cast<uint32_t>(h.biHeight));
    Put16(p, h.biPlanes);
    Put16(p, h.biBitCount);
    Put32(p, h.biCompression);
    Put32(p, h.biSizeImage);
    Put32(p, static_cast<uint32_t>(h.biXPelsPerMeter));
    Put32(p, static_cast<uint32_t>(h.biYPelsPerMeter));
    Put32(p, h.biClrUsed);
    Put32(p, h.biClrImportant);

    // A short header write skips the pixels. Writing biSizeImage bytes, not the vector's size,
    // leaves out the spare byte. The buffer is freed on failure too, so another try needs a new
    // picture.
    const bool written = std::fwrite(headers, 1, sizeof headers, file) == sizeof headers &&
                         std::fwrite(m_pixels.data(), 1, h.biSizeImage, file) == h.biSizeImage;
    m_pixels.clear();
    m_pixels.shrink_to_fit();
    return written ? kDisplayAreaOk : kDisplayAreaFailed;
}

uint32_t CDisplayArea::PixelRgb(int32_t x, int32_t y) const
{
    const BitmapInfoHeader& h = m_info.bmiHeader;
    if (m_pixels.empty() || x < 0 || y < 0 || x >= h.biWidth || y >= h.biHeight) {
        return 0;
    }
    const uint8_t* p = m_pixels.data() +
                       Dib24RowBytes(h.biWidth) * static_cast<size_t>(h.biHeight - 1 - y) +
                       static_cast<size_t>(x) * 3;
    return (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
}

void CDisplayArea::BuildGammaTable(double* table, int n, double exponent, double maximum,
                                   bool round)
{
    BuildGammaTableValues(table, n, exponent, maximum, round);
}
