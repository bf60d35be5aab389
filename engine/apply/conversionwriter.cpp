#include "engine/apply/conversionwriter.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/fixedpoint.h"
#include "monitor/core/featureaccess.h"
#include "monitor/core/featureids.h"
#include "monitor/core/modeltable.h"

using namespace feature;

namespace {

using MatrixBytes = std::array<std::uint8_t, kMatrixBytes>;

// Slot numbers go up to 254: 255 names the panel slot. A monitor reporting
// more slots than that would have its conversion land in the panel slot.
constexpr std::uint32_t kMaxSlotCount = kPanelSlot;

// Only looking: what a write would do, without writing the conversion.
enum class Access { Write, Look };

// Methods 0 and 1 keep one matrix: read it, and write only when it differs.
ConversionResult WriteSingleMatrix(std::int32_t device, int page, int code,
                                   const MatrixBytes& encoded, Access access)
{
    MatrixBytes held{};
    if (!ReadFeatureArray(device, page, code, held.data(), kMatrixBytes)) {
        return ConversionResult::Failed;
    }
    if (held == encoded) {
        return ConversionResult::Unchanged;
    }
    if (access == Access::Look) {
        return ConversionResult::Written;
    }
    return WriteFeatureArray(device, page, code, encoded.data(), kMatrixBytes)
               ? ConversionResult::Written
               : ConversionResult::Failed;
}

// Method 2: the conversion goes into the last slot, which must be switched
// on; pre-matrix models also switch slot 0 on, but only together with a
// real change.
ConversionResult WriteLastSlot(std::int32_t device, const CParameter& parameter,
                               const MatrixBytes& encoded, Access access)
{
    std::uint32_t count = 0;
    if (!ReadFeatureValue(device, kPageExt, kSlotCount, count) || count == 0 ||
        count > kMaxSlotCount) {
        return ConversionResult::Failed;
    }
    const std::uint32_t last = count - 1;
    if (!WriteFeatureValue(device, kPageExt, kSlotSelect, last)) {
        return ConversionResult::Failed;
    }
    MatrixBytes held{};
    if (!ReadFeatureArray(device, kPageExt, kSlotMatrix, held.data(), kMatrixBytes)) {
        return ConversionResult::Failed;
    }
    bool written = false;
    if (held != encoded) {
        if (access == Access::Look) {
            return ConversionResult::Written;
        }
        if (!WriteFeatureArray(device, kPageExt, kSlotMatrix, encoded.data(), kMatrixBytes)) {
            return ConversionResult::Failed;
        }
        written = true;
    }
    std::uint32_t flags = 0;
    if (!ReadFeatureValue(device, kPageExt, kSlotFlags, flags)) {
        return ConversionResult::Failed;
    }
    if (parameter.m_preMatrix) {
        flags &= ~1u;
    }
    // The flags describe 32 slots; a slot beyond them cannot be switched off.
    const std::uint32_t lastBit = last < 32 ? (1u << last) : 0;
    bool changed = false;
    if (flags & lastBit) {
        flags &= ~lastBit;
        changed = true;
    }
    if (!written && !changed) {
        return ConversionResult::Unchanged;
    }
    if (access == Access::Look) {
        return ConversionResult::Written;
    }
    return WriteFeatureValue(device, kPageExt, kSlotFlags, flags) ? ConversionResult::Written
                                                                  : ConversionResult::Failed;
}

}  // namespace

ConversionCheck CheckConversion(int row, const CParameter& parameter)
{
    const ModelTableRow* r = GetModelRow(row);
    if (!r) {
        return ConversionCheck::UnknownRow;
    }
    const double scale = MatrixScale(row);
    const FixedMatrix16 encoded = FixedEncodeMatrix16(parameter.m_rgbToRgb, scale);
    if (std::all_of(encoded.begin(), encoded.end(), [](std::int16_t v) { return v == 0; })) {
        // A set that went through a load has its RGB to XYZ matrix; one that
        // never did is all zeros.
        const CMatrix& xyz = parameter.m_rgbToXyz;
        const bool loaded = std::any_of(xyz.Data(), xyz.Data() + xyz.Rows() * xyz.Cols(),
                                        [](double v) { return v != 0.0; });
        return loaded ? ConversionCheck::Degenerate : ConversionCheck::NeverLoaded;
    }
    // Wrapped into 16 bits an element would turn into a different one (4.0
    // into -4.0): the monitor would show a corrupted picture.
    if (!FixedMatrixFits16(parameter.m_rgbToRgb, scale)) {
        return ConversionCheck::OutOfRange;
    }
    return ConversionCheck::Ok;
}

