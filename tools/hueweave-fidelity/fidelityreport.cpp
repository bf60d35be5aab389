#include "tools/hueweave-fidelity/fidelityreport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <optional>
#include <vector>

#include "engine/cmatrix.h"
#include "engine/cmodelkernel.h"
#include "engine/colourmetrics.h"
#include "engine/cparameter.h"
#include "engine/csimulationkernel.h"
#include "engine/cvdmodels.h"
#include "engine/fixedpoint.h"
#include "platform/ctmcodec.h"
#include "tools/hueweave-fidelity/pngwrite.h"

namespace {

constexpr int kGridSteps = 17;
constexpr SimulationType kTypes[] = {TypeP, TypeD, TypeT};
constexpr const char* kTypeNames[] = {"protan", "deutan", "tritan"};
constexpr const char* kTypeFiles[] = {"p", "d", "t"};
constexpr SimulationModel kReferences[] = {
    SimulationModel::Vienot1999, SimulationModel::Brettel1997, SimulationModel::Machado2009};
constexpr SimulationModel kAllModels[] = {SimulationModel::Hueweave, SimulationModel::Brettel1997,
                                          SimulationModel::Vienot1999,
                                          SimulationModel::Machado2009};

const char* Title(SimulationModel m)
{
    switch (m) {
        case SimulationModel::Hueweave:
            return "Hueweave";
        case SimulationModel::Brettel1997:
            return "Brettel 1997";
        case SimulationModel::Vienot1999:
            return "Viénot 1999";
        case SimulationModel::Machado2009:
            return "Machado 2009";
    }
    return "";
}

// The 24 ColorChecker patches as the chart's manufacturer gives them in
// sRGB (the "Manufacturer's sRGB color values" tabulated in the
// "ColorChecker" article of the English Wikipedia), row by row.
constexpr uint32_t kColorChecker[24] = {
    0x735244, 0xc29682, 0x627a9d, 0x576c43, 0x8580b1, 0x67bdaa, 0xd67e2c, 0x505ba6,
    0xc15a63, 0x5e3c6c, 0x9dbc40, 0xe0a32e, 0x383d96, 0x469449, 0xaf363c, 0xe7c71f,
    0xbb5695, 0x0885a1, 0xf3f3f2, 0xc8c8c8, 0xa0a0a0, 0x7a7a79, 0x555555, 0x343434,
};

struct Stats {
    double mean = 0;
    double p95 = 0;
    double max = 0;
};

Stats Summarise(std::vector<double> d)
{
    Stats s;
    if (d.empty()) {
        return s;
    }
    std::sort(d.begin(), d.end());
    double sum = 0;
    for (const double v : d) {
        sum += v;
    }
    s.mean = sum / static_cast<double>(d.size());
    s.p95 = d[static_cast<size_t>(std::ceil(0.95 * static_cast<double>(d.size()))) - 1];
    s.max = d.back();
    return s;
}

std::string Fixed(double v, int decimals = 2)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    // A difference that rounds to zero is shown without a sign.
    return std::string(text) == "-0.00" || std::string(text) == "-0.000" ? std::string(text + 1)
                                                                         : std::string(text);
}

std::string Triple(const Stats& s)
{
    return Fixed(s.mean) + " / " + Fixed(s.p95) + " / " + Fixed(s.max);
}

Vector3 Clip(Vector3 v)
{
    for (double& c : v) {
        c = std::clamp(c, 0.0, 1.0);
    }
    return v;
}

bool OutOfRange(const Vector3& v)
{
    constexpr double kTolerance = 1e-12;
    return std::any_of(v.begin(), v.end(),
                       [](double c) { return c < -kTolerance || c > 1 + kTolerance; });
}

