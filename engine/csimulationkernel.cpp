#include "engine/csimulationkernel.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "engine/rowsplit.h"
#include "engine/simulationmath.h"

namespace {

// Direct-mapped memo of converted colours for one Apply call.
struct CacheEntry {
    uint32_t key;  // colour | kValid, 0 when empty
    uint32_t out;
};
constexpr uint32_t kValid = 0x01000000;
// 16K colours: the memo stays in the second-level cache, beside the tables.
constexpr int kCacheBits = 14;
// A bucket holds its code, or with kOneBit the one threshold j inside it
// (codes j - 1 and j), or with kNearBit the code at its start and several
// thresholds to step over.
constexpr unsigned kOneBit = 0x100;
constexpr unsigned kNearBit = 0x200;

// One input code's three products and a spare lane.
typedef double Products __attribute__((vector_size(4 * sizeof(double))));

inline uint32_t CacheIndex(uint32_t key)
{
    return (key * 0x9E3779B1u) >> (32 - kCacheBits);
}

}  // namespace

CSimulationKernel::CSimulationKernel(double gammaIn, double gammaOut, const CMatrix& m)
    : m_gammaOut(gammaOut)
{
    if (m.Rows() != 3 || m.Cols() != 3) {
        return;
    }
    m_valid = true;
    double decoded[256];
    BuildGammaTableValues(decoded, 256, gammaIn, 255, false);
    for (int code = 0; code < 256; ++code) {
        m_black[code] = decoded[code] == 0;
        m_blackOnlyZero = m_blackOnlyZero && m_black[code] == (code == 0);
        for (int out = 0; out < 3; ++out) {
            for (int in = 0; in < 3; ++in) {
                m_products[in][code][out] = m(out, in) * decoded[code];
            }
        }
    }
    PrepareThresholds();
}

void CSimulationKernel::PrepareThresholds()
{
    // Beyond this range the power function is too steep for a fixed guard
    // band; such gammas are not in use, and the plain function serves them.
    if (!(m_gammaOut > 0 && m_gammaOut <= 64)) {
        return;
    }
    const double eps = std::ldexp(1.0, -40) * std::max(1.0, m_gammaOut);
    // Positive doubles order like their bit patterns, so a bisection over
    // the patterns finds the first value that reaches each code.
    uint64_t lo = std::bit_cast<uint64_t>(0.0);
    const uint64_t top = std::bit_cast<uint64_t>(256.0);
    if (EncodeChannelPlain(0.0, m_gammaOut) != 0 || EncodeChannelPlain(256.0, m_gammaOut) != 255) {
        return;
    }
    for (int k = 1; k < 256; ++k) {
        uint64_t hi = top;
        while (hi - lo > 1) {
            const uint64_t mid = lo + (hi - lo) / 2;
            if (EncodeChannelPlain(std::bit_cast<double>(mid), m_gammaOut) >= k) {
                hi = mid;
            } else {
                lo = mid;
            }
        }
        // Kept sorted for the search even if the power function were not
        // monotonic in its last bit; the guard bands cover such a spot.
        m_threshold[k] = std::max(std::bit_cast<double>(hi), m_threshold[k - 1]);
        m_guardBelow[k] = m_threshold[k] * (1 - eps);
        m_guardAbove[k] = m_threshold[k] * (1 + eps);
    }
    m_low = m_guardBelow[1];
    m_high = m_guardAbove[255];
    m_hasThresholds = m_low > 0 && m_high <= 256;
    if (m_hasThresholds) {
        PrepareBuckets();
    }
}

