/*
 * Derives complete parameter sets from the default inputs and checks their matrices, compression
 * coefficients and fixed-point encodings. Most tests start from Derive, which runs the whole
 * chain; others then change fields and repeat a single Calc step to see what it touches. Fields
 * and results live in the same CParameter, so a changed input has no effect until the step that
 * reads it runs again. Two tables feed parameterized tests, whose names CaseName builds from the
 * readable text of each case.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "engine/cparameter.h"
#include "engine/fixedpoint.h"
#include "engine/simulationtype.h"
#include "engine/standardderivation.h"

namespace {

// Only the six coordinates are stored here. The projection keeps its old value until CalcLmsToLms
// is called.
void SetVertices(CParameter& p, const VertexDefaults& v)
{
    p.m_point1R = v.point1R;
    p.m_point1G = v.point1G;
    p.m_point1B = v.point1B;
    p.m_point2R = v.point2R;
    p.m_point2G = v.point2G;
    p.m_point2B = v.point2B;
}

// The normal-mode loader's steps with params.ini's defaults.
CParameter Derive(SimulationType type, int32_t degree = 100)
{
    StandardInputs in = DefaultStandardInputs(type);
    // The degree must be in place before DeriveStandard, which works it into the matrices.
    in.degree = degree;
    CParameter p;
    DeriveStandard(in, type, p);
    return p;
}

struct KnownMatrix {
    const char* name;
    SimulationType type;
    // A pointer to member lets one test body check whichever matrix a case names.
    CMatrix CParameter::*field;
    // Rows beyond this count are not compared, so their entries in values may be left out and stay
    // zero.
    int rows;  // leading rows given in values
    double values[9];
    double tolerance;  // half a unit of the last decimal given
};

// The first two cases expect the same numbers from different types and fields, as the primaries do
// not depend on the simulated type. A tolerance of 0 demands equality.
const KnownMatrix kKnownMatrices[] = {
    {"default rgbToXyzCalc",
     TypeP,
     &CParameter::m_rgbToXyzCalc,
     3,
     {0.409568, 0.355041, 0.179167, 0.213389, 0.706743, 0.079868, 0.018630, 0.114620, 0.912367},
     5e-7},
    {"rgbToXyz follows rgbToXyzCalc",
     TypeD,
     &CParameter::m_rgbToXyz,
     3,
     {0.409568, 0.355041, 0.179167, 0.213389, 0.706743, 0.079868, 0.018630, 0.114620, 0.912367},
     5e-7},
    {"TypeP lmsToLms row 0", TypeP, &CParameter::m_lmsToLms, 1, {0, 2.069364, -3.467474}, 5e-7},
    {"TypeP rgbToRgb",
     TypeP,
     &CParameter::m_rgbToRgb,
     3,
     {0.12294, 0.97451, -0.09745, 0.11105, 0.87662, 0.01234, 0.00396, -0.00440, 1.00044},
     5e-6},
    {"TypeNA lmsToLms is exactly the identity",
     TypeNA,
     &CParameter::m_lmsToLms,
     3,
     {1, 0, 0, 0, 1, 0, 0, 0, 1},
     0},
    {"TypeNA rgbToRgb is exactly the identity",
     TypeNA,
     &CParameter::m_rgbToRgb,
     3,
     {1, 0, 0, 0, 1, 0, 0, 0, 1},
     0},
};

class KnownMatrixTest : public ::testing::TestWithParam<KnownMatrix> {};

// gtest names from the readable case names: letters and digits only.
template <typename Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& param)
{
    // Each first letter after a gap is raised and the gap dropped: "TypeP lmsToLms row 0" becomes
    // "TypePLmsToLmsRow0". Names that differ only in punctuation or spacing would collide, and
    // gtest needs unique ones.
    std::string name;
    bool upper = true;
    for (const char* p = param.param.name; *p; ++p) {
        // The cast matters where char is signed, because isalnum is undefined for negative values
        // other than EOF.
        if (std::isalnum(static_cast<unsigned char>(*p))) {
            name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(*p))) : *p;
            upper = false;
        } else {
            upper = true;
        }
    }
    return name;
}

}  // namespace

TEST_P(KnownMatrixTest, MatchesTheReferenceValues)
{
    const KnownMatrix& k = GetParam();
    const CParameter p = Derive(k.type);
    const CMatrix& m = p.*k.field;
    // The shape is asserted first, so that a wrong one ends the test before any element is read.
    ASSERT_EQ(m.Rows(), 3);
    ASSERT_EQ(m.Cols(), 3);
    for (int r = 0; r < k.rows; ++r) {
        for (int c = 0; c < 3; ++c) {
            // The expected values lie row by row: row 1, column 2 is values[5].
            EXPECT_NEAR(m(r, c), k.values[r * 3 + c], k.tolerance) << "(" << r << "," << c << ")";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Derivation, KnownMatrixTest, ::testing::ValuesIn(kKnownMatrices),
                         CaseName<KnownMatrix>);

TEST(CParameter, ProtanCompressionIsStoredAtSixDecimals)
{
    const CParameter p = Derive(TypeP);
    // Exactly the doubles that the six-decimal texts read back as.
    EXPECT_EQ(p.m_compressScale, 0.836889);
    EXPECT_EQ(p.m_compressOffset, 0.081555);
}

TEST(CParameter, ProtanMatrixEncodesToTheMonitorsSlotValues)
{
    const CParameter p = Derive(TypeP);
    // Each entry is the matrix value times 8192 with the fraction cut off towards zero: 1.00044
    // gives 8195.6 and is stored as 8195, while -0.09745 gives -798.3 and is stored as -798.
    const FixedMatrix16 expected = {1007, 7983, -798, 909, 7181, 101, 32, -36, 8195};
    EXPECT_EQ(FixedEncodeMatrix16(p.m_rgbToRgb, kFixedScaleMethod2), expected);
    EXPECT_TRUE(FixedMatrixFits16(p.m_rgbToRgb, kFixedScaleMethod2));
}

TEST(CParameter, TritanMapsGreenAndBlueOntoOnePlane)
{
    const CParameter p = Derive(TypeT);
    for (int c = 0; c < 3; ++c) {
        // With rows 1 and 2 equal, green and blue come out the same for every input colour.
        EXPECT_NEAR(p.m_rgbToRgb(1, c), p.m_rgbToRgb(2, c), 1e-12) << c;
    }
    // Not trivially so: the simulation changes something.
    EXPECT_GT(std::abs(p.m_rgbToRgb(1, 1) - 1.0), 0.01);
}

TEST(CParameter, DegreeZeroSimulatesNothing)
{
    for (SimulationType type : {TypeP, TypeD, TypeT}) {
        const CParameter p = Derive(type, 0);
        // In cone space the identity is exact. The way back to RGB is held to 1e-12 here, and the
        // next test demands exactness there too.
        EXPECT_EQ(p.m_lmsToLms, CMatrix::Identity(3)) << type;
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) {
                EXPECT_NEAR(p.m_rgbToRgb(r, c), r == c ? 1.0 : 0.0, 1e-12) << type;
            }
        }
    }
}

// A set that changes nothing in cone space must reach the monitor as the
// identity itself: the chain's rounding dust would be truncated to 511 of 512
// (or 8191 of 8192) and darken the picture that should be unconverted.
TEST(CParameter, NoChangeInConeSpaceEncodesAsTheIdentity)
{
    std::vector<std::pair<std::string, CParameter>> sets;
    for (SimulationType type : {TypeP, TypeD, TypeT}) {
        sets.emplace_back("Degree 0, type " + std::to_string(type), Derive(type, 0));
    }
    // The detailed mode's Original: Custom with the stored identity, on the
    // primaries of a wide-gamut monitor.
    StandardInputs in = DefaultStandardInputs(TypeNA);
    // Pairs of x and y for red, green, blue and white, in that order.
    const double wide[8] = {0.68, 0.32, 0.265, 0.69, 0.15, 0.06, 0.3127, 0.329};
    std::copy(std::begin(wide), std::end(wide), in.chromaticity);
    CParameter original;
    DeriveStandard(in, TypeT, original);  // TypeT: no identity put in at the end
    // The order matters. DeriveStandard has filled the set, then the identity replaces its
    // projection, and CalcCompression runs last so that the matrices checked below follow from the
    // replaced one.
    original.m_transformation = Custom;
    original.m_lmsToLms = CMatrix::Identity(3);
    original.CalcCompression();
    sets.emplace_back("Custom identity", original);
    for (const auto& [name, p] : sets) {
        EXPECT_EQ(p.m_rgbToRgb, CMatrix::Identity(3)) << name;
        EXPECT_EQ(p.m_xyzToXyz, CMatrix::Identity(3)) << name;
        const CMatrix identity = CMatrix::Identity(3);
        for (const double scale : {kFixedScaleMethod2, kFixedScaleMethod01}) {
            EXPECT_EQ(FixedEncodeMatrix16(p.m_rgbToRgb, scale),
                      FixedEncodeMatrix16(identity, scale))
                << name << " at " << scale;
        }
    }
}

namespace {

struct UnchangedCase {
    const char* name;
    int32_t transformation;
    VertexDefaults vertices;
};

// The first four cases have vertices that span no plane with black: one is black itself, or one is
// a multiple of the other, as (20, 40, 60) is of (10, 20, 30). The last three have usable
// vertices, so only the transformation can be what stops the calculation.
const UnchangedCase kUnchangedCases[] = {
    {"vertex 1 at black", Protanope, {0, 0, 0, 100, 100, 100}},
    {"vertex 2 at black", Tritanope, {100, 0, 0, 0, 0, 0}},
    {"vertex 1 half of vertex 2", Deuteranope, {50, 50, 50, 100, 100, 100}},
    {"vertex 2 twice vertex 1", Tritanope, {10, 20, 30, 20, 40, 60}},
    {"Custom", Custom, {0, 10, 100, 100, 100, 100}},
    {"unknown transformation", 7, {0, 10, 100, 100, 100, 100}},
    {"negative transformation", -1, {0, 10, 100, 100, 100, 100}},
};

class UnchangedTest : public ::testing::TestWithParam<UnchangedCase> {};

}  // namespace

TEST_P(UnchangedTest, LeavesLmsToLmsAsItWas)
{
    const UnchangedCase& u = GetParam();
    CParameter p = Derive(TypeP);
    CMatrix before(3, 3);
    for (int i = 0; i < 9; ++i) {
        // Multiples of an eighth are exact in binary, so any recalculation would show in the
        // equality check.
        before.Data()[i] = 0.125 * (i + 1);
    }
    p.m_lmsToLms = before;
    p.m_transformation = u.transformation;
    // The vertices go in after Derive, which has set its own, and before the one step under test.
    SetVertices(p, u.vertices);
    p.CalcLmsToLms();
    EXPECT_EQ(p.m_lmsToLms, before) << u.name;
}

INSTANTIATE_TEST_SUITE_P(Projection, UnchangedTest, ::testing::ValuesIn(kUnchangedCases),
                         CaseName<UnchangedCase>);

TEST(CParameter, WithoutJuddVosWhiteMapsToTheStoredWhitePoint)
{
    CParameter p = Derive(TypeP);
    p.m_juddVos = 0;
    p.CalcRgbToXyz();
    // White's XYZ scaled to Y = 1 is x/y, 1 and z/y, about 0.9505, 1 and 1.0891. Each row sum is
    // what full red, green and blue add up to.
    const double expected[3] = {0.3127 / 0.329, 1.0, (1 - 0.3127 - 0.329) / 0.329};
    for (int r = 0; r < 3; ++r) {
        const double sum = p.m_rgbToXyzCalc(r, 0) + p.m_rgbToXyzCalc(r, 1) + p.m_rgbToXyzCalc(r, 2);
        EXPECT_NEAR(sum, expected[r], 1e-12) << r;
    }
    // The correction works on copies: what was loaded stays.
    EXPECT_EQ(p.m_chromaWhite(0, 0), 0.3127);
    EXPECT_EQ(p.m_chromaWhite(0, 1), 0.329);
}

TEST(CParameter, GainsAreTheRowSumsOfTheSlotProduct)
{
    CParameter p;
    p.ResetGains();
    CMatrix a(3, 3);
    for (int i = 0; i < 9; ++i) {
        // The rows are (0.1 0.2 0.3), (0.4 0.5 0.6) and (0.7 0.8 0.9), which sum to 0.6, 1.5 and
        // 2.4.
        a.Data()[i] = 0.1 * (i + 1);
    }
    p.CalcGains(a);
    EXPECT_NEAR(p.m_gainR, 0.6, 1e-15);
    EXPECT_NEAR(p.m_gainG, 1.5, 1e-15);
    EXPECT_NEAR(p.m_gainB, 2.4, 1e-15);
    p.ResetGains();
    EXPECT_EQ(p.m_gainR, 1.0);
    EXPECT_EQ(p.m_gainG, 1.0);
    EXPECT_EQ(p.m_gainB, 1.0);
}

TEST(CParameter, GainsScaleTheVertices)
{
    // Halving every gain halves both vertices; the plane and the result stay.
    CParameter p = Derive(TypeD);
    // A copy is needed, since CalcLmsToLms overwrites the member.
    const CMatrix unit = p.m_lmsToLms;
    p.m_gainR = p.m_gainG = p.m_gainB = 0.5;
    p.CalcLmsToLms();
    for (int i = 0; i < 9; ++i) {
        EXPECT_NEAR(p.m_lmsToLms.Data()[i], unit.Data()[i], 1e-12);
    }
    // Unequal gains tilt it.
    p.m_gainB = 0.8;
    p.CalcLmsToLms();
    // TypeD replaces the signal in row 1, so its first coefficient shows a tilted plane.
    EXPECT_GT(std::abs(p.m_lmsToLms(1, 0) - unit(1, 0)), 1e-4);
}

TEST(CParameter, ConstructionZeroFillsEveryMatrixAtItsShape)
{
    const CParameter p;
    for (const CMatrix* m : {&p.m_chromaRed, &p.m_chromaGreen, &p.m_chromaBlue, &p.m_chromaWhite}) {
        // A freshly built CMatrix is zero-filled, which makes it the expected value for an
        // unloaded chromaticity pair.
        EXPECT_EQ(*m, CMatrix(1, 2));
    }
    for (const CMatrix* m : {&p.m_rgbToXyzCalc, &p.m_xyzToLms, &p.m_lmsToLms, &p.m_rgbToRgb,
                             &p.m_rgbToXyz, &p.m_xyzToXyz}) {
        EXPECT_EQ(*m, CMatrix(3, 3));
    }
    EXPECT_EQ(p.m_preMatrix, 0);
    EXPECT_EQ(p.m_resetPreMatrix, 0);
}

TEST(CParameter, NeverLoadedSetCompressesToNeutralCoefficients)
{
    CParameter p;
    // All matrices are still zero here, so there is no range to compress; scale 1 and offset 0
    // leave values as they are.
    p.CalcCompression();
    EXPECT_EQ(p.m_compressScale, 1.0);
    EXPECT_EQ(p.m_compressOffset, 0.0);
}

TEST(CParameter, AssignmentCopiesMatricesDeeply)
{
    CParameter a = Derive(TypeP);
    CParameter b;
    b = a;
    // Both a matrix element and a plain field of the source change after the assignment, and the
    // copy must keep its own, including Derive's default degree of 100.
    a.m_rgbToRgb(0, 0) = 42.0;
    a.m_degree = 3;
    EXPECT_NE(b.m_rgbToRgb(0, 0), 42.0);
    EXPECT_EQ(b.m_degree, 100);
}
