// The software simulation of a capture: the fast conversion against the
// plain arithmetic, the bitmap layout, and the grab through the platform's
// capture interface (an in-memory screen here; the X11 grab has its own test).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "engine/cdisplayarea.h"
#include "engine/cparameter.h"
#include "engine/csimulationkernel.h"
#include "engine/simulationmath.h"
#include "engine/standardderivation.h"
#include "platform/cfakescreencapture.h"
#include "tests/support/hwtest.h"
#include "tests/support/matrixhelpers.h"

using hwtest::Matrix3;

namespace {

// Runs the standard derivation with its default inputs and keeps only the RGB to RGB matrix of the
// result.
CMatrix Derived(SimulationType type)
{
    CParameter p;
    DeriveStandard(DefaultStandardInputs(type), type, p);
    return p.m_rgbToRgb;
}

// A bottom-up image of random colours, every grey level and the primaries,
// with rows of an odd width so that padding is present.
std::vector<uint8_t> TestImage(int32_t width, int32_t height, unsigned seed)
{
    // Padding bytes that are not zero, so that writing to them shows.
    std::vector<uint8_t> img(Dib24RowBytes(width) * static_cast<size_t>(height), 0xA5);
    // The sequence of mt19937 is fixed by the C++ standard, so a seed gives the same image on each
    // platform.
    std::mt19937 rng(seed);
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* p = img.data() + Dib24RowBytes(width) * static_cast<size_t>(y);
        for (int32_t x = 0; x < width; ++x, p += 3) {
            const int i = y * width + x;
            // Drawn for each pixel, even where a branch below replaces it, so the random colours
            // do not shift when the branches change.
            uint32_t rgb = rng() & 0xFFFFFF;
            if (i < 256) {
                rgb = 0x010101u * static_cast<uint32_t>(i);
            } else if (i < 256 * 4) {
                // i >> 8 is 1, 2 or 3 here and selects blue, green or red: i = 600 gives a shift
                // of 8 and level 600 - 512 = 88, a pure green. An image needs at least 1024 pixels
                // to hold the greys and all three ramps.
                rgb = static_cast<uint32_t>(i & 0xFF) << (8 * ((i >> 8) - 1));
            } else if (i % 7 == 0) {
                rgb = 0;  // black among colours
            } else if (i % 5 == 0) {
                // Runs of one colour, as screens have them.
                const uint8_t* left = p - 3;
                // In the first column these bytes are the end of the row before, padding included.
                // That stays inside the buffer, because i is at least 1024 here and so the first
                // column cannot belong to row 0.
                rgb = (uint32_t{left[2]} << 16) | (uint32_t{left[1]} << 8) | left[0];
            }
            p[0] = static_cast<uint8_t>(rgb);
            p[1] = static_cast<uint8_t>(rgb >> 8);
            p[2] = static_cast<uint8_t>(rgb >> 16);
        }
    }
    return img;
}

// Returns a count so that a failure prints one number and not two whole images. Unequal sizes
// start from the larger size, which keeps the result above zero even if the common part agrees.
size_t DifferingBytes(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    size_t differing = a.size() == b.size() ? 0 : std::max(a.size(), b.size());
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        differing += a[i] != b[i];
    }
    return differing;
}

// One setup of the kernel; name only labels a failure.
struct KernelCase {
    const char* name;
    double gammaIn;
    double gammaOut;
    CMatrix m;
};

}  // namespace

