#pragma once
// The screen capture's steps that need no window: what a capture converts
// with (the type, its gamma and the software-path matrix) and grabbing an
// area of the virtual screen. The tray program's Capture command and
// hueweave-sim both run them, so that a saved picture never depends on which
// of the two made it.

#include <cstdint>
#include <optional>

#include "engine/apply/standardloader.h"
#include "engine/cdisplayarea.h"
#include "engine/cmatrix.h"
#include "engine/simulationtype.h"
#include "settings/csettingstandard.h"

class IScreenCapture;

// What the pixels of a capture are converted with.
struct CaptureConversion {
    SimulationType type = TypeNA;
    double gamma = 2.2;  // decoding and re-encoding
    CMatrix matrix;      // the type's RGB to R'G'B' matrix of the software path
};

// Why a conversion could or could not be chosen. Only Ready leaves a
// conversion to apply: a matrix that was never loaded would turn every
// non-black pixel black, so such a capture is refused instead of saved.
enum class CaptureConversionResult {
    Ready,
    InvalidType,   // not one of the four types
    InvalidGamma,  // not a positive, finite number
    Conflicting,   // an application that drives the monitors runs: params.ini was not read
    NotReady,      // the monitor is not ready
    NotLoaded,     // the load stopped for another reason
    Unusable,      // loaded, but the parameters give no usable conversion
};

// A short English phrase for logs and the command line.
const char* DescribeCaptureConversionResult(CaptureConversionResult result);

// The type asked for, or the current type ("TypeCurrent") when none is; the
// gamma asked for, or the type's "GammaF" from params.ini; the matrix from
// params.ini alone (the software path of the normal-mode loader), whatever
// the monitor's own slots hold. target is the monitor whose readiness the
// load checks (none for a conversion of a file); degree the model's Degree
// (0-100). out is only written when the result is Ready.
CaptureConversionResult ChooseCaptureConversion(CSettingStandard& store,
                                                std::optional<SimulationType> type,
                                                std::optional<double> gamma, CaptureConversion& out,
                                                const TargetMonitor& target = {},
                                                int32_t degree = kFullDegree);

// A rectangle of the virtual screen: top-left corner and size, the way the
// stored target area gives it ("PosX", "PosY", "Width", "Height").
struct CaptureRectangle {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The stored target monitor's area.
CaptureRectangle StoredTargetArea(CRegistry& registry);

enum class CaptureAreaResult {
    Grabbed,
    Empty,       // width or height is 0
    OutOfRange,  // the area ends beyond the virtual screen's coordinate range
    TooLarge,    // more pixels than any picture may have (kMaxImagePixels)
    GrabFailed,  // the screen could not be read
};

const char* DescribeCaptureAreaResult(CaptureAreaResult result);

// Grabs the rectangle into area. Only Grabbed leaves a new picture in it.
CaptureAreaResult CaptureScreenArea(IScreenCapture& screen, const CaptureRectangle& rectangle,
                                    CDisplayArea& area);