namespace {

ConversionResult AccessConversion(std::int32_t device, int row, const CParameter& parameter,
                                  Access access)
{
    if (CheckConversion(row, parameter) != ConversionCheck::Ok) {
        return ConversionResult::Refused;
    }
    const ModelTableRow& r = *GetModelRow(row);
    const MatrixBytes encoded =
        FixedToBytes16(FixedEncodeMatrix16(parameter.m_rgbToRgb, MatrixScale(row)));

    if (parameter.m_preMatrix && access == Access::Write) {
        // Slot 0 gets the identity for TypeNA and the panel matrix back for
        // the simulation types, whose matrix already holds its inverse. A
        // failure here leaves the conversion itself to decide.
        CMatrix panel = CMatrix::Identity(3);
        if (!parameter.m_resetPreMatrix) {
            ReadPanelMatrix(device, panel);
        }
        WritePanelMatrix(device, 0, panel);
    }

    switch (r.matrixMethod) {
        case 0:
            return WriteSingleMatrix(device, kPageMain, kMatrixMethod0, encoded, access);
        case 1: {
            // The selector cannot be read; the matrix read is the selected
            // one, so looking needs no selection.
            const std::uint8_t select = kMatrixSelectConversion;
            if (access == Access::Write &&
                !WriteFeatureArray(device, kPageExt, kMatrixSelect, &select, 1)) {
                return ConversionResult::Failed;
            }
            return WriteSingleMatrix(device, kPageExt, kMatrixMethod1, encoded, access);
        }
        case 2:
            return WriteLastSlot(device, parameter, encoded, access);
        default:
            return ConversionResult::Failed;
    }
}

}  // namespace

ConversionResult WriteConversionResult(std::int32_t device, int row, const CParameter& parameter)
{
    return AccessConversion(device, row, parameter, Access::Write);
}

bool ConversionStillShown(std::int32_t device, int row, const CParameter& parameter)
{
    return AccessConversion(device, row, parameter, Access::Look) != ConversionResult::Written;
}

bool WriteConversion(std::int32_t device, int row, const CParameter& parameter)
{
    return WriteConversionResult(device, row, parameter) == ConversionResult::Written;
}

bool ReadPanelMatrix(std::int32_t device, CMatrix& out)
{
    if (!WriteFeatureValue(device, kPageExt, kSlotSelect, kPanelSlot) || !IsStatusIdle(device)) {
        return false;
    }
    std::array<std::uint8_t, kPanelMatrixBytes> bytes{};
    if (!ReadFeatureArray(device, kPageExt, kPanelMatrix, bytes.data(), kPanelMatrixBytes) ||
        !IsStatusIdle(device)) {
        return false;
    }
    out = FixedDecodeMatrix32(FixedFromBytes32(bytes.data()), kFixedScalePanel);
    return true;
}

bool WritePanelMatrix(std::int32_t device, std::uint32_t slot, const CMatrix& m)
{
    if (!WriteFeatureValue(device, kPageExt, kSlotSelect, slot) || !IsStatusIdle(device)) {
        return false;
    }
    if (!FixedMatrixFits32(m, kFixedScalePanel)) {
        return false;
    }
    const FixedMatrix32 encoded = FixedEncodeMatrix32(m, kFixedScalePanel);
    std::int64_t sum = 0;
    for (const std::int32_t v : encoded) {
        sum += v;
    }
    if (sum == 0) {
        return false;
    }
    const auto bytes = FixedToBytes32(encoded);
    if (!WriteFeatureArray(device, kPageExt, kPanelMatrix, bytes.data(), kPanelMatrixBytes)) {
        return false;
    }
    return IsStatusIdle(device);
}