TEST(SimulationKernel, GivesThePlainArithmeticsBytes)
{
    // The seed fixes the engine, but the standard leaves the algorithm of
    // uniform_real_distribution open, so the random matrix may differ between standard libraries.
    // The test does not depend on its values, as both conversions get the same matrix.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> coefficient(-1.5, 2.5);
    CMatrix random(3, 3);
    for (int i = 0; i < 9; ++i) {
        random.Data()[i] = coefficient(rng);
    }
    // The zero, negative and not-a-number gammas have no sensible picture as their result. They
    // are here because the kernel must agree with the plain arithmetic for them too, whichever
    // path it takes inside.
    const KernelCase cases[] = {
        {"protan 2.2", 2.2, 2.2, Derived(TypeP)},
        {"deutan 2.2", 2.2, 2.2, Derived(TypeD)},
        {"tritan 1.8", 1.8, 1.8, Derived(TypeT)},
        {"identity 2.2", 2.2, 2.2, CMatrix::Identity(3)},
        {"identity linear", 1.0, 1.0, CMatrix::Identity(3)},
        {"random, unequal gammas", 2.4, 1.6, random},
        {"random, low gamma", 0.45, 0.3, random},
        {"steep encoding", 2.2, 40.0, random},
        {"several codes per bucket", 2.2, 0.1, random},
        {"several codes per bucket, dark", 2.2, 0.05,
         Matrix3({0.01, 0, 0, 0, 0.02, 0, 0, 0, 0.004})},
        {"beyond the prepared gammas", 2.2, 100.0, random},
        {"zero encoding gamma", 2.2, 0.0, random},
        {"negative encoding gamma", 2.2, -1.5, random},
        {"not-a-number gamma", 2.2, nan, random},
        {"zero decoding gamma", 0.0, 2.2, random},
        {"negative decoding gamma", -1.0, 2.2, random},
        {"all zero", 2.2, 2.2, CMatrix(3, 3)},
        {"brightening", 2.2, 2.2, Matrix3({3, 0, 0, 0, 2, 0, -1, 0, 1.5})},
        {"not a number", 2.2, 2.2, Matrix3({nan, 0, 0, 0, 1, 0, 0, 0, 1})},
    };
    // Every case on one thread, and shared out in chunks among threads that
    // divide the rows evenly and unevenly.
    const int32_t width = 333;
    // 301 = 7 x 43, so seven threads divide the rows evenly while two and three leave a remainder.
    // A row is 333 x 3 = 999 bytes plus one of padding.
    const int32_t height = 301;
    const std::vector<uint8_t> source = TestImage(width, height, 17);
    for (const auto& c : cases) {
        // Both conversions work in place, so each run needs its own copy of the source.
        std::vector<uint8_t> plain = source;
        ApplySimulationPlain(plain.data(), width, height, Dib24RowBytes(width), c.gammaIn,
                             c.gammaOut, c.m);
        // One kernel serves all four thread counts, so Apply must not leave anything behind in it
        // that changes a later run.
        const CSimulationKernel kernel(c.gammaIn, c.gammaOut, c.m);
        for (unsigned threads : {1u, 2u, 3u, 7u}) {
            std::vector<uint8_t> fast = source;
            kernel.Apply(fast.data(), width, height, Dib24RowBytes(width), threads);
            // The comparison includes the padding, so a write there by only one of the two
            // conversions shows up as well.
            EXPECT_EQ(DifferingBytes(plain, fast), 0u) << c.name << ", threads " << threads;
        }
    }
}

TEST(SimulationKernel, SplitsALargeImageAndStillGivesThePlainBytes)
{
    // Just large enough to be shared out by the automatic choice, odd width.
    const int32_t width = 1023;
    // The division drops the remainder and the added row makes up for it, so the pixel count is
    // above the threshold for whatever value the constant has.
    const int32_t height = static_cast<int32_t>(CSimulationKernel::kMinPixelsToSplit / 1023 + 1);
    ASSERT_GE(uint64_t{width} * uint64_t{height}, CSimulationKernel::kMinPixelsToSplit);
    const std::vector<uint8_t> source = TestImage(width, height, 23);
    const KernelCase cases[] = {
        {"protan 2.2", 2.2, 2.2, Derived(TypeP)},
        {"several codes per bucket", 2.2, 0.1,
         Matrix3({1.2, -0.3, 0.1, 0.2, 0.7, 0.1, -0.4, 0.3, 1.1})},
        {"brightening", 2.2, 2.2, Matrix3({3, 0, 0, 0, 2, 0, -1, 0, 1.5})},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> plain = source;
        std::vector<uint8_t> fast = source;
        ApplySimulationPlain(plain.data(), width, height, Dib24RowBytes(width), c.gammaIn,
                             c.gammaOut, c.m);
        // Without a thread count, Apply makes the automatic choice, which is the path this test is
        // after.
        CSimulationKernel(c.gammaIn, c.gammaOut, c.m)
            .Apply(fast.data(), width, height, Dib24RowBytes(width));
        EXPECT_EQ(DifferingBytes(plain, fast), 0u) << c.name;
    }
}