// Colorimetry on one panel: linear RGB to CIELAB relative to its white.
class Panel {
public:
    Panel(const char* name, const PanelChromaticities& chroma)
        : m_name(name), m_chroma(chroma), m_toXyz(PanelRgbToXyz(chroma))
    {
        m_white = Apply3(m_toXyz, {1, 1, 1});
        m_fromSrgb = Multiply3(Inverse3(m_toXyz), PanelRgbToXyz(kSrgbPanel));
    }
    const char* Name() const { return m_name; }
    const PanelChromaticities& Chroma() const { return m_chroma; }
    Vector3 Lab(const Vector3& rgb) const { return XyzToLab(Apply3(m_toXyz, rgb), m_white); }
    double Difference(const Vector3& a, const Vector3& b) const
    {
        return Ciede2000(Lab(Clip(a)), Lab(Clip(b)));
    }
    // A colour given in sRGB codes, in this panel's linear RGB.
    Vector3 FromSrgbCode(uint32_t rgb) const
    {
        const Vector3 linear = {SrgbDecode(((rgb >> 16) & 0xFF) / 255.0),
                                SrgbDecode(((rgb >> 8) & 0xFF) / 255.0),
                                SrgbDecode((rgb & 0xFF) / 255.0)};
        return Apply3(m_fromSrgb, linear);
    }

private:
    const char* m_name;
    PanelChromaticities m_chroma;
    Matrix3 m_toXyz;
    Matrix3 m_fromSrgb;
    Vector3 m_white;
};

uint8_t GridCode(int i)
{
    return static_cast<uint8_t>(std::lround(i * 255.0 / (kGridSteps - 1)));
}

// The 17 x 17 x 17 grid of 8-bit codes, decoded by the sRGB curve (which
// Display P3 shares).
std::vector<Vector3> Grid()
{
    std::vector<Vector3> grid;
    for (int r = 0; r < kGridSteps; ++r) {
        for (int g = 0; g < kGridSteps; ++g) {
            for (int b = 0; b < kGridSteps; ++b) {
                grid.push_back({SrgbDecode(GridCode(r) / 255.0), SrgbDecode(GridCode(g) / 255.0),
                                SrgbDecode(GridCode(b) / 255.0)});
            }
        }
    }
    return grid;
}

std::vector<double> Differences(const Panel& panel, const std::vector<Vector3>& colours,
                                const ModelConversion& a, const ModelConversion& b)
{
    std::vector<double> d;
    for (const Vector3& c : colours) {
        d.push_back(panel.Difference(a.Apply(c), b.Apply(c)));
    }
    return d;
}

ModelConversion Hueweave(SimulationType type, const Panel& panel)
{
    return *DeriveModelConversion(SimulationModel::Hueweave, type, 100, panel.Chroma());
}

std::string ComparisonSection(const Panel& panel)
{
    std::string md = "### " + std::string(panel.Name()) + " panel\n\n";
    md +=
        "| Type | Hueweave against | Grid: mean / 95th percentile / max | ColorChecker: mean / "
        "max |\n|---|---|---|---|\n";
    const std::vector<Vector3> grid = Grid();
    std::vector<Vector3> checker;
    for (const uint32_t c : kColorChecker) {
        checker.push_back(panel.FromSrgbCode(c));
    }
    for (size_t t = 0; t < 3; ++t) {
        const ModelConversion ours = Hueweave(kTypes[t], panel);
        for (const SimulationModel ref : kReferences) {
            const auto theirs = DeriveModelConversion(ref, kTypes[t], 100, panel.Chroma());
            if (!theirs) {
                continue;
            }
            const Stats g = Summarise(Differences(panel, grid, ours, *theirs));
            const Stats c = Summarise(Differences(panel, checker, ours, *theirs));
            md += "| " + std::string(kTypeNames[t]) + " | " + Title(ref) + " | " + Triple(g) +
                  " | " + Fixed(c.mean) + " / " + Fixed(c.max) + " |\n";
        }
    }
    return md + "\n";
}

