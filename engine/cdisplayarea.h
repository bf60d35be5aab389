#pragma once
// One screen capture: the grabbed area as a 24-bit bottom-up image with its
// bitmap headers, its conversion by a simulation matrix, and the bitmap
// file it is saved as. Lives for one capture; saving frees the pixels.

#include <cstdint>
#include <cstdio>
#include <vector>

#include "engine/cmatrix.h"
#include "engine/picturelimits.h"

class CModelKernel;
class IScreenCapture;

struct BitmapFileHeader {
    uint16_t bfType = 0x4D42;  // "BM"
    uint32_t bfSize = 14;
    uint16_t bfReserved1 = 0;
    uint16_t bfReserved2 = 0;
    uint32_t bfOffBits = 54;
};

struct BitmapInfoHeader {
    uint32_t biSize = 40;
    int32_t biWidth = 0;
    int32_t biHeight = 0;
    uint16_t biPlanes = 0;
    uint16_t biBitCount = 0;
    uint32_t biCompression = 0;
    uint32_t biSizeImage = 0;
    int32_t biXPelsPerMeter = 0;
    int32_t biYPelsPerMeter = 0;
    uint32_t biClrUsed = 0;
    uint32_t biClrImportant = 0;
};

struct BitmapInfo {
    BitmapInfoHeader bmiHeader;
    uint8_t bmiColors[4] = {};  // one colour-table entry, never written
};

// What the grab reports of its bitmap.
struct BitmapDescription {
    int32_t bmType = 0;
    int32_t bmWidth = 0;
    int32_t bmHeight = 0;
    int32_t bmWidthBytes = 0;
    uint16_t bmPlanes = 0;
    uint16_t bmBitsPixel = 0;
};

inline constexpr uint32_t kDisplayAreaOk = 0;
inline constexpr uint32_t kDisplayAreaFailed = 0x80000000;

class CDisplayArea {
public:
    CDisplayArea() = default;
    virtual ~CDisplayArea();
    CDisplayArea(const CDisplayArea&) = delete;
    CDisplayArea& operator=(const CDisplayArea&) = delete;

    // Grabs the rectangle (virtual-screen coordinates, right and bottom
    // exclusive) through the platform's screen capture.
    uint32_t Capture(IScreenCapture& screen, int32_t left, int32_t top, int32_t right,
                     int32_t bottom);

    // Takes a picture from elsewhere (a file) as if it had been grabbed:
    // rows top-down, 0xRRGGBB per pixel.
    uint32_t SetImage(int32_t width, int32_t height, const std::vector<uint32_t>& topDownRgb);

    // Converts the pixels in place: decode by gammaIn, m, encode by gammaOut.
    void ApplySimulation(double gammaIn, double gammaOut, CMatrix m);
    // Converts the pixels in place by one of the other models.
    void ApplyModel(const CModelKernel& kernel);

    // Writes the file header, the information header and the pixels, then
    // frees the pixels. kDisplayAreaFailed without pixels or when the file
    // does not take every byte.
    uint32_t SaveBitmap(std::FILE* file);

    // Whether an image of that size may be taken: at most kMaxImagePixels
    // (whose 24-bit image size the headers' 32 bits hold).
    static bool CanDescribe(int32_t width, int32_t height);

    // table[i] = maximum * (i / (n - 1))^exponent, rounded half up when round.
    static void BuildGammaTable(double* table, int n, double exponent, double maximum, bool round);

    const BitmapFileHeader& FileHeader() const { return m_fileHeader; }
    const BitmapInfo& Info() const { return m_info; }
    const BitmapDescription& Description() const { return m_bitmap; }
    // The pixel at (x, y) counted from the area's top-left corner, as
    // 0xRRGGBB; 0 outside the area or once saved.
    uint32_t PixelRgb(int32_t x, int32_t y) const;
    // The pixel buffer (image size + 1 bytes), empty once saved.
    const std::vector<uint8_t>& Pixels() const { return m_pixels; }

private:
    uint32_t Allocate(int32_t width, int32_t height);

    BitmapFileHeader m_fileHeader;
    BitmapInfo m_info;
    BitmapDescription m_bitmap;
    std::vector<uint8_t> m_pixels;
};
