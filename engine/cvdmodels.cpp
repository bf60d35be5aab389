/*
 * Turns a model, a deficiency type, a degree and a panel into one or two matrices for linear RGB.
 * DeriveModelConversion is the entry: Hueweave and Vienot1999 run the CParameter derivation with
 * different plane vertices, Brettel1997 builds two half-plane projections in cone space, and
 * Machado2009 interpolates published tables, wrapped in a change of primaries for a panel other
 * than sRGB. Matrix3 is row-major throughout and products apply from right to left, so the
 * rightmost factor meets the colour first. The CParameter objects used here are local scratch
 * space, and no result is kept between calls.
 */
#include "engine/cvdmodels.h"

#include <algorithm>
#include <cmath>

#include "engine/cparameter.h"
#include "engine/standardderivation.h"

namespace {

// Indexed by the enumerator's value in both look-ups, so the order must follow SimulationModel.
constexpr std::string_view kModelNames[kSimulationModelCount] = {"hueweave", "brettel1997",
                                                                 "vienot1999", "machado2009"};

Matrix3 FromCMatrix(const CMatrix& m)
{
    // Copies nine values in storage order, so m has to be 3x3.
    Matrix3 out{};
    std::copy(m.Data(), m.Data() + 9, out.begin());
    return out;
}

Vector3 Cross(const Vector3& a, const Vector3& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

double Dot(const Vector3& a, const Vector3& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// (1 - d) I + d m: the model's linear blend between normal and dichromat
// signals.
Matrix3 Blend(const Matrix3& m, double d)
{
    const Matrix3 id = Identity3();
    Matrix3 out{};
    for (size_t i = 0; i < 9; ++i) {
        out[i] = (1 - d) * id[i] + d * m[i];
    }
    return out;
}

// The program's own derivation on the panel, with other vertices where a
// model differs from it only there.
Matrix3 StandardMatrix(SimulationType type, int degree, const PanelChromaticities& panel,
                       const VertexDefaults& vertices)
{
    // The type's defaults supply whatever the three overrides below leave alone.
    StandardInputs in = DefaultStandardInputs(type);
    std::copy(std::begin(panel.xy), std::end(panel.xy), in.chromaticity);
    in.degree = degree;
    in.vertices = vertices;
    CParameter p;
    DeriveStandard(in, type, p);
    return FromCMatrix(p.m_rgbToRgb);
}

Matrix3 SmithPokorny()
{
    CParameter p;
    p.SetSmithPokorny();
    return FromCMatrix(p.m_xyzToLms);
}

// CIE 1931 2-degree colour-matching functions (x-bar, y-bar, z-bar) at the
// wavelengths Brettel, Viénot & Mollon (1997) anchor the half-planes to,
// from the CIE's 5 nm table (CIE 15:2004, table T.4).
constexpr Vector3 kCmf475 = {0.1421, 0.1126, 1.0419};
constexpr Vector3 kCmf485 = {0.05795, 0.1693, 0.6162};
constexpr Vector3 kCmf575 = {0.8425, 0.9154, 0.0018};
constexpr Vector3 kCmf660 = {0.1649, 0.0610, 0.0};

// An anchor's cone signals as the program forms them for the primaries:
// its chromaticity through the Judd-Vos correction at the same luminance,
// then the Smith-Pokorny fundamentals.
Vector3 AnchorCones(const Vector3& cmf)
{
    const double sum = cmf[0] + cmf[1] + cmf[2];
    CMatrix xy(1, 2);
    xy(0, 0) = cmf[0] / sum;
    xy(0, 1) = cmf[1] / sum;
    CParameter p;
    p.m_juddVos = 1;
    CMatrix corrected;
    p.CorrectChromaticity(xy, corrected);
    const double x = corrected(0, 0);
    const double y = corrected(0, 1);
    // Rebuilds XYZ from the corrected x and y while Y stays that of the table. For 575 nm the
    // values before correction are x = 0.8425 / 1.7597 = 0.479 and y = 0.520. The anchor's overall
    // size does not matter to Brettel, which uses it just for ratios of a normal's components and
    // for a sign.
    return Apply3(SmithPokorny(), {x / y * cmf[1], cmf[1], (1 - x - y) / y * cmf[1]});
}

// The projection along the missing cone's axis onto the plane with normal n.
Matrix3 ProjectionAlong(int missing, const Vector3& n)
{
    // Two rows stay as in the identity; the missing cone's row is solved from n . lms = 0. With n
    // = (2, -1, 0.5) and cone 0 missing it becomes (0, 0.5, -0.25). The component n[missing] must
    // not be zero, as then the plane runs parallel to the projection axis and is not hit in one
    // point.
    Matrix3 p = Identity3();
    const int r = missing;
    for (int c = 0; c < 3; ++c) {
        p[static_cast<size_t>(r * 3 + c)] =
            c == r ? 0.0 : -n[static_cast<size_t>(c)] / n[static_cast<size_t>(r)];
    }
    return p;
}

ModelConversion Brettel(SimulationType type, int degree, const PanelChromaticities& panel)
{
    const Matrix3 rgbToLms = PanelRgbToLms(panel);
    const Matrix3 lmsToRgb = Inverse3(rgbToLms);
    // Index of the cone in L, M, S order. Whatever is not TypeP or TypeD counts as tritan, so the
    // caller has to sort out TypeNA and invalid types first.
    const int missing = type == TypeP ? 0 : type == TypeD ? 1 : 2;
    // Both half-planes are spanned by this white and one anchor, so greys lie on both and keep
    // their colour.
    const Vector3 white = Apply3(rgbToLms, {1.0, 1.0, 1.0});
    // Protan and deutan: 475 and 575 nm; tritan: 485 and 660 nm.
    const Vector3 anchor1 = AnchorCones(type == TypeT ? kCmf485 : kCmf475);
    const Vector3 anchor2 = AnchorCones(type == TypeT ? kCmf660 : kCmf575);
    // Projection lines run along the missing cone's axis, so the side of
    // the plane through white and that axis decides which half-plane a
    // colour lands on; anchor 1's side takes the first.
    Vector3 axis{};
    axis[static_cast<size_t>(missing)] = 1.0;
    // The component along the missing cone is zero: for a protanope this is (0, S, -M) of the
    // white. The side a colour is on therefore does not change when its missing cone signal is
    // replaced.
    Vector3 separator = Cross(white, axis);
    // A cross product's sign depends on the operand order, so it is turned until anchor 1 lies on
    // the positive side, the one that belongs to c.first.
    if (Dot(separator, anchor1) < 0) {
        separator = {-separator[0], -separator[1], -separator[2]};
    }
    const double d = degree / 100.0;
    ModelConversion c;
    c.twoPlanes = true;
    // The blend with the identity happens in cone space, between the two conversions. At degree 0
    // both matrices reduce to lmsToRgb * rgbToLms, the identity but for rounding.
    c.first = Multiply3(
        lmsToRgb, Multiply3(Blend(ProjectionAlong(missing, Cross(white, anchor1)), d), rgbToLms));
    c.second = Multiply3(
        lmsToRgb, Multiply3(Blend(ProjectionAlong(missing, Cross(white, anchor2)), d), rgbToLms));
    // separator . lms = (rgbToLms^T separator) . rgb
    for (size_t i = 0; i < 3; ++i) {
        // Carrying the separator over to RGB lets the side be tested on the input colour without a
        // trip to cone space. A colour exactly on the separating plane projects onto the white
        // axis from either side, so both matrices agree there apart from rounding and the choice
        // at zero is free.
        c.separator[i] = separator[0] * rgbToLms[i] + separator[1] * rgbToLms[3 + i] +
                         separator[2] * rgbToLms[6 + i];
    }
    return c;
}

// Machado, Oliveira & Fernandes (2009), "A Physiologically-based Model for
// Simulation of Color Vision Deficiency", IEEE TVCG 15(6): the matrices for
// linear sRGB at severities 0.0, 0.1, ... 1.0 as the authors publish them on
// the paper's supplementary page
// (www.inf.ufrgs.br/~oliveira/pubs_files/CVD_Simulation/CVD_Simulation.html).
// Severity 0 is the identity.
constexpr double kMachado[3][10][9] = {
    // protanomaly 0.1 .. 1.0
    {{0.856167, 0.182038, -0.038205, 0.029342, 0.955115, 0.015544, -0.002880, -0.001563, 1.004443},
     {0.734766, 0.334872, -0.069637, 0.051840, 0.919198, 0.028963, -0.004928, -0.004209, 1.009137},
     {0.630323, 0.465641, -0.095964, 0.069181, 0.890046, 0.040773, -0.006308, -0.007724, 1.014032},
     {0.539009, 0.579343, -0.118352, 0.082546, 0.866121, 0.051332, -0.007136, -0.011959, 1.019095},
     {0.458064, 0.679578, -0.137642, 0.092785, 0.846313, 0.060902, -0.007494, -0.016807, 1.024301},
     {0.385450, 0.769005, -0.154455, 0.100526, 0.829802, 0.069673, -0.007442, -0.022190, 1.029632},
     {0.319627, 0.849633, -0.169261, 0.106241, 0.815969, 0.077790, -0.007025, -0.028051, 1.035076},
     {0.259411, 0.923008, -0.182420, 0.110296, 0.804340, 0.085364, -0.006276, -0.034346, 1.040622},
     {0.203876, 0.990338, -0.194214, 0.112975, 0.794542, 0.092483, -0.005222, -0.041043, 1.046265},
     {0.152286, 1.052583, -0.204868, 0.114503, 0.786281, 0.099216, -0.003882, -0.048116, 1.051998}},
    // deuteranomaly 0.1 .. 1.0
    {{0.866435, 0.177704, -0.044139, 0.049567, 0.939063, 0.011370, -0.003453, 0.007233, 0.996220},
     {0.760729, 0.319078, -0.079807, 0.090568, 0.889315, 0.020117, -0.006027, 0.013325, 0.992702},
     {0.675425, 0.433850, -0.109275, 0.125303, 0.847755, 0.026942, -0.007950, 0.018572, 0.989378},
     {0.605511, 0.528560, -0.134071, 0.155318, 0.812366, 0.032316, -0.009376, 0.023176, 0.986200},
     {0.547494, 0.607765, -0.155259, 0.181692, 0.781742, 0.036566, -0.010410, 0.027275, 0.983136},
     {0.498864, 0.674741, -0.173604, 0.205199, 0.754872, 0.039929, -0.011131, 0.030969, 0.980162},
     {0.457771, 0.731899, -0.189670, 0.226409, 0.731012, 0.042579, -0.011595, 0.034333, 0.977261},
     {0.422823, 0.781057, -0.203881, 0.245752, 0.709602, 0.044646, -0.011843, 0.037423, 0.974421},
     {0.392952, 0.823610, -0.216562, 0.263559, 0.690210, 0.046232, -0.011910, 0.040281, 0.971630},
     {0.367322, 0.860646, -0.227968, 0.280085, 0.672501, 0.047413, -0.011820, 0.042940, 0.968881}},
    // tritanomaly 0.1 .. 1.0
    {{0.926670, 0.092514, -0.019184, 0.021191, 0.964503, 0.014306, 0.008437, 0.054813, 0.936750},
     {0.895720, 0.133330, -0.029050, 0.029997, 0.945400, 0.024603, 0.013027, 0.104707, 0.882266},
     {0.905871, 0.127791, -0.033662, 0.026856, 0.941251, 0.031893, 0.013410, 0.148296, 0.838294},
     {0.948035, 0.089490, -0.037526, 0.014364, 0.946792, 0.038844, 0.010853, 0.193991, 0.795156},
     {1.017277, 0.027029, -0.044306, -0.006113, 0.958479, 0.047634, 0.006379, 0.248708, 0.744913},
     {1.104996, -0.046633, -0.058363, -0.032137, 0.971635, 0.060503, 0.001336, 0.317922, 0.680742},
     {1.193214, -0.109812, -0.083402, -0.058496, 0.979410, 0.079086, -0.002346, 0.403492, 0.598854},
     {1.257728, -0.139648, -0.118081, -0.078003, 0.975409, 0.102594, -0.003316, 0.501214, 0.502102},
     {1.278864, -0.125333, -0.153531, -0.084748, 0.957674, 0.127074, -0.000989, 0.601151, 0.399838},
     {1.255528, -0.076749, -0.178779, -0.078411, 0.930809, 0.147602, 0.004733, 0.691367, 0.303900}},
};

// The type is used directly as the table index, so TypeP, TypeD and TypeT must have the values 0,
// 1 and 2. Step 0 is not stored, which shifts steps 1 to 10 to rows 0 to 9.
Matrix3 MachadoStep(int type, int step)
{
    if (step == 0) {
        return Identity3();
    }
    Matrix3 m{};
    std::copy(std::begin(kMachado[type][step - 1]), std::end(kMachado[type][step - 1]), m.begin());
    return m;
}

}  // namespace

// The match is exact, case included; an unknown name gives nullopt.
std::optional<SimulationModel> SimulationModelFromName(std::string_view name)
{
    for (int i = 0; i < kSimulationModelCount; ++i) {
        if (kModelNames[i] == name) {
            return static_cast<SimulationModel>(i);
        }
    }
    return std::nullopt;
}

std::string_view SimulationModelName(SimulationModel model)
{
    // No range check: model has to be one of the named enumerators.
    return kModelNames[static_cast<int>(model)];
}

Matrix3 Multiply3(const Matrix3& a, const Matrix3& b)
{
    Matrix3 out{};
    for (size_t r = 0; r < 3; ++r) {
        for (size_t c = 0; c < 3; ++c) {
            out[r * 3 + c] = a[r * 3] * b[c] + a[r * 3 + 1] * b[3 + c] + a[r * 3 + 2] * b[6 + c];
        }
    }
    return out;
}

Vector3 Apply3(const Matrix3& m, const Vector3& v)
{
    return {m[0] * v[0] + m[1] * v[1] + m[2] * v[2], m[3] * v[0] + m[4] * v[1] + m[5] * v[2],
            m[6] * v[0] + m[7] * v[1] + m[8] * v[2]};
}

Matrix3 Inverse3(const Matrix3& m)
{
    const double a = m[0], b = m[1], c = m[2], d = m[3], e = m[4], f = m[5], g = m[6], h = m[7],
                 i = m[8];
    // Cofactors of the first row, used twice: for the determinant and as the first column of the
    // inverse. The determinant is not tested, so m must be invertible; a singular one would yield
    // infinities or NaN.
    const double c00 = e * i - f * h, c01 = f * g - d * i, c02 = d * h - e * g;
    const double det = a * c00 + b * c01 + c * c02;
    return {c00 / det, (c * h - b * i) / det, (b * f - c * e) / det,
            c01 / det, (a * i - c * g) / det, (c * d - a * f) / det,
            c02 / det, (b * g - a * h) / det, (a * e - b * d) / det};
}

Matrix3 Identity3()
{
    return {1, 0, 0, 0, 1, 0, 0, 0, 1};
}

Matrix3 PanelRgbToLms(const PanelChromaticities& panel)
{
    StandardInputs in = DefaultStandardInputs(TypeP);
    std::copy(std::begin(panel.xy), std::end(panel.xy), in.chromaticity);
    CParameter p;
    DeriveStandard(in, TypeP, p);
    // Uses the two intermediate matrices the derivation leaves in p, not its final result, so
    // Brettel works with the cone signals of the program's own derivation.
    return Multiply3(FromCMatrix(p.m_xyzToLms), FromCMatrix(p.m_rgbToXyz));
}

Matrix3 PanelRgbToXyz(const PanelChromaticities& panel)
{
    CParameter p;
    CMatrix* chroma[4] = {&p.m_chromaRed, &p.m_chromaGreen, &p.m_chromaBlue, &p.m_chromaWhite};
    for (int i = 0; i < 4; ++i) {
        (*chroma[i])(0, 0) = panel.xy[2 * i];
        (*chroma[i])(0, 1) = panel.xy[2 * i + 1];
    }
    // Plain CIE chromaticities are wanted here: the result serves the change between panel and
    // sRGB primaries, not a step into cone space.
    p.m_juddVos = 0;
    p.CalcRgbToXyz();
    return FromCMatrix(p.m_rgbToXyz);
}

Matrix3 MachadoMatrix(SimulationType type, double severity)
{
    const double s = std::clamp(severity, 0.0, 1.0) * 10;
    // Capped at 9 so that step + 1 stays within the table. Severity 1.0 gives s = 10, step 9 and f
    // = 1, which is exactly the last matrix. Severity 0.25 gives step 2 and f = 0.5, halfway
    // between 0.2 and 0.3: for protan the first entry is (0.734766 + 0.630323) / 2 = 0.6825445.
    const int step = std::min(static_cast<int>(std::floor(s)), 9);
    const double f = s - step;
    const Matrix3 lo = MachadoStep(type, step);
    const Matrix3 hi = MachadoStep(type, step + 1);
    Matrix3 m{};
    for (size_t i = 0; i < 9; ++i) {
        m[i] = (1 - f) * lo[i] + f * hi[i];
    }
    return m;
}

std::optional<ModelConversion> DeriveModelConversion(SimulationModel model, SimulationType type,
                                                     int degree, const PanelChromaticities& panel)
{
    if (!IsValidSimulationType(type)) {
        return std::nullopt;
    }
    ModelConversion c;
    // Has to come before the switch: Brettel would treat this type as tritan, and MachadoStep
    // would use it as a table index.
    if (type == TypeNA) {
        c.first = Identity3();
        c.second = c.first;
        return c;
    }
    switch (model) {
        case SimulationModel::Hueweave:
            c.first = StandardMatrix(type, degree, panel, *DefaultVertices(type));
            break;
        case SimulationModel::Vienot1999:
            // The single plane through blue and white is offered for protan and deutan; callers
            // must be ready for nullopt here as well as for an invalid type.
            if (type == TypeT) {
                return std::nullopt;
            }
            // The plane through black, white and the blue primary.
            c.first = StandardMatrix(type, degree, panel, VertexDefaults{0, 0, 100, 100, 100, 100});
            break;
        case SimulationModel::Brettel1997:
            // Returns at once, since the end of the function would overwrite the second half-plane
            // with the first.
            return Brettel(type, degree, panel);
        case SimulationModel::Machado2009: {
            // The published matrices act on linear sRGB; another panel's
            // colours go there and back.
            if (std::equal(std::begin(panel.xy), std::end(panel.xy), kSrgbPanel.xy)) {
                // The comparison is exact. For the sRGB panel itself this skips the conversion
                // there and back, and with it the rounding of two inversions.
                c.first = MachadoMatrix(type, degree / 100.0);
                break;
            }
            // Panel RGB to XYZ, then XYZ to sRGB. The product below converts a colour with it,
            // applies the deficiency there and returns to the panel's own primaries.
            const Matrix3 toSrgb =
                Multiply3(Inverse3(PanelRgbToXyz(kSrgbPanel)), PanelRgbToXyz(panel));
            c.first =
                Multiply3(Inverse3(toSrgb), Multiply3(MachadoMatrix(type, degree / 100.0), toSrgb));
            break;
        }
    }
    // One matrix serves both sides, so code that picks by the separator gets the same result
    // whichever it takes.
    c.second = c.first;
    return c;
}
