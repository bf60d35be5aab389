/*
 * Turns 3x3 matrices of doubles into fixed-point integers and back, and those integers into
 * little-endian bytes and back. Encoding goes through LowBits, which wraps a value that is too
 * large, while the range tests go through Fits and encode nothing. The encoders do not run the
 * tests, so a caller that must not wrap asks first, with the same scale. Decoding needs that scale
 * too, since the integers do not carry it.
 */
#include "engine/fixedpoint.h"

#include <cmath>

namespace {

// Low `bits` bits of trunc(value * scale) as an unsigned number. fmod is
// exact, so this is right for every finite product, not only for those that
// fit a 64-bit integer.
uint64_t LowBits(double value, double scale, int bits)
{
    const double product = std::trunc(value * scale);
    // Catches a product that overflowed as well as a bad value: fmod of an infinity is NaN, and
    // converting NaN to an integer is undefined.
    if (!std::isfinite(product)) {
        return 0;
    }
    const double modulus = std::ldexp(1.0, bits);
    double rest = std::fmod(product, modulus);  // (-modulus, modulus), sign of product
    // Adding the modulus gives the two's-complement pattern: -1.0 at scale 8192 in 16 bits is
    // -8192, then 57344 (0xE000), which reads as -8192 once signed.
    if (rest < 0) {
        rest += modulus;
    }
    return static_cast<uint64_t>(rest);
}

bool Fits(double value, double scale, int bits)
{
    // At scale 8192 and 16 bits the limit is 4: -4 encodes to -32768, but 4 would become 32768 and
    // wrap to -4, so the upper end is excluded. NaN fails both comparisons.
    const double limit = std::ldexp(1.0, bits - 1) / scale;
    return value >= -limit && value < limit;
}

bool Is3x3(const CMatrix& m)
{
    return m.Rows() == 3 && m.Cols() == 3;
}

bool AllElementsFit(const CMatrix& m, double scale, int bits)
{
    // The loop below reads nine elements, so the shape has to be settled first.
    if (!Is3x3(m)) {
        return false;
    }
    for (int k = 0; k < 9; ++k) {
        if (!Fits(m.Data()[k], scale, bits)) {
            return false;
        }
    }
    return true;
}

}  // namespace

int16_t FixedEncode16(double value, double scale)
{
    return static_cast<int16_t>(static_cast<uint16_t>(LowBits(value, scale, 16)));
}

int32_t FixedEncode32(double value, double scale)
{
    return static_cast<int32_t>(static_cast<uint32_t>(LowBits(value, scale, 32)));
}

double FixedDecode(int32_t encoded, double scale)
{
    // Truncation is not undone: 0.3 at 8192 is stored as 2457 and comes back as about 0.29993.
    return encoded / scale;
}

bool FixedFits16(double value, double scale)
{
    return Fits(value, scale, 16);
}

bool FixedFits32(double value, double scale)
{
    return Fits(value, scale, 32);
}

FixedMatrix16 FixedEncodeMatrix16(const CMatrix& m, double scale)
{
    FixedMatrix16 out{};
    if (Is3x3(m)) {
        for (size_t i = 0; i < out.size(); ++i) {
            out[i] = FixedEncode16(m.Data()[i], scale);
        }
    }
    return out;
}

FixedMatrix32 FixedEncodeMatrix32(const CMatrix& m, double scale)
{
    FixedMatrix32 out{};
    if (Is3x3(m)) {
        for (size_t i = 0; i < out.size(); ++i) {
            out[i] = FixedEncode32(m.Data()[i], scale);
        }
    }
    return out;
}

bool FixedMatrixFits16(const CMatrix& m, double scale)
{
    return AllElementsFit(m, scale, 16);
}

bool FixedMatrixFits32(const CMatrix& m, double scale)
{
    return AllElementsFit(m, scale, 32);
}

CMatrix FixedDecodeMatrix16(const FixedMatrix16& encoded, double scale)
{
    CMatrix m(3, 3);
    for (size_t i = 0; i < encoded.size(); ++i) {
        m.Data()[i] = FixedDecode(encoded[i], scale);
    }
    return m;
}

CMatrix FixedDecodeMatrix32(const FixedMatrix32& encoded, double scale)
{
    CMatrix m(3, 3);
    for (size_t i = 0; i < encoded.size(); ++i) {
        m.Data()[i] = FixedDecode(encoded[i], scale);
    }
    return m;
}

std::array<uint8_t, 18> FixedToBytes16(const FixedMatrix16& encoded)
{
    std::array<uint8_t, 18> bytes{};
    for (size_t i = 0; i < encoded.size(); ++i) {
        // -8192 becomes 0xE000 here and is stored as 00, then E0.
        const auto v = static_cast<uint16_t>(encoded[i]);
        bytes[2 * i] = static_cast<uint8_t>(v & 0xFF);
        bytes[2 * i + 1] = static_cast<uint8_t>(v >> 8);
    }
    return bytes;
}

std::array<uint8_t, 36> FixedToBytes32(const FixedMatrix32& encoded)
{
    std::array<uint8_t, 36> bytes{};
    for (size_t i = 0; i < encoded.size(); ++i) {
        const auto v = static_cast<uint32_t>(encoded[i]);
        for (size_t b = 0; b < 4; ++b) {
            bytes[4 * i + b] = static_cast<uint8_t>((v >> (8 * b)) & 0xFF);
        }
    }
    return bytes;
}

// Reads 18 bytes without a length check; the caller guarantees them.
FixedMatrix16 FixedFromBytes16(const uint8_t* bytes)
{
    FixedMatrix16 out{};
    for (size_t i = 0; i < out.size(); ++i) {
        const auto v = static_cast<uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
        out[i] = static_cast<int16_t>(v);
    }
    return out;
}

FixedMatrix32 FixedFromBytes32(const uint8_t* bytes)
{
    FixedMatrix32 out{};
    for (size_t i = 0; i < out.size(); ++i) {
        uint32_t v = 0;
        for (size_t b = 0; b < 4; ++b) {
            // Widened before the shift, because a byte promoted to int and shifted by 24 could
            // reach the sign bit.
            v |= static_cast<uint32_t>(bytes[4 * i + b]) << (8 * b);
        }
        out[i] = static_cast<int32_t>(v);
    }
    return out;
}
