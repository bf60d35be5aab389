#include "platform/edid.h"

#include <cstring>
#include <utility>

namespace edid {

namespace {

// The text of a descriptor's 13 data bytes (the rules are in the header).
std::string DescriptorText(const std::uint8_t* p)
{
    std::string text;
    for (int i = 0; i < 13 && p[i] != '\n' && p[i] != 0; ++i) {
        text.push_back(p[i] >= 0x20 && p[i] <= 0x7E ? static_cast<char>(p[i]) : '?');
    }
    while (!text.empty() && text.back() == ' ') {
        text.pop_back();
    }
    return text;
}

}  // namespace

void DecodeChromaticity(const std::uint8_t b[10], std::uint16_t xy10[8])
{
    // Byte 0 holds the low bits of red and green, byte 1 of blue and white,
    // two bits per coordinate from the top; bytes 2-9 the high eight bits.
    for (int i = 0; i < 8; ++i) {
        const std::uint8_t low = b[i / 4];
        const int shift = 6 - 2 * (i % 4);
        xy10[i] = static_cast<std::uint16_t>((b[2 + i] << 2) | ((low >> shift) & 3));
    }
}

std::uint32_t To10000(std::uint16_t v10)
{
    return static_cast<std::uint32_t>(v10) * 10000u / 1024u;
}

std::uint32_t ChromaFeature(std::uint16_t x10, std::uint16_t y10)
{
    return To10000(x10) | (To10000(y10) << 16);
}

bool ChromaticityPlausible(const std::uint16_t xy10[8])
{
    constexpr double kUnit = 1024.0;
    // About a twentieth of the sRGB triangle; the narrowest panels in use span
    // more than half of it.
    constexpr double kMinArea = 0.005;
    double x[4];
    double y[4];
    for (int i = 0; i < 4; ++i) {
        x[i] = xy10[2 * i] / kUnit;
        y[i] = xy10[2 * i + 1] / kUnit;
        if (y[i] <= 0.0 || x[i] + y[i] > 1.0) {
            return false;
        }
    }
    // Twice the signed area of the triangle a, b, c.
    const auto cross = [&](int a, int b, double px, double py) {
        return (x[b] - x[a]) * (py - y[a]) - (y[b] - y[a]) * (px - x[a]);
    };
    const double area2 = cross(0, 1, x[2], y[2]);
    if (area2 / 2.0 < kMinArea && -area2 / 2.0 < kMinArea) {
        return false;
    }
    // White on the inner side of each edge, as the third corner is.
    const double sides[3] = {cross(0, 1, x[3], y[3]), cross(1, 2, x[3], y[3]),
                             cross(2, 0, x[3], y[3])};
    for (const double side : sides) {
        if (side * area2 <= 0.0) {
            return false;
        }
    }
    return true;
}

EdidInfo ParseEdid(const std::uint8_t* data, std::size_t size)
{
    static const std::uint8_t header[8] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
    EdidInfo info;
    if (!data || size < 128 || std::memcmp(data, header, sizeof header) != 0) {
        return info;
    }
    info.valid = true;
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < 128; ++i) {
        sum = static_cast<std::uint8_t>(sum + data[i]);
    }
    info.checksumOk = sum == 0;
    DecodeChromaticity(data + 25, info.xy10);
    // A block damaged on its way (a switch, an adapter) can still name its
    // monitor, but its colours are not to be trusted.
    info.coloursUsable = info.checksumOk && ChromaticityPlausible(info.xy10);
    info.serialNumber =
        static_cast<std::uint32_t>(data[12]) | (static_cast<std::uint32_t>(data[13]) << 8) |
        (static_cast<std::uint32_t>(data[14]) << 16) | (static_cast<std::uint32_t>(data[15]) << 24);
    for (std::size_t d = 54; d + 18 <= 126; d += 18) {
        const std::uint8_t* p = data + d;
        if (p[0] != 0 || p[1] != 0 || p[2] != 0) {
            continue;  // a detailed timing, not a descriptor
        }
        std::string text = DescriptorText(p + 5);
        if (text.empty()) {
            continue;
        }
        if (p[3] == 0xFF) {
            info.serialTexts.push_back(std::move(text));
        } else if (p[3] == 0xFC && info.name.empty()) {
            info.name = std::move(text);
        }
    }
    if (!info.serialTexts.empty()) {
        info.serialText = info.serialTexts.front();
    }
    return info;
}

std::vector<std::string> Serials(const std::uint8_t* data, std::size_t size)
{
    EdidInfo info = ParseEdid(data, size);
    std::vector<std::string> serials = std::move(info.serialTexts);
    if (info.valid && info.serialNumber != 0) {
        serials.push_back(std::to_string(info.serialNumber));
    }
    return serials;
}

}  // namespace edid