std::string GreySection(const Panel& panel)
{
    std::string md =
        "## Greys\n\nThe largest CIEDE2000 between each of the 256 grey codes and its simulation "
        "(sRGB panel); 0.000 means every grey stays exactly itself.\n\n| Type |";
    for (const SimulationModel m : kAllModels) {
        md += std::string(" ") + Title(m) + " |";
    }
    md += "\n|---|---|---|---|---|\n";
    for (size_t t = 0; t < 3; ++t) {
        md += "| " + std::string(kTypeNames[t]) + " |";
        for (const SimulationModel m : kAllModels) {
            const auto c = DeriveModelConversion(m, kTypes[t], 100, panel.Chroma());
            if (!c) {
                md += " — |";
                continue;
            }
            double worst = 0;
            for (int code = 0; code < 256; ++code) {
                const double v = SrgbDecode(code / 255.0);
                worst = std::max(worst, panel.Difference({v, v, v}, c->Apply({v, v, v})));
            }
            md += " " + Fixed(worst, 3) + " |";
        }
        md += "\n";
    }
    return md + "\n";
}

std::string ConfusionSection(const Panel& panel)
{
    const Matrix3 rgbToLms = PanelRgbToLms(panel.Chroma());
    const Matrix3 lmsToRgb = Inverse3(rgbToLms);
    std::string md =
        "## Confusion lines\n\nColours that differ only in the missing cone's signal lie on one "
        "confusion line and must look alike to the dichromat. For each grid colour, a second one "
        "0.1 further along the missing cone's axis (in linear RGB, the axis scaled to a largest "
        "component of 1; the other way when that leaves the gamut) is simulated as well: the "
        "table gives the CIEDE2000 between the two simulations, mean / max (sRGB panel). The "
        "copunctal point is where the axis meets the chromaticity diagram, with the "
        "Smith-Pokorny fundamentals (Judd-Vos corrected CIE 1931 x, y).\n\n| Type | Copunctal "
        "point x, y | Pairs |";
    for (const SimulationModel m : kAllModels) {
        md += std::string(" ") + Title(m) + " |";
    }
    md += "\n|---|---|---|---|---|---|---|\n";
    CParameter sp;
    sp.SetSmithPokorny();
    Matrix3 spm{};
    std::copy(sp.m_xyzToLms.Data(), sp.m_xyzToLms.Data() + 9, spm.begin());
    const Matrix3 lmsToJvXyz = Inverse3(spm);
    const std::vector<Vector3> grid = Grid();
    for (size_t t = 0; t < 3; ++t) {
        Vector3 axis{};
        axis[t] = 1;
        const Vector3 xyz = Apply3(lmsToJvXyz, axis);
        const double sum = xyz[0] + xyz[1] + xyz[2];
        Vector3 dir = Apply3(lmsToRgb, axis);
        const double scale = std::max({std::abs(dir[0]), std::abs(dir[1]), std::abs(dir[2])});
        for (double& v : dir) {
            v /= scale;
        }
        std::vector<std::pair<Vector3, Vector3>> pairs;
        for (const Vector3& c : grid) {
            for (const double step : {0.1, -0.1}) {
                const Vector3 other = {c[0] + step * dir[0], c[1] + step * dir[1],
                                       c[2] + step * dir[2]};
                if (!OutOfRange(other)) {
                    pairs.emplace_back(c, other);
                    break;
                }
            }
        }
        md += "| " + std::string(kTypeNames[t]) + " | " + Fixed(xyz[0] / sum, 4) + ", " +
              Fixed(xyz[1] / sum, 4) + " | " + std::to_string(pairs.size()) + " |";
        for (const SimulationModel m : kAllModels) {
            const auto c = DeriveModelConversion(m, kTypes[t], 100, panel.Chroma());
            if (!c) {
                md += " — |";
                continue;
            }
            std::vector<double> d;
            for (const auto& [a, b] : pairs) {
                d.push_back(panel.Difference(c->Apply(a), c->Apply(b)));
            }
            const Stats s = Summarise(d);
            md += " " + Fixed(s.mean) + " / " + Fixed(s.max) + " |";
        }
        md += "\n";
    }
    return md + "\n";
}

