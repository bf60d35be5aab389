#pragma once
// The derivation half of the normal-mode loader, shared by every path that
// loads a parameter set the normal way (monitor, software capture, the
// command-line tool), so the order other code relies on lives in one place.

#include <cstdint>

#include "engine/cparameter.h"
#include "engine/simulationtype.h"

// With the chromaticities, Judd-Vos flag, gains, vertices, Degree and
// transformation already set and CalcRgbToXyz run: the Smith-Pokorny cone
// matrix, the projection (the identity for TypeNA), the compression
// coefficients and the RGB to R'G'B' matrix. The caller applies its panel
// correction afterwards and then FinishStandardDerivation.
void DeriveStandardConversion(CParameter& p, SimulationType type);

// The last step: TypeNA shows the screen unconverted.
void FinishStandardDerivation(CParameter& p, SimulationType type);

// Degree 100: dichromacy, what the normal mode always shows.
inline constexpr int32_t kFullDegree = 100;

// What the normal-mode loader takes from the monitor and params.ini.
struct StandardInputs {
    double chromaticity[8];  // x, y of red, green, blue and white
    uint8_t juddVos;
    double gains[3];  // linear R, G, B of the monitor's white
    int32_t degree;
    int32_t transformation;
    VertexDefaults vertices;
};

// params.ini's defaults for a type, as the software path sees them on a
// fresh machine: the default chromaticities with Judd-Vos, unit gains,
// Degree 100, the type as transformation and its vertices.
StandardInputs DefaultStandardInputs(SimulationType type);

// The whole normal-mode derivation from the given inputs, without a panel
// correction: fills and derives p.
void DeriveStandard(const StandardInputs& in, SimulationType type, CParameter& p);

// Whether a derived RGB to R'G'B' matrix converts anything: every element
// finite and not all of them 0. Degenerate inputs (all-zero vertices or
// chromaticities) derive all zeros, which would show a black screen.
bool IsUsableConversion(const CMatrix& rgbToRgb);
