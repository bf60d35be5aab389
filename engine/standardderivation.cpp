#include "standardderivation.h"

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
