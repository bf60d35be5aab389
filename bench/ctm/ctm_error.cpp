// How far a driver whose colour matrix acts on encoded values (a CTM with no
// look-up tables around it, as the modesetting driver has) lands from the
// monitor's own processing, which applies the matrix to linear light: a CPU
// model of both pipelines over a grid of colours, the difference as CIEDE2000
// between what each puts on the screen.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/cparameter.h"
#include "engine/fixedpoint.h"
#include "engine/simulationtype.h"
#include "engine/standardderivation.h"
#include "platform/ctmcodec.h"

namespace {

constexpr double kGamma = 2.2;
constexpr int kSteps = 17;  // 0, 1/16, ..., 1 per channel: 4913 colours
constexpr double kPi = 3.14159265358979323846;

struct Lab {
    double l, a, b;
};

// RGB to XYZ of a display with these primaries and white (x, y of red,
// green, blue, white), the white at Y = 1.
void RgbToXyzMatrix(const double xy[8], double m[9])
{
    double p[9];
    for (int c = 0; c < 3; ++c) {
        const double x = xy[2 * c];
        const double y = xy[2 * c + 1];
        p[c] = x / y;
        p[3 + c] = 1.0;
        p[6 + c] = (1 - x - y) / y;
    }
    const double wx = xy[6] / xy[7];
    const double wz = (1 - xy[6] - xy[7]) / xy[7];
    // Solve p * s = white for the primaries' scales.
    const double det = p[0] * (p[4] * p[8] - p[5] * p[7]) - p[1] * (p[3] * p[8] - p[5] * p[6]) +
                       p[2] * (p[3] * p[7] - p[4] * p[6]);
    const double inv[9] = {(p[4] * p[8] - p[5] * p[7]) / det, (p[2] * p[7] - p[1] * p[8]) / det,
                           (p[1] * p[5] - p[2] * p[4]) / det, (p[5] * p[6] - p[3] * p[8]) / det,
                           (p[0] * p[8] - p[2] * p[6]) / det, (p[2] * p[3] - p[0] * p[5]) / det,
                           (p[3] * p[7] - p[4] * p[6]) / det, (p[1] * p[6] - p[0] * p[7]) / det,
                           (p[0] * p[4] - p[1] * p[3]) / det};
    double s[3];
    for (int r = 0; r < 3; ++r) {
        s[r] = inv[3 * r] * wx + inv[3 * r + 1] * 1.0 + inv[3 * r + 2] * wz;
    }
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            m[3 * r + c] = p[3 * r + c] * s[c];
        }
    }
}

void Apply(const double m[9], const double in[3], double out[3])
{
    for (int r = 0; r < 3; ++r) {
        out[r] = m[3 * r] * in[0] + m[3 * r + 1] * in[1] + m[3 * r + 2] * in[2];
    }
}

double Clamp01(double v)
{
    return std::clamp(v, 0.0, 1.0);
}

