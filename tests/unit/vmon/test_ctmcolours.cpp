// Which colours a display-pipeline monitor is given: its EDID's, when the
// block is intact and they can be a real display's, else those of sRGB.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "libpanelctl/model/ctmstate.h"
#include "platform/edid.h"
#include "tests/support/cfakectmdriver.h"

namespace {

using Xy10 = std::array<std::uint16_t, 8>;

// Red x, y, green x, y, blue x, y, white x, y in 1/1024.
constexpr Xy10 kGood{655, 338, 307, 614, 154, 61, 320, 337};
// sRGB in the monitor's x10000 form.
constexpr std::uint32_t kSrgb[4] = {6400u | (3300u << 16), 3000u | (6000u << 16),
                                    1500u | (600u << 16), 3127u | (3290u << 16)};

// One row drives two tests: breakSum spoils the checksum after the block is built, and usable is
// the verdict expected both from the parser and from the state built on the block.
struct EdidCase {
    const char* what;
    Xy10 xy10;
    bool breakSum;
    bool usable;
};

// Each bad row breaks its own rule. On one line, (600,300), (400,200) and (200,100) all have y =
// x/2, so the triangle has no area. White at (100,800) has x + y = 900, still under 1024, so only
// its place above the triangle's top corner, green at 614, rules it out. Red at 900 + 600 = 1500
// exceeds 1024. The last row reuses kGood, so that nothing but the checksum can fail it.
const EdidCase kCases[] = {
    {"a panel's own primaries", kGood, false, true},
    {"a narrow-gamut panel", {580, 350, 330, 560, 170, 120, 320, 337}, false, true},
    {"all zero", {0, 0, 0, 0, 0, 0, 0, 0}, false, false},
    {"all at the maximum", {1023, 1023, 1023, 1023, 1023, 1023, 1023, 1023}, false, false},
    {"three identical primaries", {320, 337, 320, 337, 320, 337, 320, 337}, false, false},
    {"red and green the same", {655, 338, 655, 338, 154, 61, 320, 337}, false, false},
    {"primaries on one line", {600, 300, 400, 200, 200, 100, 320, 337}, false, false},
    {"white y = 0", {655, 338, 307, 614, 154, 61, 320, 0}, false, false},
    {"blue y = 0", {655, 338, 307, 614, 154, 0, 320, 337}, false, false},
    {"white outside the primaries", {655, 338, 307, 614, 154, 61, 100, 800}, false, false},
    {"x + y above 1", {900, 600, 307, 614, 154, 61, 320, 337}, false, false},
    {"good primaries, wrong checksum", kGood, true, false},
};

// The serial text is the same in every row, which lets the parser test check that the serial is
// read whatever the colours are.
std::vector<std::uint8_t> Block(const EdidCase& c)
{
    hwtest::FakeEdid e;
    e.xy10 = c.xy10;
    e.serialText = "COLOUR01";
    auto bytes = hwtest::MakeEdid(e);
    if (c.breakSum) {
        // Byte 127 is the checksum of an EDID base block, whose 128 bytes must add up to 0 modulo
        // 256. One more makes the sum 1, and the cast lets 255 wrap to 0.
        bytes[127] = static_cast<std::uint8_t>(bytes[127] + 1);
    }
    return bytes;
}

TEST(CtmColours, NonsenseEdidColoursAreNotTrusted)
{
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        const auto bytes = Block(c);
        const edid::EdidInfo info = edid::ParseEdid(bytes.data(), bytes.size());
        // A wrong checksum still leaves the block valid: valid, checksumOk and coloursUsable are
        // separate answers, and only the last two may be false here.
        ASSERT_TRUE(info.valid);
        EXPECT_EQ(info.checksumOk, !c.breakSum);
        EXPECT_EQ(info.coloursUsable, c.usable);
        EXPECT_EQ(info.serialText, "COLOUR01") << "who the monitor is does not depend on it";
    }
}

TEST(CtmColours, AMonitorWithUnusableEdidColoursIsGivenThoseOfSrgb)
{
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        ctm::CtmOutput output;
        output.output = 77;
        output.name = "HDMI-A-0";
        output.connected = true;
        output.hasCtm = true;
        output.edid = Block(c);
        auto state = std::make_unique<ctm::CtmState>();
        std::string error;
        ASSERT_TRUE(ctm::BuildState(":0", output, *state, error)) << error;
        for (int i = 0; i < 4; ++i) {
            // Pair i sits at 2i and 2i + 1, so i = 0 is red and i = 3 is white at elements 6 and
            // 7. The result has the same packed form as kSrgb, x in the low 16 bits and y in the
            // high ones.
            const std::uint32_t fromEdid =
                edid::ChromaFeature(c.xy10[static_cast<std::size_t>(2 * i)],
                                    c.xy10[static_cast<std::size_t>(2 * i + 1)]);
            EXPECT_EQ(state->model.chroma[i], c.usable ? fromEdid : kSrgb[i]) << "colour " << i;
        }
    }
}

TEST(CtmColours, AnOutputWithoutEdidIsGivenThoseOfSrgbToo)
{
    // The edid member stays empty, and the state must still be built instead of being refused.
    ctm::CtmOutput output;
    output.output = 78;
    output.name = "DP-1";
    auto state = std::make_unique<ctm::CtmState>();
    std::string error;
    ASSERT_TRUE(ctm::BuildState(":0", output, *state, error)) << error;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(state->model.chroma[i], kSrgb[i]);
    }
}

}  // namespace