std::string ClippingSection(const Panel& panel)
{
    std::string md =
        "## Clipping\n\nThe share of the grid whose simulation leaves the panel's gamut in linear "
        "light (some channel below 0 or above 1) and is clipped (sRGB panel).\n\n| Type |";
    for (const SimulationModel m : kAllModels) {
        md += std::string(" ") + Title(m) + " |";
    }
    md += "\n|---|---|---|---|---|\n";
    const std::vector<Vector3> grid = Grid();
    for (size_t t = 0; t < 3; ++t) {
        md += "| " + std::string(kTypeNames[t]) + " |";
        for (const SimulationModel m : kAllModels) {
            const auto c = DeriveModelConversion(m, kTypes[t], 100, panel.Chroma());
            if (!c) {
                md += " — |";
                continue;
            }
            const auto clipped = std::count_if(grid.begin(), grid.end(), [&](const Vector3& v) {
                return OutOfRange(c->Apply(v));
            });
            md +=
                " " +
                Fixed(100.0 * static_cast<double>(clipped) / static_cast<double>(grid.size()), 1) +
                " % |";
        }
        md += "\n";
    }
    return md + "\n";
}

CMatrix ToCMatrix(const Matrix3& m)
{
    CMatrix out(3, 3);
    std::copy(m.begin(), m.end(), out.Data());
    return out;
}

Matrix3 FromCMatrix(const CMatrix& m)
{
    Matrix3 out{};
    std::copy(m.Data(), m.Data() + 9, out.begin());
    return out;
}

Vector3 DecodeCode(uint32_t rgb)
{
    return {SrgbDecode(((rgb >> 16) & 0xFF) / 255.0), SrgbDecode(((rgb >> 8) & 0xFF) / 255.0),
            SrgbDecode((rgb & 0xFF) / 255.0)};
}

std::string PathSection(const Panel& panel)
{
    std::string md =
        "## What each of Hueweave's own paths adds\n\nAgainst the model's matrix in double "
        "precision applied to the grid in linear light (sRGB panel), CIEDE2000 mean / 95th "
        "percentile / max of: the monitor's 16-bit fixed-point forms (scale 8192 for slot "
        "matrices, 512 for the other methods), the display pipeline's S31.32 matrix, and the "
        "software conversion of captures with 8-bit output, once with its gamma 2.2 (as the "
        "Capture command and `hueweave-sim convert` do by default; the output is shown on an "
        "sRGB screen) and once with the sRGB curve (this column isolates the 8-bit rounding).\n\n| "
        "Type | Monitor, 8192 | "
        "Monitor, 512 | Display pipeline, S31.32 | Software, gamma 2.2 | Software, sRGB curve "
        "|\n|---|---|---|---|---|---|\n";
    for (size_t t = 0; t < 3; ++t) {
        const ModelConversion exact = Hueweave(kTypes[t], panel);
        const CMatrix m = ToCMatrix(exact.first);
        ModelConversion m8192;
        m8192.first = FromCMatrix(
            FixedDecodeMatrix16(FixedEncodeMatrix16(m, kFixedScaleMethod2), kFixedScaleMethod2));
        ModelConversion m512;
        m512.first = FromCMatrix(
            FixedDecodeMatrix16(FixedEncodeMatrix16(m, kFixedScaleMethod01), kFixedScaleMethod01));
        ModelConversion ctmForm;
        ctm::CtmItems items{};
        ctm::EncodeMatrix(exact.first.data(), items);
        ctm::DecodeMatrix(items, ctmForm.first.data());
        const CSimulationKernel software(2.2, 2.2, m);
        const CModelKernel srgb(exact, TransferCurve{true, 2.2});
        std::vector<double> d8192, d512, dCtm, dGamma, dSrgb;
        for (int r = 0; r < kGridSteps; ++r) {
            for (int g = 0; g < kGridSteps; ++g) {
                for (int b = 0; b < kGridSteps; ++b) {
                    const uint32_t code =
                        uint32_t{GridCode(r)} << 16 | uint32_t{GridCode(g)} << 8 | GridCode(b);
                    const Vector3 c = DecodeCode(code);
                    const Vector3 want = exact.Apply(c);
                    d8192.push_back(panel.Difference(want, m8192.Apply(c)));
                    d512.push_back(panel.Difference(want, m512.Apply(c)));
                    dCtm.push_back(panel.Difference(want, ctmForm.Apply(c)));
                    dGamma.push_back(
                        panel.Difference(want, DecodeCode(software.ConvertPixel(code))));
                    dSrgb.push_back(panel.Difference(want, DecodeCode(srgb.ConvertPixel(code))));
                }
            }
        }
        md += "| " + std::string(kTypeNames[t]) + " | " + Triple(Summarise(d8192)) + " | " +
              Triple(Summarise(d512)) + " | " + Triple(Summarise(dCtm)) + " | " +
              Triple(Summarise(dGamma)) + " | " + Triple(Summarise(dSrgb)) + " |\n";
    }
    return md + "\n";
}

