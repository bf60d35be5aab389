#pragma once
// What a monitor's EDID base block tells the display pipeline about it: its
// primaries and white point, its name and its serials. Every byte of an EDID
// is outside input; nothing here becomes part of a path.

#include <cstddef>
#include <cstdint>
#include <string>

namespace ctm {

struct EdidInfo {
    bool valid = false;       // a base block with the fixed header
    std::uint16_t xy10[8]{};  // red x, y, green x, y, blue x, y, white x, y in 1/1024
    std::string name;         // display product name descriptor, "" when absent
    std::string serialText;   // display serial number descriptor, "" when absent
    std::uint32_t serialNumber = 0;
    bool checksumOk = false;  // the 128 bytes sum to 0 modulo 256
    // The block's sum is right and its chromaticities can be a real display's
    // (ChromaticityPlausible): only then are they the monitor's colours.
    bool coloursUsable = false;
};

EdidInfo ParseEdid(const std::uint8_t* data, std::size_t size);

// Whether red, green, blue and white (in the order of EdidInfo::xy10) can
// describe a display: every point a chromaticity (y above 0, x + y at most 1),
// the primaries spanning a triangle of real size, white inside it. Blocks
// left blank, filled with ones, or with primaries repeated or on one line
// fail; their colours would give a conversion that does nothing or makes
// no physical sense.
bool ChromaticityPlausible(const std::uint16_t xy10[8]);

// The 10-bit coordinates of bytes 25-34, in the order of EdidInfo::xy10.
void DecodeChromaticity(const std::uint8_t bytes25to34[10], std::uint16_t xy10[8]);

// A 10-bit coordinate in the monitor's x10000 form, cut to four decimals
// as EDID decoders print it, so a panel's data sheet and the monitor agree.
std::uint32_t To10000(std::uint16_t v10);

// Chromaticity feature value: x * 10000 in bits 0-15, y * 10000 in 16-31.
std::uint32_t ChromaFeature(std::uint16_t x10, std::uint16_t y10);

}  // namespace ctm
