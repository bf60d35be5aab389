#pragma once
// Writing a simulation type's conversion into the monitor, by the matrix
// method of its model-table row, and the panel matrix of pre-matrix models.
// Every function here expects the caller to hold the monitor access guard.

#include <cstdint>

#include "engine/cmatrix.h"
#include "engine/cparameter.h"

// Whether a parameter set can be written to a monitor of a row at all.
enum class ConversionCheck {
    Ok,
    UnknownRow,   // no model-table row, so no matrix method
    NeverLoaded,  // encodes to all zeros: the parameters were never loaded
    Degenerate,   // loaded, but the inputs (all-zero vertices or chromaticities, ...)
                  // derive all zeros: a black screen
    OutOfRange,   // an element lies outside the row's 16-bit form
};

ConversionCheck CheckConversion(int row, const CParameter& parameter);

enum class ConversionResult {
    Written,    // the monitor's conversion changed and took the change
    Unchanged,  // the monitor already showed it; no matrix or slot switch written
    Refused,    // CheckConversion failed: nothing was written
    Failed,     // a feature is missing or an access failed
};

// The whole write, telling apart why nothing changed.
ConversionResult WriteConversionResult(std::int32_t device, int row, const CParameter& parameter);

// False only when the monitor certainly does not hold the conversion a write
// would leave (another client changed it); a failed read gives true. Writes
// nothing but the slot selection a reading needs.
bool ConversionStillShown(std::int32_t device, int row, const CParameter& parameter);

// True only when the conversion was changed and the change was accepted.
bool WriteConversion(std::int32_t device, int row, const CParameter& parameter);

// The panel matrix of the panel slot; out is untouched unless it was read.
bool ReadPanelMatrix(std::int32_t device, CMatrix& out);

// Writes m as the panel matrix of a slot; false without writing when m does
// not fit the 32-bit form or encodes to integers that sum to 0.
bool WritePanelMatrix(std::int32_t device, std::uint32_t slot, const CMatrix& m);
