#pragma once
// The derivation half of the normal-mode loader, shared by every path that
// loads a parameter set the normal way (monitor, software capture, the
// command-line tool), so the order other code relies on lives in one place.

#include "cparameter.h"
#include "simulationtype.h"

// With the chromaticities, Judd-Vos flag, gains, vertices, Degree and
// transformation already set and CalcRgbToXyz run: the Smith-Pokorny cone
// matrix, the projection (the identity for TypeNA), the compression
// coefficients and the RGB to R'G'B' matrix. The caller applies its panel
// correction afterwards and then FinishStandardDerivation.
void DeriveStandardConversion(CParameter& p, SimulationType type);

// The last step: TypeNA shows the screen unconverted.
void FinishStandardDerivation(CParameter& p, SimulationType type);
