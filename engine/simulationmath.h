#pragma once
// The software simulation's arithmetic written out plainly, one power
// function per channel. It is the definition the fast conversion must match
// byte for byte, its fallback for the rare values it cannot decide from its
// tables, and the yardstick of the benchmark.

#include <cstddef>
#include <cstdint>

#include "engine/cmatrix.h"

// Floor, or the ceiling when the fraction is 0.5 or more.
double RoundHalfUp(double v);

// table[i] = maximum * (i / (n - 1))^exponent for i = 0 .. n - 1, rounded
// half up when round is set.
void BuildGammaTableValues(double* table, int n, double exponent, double maximum, bool round);

// One linear value (0-255 scale) back to a code value: 255 * (value / 255)^(1 / gammaOut),
// negative (or not a number) gives 0, clamped to [0, 255], rounded half up.
uint8_t EncodeChannelPlain(double value, double gammaOut);

// Converts a bottom-up 24-bit image in place: decode by gammaIn, the matrix
// (evaluated left to right), encode by gammaOut; black pixels and the row
// padding stay as they are. A matrix that is not 3x3 changes nothing.
void ApplySimulationPlain(uint8_t* pixels, int32_t width, int32_t height, size_t rowBytes,
                          double gammaIn, double gammaOut, const CMatrix& m);

// Bytes per row of a 24-bit image: width * 3 rounded up to a multiple of 4.
size_t Dib24RowBytes(int32_t width);
