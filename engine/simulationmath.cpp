#include "engine/simulationmath.h"

#include <cmath>

double RoundHalfUp(double v)
{
    const double f = std::floor(v);
    return v - f >= 0.5 ? std::ceil(v) : f;
}

void BuildGammaTableValues(double* table, int n, double exponent, double maximum, bool round)
{
    // One entry has no spacing to divide by; it is the black end of the curve.
    const double last = n > 1 ? n - 1 : 1;
    for (int i = 0; i < n; ++i) {
        const double v = maximum * std::pow(i / last, exponent);
        table[i] = round ? RoundHalfUp(v) : v;
    }
}

uint8_t EncodeChannelPlain(double value, double gammaOut)
{
    if (!(value >= 0)) {
        return 0;
    }
    double v = 255 * std::pow(value / 255, 1 / gammaOut);
    if (!(v >= 0)) {
        v = 0;  // not a number, from a degenerate gamma
    }
    if (v > 255) {
        v = 255;
    }
    return static_cast<uint8_t>(RoundHalfUp(v));
}

size_t Dib24RowBytes(int32_t width)
{
    return (static_cast<size_t>(width) * 3 + 3) / 4 * 4;
}

void ApplySimulationPlain(uint8_t* pixels, int32_t width, int32_t height, size_t rowBytes,
                          double gammaIn, double gammaOut, const CMatrix& m)
{
    if (m.Rows() != 3 || m.Cols() != 3 || pixels == nullptr) {
        return;
    }
    double t[256];
    BuildGammaTableValues(t, 256, gammaIn, 255, false);
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* p = pixels + static_cast<size_t>(y) * rowBytes;
        for (int32_t x = 0; x < width; ++x, p += 3) {
            const double r = t[p[2]];
            const double g = t[p[1]];
            const double b = t[p[0]];
            if (r == 0 && g == 0 && b == 0) {
                continue;
            }
            const double r2 = m(0, 0) * r + m(0, 1) * g + m(0, 2) * b;
            const double g2 = m(1, 0) * r + m(1, 1) * g + m(1, 2) * b;
            const double b2 = m(2, 0) * r + m(2, 1) * g + m(2, 2) * b;
            p[2] = EncodeChannelPlain(r2, gammaOut);
            p[1] = EncodeChannelPlain(g2, gammaOut);
            p[0] = EncodeChannelPlain(b2, gammaOut);
        }
    }
}
