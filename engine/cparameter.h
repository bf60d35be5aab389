#pragma once
// Everything that describes one simulation type, and the derivation of its
// RGB to R'G'B' matrix by projecting colours onto a dichromat's plane in cone
// space. The loaders fill the scalar fields; the dialogs edit a copy and call
// the steps directly, so the fields are open.

#include <cstdint>

#include "engine/cmatrix.h"

class CParameter {
public:
    CParameter();
    virtual ~CParameter();
    CParameter(const CParameter&) = default;
    CParameter& operator=(const CParameter&) = default;

    // Copies (x, y) in to out, through the Judd-Vos correction when
    // m_juddVos is set. Both are 1x2.
    void CorrectChromaticity(const CMatrix& in, CMatrix& out) const;
    void CalcRgbToXyz();
    void SetSmithPokorny();
    // Leaves m_lmsToLms untouched for Custom, an unknown transformation or a
    // projection plane whose normal has a zero in the replaced component.
    void CalcLmsToLms();
    void CalcRgbToRgb();
    void CalcCompression();
    void ResetGains();
    void CalcGains(CMatrix a);

    // Declaration order is part of the contract with the stores and dialogs.
    CMatrix m_chromaRed;
    CMatrix m_chromaGreen;
    CMatrix m_chromaBlue;
    CMatrix m_chromaWhite;
    CMatrix m_rgbToXyzCalc;
    CMatrix m_xyzToLms;
    CMatrix m_lmsToLms;
    CMatrix m_rgbToRgb;
    CMatrix m_rgbToXyz;
    int32_t m_degree = 0;
    int32_t m_point1R = 0;
    int32_t m_point1G = 0;
    int32_t m_point1B = 0;
    int32_t m_point2R = 0;
    int32_t m_point2G = 0;
    int32_t m_point2B = 0;
    uint8_t m_juddVos = 0;
    int32_t m_transformation = 0;
    double m_gamma = 0.0;
    double m_compressScale = 0.0;
    double m_compressOffset = 0.0;
    uint8_t m_useCompress = 0;
    uint16_t m_hotKeyVk = 0;
    uint16_t m_hotKeyMod = 0;
    double m_gainR = 0.0;
    double m_gainG = 0.0;
    double m_gainB = 0.0;
    int32_t m_preMatrix = 0;
    int32_t m_resetPreMatrix = 0;
    CMatrix m_xyzToXyz;
};
