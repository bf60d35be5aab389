// hueweave-sim convert as a user runs it: pictures in, bitmaps out, the same
// bytes as the program's own conversion, defaults from the settings.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cdisplayarea.h"
#include "cparameter.h"
#include "cregistry.h"
#include "csettingstandard.h"
#include "hwtest.h"
#include "standardderivation.h"

namespace {

const int32_t kWidth = 7;
const int32_t kHeight = 5;

std::vector<uint32_t> Picture()
{
    std::vector<uint32_t> pixels;
    for (int32_t i = 0; i < kWidth * kHeight; ++i) {
        pixels.push_back(static_cast<uint32_t>(i) * 0x0A1B2Fu & 0xFFFFFFu);
    }
    pixels[3] = 0;  // black
    return pixels;
}

// The bitmap the program would save for Picture() converted by type and gamma.
std::string Expected(SimulationType type, double gamma, bool convert = true)
{
    CDisplayArea area;
    EXPECT_EQ(area.SetImage(kWidth, kHeight, Picture()), kDisplayAreaOk);
    if (convert) {
        CParameter p;
        DeriveStandard(DefaultStandardInputs(type), type, p);
        area.ApplySimulation(gamma, gamma, p.m_rgbToRgb);
    }
    const std::string path = hwtest::MakeTempDir("expected") + "/e.bmp";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_EQ(area.SaveBitmap(f), kDisplayAreaOk);
    std::fclose(f);
    return hwtest::ReadFile(path);
}

// Picture() as an unconverted bitmap file.
std::string InputBitmap()
{
    const std::string path = hwtest::MakeTempDir("in") + "/in.bmp";
    hwtest::WriteFile(path, Expected(TypeNA, 1.0, false));
    return path;
}

hwtest::RunResult Sim(const std::vector<std::string>& args)
{
    return hwtest::Run(hwtest::BinPath("hueweave-sim"), args);
}

}  // namespace

TEST(SimConvert, GivesTheProgramsBytesForEachType)
{
    const std::string in = InputBitmap();
    const struct {
        const char* letter;
        SimulationType type;
        double gamma;
    } cases[] = {{"P", TypeP, 2.2}, {"D", TypeD, 1.8}, {"T", TypeT, 2.4}, {"NA", TypeNA, 2.2}};
    for (const auto& c : cases) {
        const std::string out = hwtest::MakeTempDir("out") + "/out.bmp";
        const auto r =
            Sim({"convert", "--type", c.letter, "--gamma", std::to_string(c.gamma), in, out});
        ASSERT_EQ(r.exitCode, 0) << c.letter << r.err;
        EXPECT_TRUE(r.out.empty());
        EXPECT_EQ(hwtest::ReadFile(out), Expected(c.type, c.gamma)) << c.letter;
    }
}

TEST(SimConvert, TakesTypeAndGammaFromTheSettings)
{
    ASSERT_TRUE(CRegistry().SetTypeCurrent(TypeD));
    ASSERT_EQ(CSettingStandard().WriteIniDouble("type_D", "GammaF", 1.8, "params.ini"), 0u);
    const std::string out = hwtest::MakeTempDir("out") + "/out.bmp";
    const auto r = Sim({"convert", InputBitmap(), out});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(hwtest::ReadFile(out), Expected(TypeD, 1.8));
}

TEST(SimConvert, FailuresLeaveTheOutputAlone)
{
    const std::string dir = hwtest::MakeTempDir("out");
    const std::string out = dir + "/out.bmp";
    hwtest::WriteFile(out, "keep me");
    const std::string garbage = dir + "/garbage.bmp";
    hwtest::WriteFile(garbage, "BM this is no bitmap");
    const struct {
        std::vector<std::string> args;
        int exitCode;
    } cases[] = {
        {{"convert", "--type", "P", "--gamma", "2.2", dir + "/missing.png", out}, 1},
        {{"convert", "--type", "P", "--gamma", "2.2", garbage, out}, 1},
        {{"convert", "--type", "X", InputBitmap(), out}, 2},
        {{"convert", "--type", "P", "--gamma", "0", InputBitmap(), out}, 2},
        {{"convert", "--type", "P", "--gamma", "-2", InputBitmap(), out}, 2},
        {{"convert", "--type", "P", InputBitmap()}, 2},
        {{"convert", "--type", "P", InputBitmap(), dir + "/no/such/dir/x.bmp"}, 1},
    };
    for (const auto& c : cases) {
        const auto r = Sim(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args[c.args.size() - 2];
        EXPECT_TRUE(r.out.empty());
        EXPECT_FALSE(r.err.empty());
        EXPECT_EQ(hwtest::ReadFile(out), "keep me");
    }
    // Nothing half-written is left beside it.
    size_t files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) {
        ++files;
    }
    EXPECT_EQ(files, 2u);
}

TEST(SimConvert, ReadsPng)
{
    const std::string dir = hwtest::MakeTempDir("png");
    const std::string png = dir + "/in.png";
    // ImageMagick writes the picture: three pure colours and black.
    const auto made =
        hwtest::Run("convert", {"-size", "4x1", "xc:black", "-fill", "#FF0000", "-draw",
                                "point 0,0", "-fill", "#00FF00", "-draw", "point 1,0", "-fill",
                                "#0000FF", "-draw", "point 2,0", "PNG24:" + png});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const std::string out = dir + "/out.bmp";
    const auto r = Sim({"convert", "--type", "NA", "--gamma", "2.2", png, out});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string bmp = hwtest::ReadFile(out);
    ASSERT_EQ(bmp.size(), 54u + 12u);
    const std::string pixels = bmp.substr(54);
    EXPECT_EQ(pixels, std::string("\x00\x00\xFF\x00\xFF\x00\xFF\x00\x00\x00\x00\x00", 12));
}
