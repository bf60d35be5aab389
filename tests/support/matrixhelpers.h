#pragma once
// Matrices in tests: written out row by row, compared element by element
// with a tolerance, and told apart from the identity.

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/cmatrix.h"

namespace hwtest {

// A 3x3 matrix from its nine elements, row by row.
inline CMatrix Matrix3(std::initializer_list<double> values)
{
    CMatrix m(3, 3);
    int i = 0;
    for (double v : values) {
        m.Data()[i++] = v;
    }
    return m;
}

// Same shape, and every element within tolerance; names the element that is
// not.
inline void ExpectMatrixNear(const CMatrix& actual, const CMatrix& expected,
                             double tolerance = 1e-12, const std::string& what = {})
{
    ASSERT_EQ(actual.Rows(), expected.Rows()) << what;
    ASSERT_EQ(actual.Cols(), expected.Cols()) << what;
    for (int i = 0; i < actual.Rows() * actual.Cols(); ++i) {
        EXPECT_NEAR(actual.Data()[i], expected.Data()[i], tolerance) << what << " element " << i;
    }
}

// Nine elements row by row (as a monitor reports what it shows) within
// tolerance of the identity.
inline bool IsIdentity(const std::vector<double>& m, double tolerance = 1e-3)
{
    if (m.size() != 9) {
        return false;
    }
    for (size_t i = 0; i < 9; ++i) {
        if (std::abs(m[i] - ((i % 4 == 0) ? 1.0 : 0.0)) > tolerance) {
            return false;
        }
    }
    return true;
}

}  // namespace hwtest
