// hueweave-sim icc as a compositor would use its profile: a colour
// management system (lcms, through its transicc tool) renders sRGB colours
// to the profile, and each must come out as the software simulation makes
// it, within one code value.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "engine/cmodelkernel.h"
#include "engine/cvdmodels.h"
#include "tests/support/hwtest.h"

namespace {

using nlohmann::json;

hwtest::RunResult Sim(const std::vector<std::string>& args)
{
    return hwtest::Run(hwtest::BinPath("hueweave-sim"), args);
}

// The rgbToRgb matrix `hueweave-sim matrix` prints for the same options.
Matrix3 SimMatrix(const std::vector<std::string>& options)
{
    std::vector<std::string> args{"matrix"};
    args.insert(args.end(), options.begin(), options.end());
    const auto r = Sim(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const json rows = json::parse(r.out, nullptr, false).at("rgbToRgb");
    Matrix3 m{};
    for (size_t i = 0; i < 9; ++i) {
        m[i] = rows.at(i / 3).at(i % 3).get<double>();
    }
    return m;
}

struct Rgb {
    int r, g, b;
};

// Greys, primaries and secondaries, and mixed colours, darks included
// (the linear part of the sRGB curve).
const Rgb kColours[] = {
    {0, 0, 0},       {1, 1, 1},       {10, 10, 10},  {64, 64, 64},   {128, 128, 128},
    {192, 192, 192}, {255, 255, 255}, {255, 0, 0},   {0, 255, 0},    {0, 0, 255},
    {255, 255, 0},   {0, 255, 255},   {255, 0, 255}, {200, 100, 50}, {30, 160, 90},
    {90, 30, 200},   {250, 240, 5},   {5, 6, 250},   {128, 64, 0},   {17, 3, 9},
    {240, 128, 128}, {46, 139, 87},   {255, 165, 0}, {75, 0, 130},   {173, 216, 230},
};

// The software conversion with the sRGB curve: decode, the matrix, encode
// (rounded and clamped as the program encodes).
Rgb SoftwareConversion(const Matrix3& m, const Rgb& c)
{
    const TransferCurve srgb{true, 2.2};
    const Vector3 lin = {DecodeTransfer(srgb, static_cast<uint8_t>(c.r)),
                         DecodeTransfer(srgb, static_cast<uint8_t>(c.g)),
                         DecodeTransfer(srgb, static_cast<uint8_t>(c.b))};
    const Vector3 out = Apply3(m, lin);
    return {EncodeTransfer(srgb, out[0]), EncodeTransfer(srgb, out[1]),
            EncodeTransfer(srgb, out[2])};
}

// The same without rounding, on 0-255, clamped as lcms's bounded mode.
std::array<double, 3> SoftwareConversionExact(const Matrix3& m, const Rgb& c)
{
    const TransferCurve srgb{true, 2.2};
    const Vector3 out = Apply3(m, {DecodeTransfer(srgb, static_cast<uint8_t>(c.r)),
                                   DecodeTransfer(srgb, static_cast<uint8_t>(c.g)),
                                   DecodeTransfer(srgb, static_cast<uint8_t>(c.b))});
    std::array<double, 3> code{};
    for (size_t i = 0; i < 3; ++i) {
        const double v = std::clamp(out[i], 0.0, 1.0);
        code[i] = 255 * (v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055);
    }
    return code;
}

// lcms from its built-in sRGB to the profile at an intent, in its floating
// point form with negatives and highlights clipped, for every colour of the
// table; each result channel on 0-255.
std::vector<std::array<double, 3>> ThroughLcms(const std::string& profile, int intent)
{
    std::string input;
    for (const Rgb& c : kColours) {
        input += std::to_string(c.r) + " " + std::to_string(c.g) + " " + std::to_string(c.b) + "\n";
    }
    const auto r = hwtest::Run(
        "transicc", {"-n", "-s", "-t" + std::to_string(intent), "-o" + profile}, {}, input);
    EXPECT_EQ(r.exitCode, 0) << "transicc (package liblcms2-utils, see scripts/install-deps) did "
                                "not run: "
                             << r.err;
    // lcms reports what it cannot read in the profile on the standard error.
    EXPECT_EQ(r.err.find("rror"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("[lcms"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("[transicc"), std::string::npos) << r.err;
    std::vector<std::array<double, 3>> out;
    std::istringstream lines(r.out);
    std::array<double, 3> v{};
    while (lines >> v[0] >> v[1] >> v[2]) {
        out.push_back(v);
    }
    return out;
}

struct ProfileCase {
    const char* name;
    std::vector<std::string> options;  // given to icc and to matrix alike
    bool viaMatrixCommand;             // else the model's matrix from the engine
    SimulationModel model = SimulationModel::Hueweave;
    SimulationType type = TypeD;
    int degree = 100;
};

}  // namespace

TEST(SimIcc, LcmsThroughTheProfileGivesTheSoftwareConversionWithinOneCode)
{
    const ProfileCase cases[] = {
        {"deutan 100", {"--type", "D"}, true},
        {"deutan 60", {"--type", "D", "--degree", "60"}, true},
        {"tritan 100", {"--type", "T"}, true},
        {"protan 70, other panel",
         {"--type", "P", "--degree", "70", "--chromaticity",
          "0.68,0.32,0.265,0.69,0.15,0.06,0.3127,0.329"},
         true},
        {"machado deutan 80",
         {"--type", "D", "--degree", "80", "--model", "machado2009"},
         false,
         SimulationModel::Machado2009,
         TypeD,
         80},
    };
    const std::string dir = hwtest::MakeTempDir("icc");
    for (const ProfileCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + "/out.icc";
        std::vector<std::string> args{"icc"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(path);
        const auto written = Sim(args);
        ASSERT_EQ(written.exitCode, 0) << written.err;
        EXPECT_EQ(written.err, "");
        EXPECT_EQ(written.out, "");

        const Matrix3 m = c.viaMatrixCommand
                              ? SimMatrix(c.options)
                              : DeriveModelConversion(c.model, c.type, c.degree, kSrgbPanel)->first;
        // Perceptual reads BToA0, relative colorimetric BToA1.
        for (const int intent : {0, 1}) {
            SCOPED_TRACE("intent " + std::to_string(intent));
            const auto lcms = ThroughLcms(path, intent);
            ASSERT_EQ(lcms.size(), std::size(kColours));
            double worst = 0;
            double worstExact = 0;
            for (size_t i = 0; i < lcms.size(); ++i) {
                const Rgb want = SoftwareConversion(m, kColours[i]);
                const int wantChannels[3] = {want.r, want.g, want.b};
                const std::array<double, 3> exact = SoftwareConversionExact(m, kColours[i]);
                for (size_t ch = 0; ch < 3; ++ch) {
                    const std::string where = "colour " + std::to_string(kColours[i].r) + "," +
                                              std::to_string(kColours[i].g) + "," +
                                              std::to_string(kColours[i].b) + " channel " +
                                              std::to_string(ch);
                    const double diff = std::fabs(lcms[i][ch] - wantChannels[ch]);
                    worst = std::max(worst, diff);
                    EXPECT_LE(diff, 1.0)
                        << where << ": lcms " << lcms[i][ch] << ", software " << wantChannels[ch];
                    // Before rounding only the profile's fixed-point numbers
                    // stand between the two: matrix elements in steps of
                    // 1/65536, which the curve's linear part near black
                    // multiplies by 12.92 x 255, a few hundredths of a code.
                    const double exactDiff = std::fabs(lcms[i][ch] - exact[ch]);
                    worstExact = std::max(worstExact, exactDiff);
                    EXPECT_LE(exactDiff, 0.1) << where << ": lcms " << lcms[i][ch]
                                              << ", software before rounding " << exact[ch];
                }
            }
            RecordProperty(std::string(c.name) + " intent " + std::to_string(intent),
                           std::to_string(worst));
            std::printf(
                "%s, intent %d: largest difference %.4f/255 from the software's codes, %.4f/255 "
                "before rounding\n",
                c.name, intent, worst, worstExact);
        }
    }
}

TEST(SimIcc, RefusesWhatItCannotWriteAndLeavesNothing)
{
    const std::string dir = hwtest::MakeTempDir("icc");
    const std::string out = dir + "/out.icc";
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char* message;
    } const cases[] = {
        {{"icc", out}, 2, "--type is required"},
        {{"icc", "--type", "X", out}, 2, "--type"},
        {{"icc", "--type", "D"}, 2, "needs one output file"},
        {{"icc", "--type", "D", out, out}, 2, "needs one output file"},
        {{"icc", "--type", "D", "--degree", "101", out}, 2, "--degree"},
        {{"icc", "--type", "D", "--model", "brettel1997", out}, 2, "two matrices"},
        {{"icc", "--type", "D", "--model", "nobody", out}, 2, "--model"},
        {{"icc", "--type", "T", "--model", "vienot1999", out}, 2, "does not define type T"},
        {{"icc", "--type", "D", "--model", "machado2009", "--gains", "1,1,1", out},
         2,
         "hueweave model only"},
        {{"icc", "--type", "D", "--vertex1", "0,0,0", "--vertex2", "0,0,0", out},
         1,
         "no usable conversion"},
        {{"icc", "--type", "D", dir + "/missing/out.icc"}, 1, "hueweave-sim icc: "},
        {{"icc", "--type", "D", dir}, 1, "hueweave-sim icc: "},
    };
    for (const Case& c : cases) {
        const auto r = Sim(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args.back() << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        struct stat st {};
        EXPECT_NE(stat(out.c_str(), &st), 0) << "left a file for " << r.err;
    }
    // Nothing else in the folder either (no temporary file).
    const auto listing = hwtest::Run("ls", {"-A", dir});
    EXPECT_EQ(listing.out, "");
}

TEST(SimIcc, WritesTheSameProfileToTheStandardOutput)
{
    const auto r = Sim({"icc", "--type", "T", "--degree", "40", "-"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_GE(r.out.size(), 132u);
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(r.out[i]); };
    const size_t size = static_cast<size_t>(byte(0)) << 24 | static_cast<size_t>(byte(1)) << 16 |
                        static_cast<size_t>(byte(2)) << 8 | byte(3);
    EXPECT_EQ(size, r.out.size());
    EXPECT_EQ(r.out.substr(36, 4), "acsp");
    // The description names the type and degree (UTF-16, big-endian).
    std::string wide;
    for (const char c : std::string("Hueweave tritan simulation, degree 40")) {
        wide += '\0';
        wide += c;
    }
    EXPECT_NE(r.out.find(wide), std::string::npos);
}
