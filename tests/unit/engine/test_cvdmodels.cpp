// The other models and the colorimetry the fidelity report rests on, against
// the figures their publications give.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "engine/cmodelkernel.h"
#include "engine/colourmetrics.h"
#include "engine/cparameter.h"
#include "engine/cvdmodels.h"
#include "engine/standardderivation.h"

namespace {

// G. Sharma, W. Wu, E. N. Dalal, "The CIEDE2000 color-difference formula:
// implementation notes, supplementary test data, and mathematical
// observations", Color Res. Appl. 30(1), 2005, table I: L, a, b of both
// colours and the published difference, to four decimals.
const struct {
    Vector3 lab1;
    Vector3 lab2;
    double de;
} kSharmaPairs[] = {
    {{50.0000, 2.6772, -79.7751}, {50.0000, 0.0000, -82.7485}, 2.0425},
    {{50.0000, 3.1571, -77.2803}, {50.0000, 0.0000, -82.7485}, 2.8615},
    {{50.0000, 2.8361, -74.0200}, {50.0000, 0.0000, -82.7485}, 3.4412},
    {{50.0000, -1.3802, -84.2814}, {50.0000, 0.0000, -82.7485}, 1.0000},
    {{50.0000, -1.1848, -84.8006}, {50.0000, 0.0000, -82.7485}, 1.0000},
    {{50.0000, -0.9009, -85.5211}, {50.0000, 0.0000, -82.7485}, 1.0000},
    {{50.0000, 0.0000, 0.0000}, {50.0000, -1.0000, 2.0000}, 2.3669},
    {{50.0000, -1.0000, 2.0000}, {50.0000, 0.0000, 0.0000}, 2.3669},
    {{50.0000, 2.4900, -0.0010}, {50.0000, -2.4900, 0.0009}, 7.1792},
    {{50.0000, 2.4900, -0.0010}, {50.0000, -2.4900, 0.0010}, 7.1792},
    {{50.0000, 2.4900, -0.0010}, {50.0000, -2.4900, 0.0011}, 7.2195},
    {{50.0000, 2.4900, -0.0010}, {50.0000, -2.4900, 0.0012}, 7.2195},
    {{50.0000, -0.0010, 2.4900}, {50.0000, 0.0009, -2.4900}, 4.8045},
    {{50.0000, -0.0010, 2.4900}, {50.0000, 0.0010, -2.4900}, 4.8045},
    {{50.0000, -0.0010, 2.4900}, {50.0000, 0.0011, -2.4900}, 4.7461},
    {{50.0000, 2.5000, 0.0000}, {50.0000, 0.0000, -2.5000}, 4.3065},
    {{50.0000, 2.5000, 0.0000}, {73.0000, 25.0000, -18.0000}, 27.1492},
    {{50.0000, 2.5000, 0.0000}, {61.0000, -5.0000, 29.0000}, 22.8977},
    {{50.0000, 2.5000, 0.0000}, {56.0000, -27.0000, -3.0000}, 31.9030},
    {{50.0000, 2.5000, 0.0000}, {58.0000, 24.0000, 15.0000}, 19.4535},
    {{50.0000, 2.5000, 0.0000}, {50.0000, 3.1736, 0.5854}, 1.0000},
    {{50.0000, 2.5000, 0.0000}, {50.0000, 3.2972, 0.0000}, 1.0000},
    {{50.0000, 2.5000, 0.0000}, {50.0000, 1.8634, 0.5757}, 1.0000},
    {{50.0000, 2.5000, 0.0000}, {50.0000, 3.2592, 0.3350}, 1.0000},
    {{60.2574, -34.0099, 36.2677}, {60.4626, -34.1751, 39.4387}, 1.2644},
    {{63.0109, -31.0961, -5.8663}, {62.8187, -29.7946, -4.0864}, 1.2630},
    {{61.2901, 3.7196, -5.3901}, {61.4292, 2.2480, -4.9620}, 1.8731},
    {{35.0831, -44.1164, 3.7933}, {35.0232, -40.0716, 1.5901}, 1.8645},
    {{22.7233, 20.0904, -46.6940}, {23.0331, 14.9730, -42.5619}, 2.0373},
    {{36.4612, 47.8580, 18.3852}, {36.2715, 50.5065, 21.2231}, 1.4146},
    {{90.8027, -2.0831, 1.4410}, {91.1528, -1.6435, 0.0447}, 1.4441},
    {{90.9257, -0.5406, -0.9208}, {88.6381, -0.8985, -0.7239}, 1.5381},
    {{6.7747, -0.2908, -2.4247}, {5.8714, -0.0985, -2.2286}, 0.6377},
    {{2.0776, 0.0795, -1.1350}, {0.9033, -0.0636, -0.5514}, 0.9082},
};

TEST(Ciede2000, MatchesTheThirtyFourPublishedPairsBothWays)
{
    ASSERT_EQ(std::size(kSharmaPairs), 34u);
    for (size_t i = 0; i < std::size(kSharmaPairs); ++i) {
        const auto& p = kSharmaPairs[i];
        EXPECT_NEAR(Ciede2000(p.lab1, p.lab2), p.de, 0.5e-4) << "pair " << i + 1;
        EXPECT_NEAR(Ciede2000(p.lab2, p.lab1), p.de, 0.5e-4) << "pair " << i + 1 << " swapped";
    }
}

TEST(Colorimetry, SrgbCurveAndWhiteAreTheStandardOnes)
{
    // IEC 61966-2-1: the linear segment up to 0.04045, mid grey 0.2140.
    EXPECT_DOUBLE_EQ(SrgbDecode(0.04045), 0.04045 / 12.92);
    EXPECT_NEAR(SrgbDecode(0.5), 0.21404, 1e-5);
    for (int code = 0; code < 256; ++code) {
        EXPECT_NEAR(SrgbEncode(SrgbDecode(code / 255.0)), code / 255.0, 1e-12) << code;
    }
    const Vector3 white = Apply3(PanelRgbToXyz(kSrgbPanel), {1, 1, 1});
    EXPECT_NEAR(white[0], 0.95046, 1e-5);
    EXPECT_DOUBLE_EQ(white[1], 1.0);
    const Vector3 lab = XyzToLab(white, white);
    EXPECT_NEAR(lab[0], 100, 1e-12);
    EXPECT_NEAR(lab[1], 0, 1e-12);
    EXPECT_NEAR(lab[2], 0, 1e-12);
}

// F. Viénot, H. Brettel, J. D. Mollon, "Digital video colourmaps for
// checking the legibility of displays by dichromats", Color Res. Appl.
// 24(4), 1999: their RGB to LMS matrix and the dichromats' replaced signals
// they derive from the plane through white and blue,
// L_p = 2.02344 M - 2.52581 S and M_d = 0.494207 L + 1.24827 S. The
// program's projection, given their cone matrix, must give the same.
TEST(Vienot1999, TheProjectionThroughWhiteAndBlueGivesThePublishedEquations)
{
    const double kRgbToLms[3][3] = {
        {17.8824, 43.5161, 4.11935}, {3.45565, 27.1554, 3.86714}, {0.0299566, 0.184309, 1.46709}};
    const struct {
        int32_t transformation;
        int row;
        double a, b, c;  // the replaced signal's coefficients of L, M, S
    } cases[] = {{Protanope, 0, 0.0, 2.02344, -2.52581}, {Deuteranope, 1, 0.494207, 0.0, 1.24827}};
    for (const auto& c : cases) {
        CParameter p;
        p.m_xyzToLms = CMatrix(3, 3);
        for (int r = 0; r < 3; ++r) {
            for (int k = 0; k < 3; ++k) {
                p.m_xyzToLms(r, k) = kRgbToLms[r][k];
            }
        }
        p.m_rgbToXyz = CMatrix::Identity(3);
        p.ResetGains();
        p.m_degree = 100;
        p.m_transformation = c.transformation;
        p.m_point1B = 100;
        p.m_point2R = p.m_point2G = p.m_point2B = 100;
        p.CalcLmsToLms();
        EXPECT_NEAR(p.m_lmsToLms(c.row, 0), c.a, 0.5e-5) << c.transformation;
        EXPECT_NEAR(p.m_lmsToLms(c.row, 1), c.b, 0.5e-5) << c.transformation;
        EXPECT_NEAR(p.m_lmsToLms(c.row, 2), c.c, 0.5e-5) << c.transformation;
    }
}

TEST(Vienot1999, DiffersFromTheProgramsModelOnlyByTheBlueVertex)
{
    for (const SimulationType type : {TypeP, TypeD}) {
        StandardInputs in = DefaultStandardInputs(type);
        in.vertices.point1G = 0;
        CParameter p;
        DeriveStandard(in, type, p);
        const auto c = DeriveModelConversion(SimulationModel::Vienot1999, type, 100, kSrgbPanel);
        ASSERT_TRUE(c);
        for (int i = 0; i < 9; ++i) {
            EXPECT_EQ(c->first[static_cast<size_t>(i)], p.m_rgbToRgb.Data()[i]) << type << i;
        }
    }
    EXPECT_FALSE(DeriveModelConversion(SimulationModel::Vienot1999, TypeT, 100, kSrgbPanel));
}

// Machado, Oliveira & Fernandes (2009), the severity 1.0 matrices as printed
// with the paper; written out again here so that a slip in the product's
// table shows.
TEST(Machado2009, FullSeverityIsThePublishedMatrixAndStepsInterpolate)
{
    const struct {
        SimulationType type;
        Matrix3 full;
    } cases[] = {
        {TypeP,
         {0.152286, 1.052583, -0.204868, 0.114503, 0.786281, 0.099216, -0.003882, -0.048116,
          1.051998}},
        {TypeD,
         {0.367322, 0.860646, -0.227968, 0.280085, 0.672501, 0.047413, -0.011820, 0.042940,
          0.968881}},
        {TypeT,
         {1.255528, -0.076749, -0.178779, -0.078411, 0.930809, 0.147602, 0.004733, 0.691367,
          0.303900}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MachadoMatrix(c.type, 1.0), c.full) << c.type;
        EXPECT_EQ(MachadoMatrix(c.type, 0.0), Identity3()) << c.type;
        const Matrix3 lo = MachadoMatrix(c.type, 0.5);
        const Matrix3 hi = MachadoMatrix(c.type, 0.6);
        const Matrix3 mid = MachadoMatrix(c.type, 0.55);
        for (size_t i = 0; i < 9; ++i) {
            EXPECT_NEAR(mid[i], (lo[i] + hi[i]) / 2, 1e-12) << c.type << i;
        }
        // Every published step keeps white white (rows sum to 1 to the
        // printed precision), which is why greys stay neutral.
        for (int step = 0; step <= 10; ++step) {
            const Vector3 w = Apply3(MachadoMatrix(c.type, step / 10.0), {1, 1, 1});
            for (double v : w) {
                EXPECT_NEAR(v, 1.0, 2e-6) << c.type << " step " << step;
            }
        }
        const auto model =
            DeriveModelConversion(SimulationModel::Machado2009, c.type, 100, kSrgbPanel);
        ASSERT_TRUE(model);
        EXPECT_EQ(model->first, c.full);
    }
}

// Brettel, Viénot & Mollon (1997): the dichromat sees the anchor stimuli and
// the neutral axis as the trichromat does, and only the missing cone's
// signal changes.
TEST(Brettel1997, KeepsAnchorsAndWhiteAndChangesOnlyTheMissingCone)
{
    const Matrix3 rgbToLms = PanelRgbToLms(kSrgbPanel);
    const Matrix3 lmsToRgb = Inverse3(rgbToLms);
    // CIE 1931 x-bar, y-bar, z-bar at the anchors, through the Judd-Vos
    // correction as the model's primaries are.
    const auto cones = [](Vector3 xyz) {
        CParameter p;
        p.m_juddVos = 1;
        p.SetSmithPokorny();
        CMatrix xy(1, 2);
        const double sum = xyz[0] + xyz[1] + xyz[2];
        xy(0, 0) = xyz[0] / sum;
        xy(0, 1) = xyz[1] / sum;
        CMatrix out;
        p.CorrectChromaticity(xy, out);
        const double x = out(0, 0), y = out(0, 1);
        Matrix3 sp{};
        std::copy(p.m_xyzToLms.Data(), p.m_xyzToLms.Data() + 9, sp.begin());
        return Apply3(sp, {x / y * xyz[1], xyz[1], (1 - x - y) / y * xyz[1]});
    };
    const struct {
        SimulationType type;
        int missing;
        Vector3 anchor1, anchor2;
    } cases[] = {
        {TypeP, 0, {0.1421, 0.1126, 1.0419}, {0.8425, 0.9154, 0.0018}},
        {TypeD, 1, {0.1421, 0.1126, 1.0419}, {0.8425, 0.9154, 0.0018}},
        {TypeT, 2, {0.05795, 0.1693, 0.6162}, {0.1649, 0.0610, 0.0}},
    };
    for (const auto& c : cases) {
        const auto model =
            DeriveModelConversion(SimulationModel::Brettel1997, c.type, 100, kSrgbPanel);
        ASSERT_TRUE(model);
        ASSERT_TRUE(model->twoPlanes);
        for (const Vector3& anchor : {c.anchor1, c.anchor2}) {
            // Small enough to be a display colour's share of the stimulus.
            Vector3 lms = cones(anchor);
            const Vector3 rgb = Apply3(lmsToRgb, {lms[0] / 4, lms[1] / 4, lms[2] / 4});
            const Vector3 out = model->Apply(rgb);
            for (size_t i = 0; i < 3; ++i) {
                EXPECT_NEAR(out[i], rgb[i], 1e-12) << c.type << " anchor channel " << i;
            }
        }
        const Vector3 white = model->Apply({1, 1, 1});
        for (double v : white) {
            EXPECT_NEAR(v, 1.0, 1e-12) << c.type;
        }
        std::mt19937 random(7);
        std::uniform_real_distribution<double> unit(0, 1);
        for (int i = 0; i < 1000; ++i) {
            const Vector3 rgb = {unit(random), unit(random), unit(random)};
            const Vector3 before = Apply3(rgbToLms, rgb);
            const Vector3 after = Apply3(rgbToLms, model->Apply(rgb));
            for (int k = 0; k < 3; ++k) {
                if (k != c.missing) {
                    EXPECT_NEAR(after[static_cast<size_t>(k)], before[static_cast<size_t>(k)],
                                1e-12);
                }
            }
        }
    }
}

// Degree is the programs' linear blend in cone space for the plane models;
// Machado's severity is the paper's own (its matrices are no blend).
TEST(ModelDegree, BlendsLinearlyAndZeroIsNormalVision)
{
    for (const SimulationType type : {TypeP, TypeD, TypeT}) {
        const auto half = DeriveModelConversion(SimulationModel::Machado2009, type, 50, kSrgbPanel);
        ASSERT_TRUE(half);
        EXPECT_EQ(half->first, MachadoMatrix(type, 0.5));
        EXPECT_NE(half->first, MachadoMatrix(type, 1.0));
    }
    for (const SimulationModel m : {SimulationModel::Hueweave, SimulationModel::Brettel1997}) {
        for (const SimulationType type : {TypeP, TypeD, TypeT}) {
            const auto none = DeriveModelConversion(m, type, 0, kSrgbPanel);
            const auto half = DeriveModelConversion(m, type, 50, kSrgbPanel);
            const auto full = DeriveModelConversion(m, type, 100, kSrgbPanel);
            ASSERT_TRUE(none && half && full);
            for (size_t i = 0; i < 9; ++i) {
                EXPECT_NEAR(none->first[i], Identity3()[i], 1e-12);
                EXPECT_NEAR(half->first[i], (Identity3()[i] + full->first[i]) / 2, 1e-12);
                EXPECT_NEAR(half->second[i], (Identity3()[i] + full->second[i]) / 2, 1e-12);
            }
        }
    }
}

TEST(ModelKernel, IsExactToThePlainDefinition)
{
    const TransferCurve curves[] = {{true, 2.2}, {false, 2.2}, {false, 1.8}, {false, 1.0}};
    const auto model = DeriveModelConversion(SimulationModel::Brettel1997, TypeT, 100, kSrgbPanel);
    ASSERT_TRUE(model);
    std::mt19937 random(11);
    for (const auto& curve : curves) {
        const CModelKernel kernel(*model, curve);
        // Values on either side of every code's threshold.
        for (int code = 0; code < 256; ++code) {
            for (const double base : {DecodeTransfer(curve, static_cast<uint8_t>(code)),
                                      curve.srgb ? SrgbDecode((code + 0.5) / 255)
                                                 : std::pow((code + 0.5) / 255, curve.gamma)}) {
                for (double v = std::nextafter(std::nextafter(base, 0.0), 0.0), n = 0; n < 5;
                     v = std::nextafter(v, 2.0), ++n) {
                    ASSERT_EQ(kernel.Encode(v), EncodeTransfer(curve, v)) << code << " " << v;
                }
            }
        }
        for (const double v : {-1.0, -0.0, 0.0, 1.0, 1.5, std::nan(""), HUGE_VAL}) {
            EXPECT_EQ(kernel.Encode(v), EncodeTransfer(curve, v)) << v;
        }
        for (int i = 0; i < 20000; ++i) {
            const uint32_t rgb = random() & 0xFFFFFF;
            const Vector3 linear = {DecodeTransfer(curve, static_cast<uint8_t>(rgb >> 16)),
                                    DecodeTransfer(curve, static_cast<uint8_t>(rgb >> 8)),
                                    DecodeTransfer(curve, static_cast<uint8_t>(rgb))};
            const Vector3 out = model->Apply(linear);
            const uint32_t want = uint32_t{EncodeTransfer(curve, out[0])} << 16 |
                                  uint32_t{EncodeTransfer(curve, out[1])} << 8 |
                                  EncodeTransfer(curve, out[2]);
            ASSERT_EQ(kernel.ConvertPixel(rgb), want) << std::hex << rgb;
        }
    }
}

}  // namespace