TEST(SimulationKernel, ThreadsOnlyForLargeImages)
{
    EXPECT_EQ(CSimulationKernel::AutomaticThreads(CSimulationKernel::kMinPixelsToSplit - 1), 1u);
    // Only a lower bound is tested at the threshold, so a single thread remains a valid answer
    // there.
    EXPECT_GE(CSimulationKernel::AutomaticThreads(CSimulationKernel::kMinPixelsToSplit), 1u);
}

TEST(SimulationKernel, PreparesExactThresholdsForUsualGammas)
{
    // 64 marks how far the prepared range is known to reach. The encoding gamma decides: 2.2 for
    // decoding with 0 for encoding leaves the kernel without thresholds, and it then has to get
    // the plain bytes in another way.
    for (double gamma : {1.0, 1.8, 2.2, 2.4, 0.5, 64.0}) {
        EXPECT_TRUE(CSimulationKernel(gamma, gamma, CMatrix::Identity(3)).HasThresholds()) << gamma;
    }
    EXPECT_FALSE(CSimulationKernel(2.2, 0.0, CMatrix::Identity(3)).HasThresholds());
}

TEST(SimulationKernel, EveryLinearLevelEncodesAsThePowerFunctionSays)
{
    // Straight through each channel: pixel (i, 0, 0) with a matrix that
    // scales red by s sweeps the encoding over values between the codes.
    for (double s : {1.0, 0.999, 1.001, 0.5, 0.2503}) {
        const CMatrix m = Matrix3({s, 0, 0, 0, 1, 0, 0, 0, 1});
        const CSimulationKernel kernel(2.2, 2.2, m);
        double decoded[256];
        // The last argument switches rounding off. Rounded levels would no longer be the linear
        // values the kernel is expected to encode.
        BuildGammaTableValues(decoded, 256, 2.2, 255, false);
        for (uint32_t i = 1; i < 256; ++i) {
            // The level goes in as red, bits 16 to 23, and comes back in the same place. With s =
            // 1.001 level 255 decodes to 255.255, so the sweep also touches the upper clamp.
            const uint32_t out = kernel.ConvertPixel(i << 16);
            EXPECT_EQ(out >> 16, EncodeChannelPlain(s * decoded[i], 2.2))
                << "scale " << s << " level " << i;
        }
    }
}

TEST(SimulationMath, EncodingClampsAndRoundsHalfUp)
{
    // Not-a-number has to be caught before the conversion to an integer, which is undefined for it
    // in C++; it counts as black.
    const struct {
        double value;
        int code;
    } cases[] = {
        {-5.0, 0},
        {0.0, 0},
        {255.0, 255},
        {1000.0, 255},
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {std::numeric_limits<double>::infinity(), 255},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EncodeChannelPlain(c.value, 2.2), c.code) << c.value;
    }
    // With gamma 1 the value itself is rounded: half goes up.
    EXPECT_EQ(EncodeChannelPlain(10.5, 1.0), 11);
    EXPECT_EQ(EncodeChannelPlain(10.499999, 1.0), 10);
    EXPECT_EQ(RoundHalfUp(0.49999999999999994), 0.0);  // floor(v + 0.5) would give 1
    EXPECT_EQ(RoundHalfUp(2.5), 3.0);
}

TEST(DisplayArea, BuildGammaTableRoundsHalfUp)
{
    double table[5];
    // With gamma 1 the entries are 10 * i / 4, that is 0, 2.5, 5, 7.5 and 10 before rounding.
    CDisplayArea::BuildGammaTable(table, 5, 1.0, 10, true);
    const double rounded[5] = {0, 3, 5, 8, 10};  // 2.5 and 7.5 go up
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(table[i], rounded[i]) << i;
    }
    CDisplayArea::BuildGammaTable(table, 5, 1.0, 10, false);
    EXPECT_EQ(table[1], 2.5);
    double curve[256];
    // Size, gamma and largest value: the decoding curve for 8-bit levels, here rounded to whole
    // numbers.
    CDisplayArea::BuildGammaTable(curve, 256, 2.2, 255, true);
    EXPECT_EQ(curve[0], 0);
    EXPECT_EQ(curve[128], 56);  // 255 * (128 / 255)^2.2 = 55.98
    EXPECT_EQ(curve[255], 255);
}

