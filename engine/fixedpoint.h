#pragma once
// The fixed-point forms in which the monitor holds matrices, shared by every
// reader and writer: a value is multiplied by the scale and truncated toward
// zero; the 16-bit form keeps the low 16 bits of that integer, the panel form
// the low 32 bits. Writers check FixedFits* first and refuse a matrix that
// would wrap instead of sending the monitor a different matrix.

#include <array>
#include <cstdint>

#include "engine/cmatrix.h"

inline constexpr double kFixedScaleMethod2 = 8192.0;     // 16-bit slot matrices
inline constexpr double kFixedScaleMethod01 = 512.0;     // 16-bit matrices of methods 0 and 1
inline constexpr double kFixedScalePanel = 536870912.0;  // 2^29, 32-bit panel matrix

using FixedMatrix16 = std::array<int16_t, 9>;
using FixedMatrix32 = std::array<int32_t, 9>;

// Infinite and not-a-number values encode to 0.
int16_t FixedEncode16(double value, double scale);
int32_t FixedEncode32(double value, double scale);
double FixedDecode(int32_t encoded, double scale);

// True when value lies in [-2^15 / scale, 2^15 / scale) (16-bit) or
// [-2^31 / scale, 2^31 / scale) (32-bit): [-4, 4) at 8192 and at 2^29,
// [-64, 64) at 512.
bool FixedFits16(double value, double scale);
bool FixedFits32(double value, double scale);

// Row-major over a 3x3 matrix; any other shape encodes to zeros and never
// fits.
FixedMatrix16 FixedEncodeMatrix16(const CMatrix& m, double scale);
FixedMatrix32 FixedEncodeMatrix32(const CMatrix& m, double scale);
bool FixedMatrixFits16(const CMatrix& m, double scale);
bool FixedMatrixFits32(const CMatrix& m, double scale);
CMatrix FixedDecodeMatrix16(const FixedMatrix16& encoded, double scale);
CMatrix FixedDecodeMatrix32(const FixedMatrix32& encoded, double scale);

// Little-endian byte images as the monitor-control library passes them
// (18 and 36 bytes).
std::array<uint8_t, 18> FixedToBytes16(const FixedMatrix16& encoded);
std::array<uint8_t, 36> FixedToBytes32(const FixedMatrix32& encoded);
FixedMatrix16 FixedFromBytes16(const uint8_t* bytes);
FixedMatrix32 FixedFromBytes32(const uint8_t* bytes);