void CSimulationKernel::PrepareBuckets()
{
    const uint64_t lowBits = std::bit_cast<uint64_t>(m_low);
    const uint64_t highBits = std::bit_cast<uint64_t>(m_high);
    // As fine as the octaves between the two ends allow in 64K buckets: 1024
    // per octave for the usual gammas, where buckets are much narrower than
    // the steps between codes.
    m_shift = 52 - 10;
    while (m_shift < 62 && ((highBits >> m_shift) - (lowBits >> m_shift)) >= 65536) {
        ++m_shift;
    }
    m_base = lowBits >> m_shift;
    const uint64_t count = (highBits >> m_shift) - m_base + 1;
    m_buckets.assign(count + 1, 0);  // and the sentinel
    m_bucketCount = count;
    m_bucketData = m_buckets.data();
    unsigned k = 0;     // thresholds at or below the bucket's first value
    unsigned near = 1;  // first threshold whose guard band may still reach a bucket
    for (uint64_t b = 0; b < count; ++b) {
        const double first = std::bit_cast<double>((m_base + b) << m_shift);
        const double next = std::bit_cast<double>((m_base + b + 1) << m_shift);
        while (k < 255 && m_threshold[k + 1] <= first) {
            ++k;
        }
        while (near < 256 && m_guardAbove[near] <= first) {
            ++near;
        }
        unsigned touching = 0;
        while (near + touching < 256 && m_guardBelow[near + touching] < next) {
            ++touching;
        }
        if (touching == 0) {
            m_buckets[b] = static_cast<uint16_t>(k);
        } else if (touching == 1) {
            // Every other threshold lies wholly below or above the bucket.
            m_buckets[b] = static_cast<uint16_t>(near | kOneBit);
        } else {
            m_buckets[b] = static_cast<uint16_t>(k | kNearBit);
        }
    }
}

inline uint8_t CSimulationKernel::Encode(double value) const
{
    if (!m_hasThresholds) [[unlikely]] {
        return EncodeChannelPlain(value, m_gammaOut);
    }
    // Everything outside the bucketed range (too dark, negative, not a
    // number: their patterns are larger) meets the sentinel after the last
    // bucket, code 0; at or above m_high the code is 255. Both without a
    // branch, as negative values come and go at random in real pictures.
    const uint64_t index =
        std::min((std::bit_cast<uint64_t>(value) >> m_shift) - m_base, m_bucketCount);
    const uint16_t bucket = m_bucketData[index];
    const unsigned high = value >= m_high ? 0xFFu : 0u;
    if (!(bucket & (kNearBit | kOneBit))) [[likely]] {
        return static_cast<uint8_t>(bucket | high);
    }
    if (bucket & kOneBit) [[likely]] {
        const unsigned j = bucket & 0xFFu;
        if (value >= m_guardBelow[j] && value < m_guardAbove[j]) [[unlikely]] {
            return EncodeChannelPlain(value, m_gammaOut);
        }
        return static_cast<uint8_t>(j - 1 + (value >= m_threshold[j]));
    }
    return EncodeNearThreshold(value, bucket & 0xFFu);
}

uint8_t CSimulationKernel::EncodeNearThreshold(double value, unsigned k) const
{
    while (k < 255 && value >= m_threshold[k + 1]) {
        ++k;
    }
    if ((k > 0 && value < m_guardAbove[k]) || (k < 255 && value >= m_guardBelow[k + 1])) {
        return EncodeChannelPlain(value, m_gammaOut);
    }
    return static_cast<uint8_t>(k);
}

uint32_t CSimulationKernel::ConvertPixel(uint32_t rgb) const
{
    const unsigned r = (rgb >> 16) & 0xFF;
    const unsigned g = (rgb >> 8) & 0xFF;
    const unsigned b = rgb & 0xFF;
    if (!m_valid ||
        (m_blackOnlyZero ? (rgb & 0xFFFFFF) == 0 : (m_black[r] && m_black[g] && m_black[b]))) {
        return rgb & 0xFFFFFF;
    }
    // The three sums at once, each still (m(out, 0) * R + m(out, 1) * G) +
    // m(out, 2) * B like the plain arithmetic: two SSE2 additions per pair
    // of lanes, no fused operations.
    Products pr;
    Products pg;
    Products pb;
    std::memcpy(&pr, m_products[0][r], sizeof pr);
    std::memcpy(&pg, m_products[1][g], sizeof pg);
    std::memcpy(&pb, m_products[2][b], sizeof pb);
    const Products sum = (pr + pg) + pb;
    return (uint32_t{Encode(sum[0])} << 16) | (uint32_t{Encode(sum[1])} << 8) | Encode(sum[2]);
}