namespace {

// Gives each pixel its own colour, so a shifted or flipped capture cannot pass by chance. The low
// 12 bits are y * 0x203 modulo 4096, which differs for each y below 4096, and x only changes the
// bits above them. x counts from the left edge of the screen, not from coordinate 0.
CFakeScreenCapture PatternScreen(int32_t originX, int32_t width, int32_t height)
{
    CFakeScreenCapture screen(originX, 0, width, height);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            screen.SetPixel(
                originX + x, y,
                (static_cast<uint32_t>(x) << 12) ^ (static_cast<uint32_t>(y) * 0x010203u));
        }
    }
    return screen;
}

}  // namespace

TEST(DisplayArea, A1366WideAreaHasPaddedBottomUpRows)
{
    CFakeScreenCapture screen = PatternScreen(0, 1366, 768);
    CDisplayArea area;
    // Right and bottom are exclusive: 0 to 1366 is 1366 pixels.
    ASSERT_EQ(area.Capture(screen, 0, 0, 1366, 768), kDisplayAreaOk);
    const auto& info = area.Info().bmiHeader;
    // 1366 x 3 = 4098 bytes, padded to the next multiple of four, 4100.
    EXPECT_EQ(info.biSizeImage, 4100u * 768u);
    // The buffer is one byte longer than the image; that byte is not counted in biSizeImage.
    EXPECT_EQ(area.Pixels().size(), 4100u * 768u + 1);
    // 54 bytes are the 14 of the file header and the 40 of the info header.
    EXPECT_EQ(area.FileHeader().bfSize, 54u + 4100u * 768u);
    // First and last rows and columns, where a wrong flip or row length would show. PixelRgb
    // counts y from the top although the rows are stored from the bottom.
    for (int32_t y : {0, 1, 767}) {
        for (int32_t x : {0, 1, 1365}) {
            EXPECT_EQ(area.PixelRgb(x, y), screen.Pixel(x, y)) << x << "," << y;
        }
    }
    area.ApplySimulation(2.2, 2.2, Derived(TypeP));
    for (size_t row = 0; row < 768; ++row) {
        // Bytes 4098 and 4099 of each row are padding and must still be zero after the conversion.
        EXPECT_EQ(area.Pixels()[row * 4100 + 4098], 0) << row;
        EXPECT_EQ(area.Pixels()[row * 4100 + 4099], 0) << row;
    }
}

TEST(DisplayArea, ChannelsKeepTheirPlaces)
{
    CFakeScreenCapture screen(0, 0, 2, 1);
    screen.SetPixel(0, 0, 0x010203);
    CDisplayArea area;
    ASSERT_EQ(area.Capture(screen, 0, 0, 2, 1), kDisplayAreaOk);
    EXPECT_EQ(area.Pixels()[0], 0x03);  // blue
    EXPECT_EQ(area.Pixels()[1], 0x02);  // green
    EXPECT_EQ(area.Pixels()[2], 0x01);  // red
    // A matrix that swaps red and blue swaps exactly those bytes.
    area.ApplySimulation(1.0, 1.0, Matrix3({0, 0, 1, 0, 1, 0, 1, 0, 0}));
    EXPECT_EQ(area.PixelRgb(0, 0), 0x030201u);
}

TEST(DisplayArea, CapturesFromNegativeCoordinates)
{
    // A monitor left of the primary one starts at x = -1920.
    CFakeScreenCapture screen = PatternScreen(-1920, 3840, 4);
    CDisplayArea area;
    // The captured area has its own coordinates from 0, so area pixel x is screen pixel -1920 + x.
    ASSERT_EQ(area.Capture(screen, -1920, 0, -1920 + 5, 3), kDisplayAreaOk);
    for (int32_t y = 0; y < 3; ++y) {
        for (int32_t x = 0; x < 5; ++x) {
            EXPECT_EQ(area.PixelRgb(x, y), screen.Pixel(-1920 + x, y)) << x << "," << y;
        }
    }
}