// A hue wheel: hue by angle, saturation by radius, full value; white
// around it.
std::vector<uint32_t> HueWheel(int size)
{
    std::vector<uint32_t> pixels;
    const double centre = (size - 1) / 2.0;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const double dx = x - centre;
            const double dy = centre - y;
            const double r = std::hypot(dx, dy) / centre;
            if (r > 1) {
                pixels.push_back(0xFFFFFF);
                continue;
            }
            double h = std::atan2(dy, dx) * 3 / std::numbers::pi;  // 0-6 per turn
            if (h < 0) {
                h += 6;
            }
            uint32_t p = 0;
            for (const double n : {5.0, 3.0, 1.0}) {
                // HSV to RGB with v = 1, s = r.
                const double k = std::fmod(n + h, 6.0);
                const double v = 1 - r * std::max(0.0, std::min({k, 4 - k, 1.0}));
                p = p << 8 | static_cast<uint32_t>(std::lround(v * 255));
            }
            pixels.push_back(p);
        }
    }
    return pixels;
}

constexpr int kPatch = 20;
constexpr int kGap = 3;

std::vector<uint32_t> Checker(int& width, int& height)
{
    width = 6 * (kPatch + kGap) + kGap;
    height = 4 * (kPatch + kGap) + kGap;
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height),
                                 0x202020);
    for (int i = 0; i < 24; ++i) {
        const int x0 = kGap + (i % 6) * (kPatch + kGap);
        const int y0 = kGap + (i / 6) * (kPatch + kGap);
        for (int y = y0; y < y0 + kPatch; ++y) {
            for (int x = x0; x < x0 + kPatch; ++x) {
                pixels[static_cast<size_t>(y) * static_cast<size_t>(width) +
                       static_cast<size_t>(x)] = kColorChecker[i];
            }
        }
    }
    return pixels;
}

std::string Convert(const ModelConversion& c, int width, int height, std::vector<uint32_t> pixels)
{
    const CModelKernel kernel(c, TransferCurve{true, 2.2});
    for (uint32_t& p : pixels) {
        p = kernel.ConvertPixel(p);
    }
    return EncodePng(width, height, pixels);
}

std::string PictureSection(const Panel& panel, ReportFiles& files)
{
    std::string md =
        "## Pictures\n\nEvery model converts the same sRGB pictures in linear light with the sRGB "
        "curve, so that only the model differs (Hueweave's own Capture uses gamma 2.2).\n\n";
    constexpr int kWheel = 120;
    int checkerWidth = 0;
    int checkerHeight = 0;
    const std::vector<uint32_t> wheel = HueWheel(kWheel);
    const std::vector<uint32_t> checker = Checker(checkerWidth, checkerHeight);
    files["fidelity/wheel-original.png"] = EncodePng(kWheel, kWheel, wheel);
    files["fidelity/checker-original.png"] = EncodePng(checkerWidth, checkerHeight, checker);
    const struct {
        const char* name;
        const char* title;
    } pictures[] = {{"wheel", "Hue wheel"}, {"checker", "ColorChecker"}};
    for (const auto& picture : pictures) {
        md += "### " + std::string(picture.title) + "\n\n| Type | Original |";
        for (const SimulationModel m : kAllModels) {
            md += std::string(" ") + Title(m) + " |";
        }
        md += "\n|---|---|---|---|---|---|\n";
        const bool isWheel = std::string(picture.name) == "wheel";
        for (size_t t = 0; t < 3; ++t) {
            const std::string original = "fidelity/" + std::string(picture.name) + "-original.png";
            md += "| " + std::string(kTypeNames[t]) + " | ![Original](" + original + ") |";
            for (const SimulationModel m : kAllModels) {
                const auto c = DeriveModelConversion(m, kTypes[t], 100, panel.Chroma());
                if (!c) {
                    md += " — |";
                    continue;
                }
                const std::string name = "fidelity/" + std::string(picture.name) + "-" +
                                         kTypeFiles[t] + "-" + std::string(SimulationModelName(m)) +
                                         ".png";
                files[name] = isWheel ? Convert(*c, kWheel, kWheel, wheel)
                                      : Convert(*c, checkerWidth, checkerHeight, checker);
                md += " ![" + std::string(Title(m)) + " " + kTypeNames[t] + "](" + name + ") |";
            }
            md += "\n";
        }
        md += "\n";
    }
    return md;
}

}  // namespace

