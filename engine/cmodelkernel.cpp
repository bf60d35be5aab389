#include "engine/cmodelkernel.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "engine/colourmetrics.h"
#include "engine/csimulationkernel.h"
#include "engine/rowsplit.h"
#include "engine/simulationmath.h"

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
    const Matrix3* planes[2] = {&conversion.first,
                                conversion.twoPlanes ? &conversion.second : &conversion.first};
    for (size_t plane = 0; plane < 2; ++plane) {
        for (size_t in = 0; in < 3; ++in) {
            for (size_t code = 0; code < 256; ++code) {
                double* p = m_products[plane][in][code];
                for (size_t out = 0; out < 3; ++out) {
                    p[out] = (*planes[plane])[out * 3 + in] * m_decoded[code];
                }
                p[3] = conversion.separator[in] * m_decoded[code];
            }
        }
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
    // Clamped without a branch (a tenth to a third of a simulation's colours
    // leave the gamut, unpredictably on a photograph): below 0 and not a
    // number to 0, from 1 on to the last double below 1, whose bucket exists
    // and whose code is 255 like 1's.
    constexpr double kBelowOne = 1.0 - 0x1p-53;
    const double v = std::min(std::max(0.0, linear), kBelowOne);
    unsigned code = m_bucket[static_cast<size_t>(v * (1 << kBucketBits))];
    while (v >= m_threshold[code + 1]) {
        ++code;
    }
    return static_cast<uint8_t>(code);
}

template <bool kTwoPlanes>
uint32_t CModelKernel::Convert(uint32_t rgb) const
{
    const size_t r = (rgb >> 16) & 0xFF;
    const size_t g = (rgb >> 8) & 0xFF;
    const size_t b = rgb & 0xFF;
    const double* pr = m_products[0][0][r];
    const double* pg = m_products[0][1][g];
    const double* pb = m_products[0][2][b];
    double out[3] = {pr[0] + pg[0] + pb[0], pr[1] + pg[1] + pb[1], pr[2] + pg[2] + pb[2]};
    if constexpr (kTwoPlanes) {
        // Both planes' sums are formed while the side is decided, and one
        // is chosen by a select, not a branch.
        const double* qr = m_products[1][0][r];
        const double* qg = m_products[1][1][g];
        const double* qb = m_products[1][2][b];
        const bool second = pr[3] + pg[3] + pb[3] < 0;
        const double other[3] = {qr[0] + qg[0] + qb[0], qr[1] + qg[1] + qb[1],
                                 qr[2] + qg[2] + qb[2]};
        for (int i = 0; i < 3; ++i) {
            out[i] = second ? other[i] : out[i];
        }
    }
    const uint32_t r2 = Encode(out[0]);
    const uint32_t g2 = Encode(out[1]);
    const uint32_t b2 = Encode(out[2]);
    return r2 << 16 | g2 << 8 | b2;
}

uint32_t CModelKernel::ConvertPixel(uint32_t rgb) const
{
    return m_conversion.twoPlanes ? Convert<true>(rgb) : Convert<false>(rgb);
}

// A direct-mapped memo of converted colours, one per worker. A key has bit
// 24 set, so the zeroed table holds no colour.
struct CModelKernel::Memo {
    static constexpr int kBits = 14;
    std::vector<uint64_t> entries = std::vector<uint64_t>(size_t{1} << kBits, 0);
    bool use = true;
};

template <bool kTwoPlanes>
void CModelKernel::ApplyRows(uint8_t* pixels, int32_t width, int32_t y0, int32_t y1,
                             size_t rowBytes, Memo& memo) const
{
    // Screens are full of runs of one colour: the last result is kept.
    uint32_t lastIn = 0;
    uint32_t lastOut = Convert<kTwoPlanes>(0);
    for (int32_t y = y0; y < y1; ++y) {
        uint8_t* p = pixels + static_cast<size_t>(y) * rowBytes;
        int32_t misses = 0;
        for (int32_t x = 0; x < width; ++x, p += 3) {
            const uint32_t in = uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
            if (in != lastIn) {
                lastIn = in;
                if (memo.use) {
                    const uint32_t key = in | 0x1000000u;
                    uint64_t& e = memo.entries[(in * 0x9E3779B1u) >> (32 - Memo::kBits)];
                    if (static_cast<uint32_t>(e >> 32) == key) {
                        lastOut = static_cast<uint32_t>(e);
                    } else {
                        lastOut = Convert<kTwoPlanes>(in);
                        e = uint64_t{key} << 32 | lastOut;
                        ++misses;
                    }
                } else {
                    lastOut = Convert<kTwoPlanes>(in);
                }
            }
            p[2] = static_cast<uint8_t>(lastOut >> 16);
            p[1] = static_cast<uint8_t>(lastOut >> 8);
            p[0] = static_cast<uint8_t>(lastOut);
        }
        // A row of mostly new colours (a photograph, noise) skips the memo
        // for the next row; then it is tried again.
        memo.use = !memo.use || misses <= width / 2;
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
    std::vector<Memo> memos(std::clamp(threads, 1u, static_cast<unsigned>(height)));
    SplitRows(height, threads, [&](int32_t y0, int32_t y1, unsigned worker) {
        if (m_conversion.twoPlanes) {
            ApplyRows<true>(pixels, width, y0, y1, rowBytes, memos[worker]);
        } else {
            ApplyRows<false>(pixels, width, y0, y1, rowBytes, memos[worker]);
        }
    });
}