TEST(DisplayArea, IdentityReturnsThePictureUpToRounding)
{
    CFakeScreenCapture screen(0, 0, 256, 3);
    for (int32_t x = 0; x < 256; ++x) {
        const auto v = static_cast<uint32_t>(x);
        screen.SetPixel(x, 0, v * 0x010101u);
        // Red rises while green falls and blue rises at half the pace, so mixed-up channels would
        // differ by far more than one level.
        screen.SetPixel(x, 1, (v << 16) | ((255 - v) << 8) | (v / 2));
        screen.SetPixel(x, 2, v << 8);
    }
    CDisplayArea area;
    ASSERT_EQ(area.Capture(screen, 0, 0, 256, 3), kDisplayAreaOk);
    area.ApplySimulation(2.2, 2.2, CMatrix::Identity(3));
    for (int32_t y = 0; y < 3; ++y) {
        for (int32_t x = 0; x < 256; ++x) {
            const uint32_t in = screen.Pixel(x, y);
            const uint32_t out = area.PixelRgb(x, y);
            for (int shift : {0, 8, 16}) {
                // The levels are made signed before subtracting; as unsigned numbers, 4 - 5 would
                // wrap around. One level of difference per channel is accepted.
                EXPECT_LE(std::abs(static_cast<int>((in >> shift) & 0xFF) -
                                   static_cast<int>((out >> shift) & 0xFF)),
                          1)
                    << x << "," << y;
            }
        }
    }
}

TEST(DisplayArea, BlackStaysAndOutOfRangeValuesClamp)
{
    CFakeScreenCapture screen(0, 0, 4, 1);
    screen.SetPixel(0, 0, 0x000000);
    screen.SetPixel(1, 0, 0x0000FF);  // blue: the protan red row is negative
    screen.SetPixel(2, 0, 0xFFFFFF);
    screen.SetPixel(3, 0, 0x808080);
    CDisplayArea area;
    ASSERT_EQ(area.Capture(screen, 0, 0, 4, 1), kDisplayAreaOk);
    // A second capture is needed because ApplySimulation changes the pixels in place.
    CDisplayArea bright;
    ASSERT_EQ(bright.Capture(screen, 0, 0, 4, 1), kDisplayAreaOk);

    area.ApplySimulation(2.2, 2.2, Derived(TypeP));
    EXPECT_EQ(area.PixelRgb(0, 0), 0x000000u);
    // The negative red has to end at 0. Wrapping would turn it into a bright red instead.
    EXPECT_EQ(area.PixelRgb(1, 0) >> 16, 0u) << std::hex << area.PixelRgb(1, 0);

    bright.ApplySimulation(2.2, 2.2, Matrix3({2, 0, 0, 0, 2, 0, 0, 0, 2}));
    EXPECT_EQ(bright.PixelRgb(0, 0), 0x000000u);
    // Doubled white is beyond the range and stays at 255.
    EXPECT_EQ(bright.PixelRgb(2, 0), 0xFFFFFFu);
    EXPECT_EQ(bright.PixelRgb(3, 0), 0xAFAFAFu);  // 255 * 2^(1/2.2) * 128/255 = 175.4
}

