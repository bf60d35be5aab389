/*
 * Derives the RGB to R'G'B' matrix of one simulation in steps that hand their results on through
 * member matrices. CalcRgbToXyz turns the chromaticities into m_rgbToXyz and SetSmithPokorny fills
 * m_xyzToLms; CalcLmsToLms needs both, plus gains from ResetGains or CalcGains, to build the
 * projection in cone space. CalcRgbToRgb wraps that projection in the conversions to and from RGB,
 * and CalcCompression reruns it before fitting the output range into 0 to 1. No step notices a
 * stale input, so after a change the steps that depend on it must be called again in this order.
 */
#include "engine/cparameter.h"

#include <charconv>
#include <system_error>

#include "engine/simulationtype.h"

namespace {

// Stores a coefficient as its six-decimal text reads back, independent of
// the user's locale, so that what is shown, written and used is one value.
double RoundTripSixDecimals(double value)
{
    // The largest double has 309 digits before the point; with sign, point and six decimals that
    // makes 317 characters, so any finite value fits.
    char text[400];
    const auto written =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
    if (written.ec != std::errc()) {
        return value;
    }
    double parsed = value;
    std::from_chars(text, written.ptr, parsed);
    return parsed;
}

CMatrix Column3(double a, double b, double c)
{
    CMatrix v(3, 1);
    v(0, 0) = a;
    v(1, 0) = b;
    v(2, 0) = c;
    return v;
}

}  // namespace

// The scalars start at the header's zeros, gains included. Zero gains put both plane points on
// black, which leaves no normal and makes CalcLmsToLms change nothing, so the gains have to be set
// before it.
CParameter::CParameter()
    : m_chromaRed(1, 2),
      m_chromaGreen(1, 2),
      m_chromaBlue(1, 2),
      m_chromaWhite(1, 2),
      m_rgbToXyzCalc(3, 3),
      m_xyzToLms(3, 3),
      m_lmsToLms(3, 3),
      m_rgbToRgb(3, 3),
      m_rgbToXyz(3, 3),
      m_xyzToXyz(3, 3)
{
}

CParameter::~CParameter() = default;

void CParameter::CorrectChromaticity(const CMatrix& in, CMatrix& out) const
{
    // Any other shape counts as (0, 0). Both values are read before out is replaced, so in and out
    // may be the same matrix.
    const bool shaped = in.Rows() == 1 && in.Cols() == 2;
    const double x = shaped ? in(0, 0) : 0.0;
    const double y = shaped ? in(0, 1) : 0.0;
    out = CMatrix(1, 2);
    if (!m_juddVos) {
        out(0, 0) = x;
        out(0, 1) = y;
        return;
    }
    const double d = 0.03845 * x + 0.01496 * y + 1;
    out(0, 0) = (1.0271 * x - 0.00008 * y - 0.00009) / d;
    out(0, 1) = (0.00376 * x + 1.0072 * y + 0.00764) / d;
}

void CParameter::CalcRgbToXyz()
{
    CMatrix red;
    CMatrix green;
    CMatrix blue;
    CMatrix white;
    CorrectChromaticity(m_chromaRed, red);
    CorrectChromaticity(m_chromaGreen, green);
    CorrectChromaticity(m_chromaBlue, blue);
    CorrectChromaticity(m_chromaWhite, white);

    CMatrix p(3, 3);
    const CMatrix* primaries[3] = {&red, &green, &blue};
    for (int i = 0; i < 3; ++i) {
        const double x = (*primaries[i])(0, 0);
        const double y = (*primaries[i])(0, 1);
        p(0, i) = x;
        p(1, i) = y;
        p(2, i) = 1 - x - y;
    }
    const double xw = white(0, 0);
    const double yw = white(0, 1);
    // The white as XYZ with Y = 1, so its y must not be 0: (0.3127, 0.3290) gives about (0.950, 1,
    // 1.089). Solving p * s = w then finds the amount of each primary that makes RGB (1, 1, 1)
    // land on this white.
    const CMatrix w = Column3(xw / yw, 1, (1 - xw - yw) / yw);
    const CMatrix s = p.Inverse().Multiply(w);

    CMatrix result(3, 3);
    for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < 3; ++i) {
            result(j, i) = p(j, i) * s(i, 0);
        }
    }
    m_rgbToXyzCalc = result;
    m_rgbToXyz = result;
}

void CParameter::SetSmithPokorny()
{
    // The first two rows add up to (0, 0.99996, 0), so L + M is very nearly Y.
    static constexpr double kSmithPokorny[3][3] = {
        {0.15514, 0.54312, -0.03286},
        {-0.15514, 0.45684, 0.03286},
        {0.0, 0.0, 0.01608},
    };
    m_xyzToLms = CMatrix(3, 3);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            m_xyzToLms(r, c) = kSmithPokorny[r][c];
        }
    }
}

