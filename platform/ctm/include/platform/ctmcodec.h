#pragma once
// The display pipeline's colour transformation matrix as X servers and DRM
// drivers pass it: nine elements, row-major, each an S31.32 sign-magnitude
// number sent as two 32-bit items, the fraction word first. Also the decode
// and encode curves that make the matrix act on linear light where the driver
// has look-up tables before and after it.

#include <array>
#include <cstdint>
#include <vector>

namespace ctm {

inline constexpr int kItems = 18;
using CtmItems = std::array<std::uint32_t, kItems>;

// The largest element magnitude the supported drivers take: the display
// controllers' coefficient registers hold values below 4.
inline constexpr double kDriverLimit = 4.0;

// One element to its two items (fraction word, then sign and integer word),
// rounded to the nearest 2^-32. False for NaN and for magnitudes that do not
// fit 31 integer bits after rounding.
bool EncodeElement(double value, std::uint32_t& fraction, std::uint32_t& integer);
double DecodeElement(std::uint32_t fraction, std::uint32_t integer);

// A whole matrix; false, with out untouched, when an element is not
// encodable or its magnitude is not below kDriverLimit.
bool EncodeMatrix(const double m[9], CtmItems& out);
void DecodeMatrix(const CtmItems& items, double m[9]);

CtmItems IdentityItems();

// A driver's look-up table as the X server carries it: for each entry the
// 16-bit red, green, blue and a reserved 0, so 4 items per entry.
inline constexpr int kLutItemsPerEntry = 4;
inline constexpr int kLutEntries = 4096;
// The curves assume the gamma the colour model uses unless params.ini says
// otherwise.
inline constexpr double kPipelineGamma = 2.2;

// entry i = round(65535 * (i / (entries - 1))^exponent), the same value on
// all three channels. Decoding uses exponent = gamma, encoding 1 / gamma.
std::vector<std::uint16_t> CurveItems(int entries, double exponent);

}  // namespace ctm
