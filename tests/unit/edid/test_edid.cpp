// What the program reads from an EDID: real monitors' blocks
// against what their makers' tools decode from them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/edid.h"

namespace {

std::vector<std::uint8_t> Hex(const char* text)
{
    std::vector<std::uint8_t> out;
    std::string digits;
    for (const char* p = text; *p; ++p) {
        if (*p != ' ' && *p != '\n') {
            digits.push_back(*p);
        }
    }
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
        out.push_back(static_cast<std::uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    }
    return out;
}

// Base blocks as edid-decode printed them, with the chromaticities it
// reported (red, green, blue, white; x then y, four decimals).
struct RealEdid {
    const char* what;
    const char* hex;
    std::array<std::uint32_t, 8> published;  // x10000
    const char* name;
    const char* serialText;
    std::uint32_t serialNumber;
};

const RealEdid kRealEdids[] = {
    {"kernel built-in 1024x768 EDID",
     "00 ff ff ff ff ff ff 00 31 d8 00 00 00 00 00 00"
     "05 16 01 03 6d 23 1a 78 ea 5e c0 a4 59 4a 98 25"
     "20 50 54 00 08 00 61 40 01 01 01 01 01 01 01 01"
     "01 01 01 01 01 01 64 19 00 40 41 00 26 30 08 90"
     "36 00 63 0a 11 00 00 18 00 00 00 ff 00 4c 69 6e"
     "75 78 20 23 30 0a 20 20 20 20 00 00 00 fd 00 3b"
     "3d 2f 31 07 00 0a 20 20 20 20 20 20 00 00 00 fc"
     "00 4c 69 6e 75 78 20 58 47 41 0a 20 20 20 00 55",
     {6416, 3486, 2919, 5957, 1474, 1250, 3125, 3281},
     "Linux XGA",
     "Linux #0",
     0},
    {"27-inch 4K HDMI monitor",
     "00 ff ff ff ff ff ff 00 54 f2 48 53 8d 01 35 01"
     "2b 23 01 03 80 3c 22 78 02 28 95 a7 55 4e a3 26"
     "0f 50 54 01 00 00 d1 c0 81 c0 01 00 01 00 01 00"
     "01 00 01 00 01 00 02 3a 80 18 71 38 2d 40 58 2c"
     "45 00 c4 8e 21 00 00 1e 9c 45 00 72 51 d0 1e 20"
     "6e 28 55 00 55 50 21 00 00 1e 00 00 00 fd 00 18"
     "50 1e 64 1e 00 0a 20 20 20 20 20 20 00 00 00 fc"
     "00 55 47 52 45 45 4e 2d 39 35 33 34 38 0a 01 c0",
     {6523, 3339, 3066, 6367, 1503, 595, 3134, 3291},
     "UGREEN-95348",
     "",
     20251021},
    {"7-inch HDMI panel without colour data",
     "00 ff ff ff ff ff ff 00 3a 49 03 00 01 00 00 00"
     "20 1e 01 03 80 10 09 00 0a 00 00 00 00 00 00 00"
     "00 00 00 00 00 00 01 01 01 01 01 01 01 01 01 01"
     "01 01 01 01 01 01 00 14 00 40 41 58 23 20 a0 20"
     "c8 00 9a 56 00 00 00 18 00 00 00 10 00 00 00 00"
     "00 00 00 00 00 00 00 00 00 00 00 00 00 10 00 00"
     "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 10"
     "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 9a",
     {0, 0, 0, 0, 0, 0, 0, 0},
     "",
     "",
     1},
};

TEST(EdidInfo, RealMonitorsDecodeToTheirPublishedPrimaries)
{
    for (const auto& r : kRealEdids) {
        const auto bytes = Hex(r.hex);
        ASSERT_EQ(bytes.size(), 128u) << r.what;
        std::uint16_t xy10[8];
        edid::DecodeChromaticity(&bytes[25], xy10);
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(edid::To10000(xy10[i]), r.published[static_cast<std::size_t>(i)])
                << r.what << " coordinate " << i;
        }
        const edid::EdidInfo info = edid::ParseEdid(bytes.data(), bytes.size());
        ASSERT_TRUE(info.valid) << r.what;
        EXPECT_EQ(info.name, r.name) << r.what;
        EXPECT_EQ(info.serialText, r.serialText) << r.what;
        EXPECT_EQ(info.serialNumber, r.serialNumber) << r.what;
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(edid::ChromaFeature(info.xy10[2 * i], info.xy10[2 * i + 1]),
                      r.published[static_cast<std::size_t>(2 * i)] |
                          (r.published[static_cast<std::size_t>(2 * i + 1)] << 16))
                << r.what << " feature " << 173 + i;
        }
    }
}

