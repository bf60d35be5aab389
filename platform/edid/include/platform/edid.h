#pragma once
// What a monitor's EDID base block tells about it: its primaries and white
// point, its name and its serials. The display pipeline and the display list
// both read EDIDs through this one parser, so a monitor has one name and one
// serial wherever the program looks for it. Every byte of an EDID is outside
// input; nothing here becomes part of a path.
//
// Descriptor texts (serial, name) are read as the standard writes them, up to
// 13 bytes ended by a line feed and padded with blanks, and as monitors in
// the field bend it: a NUL ends the text as a line feed does, a text without
// either runs to the descriptor's end, blanks at the end go, and any byte
// that is not printable ASCII reads as '?', so what names a monitor is always
// plain text. A text that is empty then counts as absent. Only blocks whose
// pixel clock and reserved byte are zero are descriptors; a detailed timing
// whose bytes happen to look like a tag is not read as one.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace edid {

struct EdidInfo {
    bool valid = false;                    // a base block with the fixed header
    std::uint16_t xy10[8]{};               // red x, y, green x, y, blue x, y, white x, y in 1/1024
    std::string name;                      // display product name descriptor, "" when absent
    std::string serialText;                // the first serial number descriptor, "" when absent
    std::vector<std::string> serialTexts;  // every serial number descriptor, in block order
    std::uint32_t serialNumber = 0;
    bool checksumOk = false;  // the 128 bytes sum to 0 modulo 256
    // The block's sum is right and its chromaticities can be a real display's
    // (ChromaticityPlausible): only then are they the monitor's colours.
    bool coloursUsable = false;
};

EdidInfo ParseEdid(const std::uint8_t* data, std::size_t size);

// The serial strings an EDID block carries: the text of every serial
// descriptor, then the numeric serial in decimal when non-zero. Empty for
// anything that is not an EDID base block.
std::vector<std::string> Serials(const std::uint8_t* data, std::size_t size);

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

}  // namespace edid
