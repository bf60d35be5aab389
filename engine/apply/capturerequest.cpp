/*
 * Prepares and checks what a screen capture needs: the colour conversion to apply and the
 * rectangle to grab. ChooseCaptureConversion settles type, gamma and matrix in that order, while
 * CaptureScreenArea tests a rectangle, for instance one from StoredTargetArea, before it touches
 * the screen. Both report an enumerator, which the Describe functions turn into text for the user.
 */
#include "engine/apply/capturerequest.h"

#include <cmath>
#include <limits>

#include "engine/standardderivation.h"
#include "platform/iscreencapture.h"
#include "settings/cregistry.h"

// The switch has no default, so compilers can warn when an enumerator is added without a text. The
// return after it serves values outside the enumeration.
const char* DescribeCaptureConversionResult(CaptureConversionResult result)
{
    switch (result) {
        case CaptureConversionResult::Ready:
            return "ready";
        case CaptureConversionResult::InvalidType:
            return "not a simulation type";
        case CaptureConversionResult::InvalidGamma:
            return "the gamma must be a number greater than 0";
        case CaptureConversionResult::Conflicting:
            return "params.ini was not read: another application that drives the monitors is "
                   "running";
        case CaptureConversionResult::NotReady:
            return "params.ini was not read: the monitor is not ready";
        case CaptureConversionResult::NotLoaded:
            return "the parameters could not be loaded";
        case CaptureConversionResult::Unusable:
            return "the parameters in params.ini give no usable conversion (check its vertices and "
                   "chromaticities)";
    }
    return "unknown result";
}

// An explicit type or gamma takes precedence over the stored one. out is assigned only on Ready;
// on every other result the caller's conversion stays as it was.
CaptureConversionResult ChooseCaptureConversion(CSettingStandard& store,
                                                std::optional<SimulationType> type,
                                                std::optional<double> gamma, CaptureConversion& out,
                                                const TargetMonitor& target, int32_t degree)
{
    CaptureConversion c;
    c.type = type ? *type : store.GetTypeCurrent();
    // Applies to the stored type as well as to a given one, and comes first because the gamma and
    // the matrix are both looked up by type.
    if (!IsValidSimulationType(c.type)) {
        return CaptureConversionResult::InvalidType;
    }
    if (gamma) {
        c.gamma = *gamma;
    } else {
        store.ReadGamma(c.type, c.gamma);
    }
    // The re-encoding raises to 1 / gamma.
    if (!std::isfinite(c.gamma) || !(c.gamma > 0)) {
        // Reached for zero, negative, infinite and NaN values, whether given or stored.
        return CaptureConversionResult::InvalidGamma;
    }
    // Each way of failing to load keeps its own result, so the user learns whether another
    // application, the monitor or the parameters stood in the way.
    switch (GetSoftwareMatrix(store, c.type, c.matrix, target, degree)) {
        case LoadResult::Loaded:
            break;
        case LoadResult::InvalidType:
            return CaptureConversionResult::InvalidType;
        case LoadResult::Conflicting:
            return CaptureConversionResult::Conflicting;
        case LoadResult::NotReady:
            return CaptureConversionResult::NotReady;
        case LoadResult::PanelUnreadable:
            return CaptureConversionResult::NotLoaded;
    }
    // Parameters can load and still yield a matrix that is of no use, hence this separate test.
    if (!IsUsableConversion(c.matrix)) {
        return CaptureConversionResult::Unusable;
    }
    out = c;
    return CaptureConversionResult::Ready;
}

// Hands the four values on as stored; an empty or oversized area is refused later by
// CaptureScreenArea.
CaptureRectangle StoredTargetArea(CRegistry& registry)
{
    return CaptureRectangle{registry.GetTargetPosX(), registry.GetTargetPosY(),
                            registry.GetTargetWidth(), registry.GetTargetHeight()};
}

const char* DescribeCaptureAreaResult(CaptureAreaResult result)
{
    // 16384 * 16384 = 268435456. A changed limit stops the build here until the message is
    // adapted.
    static_assert(kMaxImagePixels == 268435456, "the text below names the limit");
    switch (result) {
        case CaptureAreaResult::Grabbed:
            return "grabbed";
        case CaptureAreaResult::Empty:
            return "the area is empty";
        case CaptureAreaResult::OutOfRange:
            return "the area ends beyond the coordinate range";
        case CaptureAreaResult::TooLarge:
            return "the area has more than the 268435456 pixels (16384 x 16384) a picture may have";
        case CaptureAreaResult::GrabFailed:
            return "the screen could not be read";
    }
    return "unknown result";
}

// The checks run from cheap to costly, and area is not touched until all of them have passed.
CaptureAreaResult CaptureScreenArea(IScreenCapture& screen, const CaptureRectangle& rectangle,
                                    CDisplayArea& area)
{
    if (rectangle.width == 0 || rectangle.height == 0) {
        return CaptureAreaResult::Empty;
    }
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    // Added in 64 bits, since 32 would overflow: x = 2147483647 with width 1 gives 2147483648,
    // which is one too many and is reported as OutOfRange.
    const std::int64_t right = std::int64_t{rectangle.x} + rectangle.width;
    const std::int64_t bottom = std::int64_t{rectangle.y} + rectangle.height;
    if (right > kMax || bottom > kMax) {
        return CaptureAreaResult::OutOfRange;
    }
    // Left of or above the primary monitor a size may still exceed what a
    // bitmap dimension holds.
    if (rectangle.width > kMax || rectangle.height > kMax ||
        !CDisplayArea::CanDescribe(static_cast<std::int32_t>(rectangle.width),
                                   static_cast<std::int32_t>(rectangle.height))) {
        // With x = -2000000000 and width 3000000000 the right edge is 1000000000 and passes the
        // test above, but the width exceeds 2147483647. The size comparisons stand before
        // CanDescribe so that its casts cannot change a value.
        return CaptureAreaResult::TooLarge;
    }
    // The casts keep their values: both edges are at most the 32-bit maximum, and each lies beyond
    // its starting coordinate because the size is not zero.
    if (area.Capture(screen, rectangle.x, rectangle.y, static_cast<std::int32_t>(right),
                     static_cast<std::int32_t>(bottom)) != kDisplayAreaOk) {
        return CaptureAreaResult::GrabFailed;
    }
    return CaptureAreaResult::Grabbed;
}