TEST(EdidInfo, TenBitValuesAndTheirRounding)
{
    struct Case {
        std::uint16_t v10;
        std::uint32_t x10000;
    };
    // Four decimals, the rest cut off: 1/1024 = 0.000977, 61/1024 = 0.059570,
    // 655/1024 = 0.639648, 1023/1024 = 0.999023.
    const Case cases[] = {{0, 0}, {1, 9}, {512, 5000}, {655, 6396}, {61, 595}, {1023, 9990}};
    for (const auto& c : cases) {
        EXPECT_EQ(edid::To10000(c.v10), c.x10000) << c.v10;
    }
    // All ones in both low-bit bytes and the high bytes: every value 1023.
    const std::uint8_t ones[10] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    std::uint16_t xy10[8];
    edid::DecodeChromaticity(ones, xy10);
    for (auto v : xy10) {
        EXPECT_EQ(v, 1023);
    }
    // Only the low bits of white y set: the last value alone is 1.
    const std::uint8_t low[10] = {0, 0x01, 0, 0, 0, 0, 0, 0, 0, 0};
    edid::DecodeChromaticity(low, xy10);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(xy10[i], 0) << i;
    }
    EXPECT_EQ(xy10[7], 1);
}

TEST(EdidInfo, AnythingButABaseBlockIsNotAnEdid)
{
    auto bytes = Hex(kRealEdids[0].hex);
    EXPECT_FALSE(edid::ParseEdid(bytes.data(), 127).valid);
    EXPECT_FALSE(edid::ParseEdid(nullptr, 128).valid);
    bytes[1] = 0;
    EXPECT_FALSE(edid::ParseEdid(bytes.data(), bytes.size()).valid);
}

TEST(EdidInfo, DescriptorTextStopsAtLineFeedOrNulAndDropsBlanks)
{
    auto bytes = Hex(kRealEdids[0].hex);
    // The serial descriptor (at 72) with a NUL in the middle of its text.
    bytes[72 + 5 + 3] = 0;
    const auto info = edid::ParseEdid(bytes.data(), bytes.size());
    EXPECT_EQ(info.serialText, "Lin");
    // A name filling all 13 bytes has no line feed.
    auto full = Hex(kRealEdids[0].hex);
    for (int i = 0; i < 13; ++i) {
        full[static_cast<std::size_t>(108 + 5 + i)] = static_cast<std::uint8_t>('A' + i);
    }
    EXPECT_EQ(edid::ParseEdid(full.data(), full.size()).name, "ABCDEFGHIJKLM");
}

// Malformed serial and name descriptors as monitors and adapters in the field
// send them. The display pipeline (a monitor's identity) and the display list
// (finding the display of a serial) read the same block, so both must take the
// same text from it, and that text must be printable.
struct MalformedCase {
    const char* what;
    std::vector<std::uint8_t> descriptor;  // 18 bytes at offset 72
    const char* text;                      // what is read, nullptr when nothing
};

std::vector<std::uint8_t> Descriptor(std::uint8_t tag, const std::string& data,
                                     std::uint8_t fill = ' ')
{
    std::vector<std::uint8_t> d(18, fill);
    d[0] = d[1] = d[2] = d[4] = 0;
    d[3] = tag;
    for (std::size_t i = 0; i < data.size() && i < 13; ++i) {
        d[5 + i] = static_cast<std::uint8_t>(data[i]);
    }
    return d;
}

