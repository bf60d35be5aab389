/*
 * Does the matrix arithmetic on one row-major vector, with element access going through Index.
 * Multiply and Inverse return a new matrix and leave their operands alone, while CleanSmall
 * changes the matrix itself. A shape that does not fit gives a copy of the matrix or false, with
 * no error raised.
 */
#include "engine/cmatrix.h"

#include <cassert>
#include <cmath>

// One bad count zeroes both, so (-1, 3) gives 0x0. m_data is sized from the two members, which are
// declared, and so initialised, before it.
CMatrix::CMatrix(int16_t rows, int16_t cols)
    : m_rows(rows > 0 && cols > 0 ? rows : 0),
      m_cols(rows > 0 && cols > 0 ? cols : 0),
      m_data(static_cast<size_t>(m_rows) * static_cast<size_t>(m_cols), 0.0)
{
}

CMatrix CMatrix::Identity(int16_t n)
{
    CMatrix m(n, n);
    for (int i = 0; i < m.m_rows; ++i) {
        m(i, i) = 1.0;
    }
    return m;
}

std::size_t CMatrix::Index(int row, int col) const
{
    assert(row >= 0 && row < m_rows && col >= 0 && col < m_cols);
    return static_cast<size_t>(row) * static_cast<size_t>(m_cols) + static_cast<size_t>(col);
}

CMatrix CMatrix::Multiply(const CMatrix& other) const
{
    if (m_cols != other.m_rows) {
        return *this;
    }
    CMatrix result(m_rows, other.m_cols);
    for (int r = 0; r < m_rows; ++r) {
        for (int c = 0; c < other.m_cols; ++c) {
            double sum = 0.0;
            for (int k = 0; k < m_cols; ++k) {
                sum += (*this)(r, k) * other(k, c);
            }
            result(r, c) = sum;
        }
    }
    return result;
}

CMatrix CMatrix::Inverse() const
{
    if (m_rows != m_cols) {
        return *this;
    }
    const int n = m_rows;
    const int width = 2 * n;
    std::vector<double> a(static_cast<size_t>(n) * static_cast<size_t>(width), 0.0);
    auto at = [&](int r, int c) -> double& {
        return a[static_cast<size_t>(r) * static_cast<size_t>(width) + static_cast<size_t>(c)];
    };
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) {
            at(r, c) = (*this)(r, c);
        }
        at(r, n + r) = 1.0;
    }
    for (int i = 0; i < n; ++i) {
        // Copied, as f is below, because the loop's first step overwrites the element it came
        // from. For a diagonal of 2 and 4, the division turns the right half's ones into 0.5 and
        // 0.25.
        const double p = at(i, i);
        if (p == 0.0) {
            continue;
        }
        for (int c = i; c < width; ++c) {
            at(i, c) /= p;
        }
        for (int j = 0; j < n; ++j) {
            if (j == i) {
                continue;
            }
            const double f = at(j, i);
            for (int c = i; c < width; ++c) {
                at(j, c) -= f * at(i, c);
            }
        }
    }
    CMatrix result(m_rows, m_cols);
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) {
            result(r, c) = at(r, n + c);
        }
    }
    return result;
}

bool CMatrix::CleanSmall()
{
    for (double& v : m_data) {
        // Strictly below, so 1e-9 itself stays, and so does a NaN.
        if (std::fabs(v) < 1e-9) {
            v = 0.0;
        }
    }
    return true;
}

bool CMatrix::IsInvertible(CMatrix m)
{
    if (m.m_rows != 3 || m.m_cols != 3) {
        return false;
    }
    // The limit on the determinant is absolute, so scale matters: 0.001 along the diagonal gives
    // 1e-9 and counts as not invertible.
    const double det = m(0, 0) * m(1, 1) * m(2, 2) + m(0, 1) * m(1, 2) * m(2, 0) +
                       m(0, 2) * m(1, 0) * m(2, 1) - m(0, 2) * m(1, 1) * m(2, 0) -
                       m(0, 0) * m(1, 2) * m(2, 1) - m(0, 1) * m(1, 0) * m(2, 2);
    return std::fabs(det) > 1e-6;
}
