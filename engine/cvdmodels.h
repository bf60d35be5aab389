#pragma once
// The colour-vision models the software path can convert with besides the
// program's own: Brettel, Viénot & Mollon 1997 (two half-planes), Viénot,
// Brettel & Mollon 1999 (one plane through blue) and Machado, Oliveira &
// Fernandes 2009 (published matrices). Each becomes a conversion of linear
// RGB for a given panel, so that pictures and the fidelity report use one
// derivation.

#include <array>
#include <optional>
#include <string_view>

#include "engine/simulationtype.h"

enum class SimulationModel {
    Hueweave,     // the program's model, exactly as the loader derives it
    Brettel1997,  // two half-planes through the display white
    Vienot1999,   // one plane through black, white and the blue primary
    Machado2009,  // the published severity matrices for sRGB
};

inline constexpr int kSimulationModelCount = 4;

std::optional<SimulationModel> SimulationModelFromName(std::string_view name);
std::string_view SimulationModelName(SimulationModel model);

using Matrix3 = std::array<double, 9>;  // row-major
using Vector3 = std::array<double, 3>;

Matrix3 Multiply3(const Matrix3& a, const Matrix3& b);
Vector3 Apply3(const Matrix3& m, const Vector3& v);
Matrix3 Inverse3(const Matrix3& m);
Matrix3 Identity3();

// CIE 1931 x, y of the red, green and blue primaries and the white.
struct PanelChromaticities {
    double xy[8];
};

inline constexpr PanelChromaticities kSrgbPanel = {
    {0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.3290}};
// Display P3: the DCI-P3 primaries with the D65 white.
inline constexpr PanelChromaticities kDisplayP3Panel = {
    {0.680, 0.320, 0.265, 0.690, 0.150, 0.060, 0.3127, 0.3290}};

// Linear RGB to CIE XYZ (white Y = 1) from the chromaticities as given,
// without the Judd-Vos correction: what colorimetry of the panel uses.
Matrix3 PanelRgbToXyz(const PanelChromaticities& panel);

// Linear RGB to LMS as the program's model forms cone signals: the
// chromaticities through the Judd-Vos correction, then the Smith-Pokorny
// fundamentals.
Matrix3 PanelRgbToLms(const PanelChromaticities& panel);

// A conversion of linear RGB. Brettel's model needs two matrices, the one to
// use chosen per colour by the side of a plane through the neutral axis:
// separator . rgb >= 0 takes first.
struct ModelConversion {
    Matrix3 first{};
    Matrix3 second{};
    Vector3 separator{};
    bool twoPlanes = false;

    const Matrix3& MatrixFor(double r, double g, double b) const
    {
        return !twoPlanes || separator[0] * r + separator[1] * g + separator[2] * b >= 0 ? first
                                                                                         : second;
    }
    Vector3 Apply(const Vector3& rgb) const
    {
        return Apply3(MatrixFor(rgb[0], rgb[1], rgb[2]), rgb);
    }
};

// The conversion of a model for a type at a degree (0-100: 0 is normal
// vision, 100 dichromacy) on a panel. Nothing for Original (TypeNA gives the
// identity) and nothing for a combination the model does not define
// (Viénot 1999 covers protan and deutan only).
std::optional<ModelConversion> DeriveModelConversion(SimulationModel model, SimulationType type,
                                                     int degree, const PanelChromaticities& panel);

// Machado 2009's matrix for sRGB at a severity 0-1, interpolated linearly
// between the published 0.1 steps. type must be P, D or T.
Matrix3 MachadoMatrix(SimulationType type, double severity);