TEST(DisplayArea, SavesTheBitmapLayoutAndFreesThePixels)
{
    CFakeScreenCapture screen = PatternScreen(0, 5, 3);
    CDisplayArea area;
    ASSERT_EQ(area.Capture(screen, 0, 0, 5, 3), kDisplayAreaOk);
    // Copied before saving, since SaveBitmap empties the buffer. The extra last byte is left out
    // because it does not go into the file.
    const std::vector<uint8_t> pixels(area.Pixels().begin(), area.Pixels().end() - 1);
    const std::string path = hwtest::MakeTempDir("bmp") + "/area.bmp";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(area.SaveBitmap(f), kDisplayAreaOk);
    std::fclose(f);
    EXPECT_TRUE(area.Pixels().empty());

    const std::string file = hwtest::ReadFile(path);
    ASSERT_EQ(file.size(), 54u + 16u * 3u);  // rows of 15 bytes padded to 16
    // char may be signed, so each byte goes through uint8_t first; otherwise 0x80 and above would
    // spread sign bits over the result.
    auto u16 = [&](size_t o) {
        return static_cast<uint32_t>(static_cast<uint8_t>(file[o]) |
                                     (static_cast<uint8_t>(file[o + 1]) << 8));
    };
    // Little-endian, put together from two 16-bit halves.
    auto u32 = [&](size_t o) { return u16(o) | (u16(o + 2) << 16); };
    EXPECT_EQ(file.substr(0, 2), "BM");
    EXPECT_EQ(u32(2), file.size());
    EXPECT_EQ(u32(6), 0u);
    EXPECT_EQ(u32(10), 54u);
    EXPECT_EQ(u32(14), 40u);
    EXPECT_EQ(u32(18), 5u);
    // A positive height marks the rows as stored from the bottom up.
    EXPECT_EQ(u32(22), 3u);
    EXPECT_EQ(u16(26), 1u);
    EXPECT_EQ(u16(28), 24u);
    EXPECT_EQ(u32(30), 0u);
    EXPECT_EQ(u32(34), 48u);
    // Resolution and palette counts, all left at zero.
    for (size_t o : {38u, 42u, 46u, 50u}) {
        EXPECT_EQ(u32(o), 0u) << o;
    }
    EXPECT_EQ(file.substr(54), std::string(pixels.begin(), pixels.end()));

    // Saved once: the pixels are gone, a second save writes nothing.
    std::FILE* again = std::fopen(path.c_str(), "wb");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(area.SaveBitmap(again), kDisplayAreaFailed);
    std::fclose(again);
    EXPECT_TRUE(hwtest::ReadFile(path).empty());
}

TEST(DisplayArea, FailedOrEmptyCapturesHaveNothingToSave)
{
    CFakeScreenCapture screen = PatternScreen(0, 8, 8);
    // The bounds are left, top, right and bottom. The third case has a row of 0x7fffffff x 3
    // bytes, about 6.4 billion, which the 32-bit size fields cannot express.
    const struct {
        const char* name;
        int32_t left, top, right, bottom;
        bool failing;
    } cases[] = {
        {"empty", 2, 2, 2, 5, false},
        {"inverted", 4, 0, 2, 5, false},
        {"too large for the headers", 0, 0, 0x7fffffff, 0x7fff, false},
        {"platform failure", 0, 0, 4, 4, true},
    };
    for (const auto& c : cases) {
        // Set for each case, as the screen is shared between them.
        screen.SetFailing(c.failing);
        // A fresh area, so that no pixels from another case could be saved.
        CDisplayArea area;
        EXPECT_EQ(area.Capture(screen, c.left, c.top, c.right, c.bottom), kDisplayAreaFailed)
            << c.name;
        std::FILE* f = std::tmpfile();
        EXPECT_EQ(area.SaveBitmap(f), kDisplayAreaFailed) << c.name;
        // A position of 0 shows that not even a header was written.
        EXPECT_EQ(std::ftell(f), 0) << c.name;
        std::fclose(f);
    }
}

TEST(DisplayArea, AWriteThatFailsIsReported)
{
    CFakeScreenCapture screen = PatternScreen(0, 4, 4);
    CDisplayArea area;
    ASSERT_EQ(area.Capture(screen, 0, 0, 4, 4), kDisplayAreaOk);
    // On Linux this device accepts being opened but fails each write with "no space left".
    std::FILE* full = std::fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    // Without this, stdio could hold the small image in its buffer and meet the error only in
    // fclose, after SaveBitmap had returned. It has to come before the first write.
    std::setvbuf(full, nullptr, _IONBF, 0);
    EXPECT_EQ(area.SaveBitmap(full), kDisplayAreaFailed);
    std::fclose(full);
}