// One worker's memo, kept across the row chunks it takes.
struct CSimulationKernel::Memo {
    std::unique_ptr<CacheEntry[]> cache = std::make_unique<CacheEntry[]>(size_t{1} << kCacheBits);
    bool useCache = true;
};

unsigned CSimulationKernel::AutomaticThreads(uint64_t pixels)
{
    if (pixels < kMinPixelsToSplit) {
        return 1;
    }
    // More threads than this would only share the memory bandwidth.
    return std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
}

void CSimulationKernel::Apply(uint8_t* pixels, int32_t width, int32_t height, size_t rowBytes) const
{
    if (width <= 0 || height <= 0) {
        return;
    }
    Apply(pixels, width, height, rowBytes,
          AutomaticThreads(static_cast<uint64_t>(width) * static_cast<uint64_t>(height)));
}

void CSimulationKernel::Apply(uint8_t* pixels, int32_t width, int32_t height, size_t rowBytes,
                              unsigned threads) const
{
    if (!m_valid || pixels == nullptr || width <= 0 || height <= 0) {
        return;
    }
    // Each worker keeps its memo across the row chunks it takes.
    std::vector<Memo> memos(std::clamp(threads, 1u, static_cast<unsigned>(height)));
    SplitRows(height, threads, [&](int32_t y0, int32_t y1, unsigned worker) {
        ApplyRows(pixels, width, y0, y1, rowBytes, memos[worker]);
    });
}

void CSimulationKernel::ApplyRows(uint8_t* pixels, int32_t width, int32_t y0, int32_t y1,
                                  size_t rowBytes, Memo& memo) const
{
    uint32_t lastKey = 0;
    uint32_t lastOut = 0;
    // Four pixels of the last colour before and after conversion, as three
    // words; valid once that colour has repeated.
    uint32_t runIn[3] = {};
    uint32_t runOut[3] = {};
    bool runValid = false;
    for (int32_t y = y0; y < y1; ++y) {
        uint8_t* p = pixels + static_cast<size_t>(y) * rowBytes;
        unsigned misses = 0;
        int32_t x = 0;
        while (x < width) {
            if (runValid && x + 4 <= width) {
                uint32_t words[3];
                std::memcpy(words, p, sizeof words);
                if (words[0] == runIn[0] && words[1] == runIn[1] && words[2] == runIn[2]) {
                    std::memcpy(p, runOut, sizeof runOut);
                    p += 12;
                    x += 4;
                    continue;
                }
            }
            const uint32_t key = kValid | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
            if (key == lastKey) {
                if (!runValid) {
                    uint8_t in[12];
                    uint8_t out[12];
                    for (int i = 0; i < 4; ++i) {
                        in[3 * i] = p[0];
                        in[3 * i + 1] = p[1];
                        in[3 * i + 2] = p[2];
                        out[3 * i] = static_cast<uint8_t>(lastOut);
                        out[3 * i + 1] = static_cast<uint8_t>(lastOut >> 8);
                        out[3 * i + 2] = static_cast<uint8_t>(lastOut >> 16);
                    }
                    std::memcpy(runIn, in, sizeof in);
                    std::memcpy(runOut, out, sizeof out);
                    runValid = true;
                }
            } else {
                runValid = false;
                lastKey = key;
                if (memo.useCache) {
                    CacheEntry& e = memo.cache[CacheIndex(key)];
                    if (e.key != key) {
                        ++misses;
                        e.key = key;
                        e.out = ConvertPixel(key & 0xFFFFFF);
                    }
                    lastOut = e.out;
                } else {
                    ++misses;
                    lastOut = ConvertPixel(key & 0xFFFFFF);
                }
            }
            p[0] = static_cast<uint8_t>(lastOut);
            p[1] = static_cast<uint8_t>(lastOut >> 8);
            p[2] = static_cast<uint8_t>(lastOut >> 16);
            p += 3;
            ++x;
        }
        // A row of mostly new colours (a photograph, noise) makes the memo
        // cost more than it saves; the next row goes without it, and rows
        // after an easy one try it again.
        memo.useCache = misses * 2 < static_cast<unsigned>(width);
    }
}