Lab ToLab(const double xyz[3], const double white[3])
{
    auto f = [](double t) {
        const double d = 6.0 / 29.0;
        return t > d * d * d ? std::cbrt(t) : t / (3 * d * d) + 4.0 / 29.0;
    };
    const double fx = f(xyz[0] / white[0]);
    const double fy = f(xyz[1] / white[1]);
    const double fz = f(xyz[2] / white[2]);
    return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

// CIEDE2000 with kL = kC = kH = 1.
double DeltaE2000(const Lab& x, const Lab& y)
{
    const double c1 = std::hypot(x.a, x.b);
    const double c2 = std::hypot(y.a, y.b);
    const double cm = (c1 + c2) / 2;
    const double cm7 = std::pow(cm, 7);
    const double g = 0.5 * (1 - std::sqrt(cm7 / (cm7 + std::pow(25.0, 7))));
    const double a1 = (1 + g) * x.a;
    const double a2 = (1 + g) * y.a;
    const double c1p = std::hypot(a1, x.b);
    const double c2p = std::hypot(a2, y.b);
    auto hue = [](double b, double a) {
        if (a == 0 && b == 0) {
            return 0.0;
        }
        const double h = std::atan2(b, a) * 180 / kPi;
        return h < 0 ? h + 360 : h;
    };
    const double h1 = hue(x.b, a1);
    const double h2 = hue(y.b, a2);
    const double dl = y.l - x.l;
    const double dc = c2p - c1p;
    double dh = 0;
    if (c1p * c2p != 0) {
        dh = h2 - h1;
        if (dh > 180) {
            dh -= 360;
        } else if (dh < -180) {
            dh += 360;
        }
    }
    const double dH = 2 * std::sqrt(c1p * c2p) * std::sin(dh / 2 * kPi / 180);
    const double lm = (x.l + y.l) / 2;
    const double cmp = (c1p + c2p) / 2;
    double hm = h1 + h2;
    if (c1p * c2p != 0) {
        if (std::fabs(h1 - h2) <= 180) {
            hm = (h1 + h2) / 2;
        } else {
            hm = (h1 + h2 < 360) ? (h1 + h2 + 360) / 2 : (h1 + h2 - 360) / 2;
        }
    }
    const double t =
        1 - 0.17 * std::cos((hm - 30) * kPi / 180) + 0.24 * std::cos(2 * hm * kPi / 180) +
        0.32 * std::cos((3 * hm + 6) * kPi / 180) - 0.20 * std::cos((4 * hm - 63) * kPi / 180);
    const double dtheta = 30 * std::exp(-std::pow((hm - 275) / 25, 2));
    const double cmp7 = std::pow(cmp, 7);
    const double rc = 2 * std::sqrt(cmp7 / (cmp7 + std::pow(25.0, 7)));
    const double sl = 1 + 0.015 * (lm - 50) * (lm - 50) / std::sqrt(20 + (lm - 50) * (lm - 50));
    const double sc = 1 + 0.045 * cmp;
    const double sh = 1 + 0.015 * cmp * t;
    const double rt = -std::sin(2 * dtheta * kPi / 180) * rc;
    const double vl = dl / sl;
    const double vc = dc / sc;
    const double vh = dH / sh;
    return std::sqrt(vl * vl + vc * vc + vh * vh + rt * vc * vh);
}

// A check of the formula against the published test pairs' first rows.
bool DeltaE2000Works()
{
    struct Pair {
        Lab a, b;
        double de;
    };
    const Pair pairs[] = {
        {{50.0, 2.6772, -79.7751}, {50.0, 0.0, -82.7485}, 2.0425},
        {{50.0, 3.1571, -77.2803}, {50.0, 0.0, -82.7485}, 2.8615},
        {{50.0, -1.3802, -84.2814}, {50.0, 0.0, -82.7485}, 1.0},
        {{50.0, 2.5, 0.0}, {73.0, 25.0, -18.0}, 27.1492},
        {{2.0776, 0.0795, -1.1350}, {0.9033, -0.0636, -0.5514}, 0.9082},
    };
    for (const auto& p : pairs) {
        if (std::fabs(DeltaE2000(p.a, p.b) - p.de) > 1e-4) {
            std::fprintf(stderr, "CIEDE2000 off: %.4f, not %.4f\n", DeltaE2000(p.a, p.b), p.de);
            return false;
        }
    }
    return true;
}

// A table as the display controller reads it: linear interpolation between
// the entries, input and output in [0, 1].
double Lookup(const std::vector<std::uint16_t>& items, double x)
{
    const int entries = static_cast<int>(items.size()) / ctm::kLutItemsPerEntry;
    const double pos = Clamp01(x) * (entries - 1);
    const int i = std::min(static_cast<int>(pos), entries - 2);
    const double f = pos - i;
    const double a = items[static_cast<std::size_t>(4 * i)] / 65535.0;
    const double b = items[static_cast<std::size_t>(4 * (i + 1))] / 65535.0;
    return a + (b - a) * f;
}

}  // namespace

