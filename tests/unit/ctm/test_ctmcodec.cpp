// The display pipeline's matrix in its wire form, and the LUT curves.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/ctmcodec.h"

namespace {

// Checks the conversion of matrix coefficients to pairs of 32-bit words and back, and the shape of
// the gamma curves. The element table drives encoding and decoding in both directions; the matrix
// tests build on the same word format and add a narrower range. An ElementCase holds its own
// decoded value because rounding to the 2^-32 step can change the input.
struct ElementCase {
    double value;
    std::uint32_t fraction;
    std::uint32_t integer;
    double decoded;  // what the items mean again
};

// 2^31 - 2^-22: the largest double below 2^31; 2^-32 the smallest step.
const double kLargest = 2147483648.0 - std::ldexp(1.0, -22);
const double kStep = std::ldexp(1.0, -32);

// The integer word keeps the sign in its top bit and the fraction word holds the magnitude in
// steps of 2^-32. For -0.25 that is 2^30 = 0x40000000 with the sign word 0x80000000; 0.1 is
// 429496729.6 steps, rounded to 429496730 = 0x1999999A.
const ElementCase kElements[] = {
    {0.0, 0, 0, 0.0},
    {1.0, 0, 1, 1.0},
    {-1.0, 0, 0x80000001u, -1.0},
    {0.5, 0x80000000u, 0, 0.5},
    {-0.25, 0x40000000u, 0x80000000u, -0.25},
    {3.75, 0xC0000000u, 3, 3.75},
    {kLargest, 0xFFFFFC00u, 0x7FFFFFFFu, kLargest},
    {-kLargest, 0xFFFFFC00u, 0xFFFFFFFFu, -kLargest},
    {kStep, 1, 0, kStep},
    {-kStep, 1, 0x80000000u, -kStep},
    // Values between steps go to the nearest one; halfway goes away from 0.
    {1.0 / 3.0, 0x55555555u, 0, 1431655765.0 * kStep},
    {2.0 / 3.0, 0xAAAAAAABu, 0, 2863311531.0 * kStep},
    {-0.1, 0x1999999Au, 0x80000000u, -429496730.0 * kStep},
    {kStep / 2, 1, 0, kStep},
    {kStep / 4, 0, 0, 0.0},
    // Rounded to zero: one zero, without a sign.
    {-kStep / 4, 0, 0, 0.0},
    {-0.0, 0, 0, 0.0},
};

TEST(CtmElement, EncodesSignMagnitudeWithTheFractionWordFirst)
{
    for (const auto& c : kElements) {
        // Filled with a value no case expects, so an output word that is never assigned would
        // show, even where 0 is expected.
        std::uint32_t fraction = 0xDEADBEEF;
        std::uint32_t integer = 0xDEADBEEF;
        ASSERT_TRUE(ctm::EncodeElement(c.value, fraction, integer)) << c.value;
        EXPECT_EQ(fraction, c.fraction) << c.value;
        EXPECT_EQ(integer, c.integer) << c.value;
        EXPECT_EQ(ctm::DecodeElement(fraction, integer), c.decoded) << c.value;
    }
}

TEST(CtmElement, RefusesWhatThirtyOneIntegerBitsCannotHold)
{
    // The top bit is the sign, so a magnitude of 2^31 is the first that does not fit, in either
    // direction.
    const double refused[] = {2147483648.0,
                              -2147483648.0,
                              1e12,
                              std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::quiet_NaN()};
    for (double v : refused) {
        std::uint32_t fraction = 7;
        std::uint32_t integer = 7;
        EXPECT_FALSE(ctm::EncodeElement(v, fraction, integer)) << v;
    }
}

TEST(CtmMatrix, EncodesRowMajorAndRefusesWhatTheDriverCannotTake)
{
    // Coefficient k fills items 2k (fraction) and 2k + 1 (integer): -0.25 at k = 1 lands in items
    // 2 and 3, and the integer part of the last -1 in item 17.
    const double m[9] = {0.5, -0.25, 0, 1, 2, 3.999, -3.999, 0.125, -1};
    ctm::CtmItems items{};
    ASSERT_TRUE(ctm::EncodeMatrix(m, items));
    EXPECT_EQ(items[0], 0x80000000u);
    EXPECT_EQ(items[1], 0u);
    EXPECT_EQ(items[2], 0x40000000u);
    EXPECT_EQ(items[3], 0x80000000u);
    EXPECT_EQ(items[17], 0x80000001u);
    double back[9];
    ctm::DecodeMatrix(items, back);
    for (int i = 0; i < 9; ++i) {
        // Values such as 3.999 are not whole steps; rounding moves them by at most half a step,
        // about 1.2e-10, well inside the tolerance.
        EXPECT_NEAR(back[i], m[i], 1e-9) << i;
    }

    // A matrix has a tighter range than a single element: 3.999 is accepted above, 4.0 is refused,
    // and the caller's items must then stay as they were.
    for (double bad : {4.0, -4.0, 100.0, std::nan("")}) {
        double n[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        n[5] = bad;
        ctm::CtmItems untouched = ctm::IdentityItems();
        EXPECT_FALSE(ctm::EncodeMatrix(n, untouched)) << bad;
        EXPECT_EQ(untouched, ctm::IdentityItems()) << bad;
    }
}

TEST(CtmMatrix, IdentityHasOneOnTheDiagonal)
{
    const double one[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    ctm::CtmItems items{};
    ASSERT_TRUE(ctm::EncodeMatrix(one, items));
    EXPECT_EQ(items, ctm::IdentityItems());
}

TEST(CtmCurves, DecodeAndEncodeCurvesOfTheGamma)
{
    // Each curve entry takes four values: three equal channels and a zero, hence the stride of 4
    // in every index below.
    const auto decode = ctm::CurveItems(4096, 2.2);
    const auto encode = ctm::CurveItems(4096, 1 / 2.2);
    ASSERT_EQ(decode.size(), 4096u * 4);
    ASSERT_EQ(encode.size(), 4096u * 4);
    EXPECT_EQ(decode[0], 0);
    EXPECT_EQ(decode[4 * 4095], 65535);
    EXPECT_EQ(encode[4 * 4095], 65535);
    // Middle grey: (2048 / 4095)^2.2 = 0.21776... of full scale.
    EXPECT_EQ(decode[4 * 2048], std::lround(65535 * std::pow(2048.0 / 4095, 2.2)));
    EXPECT_EQ(encode[4 * 1000], std::lround(65535 * std::pow(1000.0 / 4095, 1 / 2.2)));
    for (std::size_t i = 0; i < decode.size(); i += 4) {
        EXPECT_EQ(decode[i + 1], decode[i]);
        EXPECT_EQ(decode[i + 2], decode[i]);
        EXPECT_EQ(decode[i + 3], 0);
        // The first entry has no predecessor; from the second on, neither curve may ever fall.
        if (i > 0) {
            ASSERT_GE(decode[i], decode[i - 4]) << i / 4;
            ASSERT_GE(encode[i], encode[i - 4]) << i / 4;
        }
    }
    // An entry's position is its index divided by size - 1, which is undefined for a single entry,
    // so the result is empty.
    EXPECT_TRUE(ctm::CurveItems(1, 2.2).empty());
}

}  // namespace
