#include "engine/standardderivation.h"

#include <algorithm>
#include <cmath>

void DeriveStandardConversion(CParameter& p, SimulationType type)
{
    p.SetSmithPokorny();
    if (type == TypeNA) {
        p.m_lmsToLms = CMatrix::Identity(3);
    } else {
        p.CalcLmsToLms();
    }
    p.CalcCompression();
    // Once more, as the loader always has: the result does not change.
    p.CalcRgbToRgb();
}

void FinishStandardDerivation(CParameter& p, SimulationType type)
{
    if (type == TypeNA) {
        p.m_rgbToRgb = CMatrix::Identity(3);
    }
}

StandardInputs DefaultStandardInputs(SimulationType type)
{
    const VertexDefaults* vertices = DefaultVertices(type);
    return StandardInputs{
        {0.64, 0.33, 0.3, 0.6, 0.15, 0.06, 0.3127, 0.329}, 1, {1.0, 1.0, 1.0}, 100, type,
        vertices ? *vertices : VertexDefaults{},
    };
}

void DeriveStandard(const StandardInputs& in, SimulationType type, CParameter& p)
{
    CMatrix* chroma[4] = {&p.m_chromaRed, &p.m_chromaGreen, &p.m_chromaBlue, &p.m_chromaWhite};
    for (int i = 0; i < 4; ++i) {
        *chroma[i] = CMatrix(1, 2);
        (*chroma[i])(0, 0) = in.chromaticity[2 * i];
        (*chroma[i])(0, 1) = in.chromaticity[2 * i + 1];
    }
    p.m_juddVos = in.juddVos;
    p.CalcRgbToXyz();
    p.ResetGains();
    p.m_gainR = in.gains[0];
    p.m_gainG = in.gains[1];
    p.m_gainB = in.gains[2];
    p.m_degree = in.degree;
    p.m_transformation = in.transformation;
    p.m_point1R = in.vertices.point1R;
    p.m_point1G = in.vertices.point1G;
    p.m_point1B = in.vertices.point1B;
    p.m_point2R = in.vertices.point2R;
    p.m_point2G = in.vertices.point2G;
    p.m_point2B = in.vertices.point2B;
    DeriveStandardConversion(p, type);
    FinishStandardDerivation(p, type);
}

bool IsUsableConversion(const CMatrix& rgbToRgb)
{
    const double* begin = rgbToRgb.Data();
    const double* end = begin + rgbToRgb.Rows() * rgbToRgb.Cols();
    return std::all_of(begin, end, [](double v) { return std::isfinite(v); }) &&
           std::any_of(begin, end, [](double v) { return v != 0.0; });
}