int main()
{
    if (!DeltaE2000Works()) {
        return 1;
    }
    std::printf(
        "CTM on encoded values (no LUTs) against the matrix on linear light, gamma %.1f,\n"
        "%d colours (a %d-step grid of 8-bit code values), CIEDE2000:\n",
        kGamma, kSteps * kSteps * kSteps, kSteps);
    for (SimulationType type : {TypeP, TypeD, TypeT}) {
        const StandardInputs in = DefaultStandardInputs(type);
        CParameter p;
        DeriveStandard(in, type, p);
        // The matrix as the display pipeline gets it: the monitor's 16-bit
        // form at scale 8192.
        const FixedMatrix16 fixed = FixedEncodeMatrix16(p.m_rgbToRgb, 8192);
        double m[9];
        for (int i = 0; i < 9; ++i) {
            m[i] = fixed[static_cast<std::size_t>(i)] / 8192.0;
        }
        double toXyz[9];
        RgbToXyzMatrix(in.chromaticity, toXyz);
        const double one[3] = {1, 1, 1};
        double white[3];
        Apply(toXyz, one, white);

        double sum = 0;
        double worst = 0;
        int worstAt[3] = {};
        int n = 0;
        for (int r = 0; r < kSteps; ++r) {
            for (int g = 0; g < kSteps; ++g) {
                for (int b = 0; b < kSteps; ++b) {
                    const double code[3] = {std::round(r * 255.0 / (kSteps - 1)) / 255,
                                            std::round(g * 255.0 / (kSteps - 1)) / 255,
                                            std::round(b * 255.0 / (kSteps - 1)) / 255};
                    double lin[3];
                    for (int c = 0; c < 3; ++c) {
                        lin[c] = std::pow(code[c], kGamma);
                    }
                    // Monitor (and a driver with LUTs): matrix on light.
                    double light[3];
                    Apply(m, lin, light);
                    // A CTM alone: matrix on the code values, then the
                    // display decodes what comes out.
                    double mixed[3];
                    Apply(m, code, mixed);
                    double lightEncoded[3];
                    for (int c = 0; c < 3; ++c) {
                        light[c] = Clamp01(light[c]);
                        lightEncoded[c] = std::pow(Clamp01(mixed[c]), kGamma);
                    }
                    double xyzA[3];
                    double xyzB[3];
                    Apply(toXyz, light, xyzA);
                    Apply(toXyz, lightEncoded, xyzB);
                    const double de = DeltaE2000(ToLab(xyzA, white), ToLab(xyzB, white));
                    sum += de;
                    if (de > worst) {
                        worst = de;
                        worstAt[0] = r;
                        worstAt[1] = g;
                        worstAt[2] = b;
                    }
                    ++n;
                }
            }
        }
        const auto c8 = [](int s) {
            return static_cast<int>(std::lround(s * 255.0 / (kSteps - 1)));
        };
        const std::string_view name = NamesOfSimulationType(type)->typeCurrent;
        std::printf("  %.*s: mean %.2f, max %.2f (at RGB %d,%d,%d)\n",
                    static_cast<int>(name.size()), name.data(), sum / n, worst, c8(worstAt[0]),
                    c8(worstAt[1]), c8(worstAt[2]));
    }
    // Original with look-up tables: the identity matrix between the decode
    // and the encode curve; how far the pair lands from each 8-bit value.
    const auto decode = ctm::CurveItems(ctm::kLutEntries, kGamma);
    const auto encode = ctm::CurveItems(ctm::kLutEntries, 1 / kGamma);
    double worstCode = 0;
    for (int v = 0; v < 256; ++v) {
        const double out = Lookup(encode, Lookup(decode, v / 255.0)) * 255;
        worstCode = std::max(worstCode, std::fabs(out - v));
    }
    std::printf(
        "Original through both LUTs (%d entries, 16 bits): at most %.3f of an 8-bit step "
        "from the input\n",
        ctm::kLutEntries, worstCode);
    return 0;
}
