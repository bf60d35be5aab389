/*
 * Builds a tiny BMP in memory and hands it to ReadBmp, first intact in each mix of depth and row
 * order, then with one field spoiled or the end cut off. Intact files must give the same pixels
 * however they are stored. Refused ones must return false with a message, and the last test also
 * pins the wording of the messages and the size computed from the headers alone.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/hueweave-sim/bmpreader.h"

namespace {

// Stores the low byte first, the order BMP uses, whatever the host's own order. Put32 builds on
// it, so the low half goes first there too.
void Put16(std::vector<uint8_t>& b, size_t o, uint32_t v)
{
    b[o] = static_cast<uint8_t>(v);
    b[o + 1] = static_cast<uint8_t>(v >> 8);
}

void Put32(std::vector<uint8_t>& b, size_t o, uint32_t v)
{
    Put16(b, o, v & 0xFFFF);
    Put16(b, o + 2, v >> 16);
}

// A 3x2 picture: top row red, green, blue; bottom row white, black, grey.
const uint32_t kPicture[6] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000, 0x808080};

// Makes a file with a 14-byte file header, a 40-byte info header and then the pixels, hence the 54
// used as size and offset.
std::vector<uint8_t> Bitmap(int bits, bool topDown)
{
    // Rows are padded to a multiple of 4 bytes. At 24 bits, (72 + 31) / 32 * 4 gives 12 bytes for
    // 9 bytes of pixels; at 32 bits the row is exactly 12, so either file has 78 bytes.
    const size_t rowBytes = (3 * static_cast<size_t>(bits) + 31) / 32 * 4;
    std::vector<uint8_t> b(54 + rowBytes * 2, 0);
    b[0] = 'B';
    b[1] = 'M';
    Put32(b, 2, static_cast<uint32_t>(b.size()));
    Put32(b, 10, 54);
    Put32(b, 14, 40);
    Put32(b, 18, 3);
    // A negative height marks rows stored from the top down.
    Put32(b, 22, topDown ? static_cast<uint32_t>(-2) : 2u);
    Put16(b, 26, 1);
    Put16(b, 28, static_cast<uint32_t>(bits));
    for (int y = 0; y < 2; ++y) {
        // In the usual bottom-up order the last picture row comes first in the file, so row 0 goes
        // to stored row 1.
        const size_t stored = topDown ? static_cast<size_t>(y) : static_cast<size_t>(1 - y);
        for (int x = 0; x < 3; ++x) {
            const uint32_t rgb = kPicture[y * 3 + x];
            uint8_t* p = b.data() + 54 + stored * rowBytes + static_cast<size_t>(x * bits / 8);
            // Pixels are stored blue, green, red. At 32 bits the fourth byte stays 0.
            p[0] = static_cast<uint8_t>(rgb);
            p[1] = static_cast<uint8_t>(rgb >> 8);
            p[2] = static_cast<uint8_t>(rgb >> 16);
        }
    }
    return b;
}

}  // namespace

TEST(BmpReader, ReadsTwentyFourAndThirtyTwoBitsEitherWayUp)
{
    for (int bits : {24, 32}) {
        for (bool topDown : {false, true}) {
            const auto file = Bitmap(bits, topDown);
            RgbImage image;
            std::string error;
            ASSERT_TRUE(ReadBmp(file.data(), file.size(), image, error))
                << bits << " " << topDown << ": " << error;
            EXPECT_EQ(image.width, 3);
            EXPECT_EQ(image.height, 2);
            EXPECT_EQ(image.pixels, std::vector<uint32_t>(kPicture, kPicture + 6))
                << bits << " " << topDown;
        }
    }
}

TEST(BmpReader, RefusesWhatItCannotReadSafely)
{
    // A row with keep set cuts the file, a row with offset 0 spoils the first letter, and the
    // others overwrite one header field, 16 bits long if wide is set and 32 otherwise. 0xFFFFFFFD
    // is a width of -3, and 0x80000000 is the one height whose sign cannot be flipped in 32 bits.
    const struct {
        const char* name;
        size_t offset;  // field to spoil, 0 for a cut
        uint32_t value;
        size_t keep;  // bytes kept of the file
        bool wide;
    } cases[] = {
        {"cut in the pixels", 0, 0, 60, false},
        {"cut in the header", 0, 0, 40, false},
        {"not BM", 0, 'X', 0, false},
        {"compressed", 30, 1, 0, false},
        {"8 bits", 28, 8, 0, true},
        {"zero width", 18, 0, 0, false},
        {"negative width", 18, 0xFFFFFFFD, 0, false},
        {"zero height", 22, 0, 0, false},
        {"huge", 18, 0x40000000, 0, false},
        {"most negative height", 22, 0x80000000, 0, false},
        {"pixels beyond the end", 10, 0xFFFFFFF0, 0, false},
        {"pixels inside the header", 10, 20, 0, false},
        {"short header", 14, 12, 0, false},
    };
    for (const auto& c : cases) {
        auto file = Bitmap(24, false);
        if (c.keep) {
            file.resize(c.keep);
        } else if (c.offset == 0) {
            file[0] = static_cast<uint8_t>(c.value);
        } else if (c.wide) {
            Put16(file, c.offset, c.value);
        } else {
            Put32(file, c.offset, c.value);
        }
        RgbImage image;
        std::string error;
        EXPECT_FALSE(ReadBmp(file.data(), file.size(), image, error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
}

TEST(BmpReader, EachRefusalSaysWhatIsWrong)
{
    const auto good = Bitmap(24, false);
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        const char* reason;
    };
    auto offset = [&](uint32_t v) {
        auto b = good;
        Put32(b, 10, v);
        return b;
    };
    auto size = [&](uint32_t w, uint32_t h) {
        auto b = good;
        Put32(b, 18, w);
        Put32(b, 22, h);
        return b;
    };
    // "Last row cut" removes one byte of the 78, which is only row padding, and is still refused.
    // "Too large" asks for 20000 * 20000 = 400000000 pixels, above the limit of 268435456.
    const Case cases[] = {
        {"offset 0", offset(0), "pixel offset 0 points into its headers"},
        {"offset in the headers", offset(53), "pixel offset 53 points into its headers"},
        {"offset far beyond", offset(0xFFFFFFF0u), "pixel offset 4294967280 lies beyond the end"},
        {"last row cut", std::vector<uint8_t>(good.begin(), good.end() - 1), "truncated"},
        {"pixels missing", std::vector<uint8_t>(good.begin(), good.begin() + 54), "truncated"},
        {"too large", size(20000, 20000), "larger than the 268435456 pixels"},
    };
    for (const auto& c : cases) {
        RgbImage image;
        std::string error;
        EXPECT_FALSE(ReadBmp(c.file.data(), c.file.size(), image, error)) << c.what;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    }
    uint64_t needed = 0;
    std::string error;
    // The 54 header bytes are enough to work out the full length of 78, so a caller can learn how
    // much to read before it has the pixels.
    ASSERT_TRUE(BmpFileSize(good.data(), 54, needed, error)) << error;
    EXPECT_EQ(needed, good.size());
}
