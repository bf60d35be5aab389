#include "cmodelkernel.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "colourmetrics.h"
#include "csimulationkernel.h"
#include "rowsplit.h"
#include "simulationmath.h"

double DecodeTransfer(const TransferCurve& curve, uint8_t code)
{
    return curve.srgb ? SrgbDecode(code / 255.0) : std::pow(code / 255.0, curve.gamma);
}

uint8_t EncodeTransfer(const TransferCurve& curve, double linear)
{
    if (!(linear > 0)) {
        return 0;
    }
    if (linear >= 1) {
        return 255;
    }
    const double v = 255 * (curve.srgb ? SrgbEncode(linear) : std::pow(linear, 1 / curve.gamma));
    return static_cast<uint8_t>(std::clamp(RoundHalfUp(v), 0.0, 255.0));
}

namespace {

// The smallest double in (0, 1] that encodes to k or more, by bisection on
// the bit patterns (positive doubles order like them).
double FindThreshold(const TransferCurve& curve, int k)
{
    uint64_t lo = 0;                             // encodes below k
    uint64_t hi = std::bit_cast<uint64_t>(1.0);  // encodes to 255 >= k
    while (hi - lo > 1) {
        const uint64_t mid = lo + (hi - lo) / 2;
        if (EncodeTransfer(curve, std::bit_cast<double>(mid)) >= k) {
            hi = mid;
        } else {
            lo = mid;
        }
    }
    return std::bit_cast<double>(hi);
}

}  // namespace

CModelKernel::CModelKernel(const ModelConversion& conversion, const TransferCurve& curve)
    : m_conversion(conversion), m_bucket(size_t{1} << kBucketBits)
{
    for (int i = 0; i < 256; ++i) {
        m_decoded[i] = DecodeTransfer(curve, static_cast<uint8_t>(i));
    }
    m_threshold[0] = 0;
    for (int k = 1; k < 256; ++k) {
        m_threshold[k] = FindThreshold(curve, k);
    }
    m_threshold[256] = std::numeric_limits<double>::infinity();
    int code = 0;
    for (size_t b = 0; b < m_bucket.size(); ++b) {
        const double start = static_cast<double>(b) / static_cast<double>(m_bucket.size());
        while (code < 255 && start >= m_threshold[code + 1]) {
            ++code;
        }
        m_bucket[b] = static_cast<uint8_t>(code);
    }
}

uint8_t CModelKernel::Encode(double linear) const
{
    if (!(linear >= m_threshold[1])) {
        return 0;  // also not a number
    }
    if (linear >= m_threshold[255]) {
        return 255;
    }
    // linear < 1 here, so the bucket exists; the codes it spans are few.
    unsigned code = m_bucket[static_cast<size_t>(linear * (1 << kBucketBits))];
    while (linear >= m_threshold[code + 1]) {
        ++code;
    }
    return static_cast<uint8_t>(code);
}

uint32_t CModelKernel::ConvertPixel(uint32_t rgb) const
{
    const double r = m_decoded[(rgb >> 16) & 0xFF];
    const double g = m_decoded[(rgb >> 8) & 0xFF];
    const double b = m_decoded[rgb & 0xFF];
    const Matrix3& m = m_conversion.MatrixFor(r, g, b);
    const uint32_t r2 = Encode(m[0] * r + m[1] * g + m[2] * b);
    const uint32_t g2 = Encode(m[3] * r + m[4] * g + m[5] * b);
    const uint32_t b2 = Encode(m[6] * r + m[7] * g + m[8] * b);
    return r2 << 16 | g2 << 8 | b2;
}

void CModelKernel::ApplyRows(uint8_t* pixels, int32_t width, int32_t y0, int32_t y1,
                             size_t rowBytes) const
{
    // Screens are full of runs of one colour: the last result is kept.
    uint32_t lastIn = 0;
    uint32_t lastOut = ConvertPixel(0);
    for (int32_t y = y0; y < y1; ++y) {
        uint8_t* p = pixels + static_cast<size_t>(y) * rowBytes;
        for (int32_t x = 0; x < width; ++x, p += 3) {
            const uint32_t in = uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
            if (in != lastIn) {
                lastIn = in;
                lastOut = ConvertPixel(in);
            }
            p[2] = static_cast<uint8_t>(lastOut >> 16);
            p[1] = static_cast<uint8_t>(lastOut >> 8);
            p[0] = static_cast<uint8_t>(lastOut);
        }
    }
}

void CModelKernel::Apply(uint8_t* pixels, int32_t width, int32_t height, size_t rowBytes) const
{
    if (width <= 0 || height <= 0) {
        return;
    }
    Apply(pixels, width, height, rowBytes,
          CSimulationKernel::AutomaticThreads(static_cast<uint64_t>(width) *
                                              static_cast<uint64_t>(height)));
}

void CModelKernel::Apply(uint8_t* pixels, int32_t width, int32_t height, size_t rowBytes,
                         unsigned threads) const
{
    if (pixels == nullptr || width <= 0 || height <= 0) {
        return;
    }
    SplitRows(height, threads, [&](int32_t y0, int32_t y1, unsigned) {
        ApplyRows(pixels, width, y0, y1, rowBytes);
    });
}
