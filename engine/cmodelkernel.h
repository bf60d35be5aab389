#pragma once
// The software conversion for the models other than the program's own:
// decode each code to linear light (the sRGB curve or a power), one matrix
// (or Brettel's pair, one comparison per pixel), encode back. The encoding
// is exact to the plain definition (EncodeTransfer) through a table of the
// linear value at which each code begins and a bucket index into it, so a
// pixel costs three table reads, nine products and three short look-ups;
// colours seen before come from a memo while it pays, as in the program's
// own kernel.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/cvdmodels.h"

// How codes relate to linear light: the sRGB curve, or code = linear^(1 /
// gamma) on 0-1.
struct TransferCurve {
    bool srgb = true;
    double gamma = 2.2;
};

// The plain definitions the kernel matches: a code (0-255) to linear 0-1,
// and a linear value to a code, rounded half up and clamped (negative and
// not-a-number values give 0).
double DecodeTransfer(const TransferCurve& curve, uint8_t code);
uint8_t EncodeTransfer(const TransferCurve& curve, double linear);

class CModelKernel {
public:
    CModelKernel(const ModelConversion& conversion, const TransferCurve& curve);
    CModelKernel(const CModelKernel&) = delete;
    CModelKernel& operator=(const CModelKernel&) = delete;

    // Converts a bottom-up 24-bit image in place (rows of B, G, R); row
    // padding stays as it is. Large images are shared out among threads as
    // the program's own kernel does.
    void Apply(uint8_t* pixels, int32_t width, int32_t height, size_t rowBytes) const;
    void Apply(uint8_t* pixels, int32_t width, int32_t height, size_t rowBytes,
               unsigned threads) const;

    // One pixel, 0xRRGGBB in and out.
    uint32_t ConvertPixel(uint32_t rgb) const;

    uint8_t Encode(double linear) const;

private:
    struct Memo;
    template <bool kTwoPlanes>
    uint32_t Convert(uint32_t rgb) const;
    template <bool kTwoPlanes>
    void ApplyRows(uint8_t* pixels, int32_t width, int32_t y0, int32_t y1, size_t rowBytes,
                   Memo& memo) const;

    static constexpr int kBucketBits = 14;
    ModelConversion m_conversion;
    // m_products[plane][in][code] = the plane's matrix column in times the
    // decoded code, and in [3] the separator's term: the products the plain
    // arithmetic forms, so the sums agree to the bit, and a pixel only adds.
    // Plane 0 is first, plane 1 second (the same for one plane); a pixel
    // picks one by index, without a branch to mispredict on a photograph.
    double m_products[2][3][256][4] = {};
    double m_decoded[256] = {};
    // m_threshold[k]: the smallest linear value that encodes to k or more
    // (k = 1 .. 255); m_threshold[256] stops the search.
    double m_threshold[257] = {};
    // The code of the start of each of 2^kBucketBits equal parts of 0-1.
    std::vector<uint8_t> m_bucket;
};