ReportFiles BuildFidelityReport()
{
    ReportFiles files;
    const Panel srgb("sRGB", kSrgbPanel);
    const Panel p3("Display P3", kDisplayP3Panel);
    std::string md =
        "# How faithful is Hueweave's simulation?\n\n"
        "<!-- Generated by hueweave-fidelity (tools/hueweave-fidelity); do not edit by hand. "
        "`hueweave-fidelity docs` rewrites this file and docs/fidelity/, and a test keeps them "
        "equal to what the tool produces. -->\n\n"
        "Hueweave derives one 3x3 matrix per type by projecting cone signals (Smith-Pokorny "
        "fundamentals after the Judd-Vos correction) onto one plane through black, white and a "
        "bluish vertex (0, 10, 100 % of full drive; for tritan, red and cyan). This page compares "
        "it with the models colour scientists use, all at full severity:\n\n"
        "- **Brettel 1997**: H. Brettel, F. Viénot, J. D. Mollon, \"Computerized simulation of "
        "color appearance for dichromats\", JOSA A 14(10), 1997: two half-planes through the "
        "display white, anchored at 475 and 575 nm (protan, deutan) or 485 and 660 nm (tritan) "
        "of the CIE 1931 2-degree colour-matching functions, in the same cone space as "
        "Hueweave (the anchors' chromaticities through the same Judd-Vos correction). The only "
        "model considered valid for tritanopia.\n"
        "- **Viénot 1999**: F. Viénot, H. Brettel, J. D. Mollon, \"Digital video colourmaps for "
        "checking the legibility of displays by dichromats\", Color Res. Appl. 24(4), 1999: one "
        "plane through black, white and the blue primary; protan and deutan only.\n"
        "- **Machado 2009**: G. M. Machado, M. M. Oliveira, L. A. F. Fernandes, \"A "
        "physiologically-based model for simulation of color vision deficiency\", IEEE TVCG "
        "15(6), 2009: the published matrices for linear sRGB (on the Display P3 panel applied "
        "after converting to linear sRGB and back).\n\n"
        "Method: a 17 x 17 x 17 grid of 8-bit codes (255 i / 16 rounded, i = 0 ... 16: 0, 16, 32, "
        "... 239, 255) and the 24 ColorChecker "
        "patches (the manufacturer's sRGB values), decoded with the sRGB curve to the panel's "
        "linear RGB, converted by each model, clipped to the gamut, and compared in CIELAB "
        "(CIE 1931 colorimetry of the panel, its own white) by CIEDE2000, which a unit test "
        "checks against the 34 test pairs of G. Sharma, W. Wu, E. N. Dalal, \"The CIEDE2000 "
        "color-difference formula: implementation notes, supplementary test data, and "
        "mathematical observations\", Color Res. Appl. 30(1), 2005.\n\n"
        "## Hueweave against the published models\n\n"
        "Protan and deutan differ from Viénot 1999 only by Hueweave's blue vertex (0, 10, 100 "
        "instead of 0, 0, 100). Tritan is the weak point of any single plane: it cannot show "
        "bluish tints the way Brettel's two half-planes do.\n\n";
    md += ComparisonSection(srgb);
    md += ComparisonSection(p3);
    md += GreySection(srgb);
    md += ConfusionSection(srgb);
    md += ClippingSection(srgb);
    md += PathSection(srgb);
    md += PictureSection(srgb, files);
    files["fidelity.md"] = md;
    return files;
}
