/*
 * Converts colour matrices between doubles and the items that drivers take, and computes the
 * tables that surround the matrix. The matrix functions go through the element functions one by
 * one, with element i at items 2i and 2i + 1. Nothing here keeps state between calls.
 */
#include "platform/ctmcodec.h"

#include <cmath>

namespace ctm {

namespace {

constexpr double kTwo32 = 4294967296.0;

}  // namespace

bool EncodeElement(double value, std::uint32_t& fraction, std::uint32_t& integer)
{
    if (std::isnan(value)) {
        return false;
    }
    // Scaling by 2^32 turns the value into one integer whose halves are the two items. For -1.5 it
    // is 0x180000000: fraction 0x80000000, integer 1, and 0x80000001 once the sign is set.
    const double magnitude = std::round(std::fabs(value) * kTwo32);
    // 63 magnitude bits: 31 integer bits and 32 fraction bits.
    if (!(magnitude < 9223372036854775808.0)) {
        return false;
    }
    const auto bits = static_cast<std::uint64_t>(magnitude);
    fraction = static_cast<std::uint32_t>(bits & 0xFFFFFFFFu);
    integer = static_cast<std::uint32_t>(bits >> 32);
    // A value that rounds to zero has no sign: there is only one zero.
    if (std::signbit(value) && bits != 0) {
        integer |= 0x80000000u;
    }
    return true;
}

double DecodeElement(std::uint32_t fraction, std::uint32_t integer)
{
    const double magnitude =
        static_cast<double>(integer & 0x7FFFFFFFu) + static_cast<double>(fraction) / kTwo32;
    return (integer & 0x80000000u) ? -magnitude : magnitude;
}

bool EncodeMatrix(const double m[9], CtmItems& out)
{
    // Filled on the side, so that a failure part-way leaves out as it was.
    CtmItems items{};
    for (int i = 0; i < 9; ++i) {
        // Written as a negated comparison so that NaN is refused as well.
        if (!(std::fabs(m[i]) < kDriverLimit) ||
            !EncodeElement(m[i], items[static_cast<std::size_t>(2 * i)],
                           items[static_cast<std::size_t>(2 * i + 1)])) {
            return false;
        }
    }
    out = items;
    return true;
}

void DecodeMatrix(const CtmItems& items, double m[9])
{
    for (int i = 0; i < 9; ++i) {
        m[i] = DecodeElement(items[static_cast<std::size_t>(2 * i)],
                             items[static_cast<std::size_t>(2 * i + 1)]);
    }
}

CtmItems IdentityItems()
{
    CtmItems items{};
    // Steps along the diagonal, elements 0, 4 and 8, whose integer words are items 1, 9 and 17.
    for (int i = 0; i < 9; i += 4) {
        items[static_cast<std::size_t>(2 * i + 1)] = 1;
    }
    return items;
}

std::vector<std::uint16_t> CurveItems(int entries, double exponent)
{
    std::vector<std::uint16_t> items;
    // A single entry would make the division below 0 / 0.
    if (entries < 2) {
        return items;
    }
    items.reserve(static_cast<std::size_t>(entries) * kLutItemsPerEntry);
    for (int i = 0; i < entries; ++i) {
        const double x = static_cast<double>(i) / (entries - 1);
        // With 3 entries and exponent 2 the values are 0, 16384 (from 16383.75) and 65535.
        const auto v = static_cast<std::uint16_t>(std::lround(65535.0 * std::pow(x, exponent)));
        items.insert(items.end(), {v, v, v, 0});
    }
    return items;
}

}  // namespace ctm
