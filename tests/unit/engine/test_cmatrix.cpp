/*
 * Pins down how CMatrix copies, multiplies, inverts and cleans matrices, including what it returns
 * for shapes it cannot work with. Such shapes raise no error: the operation hands back its left or
 * only operand, so callers must know these results. Most comparisons are exact, because the inputs
 * are small whole numbers or are only copied; the product with an inverse is the one that needs a
 * tolerance.
 */
#include <gtest/gtest.h>

#include "engine/cmatrix.h"
#include "tests/support/matrixhelpers.h"

using hwtest::Matrix3;

TEST(CMatrix, CopiesAreDeepAndTakeTheSourceShape)
{
    CMatrix a(3, 3);
    a(1, 2) = 5.0;
    CMatrix b(1, 2);
    // The target starts as 1x2, so assignment has to reshape it as well as copy the values.
    // Changing the source afterwards shows whether storage is shared.
    b = a;
    a(1, 2) = 7.0;
    EXPECT_EQ(b.Rows(), 3);
    EXPECT_EQ(b.Cols(), 3);
    EXPECT_EQ(b(1, 2), 5.0);
    const CMatrix c(a);
    a(0, 0) = 1.0;
    EXPECT_EQ(c(0, 0), 0.0);
    EXPECT_EQ(c(1, 2), 7.0);
}

TEST(CMatrix, NegativeShapeGivesAnEmptyMatrix)
{
    // One negative dimension empties both, although three columns were asked for.
    const CMatrix m(-3, 3);
    EXPECT_EQ(m.Rows(), 0);
    EXPECT_EQ(m.Cols(), 0);
}

TEST(CMatrix, MultiplyOnAShapeMismatchReturnsTheLeftOperand)
{
    // Three columns on the left do not meet the single row on the right, so no product exists.
    const CMatrix left = Matrix3({1, 2, 3, 4, 5, 6, 7, 8, 9});
    CMatrix right(1, 2);
    right(0, 0) = 10;
    right(0, 1) = 20;
    EXPECT_EQ(left.Multiply(right), left);
}

TEST(CMatrix, MultiplyGivesRowsOfLeftByColumnsOfRight)
{
    CMatrix left(2, 3);
    CMatrix right(3, 1);
    for (int i = 0; i < 6; ++i) {
        left.Data()[i] = i + 1;  // (1 2 3; 4 5 6)
    }
    right(0, 0) = 1;
    right(1, 0) = 0;
    right(2, 0) = -1;
    const CMatrix p = left.Multiply(right);
    ASSERT_EQ(p.Rows(), 2);
    ASSERT_EQ(p.Cols(), 1);
    // Row 0 gives 1*1 + 2*0 + 3*(-1) = -2, and row 1 gives 4 - 6 = -2.
    EXPECT_EQ(p(0, 0), -2);
    EXPECT_EQ(p(1, 0), -2);
}

TEST(CMatrix, InverseTimesMatrixIsIdentity)
{
    // The determinant is 18, so the inverse holds fractions that binary cannot store exactly.
    const CMatrix a = Matrix3({2, 1, 0, 1, 3, 1, 0, 1, 4});
    const CMatrix product = a.Inverse().Multiply(a);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(product(r, c), r == c ? 1.0 : 0.0, 1e-15) << r << "," << c;
        }
    }
}

TEST(CMatrix, InverseSkipsAZeroPivotWithoutExchangingRows)
{
    // The true inverse has (-1 1; 1 0) in its corner. Without row exchanges
    // the first column is skipped and only the second pivot reduces.
    const CMatrix m = Matrix3({0, 1, 0, 1, 1, 0, 0, 0, 1});
    // Column 0 has a zero pivot and is passed over. Pivot (1, 1) then subtracts row 1 from row 0,
    // which turns row 0 of the identity into (1 -1 0).
    EXPECT_EQ(m.Inverse(), Matrix3({1, -1, 0, 0, 1, 0, 0, 0, 1}));
}

TEST(CMatrix, InverseOfANonSquareMatrixIsItself)
{
    CMatrix m(1, 2);
    m(0, 0) = 0.3;
    m(0, 1) = 0.6;
    EXPECT_EQ(m.Inverse(), m);
}

TEST(CMatrix, CleanSmallFlushesBelowTheThresholdOnly)
{
    // The magnitude is compared, and a value of exactly 1e-9 survives on either side of zero.
    const struct {
        double in;
        double out;
    } cases[] = {
        {9.9e-10, 0.0}, {-9.9e-10, 0.0}, {1e-9, 1e-9}, {-1e-9, -1e-9}, {0.5, 0.5},
    };
    for (const auto& c : cases) {
        CMatrix m(1, 1);
        m(0, 0) = c.in;
        EXPECT_TRUE(m.CleanSmall());
        EXPECT_EQ(m(0, 0), c.out) << c.in;
    }
}

TEST(CMatrix, IsInvertibleNeedsAThreeByThreeDeterminantAboveTheThreshold)
{
    // The limit is strict, so exactly 1e-6 fails. The row swap has determinant -1 and passes, so
    // the sign does not count; the 2x2 identity fails on its shape alone.
    const struct {
        const char* name;
        CMatrix m;
        bool invertible;
    } cases[] = {
        {"identity", CMatrix::Identity(3), true},
        {"determinant exactly 1e-6", Matrix3({1e-6, 0, 0, 0, 1, 0, 0, 0, 1}), false},
        {"determinant 2e-6", Matrix3({2e-6, 0, 0, 0, 1, 0, 0, 0, 1}), true},
        {"negative determinant", Matrix3({0, 1, 0, 1, 0, 0, 0, 0, 1}), true},
        {"singular", Matrix3({1, 2, 3, 2, 4, 6, 0, 0, 1}), false},
        {"2x2 identity", CMatrix::Identity(2), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CMatrix::IsInvertible(c.m), c.invertible) << c.name;
    }
}