std::vector<std::uint8_t> WithDescriptor(const std::vector<std::uint8_t>& descriptor)
{
    // The kernel's block with its serial descriptor (at 72) replaced; its
    // name (at 108) stays "Linux XGA", its numeric serial is 0.
    auto bytes = Hex(kRealEdids[0].hex);
    std::copy(descriptor.begin(), descriptor.end(), bytes.begin() + 72);
    return bytes;
}

TEST(EdidInfo, MalformedDescriptorsReadTheSameForThePipelineAndTheDisplayList)
{
    using namespace std::string_literals;
    auto timing = Descriptor(0xFF, "AB12\n");
    timing[0] = 0x64;  // a pixel clock: a detailed timing, whatever byte 3 holds
    auto reserved = Descriptor(0xFF, "AB12\n");
    reserved[2] = 0x01;
    const MalformedCase cases[] = {
        {"well formed: line feed and blanks", Descriptor(0xFF, "AB12\n"), "AB12"},
        {"all 13 bytes, no line feed", Descriptor(0xFF, "ABCDEFGHIJKLM"), "ABCDEFGHIJKLM"},
        {"blank padding without a line feed", Descriptor(0xFF, "AB12"), "AB12"},
        {"NUL padding without a line feed", Descriptor(0xFF, "AB12", 0), "AB12"},
        {"line feed, then NUL padding", Descriptor(0xFF, "AB12\n", 0), "AB12"},
        {"blanks before the NUL padding", Descriptor(0xFF, "AB12  ", 0), "AB12"},
        {"NUL inside the text", Descriptor(0xFF, "AB\0CD\n"s), "AB"},
        {"NUL first", Descriptor(0xFF, "\0AB12\n"s), nullptr},
        {"text after the line feed", Descriptor(0xFF, "AB\nCD"), "AB"},
        {"blanks only", Descriptor(0xFF, "\n"), nullptr},
        {"control byte",
         Descriptor(0xFF,
                    "A\x01"
                    "B\n"),
         "A?B"},
        {"carriage return before the line feed", Descriptor(0xFF, "AB12\r\n"), "AB12?"},
        {"byte above ASCII", Descriptor(0xFF, "caf\xE9\n"), "caf?"},
        {"tag in a detailed timing", timing, nullptr},
        {"reserved byte not zero", reserved, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto bytes = WithDescriptor(c.descriptor);
        const std::vector<std::string> expected =
            c.text ? std::vector<std::string>{c.text} : std::vector<std::string>{};
        EXPECT_EQ(edid::ParseEdid(bytes.data(), bytes.size()).serialText, c.text ? c.text : "");
        EXPECT_EQ(edid::Serials(bytes.data(), bytes.size()), expected);
        // A name descriptor's text follows the same rules.
        auto named = c.descriptor;
        if (named[3] == 0xFF) {
            named[3] = 0xFC;
        }
        auto nameBytes = Hex(kRealEdids[0].hex);
        std::copy(named.begin(), named.end(), nameBytes.begin() + 108);
        EXPECT_EQ(edid::ParseEdid(nameBytes.data(), nameBytes.size()).name, c.text ? c.text : "");
    }
}

TEST(EdidInfo, EverySerialDescriptorIsASerialAndTheFirstIsTheIdentity)
{
    auto bytes = WithDescriptor(Descriptor(0xFF, "\n"));  // an empty one first
    const auto second = Descriptor(0xFF, "SECOND\n");
    const auto third = Descriptor(0xFF, "THIRD\n");
    std::copy(second.begin(), second.end(), bytes.begin() + 90);
    std::copy(third.begin(), third.end(), bytes.begin() + 108);
    bytes[12] = 7;
    const auto info = edid::ParseEdid(bytes.data(), bytes.size());
    EXPECT_EQ(info.serialText, "SECOND");
    EXPECT_EQ(info.serialTexts, (std::vector<std::string>{"SECOND", "THIRD"}));
    EXPECT_EQ(edid::Serials(bytes.data(), bytes.size()),
              (std::vector<std::string>{"SECOND", "THIRD", "7"}));
}

}  // namespace