void CParameter::CalcLmsToLms()
{
    const CMatrix rgbToLms = m_xyzToLms.Multiply(m_rgbToXyz);
    const CMatrix u = Column3(m_point1R / 100.0 * m_gainR, m_point1G / 100.0 * m_gainG,
                              m_point1B / 100.0 * m_gainB);
    const CMatrix w = Column3(m_point2R / 100.0 * m_gainR, m_point2G / 100.0 * m_gainG,
                              m_point2B / 100.0 * m_gainB);
    const CMatrix v1 = rgbToLms.Multiply(u);
    const CMatrix v2 = rgbToLms.Multiply(w);
    if (v1.Rows() != 3 || v1.Cols() != 1 || v2.Rows() != 3 || v2.Cols() != 1) {
        return;  // m_xyzToLms or m_rgbToXyz not 3x3: no cone signals to project
    }
    const double l1 = v1(0, 0), m1 = v1(1, 0), s1 = v1(2, 0);
    const double l2 = v2(0, 0), m2 = v2(1, 0), s2 = v2(2, 0);
    // The normal is the cross product v1 x v2, so the plane holds black and both points. Setting
    // normal . colour to zero and solving for the missing cone gives the replaced row below; the
    // other two cones pass through unchanged.
    const double nL = m1 * s2 - s1 * m2;
    const double nM = l2 * s1 - l1 * s2;
    const double nS = l1 * m2 - l2 * m1;
    const double d = m_degree / 100.0;

    CMatrix result = CMatrix::Identity(3);
    switch (m_transformation) {
        case Protanope:
            if (nL == 0.0) {
                return;
            }
            // At degree 60 the row is 0.4, -0.6 * nM / nL, -0.6 * nS / nL: 40 percent of the
            // cone's own signal stays.
            result(0, 0) = 1 - d;
            result(0, 1) = -(nM / nL) * d;
            result(0, 2) = -(nS / nL) * d;
            break;
        case Deuteranope:
            if (nM == 0.0) {
                return;
            }
            result(1, 0) = -(nL / nM) * d;
            result(1, 1) = 1 - d;
            result(1, 2) = -(nS / nM) * d;
            break;
        case Tritanope:
            if (nS == 0.0) {
                return;
            }
            result(2, 0) = -(nL / nS) * d;
            result(2, 1) = -(nM / nS) * d;
            result(2, 2) = 1 - d;
            break;
        default:
            return;
    }
    m_lmsToLms = result;
}

void CParameter::CalcRgbToRgb()
{
    // No change in cone space is no change at all. Through the two inverses
    // the chain would leave rounding dust that the monitor's fixed-point
    // form truncates (1.0 arrives as 0.99999999999999978, written as 511 of
    // 512), so a set that simulates nothing (the detailed mode's Original,
    // Degree 0) would still darken the picture a little.
    if (m_lmsToLms == CMatrix::Identity(3)) {
        m_xyzToXyz = m_lmsToLms;
        m_rgbToRgb = m_lmsToLms;
        return;
    }
    m_xyzToXyz = m_xyzToLms.Inverse().Multiply(m_lmsToLms).Multiply(m_xyzToLms);
    m_rgbToRgb = m_rgbToXyz.Inverse().Multiply(m_xyzToXyz).Multiply(m_rgbToXyz);
}

void CParameter::CalcCompression()
{
    CalcRgbToRgb();
    double maxPos = 0.0;
    double minNeg = 0.0;
    // For inputs from 0 to 1, a row's highest output is the sum of its positive coefficients and
    // its lowest the sum of its negative ones.
    for (int r = 0; r < m_rgbToRgb.Rows(); ++r) {
        double pos = 0.0;
        double neg = 0.0;
        for (int c = 0; c < m_rgbToRgb.Cols(); ++c) {
            const double v = m_rgbToRgb(r, c);
            if (v > 0) {
                pos += v;
            } else if (v < 0) {
                neg += v;
            }
        }
        if (r == 0 || pos > maxPos) {
            maxPos = pos;
        }
        if (r == 0 || neg < minNeg) {
            minNeg = neg;
        }
    }
    const double range = maxPos - minNeg;
    if (!(range > 0.0)) {
        // An all-zero (or not a number) matrix has nothing to compress; a
        // division by zero here would put infinities into the tone table.
        m_compressScale = 1.0;
        m_compressOffset = 0.0;
        return;
    }
    // Extremes of 1.2 and -0.3 give range 1.5, scale 0.666667 and offset 0.2, which send -0.3 to 0
    // and 1.2 to 1.
    const double scale = 1 / range;
    const double offset = -scale * minNeg;
    m_compressScale = RoundTripSixDecimals(scale);
    m_compressOffset = RoundTripSixDecimals(offset);
}

void CParameter::ResetGains()
{
    m_gainR = 1.0;
    m_gainG = 1.0;
    m_gainB = 1.0;
}

void CParameter::CalcGains(CMatrix a)
{
    if (a.Rows() != 3 || a.Cols() != 3) {
        return;  // not a product of slot matrices: keep the gains as they are
    }
    // White through the matrix yields its row sums: a row of 0.5, 0.3, 0.1 makes a gain of 0.9.
    // CalcLmsToLms scales both plane points by these gains.
    const CMatrix white = a.Multiply(Column3(255, 255, 255));
    m_gainR = white(0, 0) / 255;
    m_gainG = white(1, 0) / 255;
    m_gainB = white(2, 0) / 255;
}
