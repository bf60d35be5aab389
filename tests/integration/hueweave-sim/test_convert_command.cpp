// hueweave-sim convert as a user runs it: pictures in, bitmaps out, the same
// bytes as the program's own conversion, defaults from the settings.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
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

TEST(SimConvert, OutputGoesWhereTheUserPointsIt)
{
    const std::string in = InputBitmap();
    const std::string expected = Expected(TypeP, 2.2);
    // The standard output, as "-" or by a name the kernel resolves
    // (/dev/fd/1 rather than /dev/stdout: a tool that replaced what it is
    // given would replace the machine's /dev/stdout when run as root).
    for (const char* out : {"-", "/dev/fd/1"}) {
        const auto r = Sim({"convert", "--type", "P", "--gamma", "2.2", in, out});
        ASSERT_EQ(r.exitCode, 0) << out << r.err;
        EXPECT_EQ(r.out, expected) << out;
    }
    // A private file stays private; a link stays a link to the file it names.
    const std::string dir = hwtest::MakeTempDir("out");
    hwtest::WriteFile(dir + "/private.bmp", "old");
    ASSERT_EQ(chmod((dir + "/private.bmp").c_str(), 0600), 0);
    ASSERT_EQ(symlink("private.bmp", (dir + "/link.bmp").c_str()), 0);
    for (const char* out : {"private.bmp", "link.bmp"}) {
        const auto r = Sim({"convert", "--type", "P", "--gamma", "2.2", in, dir + "/" + out});
        ASSERT_EQ(r.exitCode, 0) << out << r.err;
        EXPECT_EQ(hwtest::ReadFile(dir + "/private.bmp"), expected);
        struct stat st {};
        ASSERT_EQ(lstat((dir + "/private.bmp").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u) << out;
        ASSERT_EQ(lstat((dir + "/link.bmp").c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << out;
    }
    // A folder is refused and says so.
    const auto r = Sim({"convert", "--type", "P", "--gamma", "2.2", in, dir});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("is a folder"), std::string::npos) << r.err;
    EXPECT_TRUE(std::filesystem::is_directory(dir));
}

// Waits until the process has a file of the folder open other than in.bmp
// (its output under whatever temporary form), that is until it writes.
bool WaitUntilWritingInto(int pid, const std::string& dir)
{
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(fds, ec)) {
            const std::string target = std::filesystem::read_symlink(e.path(), ec).string();
            if (target.rfind(dir + "/", 0) == 0 && target != dir + "/in.bmp") {
                return true;
            }
        }
        if (ec && !std::filesystem::exists(fds)) {
            return false;
        }
        usleep(200);
    }
    return false;
}

TEST(SimConvert, KilledWhileWritingItLeavesNoTemporaryBehind)
{
    // A large picture, so that writing it takes a while.
    const std::string dir = hwtest::MakeTempDir("storm");
    const int32_t width = 1200;
    const int32_t height = 800;
    {
        CDisplayArea area;
        ASSERT_EQ(
            area.SetImage(width, height, std::vector<uint32_t>(size_t{width} * height, 0x336699u)),
            kDisplayAreaOk);
        std::FILE* f = std::fopen((dir + "/in.bmp").c_str(), "wb");
        ASSERT_EQ(area.SaveBitmap(f), kDisplayAreaOk);
        std::fclose(f);
    }
    const std::string sim = hwtest::BinPath("hueweave-sim");
    const std::vector<std::string> args = {"convert",       "--type",        "D", "--gamma", "2.2",
                                           dir + "/in.bmp", dir + "/out.bmp"};
    ASSERT_EQ(hwtest::Run(sim, args).exitCode, 0);
    const auto bitmapSize = std::filesystem::file_size(dir + "/out.bmp");

    std::mt19937 random(12345);
    std::uniform_int_distribution<useconds_t> delayUs(0, 10000);
    const auto check = [&](size_t allowedTemporaries) {
        size_t temporaries = 0;
        for (const auto& e : std::filesystem::directory_iterator(dir)) {
            const std::string name = e.path().filename();
            if (name.rfind(".hueweave-tmp-", 0) == 0) {
                ++temporaries;  // named for an instant only: link, then rename
                continue;
            }
            ASSERT_TRUE(name == "in.bmp" || name == "out.bmp") << "left behind: " << name;
            if (name == "out.bmp") {
                // Whatever stands under the name is a whole picture.
                EXPECT_EQ(e.file_size(), bitmapSize);
            }
        }
        // One killed in that instant leaves its temporary to the next writer,
        // which removes it.
        EXPECT_LE(temporaries, allowedTemporaries);
    };
    for (int kill = 0; kill < 50; ++kill) {
        const int pid = hwtest::Spawn(sim, args, {}, -1, -1, -1);
        ASSERT_GT(pid, 0);
        WaitUntilWritingInto(pid, dir);
        usleep(delayUs(random));
        ::kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        check(1);
    }
    ASSERT_EQ(hwtest::Run(sim, args).exitCode, 0);
    check(0);
}

TEST(SimConvert, BadPicturesAreRefusedWithTheirReasonAndReadWithABound)
{
    const std::string dir = hwtest::MakeTempDir("bad");
    const std::string good = hwtest::ReadFile(InputBitmap());
    auto withOffset = [&](uint32_t v) {
        std::string b = good;
        for (int i = 0; i < 4; ++i) {
            b[10 + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
        }
        return b;
    };
    const struct {
        const char* name;
        std::string content;
        const char* reason;
    } cases[] = {
        {"cut.bmp", good.substr(0, good.size() - 10), "truncated"},
        {"offset0.bmp", withOffset(0), "points into its headers"},
        {"offsetfar.bmp", withOffset(0xFFFFFFF0u), "lies beyond the end"},
    };
    for (const auto& c : cases) {
        hwtest::WriteFile(dir + "/" + c.name, c.content);
        const auto r =
            Sim({"convert", "--type", "P", "--gamma", "2.2", dir + "/" + c.name, dir + "/out.bmp"});
        EXPECT_EQ(r.exitCode, 1) << c.name;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << c.name << ": " << r.err;
    }
    // An endless input is judged by its first bytes, not read to its end.
    const auto r = Sim({"convert", "--type", "P", "--gamma", "2.2", "/dev/zero", dir + "/out.bmp"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("not a picture"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir + "/out.bmp"));
}

TEST(SimCapture, AnAreaLargerThanAnyPictureIsRefusedBeforeGrabbing)
{
    const std::string out = hwtest::MakeTempDir("cap") + "/out.bmp";
    const auto big =
        hwtest::Run(hwtest::BinPath("hueweave-sim"),
                    {"capture", "--type", "P", "--rect", "0,0,30000,30000", out}, {"DISPLAY="});
    EXPECT_EQ(big.exitCode, 2);
    EXPECT_NE(big.err.find("more than the 268435456 pixels"), std::string::npos) << big.err;
    const auto none =
        hwtest::Run(hwtest::BinPath("hueweave-sim"),
                    {"capture", "--type", "P", "--rect", "0,0,30,30", out}, {"DISPLAY="});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_NE(none.err.find("DISPLAY is not set"), std::string::npos) << none.err;
    EXPECT_FALSE(std::filesystem::exists(out));
}
