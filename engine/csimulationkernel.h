#pragma once
// The software simulation of a capture, fast and byte-identical to the plain
// arithmetic (simulationmath.h). Everything that depends only on the gammas
// and the matrix is prepared once: the decoding folded into per-channel
// products, and for the encoding the exact linear value at which each output
// code begins, found with the plain function itself. A pixel then costs a
// few table reads, the matrix additions and three short searches, and
// repeated colours, which screens are full of, cost one look-up.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/cmatrix.h"

class CSimulationKernel {
public:
    CSimulationKernel(double gammaIn, double gammaOut, const CMatrix& m);
    CSimulationKernel(const CSimulationKernel&) = delete;
    CSimulationKernel& operator=(const CSimulationKernel&) = delete;

    // Converts a bottom-up 24-bit image in place; row padding stays as it is.
    // Runs of one colour are copied four pixels at a time, and colours seen
    // before come from a memo while it pays (it is skipped for a row after
    // one where most colours were new). Large images are shared out among
    // the machine's hardware threads (AutomaticThreads).
    void Apply(uint8_t* pixels, int32_t width, int32_t height, size_t rowBytes) const;

    // The same on a given number of threads (at least one); the bytes do not
    // depend on it.
    void Apply(uint8_t* pixels, int32_t width, int32_t height, size_t rowBytes,
               unsigned threads) const;

    // Threads Apply uses for an image of this many pixels: one below
    // kMinPixelsToSplit, where starting threads costs more than it saves.
    static unsigned AutomaticThreads(uint64_t pixels);
    static constexpr uint64_t kMinPixelsToSplit = uint64_t{1} << 18;

    // One pixel, 0xRRGGBB in and out.
    uint32_t ConvertPixel(uint32_t rgb) const;

    // False when the encoding falls back to the power function for every
    // value (a gamma for which no exact thresholds are prepared).
    bool HasThresholds() const { return m_hasThresholds; }

private:
    struct Memo;
    void ApplyRows(uint8_t* pixels, int32_t width, int32_t y0, int32_t y1, size_t rowBytes,
                   Memo& memo) const;
    uint8_t Encode(double value) const;
    uint8_t EncodeNearThreshold(double value, unsigned k) const;
    void PrepareThresholds();
    void PrepareBuckets();

    bool m_valid = false;
    double m_gammaOut = 0.0;
    bool m_hasThresholds = false;
    // m_products[in][code][out] = m(out, in) * decoded(code): the same
    // products the plain arithmetic forms, so the sums agree to the bit;
    // one input code's three products share a cache line.
    double m_products[3][256][4] = {};
    bool m_black[256] = {};
    bool m_blackOnlyZero = true;  // the usual case: only code 0 decodes to 0
    // m_threshold[k]: the smallest linear value that encodes to k or more
    // (k = 1 .. 255). A value within a relative hair of a threshold is
    // left to the plain function, so an error of the last bit in the power
    // function can never decide a byte.
    double m_threshold[256] = {};
    double m_guardBelow[256] = {};
    double m_guardAbove[256] = {};
    // Positive doubles order like their bit patterns; the top bits of a
    // value (exponent and leading mantissa bits) pick a bucket that knows
    // its code, unless a threshold's guard band reaches into it (kNearBit).
    double m_low = 0.0;   // below: code 0
    double m_high = 0.0;  // from here: code 255
    unsigned m_shift = 0;
    uint64_t m_base = 0;
    std::vector<uint16_t> m_buckets;
    uint64_t m_bucketCount = 0;
    const uint16_t* m_bucketData = nullptr;
};
