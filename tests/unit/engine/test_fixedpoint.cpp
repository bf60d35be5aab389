/*
 * Pins down the conversion between matrix coefficients and fixed point in its 16-bit and 32-bit
 * forms. Known values first fix how a single number is encoded, decoded and range-checked; the
 * matrix cases then build on them, going from coefficients to bytes and back. Encoding does not
 * report a value out of range but wraps it, so the fit checks are what tells a caller whether a
 * matrix can be held.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/fixedpoint.h"

TEST(FixedPoint, EncodesByTruncationTowardZero)
{
    // The code is value times scale, cut to an integer and then to 16 bits: 8.5 x 8192 = 69632,
    // less 65536, gives 4096, and -64.5 x 512 = -33024, plus 65536, gives 32512.
    const struct {
        double value;
        double scale;
        int32_t encoded16;
    } cases[] = {
        {1.0, kFixedScaleMethod2, 8192},
        {1.0, kFixedScaleMethod01, 512},
        {-0.09745, kFixedScaleMethod2, -798},  // -798.31 truncates up
        {0.12294, kFixedScaleMethod2, 1007},   // 1007.12 truncates down
        {-0.00001, kFixedScaleMethod2, 0},
        {3.9999, kFixedScaleMethod2, 32767},
        {-4.0, kFixedScaleMethod2, -32768},
        // Outside the 16-bit range only the low 16 bits remain.
        {4.0, kFixedScaleMethod2, -32768},
        {8.5, kFixedScaleMethod2, 4096},
        {-64.5, kFixedScaleMethod01, 32512},
        {1e300, kFixedScaleMethod2, 0},
        {std::numeric_limits<double>::quiet_NaN(), kFixedScaleMethod2, 0},
        {std::numeric_limits<double>::infinity(), kFixedScaleMethod2, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FixedEncode16(c.value, c.scale), c.encoded16) << c.value << " at " << c.scale;
    }
}

TEST(FixedPoint, PanelFormKeepsThirtyTwoBits)
{
    EXPECT_EQ(FixedEncode32(1.0, kFixedScalePanel), 0x20000000);
    EXPECT_EQ(FixedEncode32(-1.0, kFixedScalePanel), -0x20000000);
    EXPECT_EQ(FixedEncode32(-4.0, kFixedScalePanel), std::numeric_limits<int32_t>::min());
    // 4.0 x 2^29 is 2^31, one past the largest int32_t, so it wraps to the same code as -4.0.
    EXPECT_EQ(FixedEncode32(4.0, kFixedScalePanel), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(FixedEncode32(1.0 / 3.0, kFixedScalePanel), 178956970);
    EXPECT_EQ(FixedDecode(0x20000000, kFixedScalePanel), 1.0);
    EXPECT_EQ(FixedDecode(-798, kFixedScaleMethod2), -798.0 / 8192.0);
}

TEST(FixedPoint, FitsTheHalfOpenRangeOfEachForm)
{
    // The check is on the scaled value, not on the code it would get: -4.00001 x 8192 = -32768.08
    // would truncate to a valid -32768 and is still refused.
    const struct {
        double value;
        double scale;
        bool fits16;
    } cases[] = {
        {-4.0, kFixedScaleMethod2, true},
        {4.0, kFixedScaleMethod2, false},
        {3.99999, kFixedScaleMethod2, true},
        {-4.00001, kFixedScaleMethod2, false},
        {-64.0, kFixedScaleMethod01, true},
        {64.0, kFixedScaleMethod01, false},
        {63.999, kFixedScaleMethod01, true},
        {-64.01, kFixedScaleMethod01, false},
        {std::numeric_limits<double>::quiet_NaN(), kFixedScaleMethod2, false},
        {std::numeric_limits<double>::infinity(), kFixedScaleMethod01, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FixedFits16(c.value, c.scale), c.fits16) << c.value << " at " << c.scale;
    }
    EXPECT_TRUE(FixedFits32(-4.0, kFixedScalePanel));
    EXPECT_FALSE(FixedFits32(4.0, kFixedScalePanel));
}

TEST(FixedPoint, MatrixFitsOnlyWhenEveryElementFits)
{
    CMatrix m = CMatrix::Identity(3);
    EXPECT_TRUE(FixedMatrixFits16(m, kFixedScaleMethod2));
    // One element just past the end at scale 8192 fails the whole matrix, while scale 512 reaches
    // up to 64.
    m(2, 1) = 4.0;
    EXPECT_FALSE(FixedMatrixFits16(m, kFixedScaleMethod2));
    EXPECT_TRUE(FixedMatrixFits16(m, kFixedScaleMethod01));
    EXPECT_FALSE(FixedMatrixFits16(CMatrix(1, 2), kFixedScaleMethod01));
    EXPECT_FALSE(FixedMatrixFits32(CMatrix(3, 1), kFixedScalePanel));
}

TEST(FixedPoint, BytesAreLittleEndianAndRoundTrip)
{
    CMatrix m = CMatrix::Identity(3);
    m(0, 1) = -0.09745;
    const FixedMatrix16 e16 = FixedEncodeMatrix16(m, kFixedScaleMethod2);
    const auto b16 = FixedToBytes16(e16);
    // Element (0, 0) is 8192 = 0x2000, low byte first. Bytes 2 and 3 hold element (0, 1), so the
    // elements run along the rows.
    EXPECT_EQ(b16[0], 0x00);
    EXPECT_EQ(b16[1], 0x20);
    EXPECT_EQ(b16[2], 0xE2);  // -798 = 0xFCE2
    EXPECT_EQ(b16[3], 0xFC);
    EXPECT_EQ(FixedFromBytes16(b16.data()), e16);

    const FixedMatrix32 e32 = FixedEncodeMatrix32(m, kFixedScalePanel);
    const auto b32 = FixedToBytes32(e32);
    EXPECT_EQ(b32[3], 0x20);
    EXPECT_EQ(FixedFromBytes32(b32.data()), e32);
    const CMatrix back = FixedDecodeMatrix32(e32, kFixedScalePanel);
    EXPECT_EQ(back(0, 0), 1.0);
    // Truncation loses less than one step of the scale, while 1.0 comes back exactly.
    EXPECT_NEAR(back(0, 1), -0.09745, 1.0 / kFixedScalePanel);
    EXPECT_EQ(FixedDecodeMatrix16(e16, kFixedScaleMethod2)(0, 1), -798.0 / 8192.0);
}

TEST(FixedPoint, AMatrixOfAnotherShapeEncodesToZeros)
{
    // A zero 3x3 matrix gives the same result, so zeros cannot serve as an error mark.
    EXPECT_EQ(FixedEncodeMatrix16(CMatrix(1, 2), kFixedScaleMethod2), FixedMatrix16{});
    EXPECT_EQ(FixedEncodeMatrix32(CMatrix(), kFixedScalePanel), FixedMatrix32{});
}
