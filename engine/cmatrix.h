#pragma once
// Dense matrix of doubles with value semantics. The colour model works with
// 1x2 chromaticities, 3x1 colours and 3x3 transforms; nothing here is
// time-critical, so clarity and the exact order of the arithmetic come first.

#include <cstddef>
#include <cstdint>
#include <vector>

class CMatrix {
public:
    CMatrix() = default;
    // A negative count is taken as 0, so a bad shape gives an empty matrix
    // instead of a huge allocation.
    CMatrix(int16_t rows, int16_t cols);

    static CMatrix Identity(int16_t n);

    int16_t Rows() const { return m_rows; }
    int16_t Cols() const { return m_cols; }

    double& operator()(int row, int col) { return m_data[Index(row, col)]; }
    double operator()(int row, int col) const { return m_data[Index(row, col)]; }

    // Row-major elements, Rows() * Cols() of them.
    const double* Data() const { return m_data.data(); }
    double* Data() { return m_data.data(); }

    // this x other. When the shapes do not fit the result is a copy of this:
    // callers rely on getting a well-formed matrix back, never an error.
    CMatrix Multiply(const CMatrix& other) const;

    // Gauss-Jordan elimination without row exchanges. A zero pivot leaves its
    // column unreduced; callers that need a true inverse check IsInvertible
    // first. A non-square matrix yields a copy of itself.
    CMatrix Inverse() const;

    // Flushes elements below 1e-9 in magnitude to exactly 0 so that shown and
    // printed values do not carry rounding dust.
    bool CleanSmall();

    // True for a 3x3 matrix whose determinant exceeds 1e-6 in magnitude.
    static bool IsInvertible(CMatrix m);

    bool operator==(const CMatrix& other) const = default;

private:
    std::size_t Index(int row, int col) const;

    int16_t m_rows = 0;
    int16_t m_cols = 0;
    std::vector<double> m_data;
};
