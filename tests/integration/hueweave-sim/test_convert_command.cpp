// hueweave-sim convert as a user runs it: pictures in, bitmaps out, the same
// bytes as the program's own conversion, defaults from the settings.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "engine/cdisplayarea.h"
#include "engine/cparameter.h"
#include "engine/standardderivation.h"
#include "settings/cregistry.h"
#include "settings/csettingstandard.h"
#include "tests/support/hwtest.h"

namespace {

// Runs the hueweave-sim binary as a child process and judges it by exit code, messages and the
// files it writes. For the program's own model the wanted bytes come from the engine classes,
// through Expected and ExpectedAtDegree; for two published models they come from formulas written
// out further down, with one code of slack per channel. Other tests check that a refused or killed
// run leaves no damaged output. The capture tests empty DISPLAY, so the exit code tells how far a
// command got: 2 for refused arguments, 1 once it tries to grab.
const int32_t kWidth = 7;
// A 24-bit row of seven pixels is 21 bytes and is padded to 24, so the byte comparisons cover the
// padding as well.
const int32_t kHeight = 5;

std::vector<uint32_t> Picture()
{
    std::vector<uint32_t> pixels;
    for (int32_t i = 0; i < kWidth * kHeight; ++i) {
        // The product is cut to 0xRRGGBB. Up to i = 25 it fits; at 26 it is 17220294, and the mask
        // leaves 0x06C2C6.
        pixels.push_back(static_cast<uint32_t>(i) * 0x0A1B2Fu & 0xFFFFFFu);
    }
    pixels[3] = 0;  // black
    return pixels;
}

// The bitmap the program would save for Picture() converted by type, gamma
// and the model's Degree.
std::string ExpectedAtDegree(SimulationType type, double gamma, int degree, bool convert = true)
{
    CDisplayArea area;
    EXPECT_EQ(area.SetImage(kWidth, kHeight, Picture()), kDisplayAreaOk);
    if (convert) {
        CParameter p;
        StandardInputs in = DefaultStandardInputs(type);
        in.degree = degree;
        DeriveStandard(in, type, p);
        area.ApplySimulation(gamma, gamma, p.m_rgbToRgb);
    }
    const std::string path = hwtest::MakeTempDir("expected") + "/e.bmp";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_EQ(area.SaveBitmap(f), kDisplayAreaOk);
    // The file must be closed before it is read back; bytes still in the stdio buffer would be
    // missing from the result.
    std::fclose(f);
    return hwtest::ReadFile(path);
}

std::string Expected(SimulationType type, double gamma, bool convert = true)
{
    return ExpectedAtDegree(type, gamma, 100, convert);
}

SimulationType ParseLetter(const std::string& letter)
{
    return letter == "P" ? TypeP : letter == "D" ? TypeD : letter == "T" ? TypeT : TypeNA;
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
        // std::to_string writes 2.2 as 2.200000, which reads back as the same double, so the
        // argument's text form cannot cause a byte difference.
        const auto r =
            Sim({"convert", "--type", c.letter, "--gamma", std::to_string(c.gamma), in, out});
        ASSERT_EQ(r.exitCode, 0) << c.letter << r.err;
        EXPECT_TRUE(r.out.empty());
        EXPECT_EQ(hwtest::ReadFile(out), Expected(c.type, c.gamma)) << c.letter;
    }
}

TEST(SimConvert, TakesTypeAndGammaFromTheSettings)
{
    // The settings are written by this process and read by the child, so both must use the same
    // store. Neither --type nor --gamma is given below, so a matching picture shows that type D
    // and gamma 1.8 were read.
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
    // Exit code 1 stands for an input or output that could not be used, 2 for a command line that
    // was refused.
    for (const auto& c : cases) {
        const auto r = Sim(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args[c.args.size() - 2];
        EXPECT_TRUE(r.out.empty());
        EXPECT_FALSE(r.err.empty());
        EXPECT_EQ(hwtest::ReadFile(out), "keep me");
    }
    // Nothing half-written is left beside it.
    size_t files = 0;
    // The iterator lists hidden names too, so a leftover temporary counts. The two files expected
    // are out.bmp and garbage.bmp; a folder "no" created for the last case would make three.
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
    // 54 bytes of headers and four pixels of 3 bytes; 12 is already a multiple of 4, so the row
    // has no padding.
    ASSERT_EQ(bmp.size(), 54u + 12u);
    const std::string pixels = bmp.substr(54);
    // Pixels are stored blue, green, red: red is 00 00 FF, green 00 FF 00, blue FF 00 00, then
    // black. The length 12 is needed because the literal starts with a zero byte, where a plain C
    // string would end.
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
    // A writer that renames a new file over the given name can lose the mode 0600 or turn the link
    // into a plain file. The link is relative, so it resolves inside dir.
    ASSERT_EQ(symlink("private.bmp", (dir + "/link.bmp").c_str()), 0);
    for (const char* out : {"private.bmp", "link.bmp"}) {
        const auto r = Sim({"convert", "--type", "P", "--gamma", "2.2", in, dir + "/" + out});
        ASSERT_EQ(r.exitCode, 0) << out << r.err;
        EXPECT_EQ(hwtest::ReadFile(dir + "/private.bmp"), expected);
        struct stat st {};
        ASSERT_EQ(lstat((dir + "/private.bmp").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u) << out;
        // lstat looks at the link itself; stat would follow it and report private.bmp, and S_ISLNK
        // could not hold.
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
    // Polls the descriptor links under /proc, so this needs Linux. Returns true once an output
    // file is seen open, false if the process ended first or 30 seconds passed.
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(fds, ec)) {
            // A descriptor can close between the listing and this call. With ec the call then
            // gives an empty path, which fails the prefix test, instead of throwing.
            const std::string target = std::filesystem::read_symlink(e.path(), ec).string();
            if (target.rfind(dir + "/", 0) == 0 && target != dir + "/in.bmp") {
                return true;
            }
        }
        if (ec && !std::filesystem::exists(fds)) {
            return false;
        }
        // A fast run can end between two looks; its zombie keeps the folder
        // but no descriptors.
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string statLine;
        std::getline(stat, statLine);
        // The second field of the stat line is the command name in parentheses, which may itself
        // contain spaces or parentheses, hence the search from the end. In "42 (hueweave-sim) Z 1"
        // the state Z stands two characters after the closing one.
        const auto close = statLine.rfind(')');
        if (close != std::string::npos && close + 2 < statLine.size() &&
            statLine[close + 2] == 'Z') {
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
    // An undisturbed run gives the size of a complete picture. The killed runs use the same
    // arguments, so any other size under that name means a torn file.
    const auto bitmapSize = std::filesystem::file_size(dir + "/out.bmp");

    std::mt19937 random(12345);
    std::uniform_int_distribution<useconds_t> delayUs(0, 10000);
    // A failed ASSERT in here leaves the lambda but not the test: the rest of that listing is
    // skipped and the rounds of killing go on.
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
        // The result is not needed. A run that has already finished stays a zombie until waitpid
        // below, so its pid cannot pass to another process before the kill.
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
    // Bytes 10 to 13 of a bitmap file hold the offset of the pixel data, low byte first:
    // 0xFFFFFFF0 is stored as F0 FF FF FF. The rest of the good file stays as it is, so nothing
    // else can be the reason for a refusal.
    auto withOffset = [&](uint32_t v) {
        std::string b = good;
        for (int i = 0; i < 4; ++i) {
            b[10 + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
        }
        return b;
    };
    // The good file has 54 + 5 * 24 = 174 bytes. Cutting 10 leaves the headers whole, so it is the
    // pixel data that must be found short.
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

TEST(SimCapture, TakesModelAndDegreeAndRefusesBadOnesBeforeGrabbing)
{
    const std::string out = hwtest::MakeTempDir("cap") + "/out.bmp";
    const std::string sim = hwtest::BinPath("hueweave-sim");
    // With DISPLAY empty a grab cannot succeed. Exit code 2 with a message about the option,
    // rather than 1 with one about the display, shows that the arguments are checked first.
    const auto bad =
        hwtest::Run(sim, {"capture", "--type", "P", "--degree", "101", "--rect", "0,0,30,30", out},
                    {"DISPLAY="});
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_NE(bad.err.find("--degree"), std::string::npos) << bad.err;
    const auto model = hwtest::Run(
        sim, {"capture", "--type", "T", "--model", "vienot1999", "--rect", "0,0,30,30", out},
        {"DISPLAY="});
    EXPECT_EQ(model.exitCode, 2);
    EXPECT_NE(model.err.find("does not define type T"), std::string::npos) << model.err;
    // Good ones get as far as the grab.
    const auto good = hwtest::Run(sim,
                                  {"capture", "--type", "D", "--model", "brettel1997", "--degree",
                                   "60", "--rect", "0,0,30,30", out},
                                  {"DISPLAY="});
    EXPECT_EQ(good.exitCode, 1);
    EXPECT_NE(good.err.find("DISPLAY is not set"), std::string::npos) << good.err;
    EXPECT_FALSE(std::filesystem::exists(out));
}

TEST(SimCapture, AnAreaLargerThanAnyPictureIsRefusedBeforeGrabbing)
{
    const std::string out = hwtest::MakeTempDir("cap") + "/out.bmp";
    // 30000 * 30000 is 900 million pixels, over the limit named in the message. The second run
    // differs only in the area and gets as far as the display, so it is the size that was refused.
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

namespace {

// A picture of many colours: a fixed random pattern with some greys,
// primaries and black.
std::vector<uint32_t> ManyColours(int32_t width, int32_t height)
{
    std::mt19937 random(2026);
    std::vector<uint32_t> pixels;
    for (int32_t i = 0; i < width * height; ++i) {
        pixels.push_back(random() & 0xFFFFFFu);
    }
    const uint32_t fixed[] = {0x000000, 0xFFFFFF, 0x808080, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00};
    // The fixed colours overwrite the first seven pixels, so width * height must be at least 7.
    std::copy(std::begin(fixed), std::end(fixed), pixels.begin());
    return pixels;
}

std::string BitmapFile(int32_t width, int32_t height, const std::vector<uint32_t>& pixels)
{
    CDisplayArea area;
    EXPECT_EQ(area.SetImage(width, height, pixels), kDisplayAreaOk);
    const std::string path = hwtest::MakeTempDir("in") + "/in.bmp";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_EQ(area.SaveBitmap(f), kDisplayAreaOk);
    std::fclose(f);
    return path;
}

// The pixels of a 24-bit bottom-up bitmap, top-down, 0xRRGGBB.
std::vector<uint32_t> BitmapPixels(const std::string& bmp, int32_t width, int32_t height)
{
    const size_t rowBytes = (static_cast<size_t>(width) * 3 + 3) / 4 * 4;
    std::vector<uint32_t> pixels;
    if (bmp.size() < 54 + rowBytes * static_cast<size_t>(height)) {
        ADD_FAILURE() << "bitmap too short";
        return pixels;
    }
    // The last row in the file is the top of the picture, so counting down from height - 1
    // restores the order in which the pixels were given to SetImage.
    for (int32_t y = height - 1; y >= 0; --y) {
        const auto* row =
            reinterpret_cast<const uint8_t*>(bmp.data()) + 54 + static_cast<size_t>(y) * rowBytes;
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t* p = row + 3 * x;
            pixels.push_back(uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0]);
        }
    }
    return pixels;
}

using V3 = std::array<double, 3>;
using M3 = std::array<V3, 3>;

V3 Mul(const M3& m, const V3& v)
{
    return {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2],
            m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
            m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
}

// Cofactors over the determinant, which must not be zero. The cyclic indices bring the right sign
// by themselves: r[0][1] is (m[2][1] * m[0][2] - m[2][2] * m[0][1]) / det. Here i picks the
// columns of m and j the rows, which is the transposition an inverse needs.
M3 Inv(const M3& m)
{
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    M3 r{};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            const int i1 = (j + 1) % 3, i2 = (j + 2) % 3, j1 = (i + 1) % 3, j2 = (i + 2) % 3;
            r[i][j] = (m[i1][j1] * m[i2][j2] - m[i1][j2] * m[i2][j1]) / det;
        }
    }
    return r;
}

// The sRGB decoding curve, straight near black and a power above. Code 10 is 0.0392 and takes the
// straight part; 11 is 0.0431 and takes the power.
double SrgbToLinear(uint32_t code)
{
    const double c = code / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// Projected colours can lie outside the display's range. Clamping first keeps pow away from
// negative numbers and the code within 0 to 255, so callers can shift three codes together without
// overlap. For example, 0.5 gives 187.52, rounded to 188.
uint32_t LinearToSrgb(double v)
{
    v = std::clamp(v, 0.0, 1.0);
    const double c = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
    return static_cast<uint32_t>(std::lround(c * 255));
}

// Brettel, Viénot & Mollon (1997) written out from the paper, sharing
// nothing with the product: cone signals of the sRGB display (its
// chromaticities through the Judd-Vos correction, Smith-Pokorny
// fundamentals), the neutral axis E through the display white, anchors A at
// 475/575 nm (protan, deutan) or 485/660 nm (tritan) from the CIE 1931
// colour-matching functions; a colour Q is projected along the missing
// cone's axis onto the plane through E and the anchor on its side, the side
// chosen by comparing Q's ratio of the two remaining cone signals with E's.
class Brettel1997Reference {
public:
    // The argument is the index of the lost cone in the order L, M, S: 0 for protan, 1 for deutan,
    // 2 for tritan. The matrices, the white and both anchors are worked out once here; Convert
    // only reads them, so one object serves a whole picture.
    explicit Brettel1997Reference(int missing) : m_missing(missing)
    {
        const double chroma[4][2] = {{0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}, {0.3127, 0.3290}};
        V3 xyz[4];
        for (int i = 0; i < 4; ++i) {
            xyz[i] = JuddVosXyz(chroma[i][0], chroma[i][1], 1.0);
        }
        // Primaries scaled so that their sum is the white (Y = 1).
        const M3 p = {{{xyz[0][0], xyz[1][0], xyz[2][0]},
                       {xyz[0][1], xyz[1][1], xyz[2][1]},
                       {xyz[0][2], xyz[1][2], xyz[2][2]}}};
        // Solves for the amounts of the three primaries that add up to the white. Scaling the
        // columns of p by them makes RGB (1, 1, 1) land on it.
        const V3 s = Mul(Inv(p), xyz[3]);
        M3 rgbToXyz{};
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) {
                rgbToXyz[r][c] = p[r][c] * s[c];
            }
        }
        // The rows give L, M and S. Those of L and M add up to very nearly (0, 1, 0), so L + M is
        // the luminance Y.
        const M3 smithPokorny = {
            {{0.15514, 0.54312, -0.03286}, {-0.15514, 0.45684, 0.03286}, {0.0, 0.0, 0.01608}}};
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) {
                m_rgbToLms[r][c] = 0;
                for (int k = 0; k < 3; ++k) {
                    m_rgbToLms[r][c] += smithPokorny[r][k] * rgbToXyz[k][c];
                }
            }
        }
        m_lmsToRgb = Inv(m_rgbToLms);
        // The white lies in both planes, so greys, which are multiples of it, keep their colour
        // whichever side they are put on.
        m_e = Mul(m_rgbToLms, {1, 1, 1});
        const V3 cmf475 = {0.1421, 0.1126, 1.0419}, cmf575 = {0.8425, 0.9154, 0.0018};
        const V3 cmf485 = {0.05795, 0.1693, 0.6162}, cmf660 = {0.1649, 0.0610, 0.0};
        // Turns colour-matching values into a chromaticity, corrects it and goes on to cone
        // signals. The luminance sets only the length of the anchor, which cancels in Convert: n
        // grows with it both above and below the division.
        const auto anchor = [&](const V3& cmf) {
            const double sum = cmf[0] + cmf[1] + cmf[2];
            return Mul(smithPokorny, JuddVosXyz(cmf[0] / sum, cmf[1] / sum, cmf[1]));
        };
        // Anchor "low" is the one whose ratio of the remaining signals lies
        // below the white's: 575 nm has almost no S (protan: S/M; deutan:
        // S/L), 660 nm little M (tritan: M/L).
        m_low = anchor(missing == 2 ? cmf660 : cmf575);
        m_high = anchor(missing == 2 ? cmf485 : cmf475);
    }

    uint32_t Convert(uint32_t rgb) const
    {
        const V3 q = Mul(m_rgbToLms, {SrgbToLinear(rgb >> 16 & 0xFF), SrgbToLinear(rgb >> 8 & 0xFF),
                                      SrgbToLinear(rgb & 0xFF)});
        // The remaining signals: numerator over denominator of the ratio.
        const int num = m_missing == 2 ? 1 : 2;
        const int den = m_missing == 0 ? 1 : 0;
        // This is q[num] / q[den] < m_e[num] / m_e[den], multiplied out so that black, whose
        // signals are all zero, needs no division by zero. Black fails the comparison, takes the
        // high anchor and is projected to zero again.
        const bool low = q[num] * m_e[den] < m_e[num] * q[den];
        const V3& a = low ? m_low : m_high;
        // Plane through 0, E and A: n . Q' = 0 with n = E x A.
        const V3 n = {m_e[1] * a[2] - m_e[2] * a[1], m_e[2] * a[0] - m_e[0] * a[2],
                      m_e[0] * a[1] - m_e[1] * a[0]};
        V3 out = q;
        double rest = 0;
        for (int k = 0; k < 3; ++k) {
            if (k != m_missing) {
                rest += n[k] * q[k];
            }
        }
        // The plane equation solved for the missing signal, the other two staying as they were.
        // For protan it reads L' = -(n[1] * M + n[2] * S) / n[0].
        out[m_missing] = -rest / n[m_missing];
        const V3 lin = Mul(m_lmsToRgb, out);
        return LinearToSrgb(lin[0]) << 16 | LinearToSrgb(lin[1]) << 8 | LinearToSrgb(lin[2]);
    }

private:
    // XYZ at luminance y of the chromaticity x, y after the Judd-Vos
    // correction.
    static V3 JuddVosXyz(double x, double y, double luminance)
    {
        // The correction acts on the chromaticity alone: the luminance comes back unchanged as Y,
        // and X and Z are scaled to it. That divides by yc, which the constant 0.00764 keeps above
        // zero for x and y from 0 up.
        const double d = 0.03845 * x + 0.01496 * y + 1;
        const double xc = (1.0271 * x - 0.00008 * y - 0.00009) / d;
        const double yc = (0.00376 * x + 1.0072 * y + 0.00764) / d;
        return {xc / yc * luminance, luminance, (1 - xc - yc) / yc * luminance};
    }

    int m_missing;
    M3 m_rgbToLms{};
    M3 m_lmsToRgb{};
    V3 m_e{};
    V3 m_low{};
    V3 m_high{};
};

// The largest difference in one channel, not a sum: 0x102030 and 0x112E30 differ by 1, 14 and 0,
// which gives 14. The casts to int come before the subtraction, since unsigned values would wrap
// when b is larger.
int ChannelDistance(uint32_t a, uint32_t b)
{
    int worst = 0;
    for (int shift : {16, 8, 0}) {
        worst = std::max(worst, std::abs(static_cast<int>(a >> shift & 0xFF) -
                                         static_cast<int>(b >> shift & 0xFF)));
    }
    return worst;
}

}  // namespace

TEST(SimConvertModel, Brettel1997MatchesAnIndependentImplementationOfThePaper)
{
    // These are 1920 pixels, and more than 95 percent of them, so at least 1825, must match
    // exactly. The others may be off by one code in a channel.
    const int32_t w = 48, h = 40;
    const std::vector<uint32_t> pixels = ManyColours(w, h);
    const std::string in = BitmapFile(w, h, pixels);
    const struct {
        const char* letter;
        // The cone index for the reference. It is also cast to SimulationType below, so the test
        // relies on both numbering P, D and T alike.
        int missing;
    } cases[] = {{"T", 2}, {"P", 0}, {"D", 1}};
    for (const auto& c : cases) {
        const std::string out = hwtest::MakeTempDir("out") + "/out.bmp";
        const auto r = Sim({"convert", "--model", "brettel1997", "--type", c.letter, in, out});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::vector<uint32_t> got = BitmapPixels(hwtest::ReadFile(out), w, h);
        ASSERT_EQ(got.size(), pixels.size());
        const Brettel1997Reference reference(c.missing);
        int worst = 0;
        int exact = 0;
        for (size_t i = 0; i < pixels.size(); ++i) {
            const int d = ChannelDistance(got[i], reference.Convert(pixels[i]));
            worst = std::max(worst, d);
            exact += d == 0;
            EXPECT_LE(d, 1) << c.letter << std::hex << " pixel " << pixels[i] << " gave " << got[i]
                            << ", the paper " << reference.Convert(pixels[i]);
        }
        // Not merely close: nearly every pixel is the same byte.
        EXPECT_GT(exact, static_cast<int>(pixels.size()) * 95 / 100) << c.letter;
        // And it is no other model's picture.
        EXPECT_NE(hwtest::ReadFile(out), Expected(static_cast<SimulationType>(c.missing), 2.2));
    }
}

TEST(SimConvertModel, Machado2009IsThePublishedMatrixInLinearSrgb)
{
    const int32_t w = 24, h = 20;
    const std::vector<uint32_t> pixels = ManyColours(w, h);
    const std::string in = BitmapFile(w, h, pixels);
    // Machado, Oliveira & Fernandes (2009), deuteranopia (severity 1.0).
    const M3 m = {{{0.367322, 0.860646, -0.227968},
                   {0.280085, 0.672501, 0.047413},
                   {-0.011820, 0.042940, 0.968881}}};
    const std::string out = hwtest::MakeTempDir("out") + "/out.bmp";
    const auto r = Sim({"convert", "--model", "machado2009", "--type", "D", in, out});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<uint32_t> got = BitmapPixels(hwtest::ReadFile(out), w, h);
    ASSERT_EQ(got.size(), pixels.size());
    for (size_t i = 0; i < pixels.size(); ++i) {
        const uint32_t p = pixels[i];
        // The matrix acts on linear light, so the codes are decoded before it and encoded again
        // after it. Its rows add up to 1 within about 0.000001, which keeps greys grey.
        const V3 lin = Mul(
            m, {SrgbToLinear(p >> 16 & 0xFF), SrgbToLinear(p >> 8 & 0xFF), SrgbToLinear(p & 0xFF)});
        const uint32_t want =
            LinearToSrgb(lin[0]) << 16 | LinearToSrgb(lin[1]) << 8 | LinearToSrgb(lin[2]);
        EXPECT_LE(ChannelDistance(got[i], want), 1) << std::hex << p;
    }
}

// The program's model at its defaults is today's conversion to the byte; a
// Degree goes through the loader's Degree exactly as matrix --degree does.
TEST(SimConvertModel, HueweaveAndDegreeHundredAreTodaysBytesAndDegreeBlends)
{
    const std::string in = InputBitmap();
    // Puts the command name in front and the two files at the end, so the calls below list options
    // only and get back the bytes written.
    const auto run = [&](std::vector<std::string> args) {
        const std::string out = hwtest::MakeTempDir("out") + "/out.bmp";
        args.insert(args.begin(), "convert");
        args.push_back(in);
        args.push_back(out);
        const auto r = Sim(args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return hwtest::ReadFile(out);
    };
    for (const char* type : {"P", "D", "T"}) {
        const SimulationType t = ParseLetter(type);
        const std::string today = Expected(t, 2.2);
        EXPECT_EQ(run({"--type", type, "--gamma", "2.2"}), today) << type;
        EXPECT_EQ(run({"--type", type, "--gamma", "2.2", "--model", "hueweave"}), today) << type;
        EXPECT_EQ(run({"--type", type, "--gamma", "2.2", "--degree", "100"}), today) << type;
        const std::string sixty = run({"--type", type, "--gamma", "2.2", "--degree", "60"});
        // The picture must differ from the one at degree 100, or an ignored option would go
        // unnoticed; the next check then compares it with the engine's result for 60.
        EXPECT_NE(sixty, today) << type;
        EXPECT_EQ(sixty, ExpectedAtDegree(t, 2.2, 60)) << type;
        EXPECT_EQ(run({"--type", type, "--gamma", "2.2", "--degree", "0"}),
                  ExpectedAtDegree(TypeNA, 2.2, 100))
            << type << ": degree 0 is normal vision";
    }
    // Original is unaffected by a Degree.
    EXPECT_EQ(run({"--type", "NA", "--gamma", "2.2", "--degree", "40"}), Expected(TypeNA, 2.2));
}

TEST(SimConvertModel, BadModelsAndDegreesAreRefusedByName)
{
    const std::string in = InputBitmap();
    const std::string out = hwtest::MakeTempDir("out") + "/out.bmp";
    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"--model", "brettel"}, "is not one of hueweave, brettel1997"},
        {{"--degree", "101"}, "outside 0 to 100"},
        {{"--degree", "-1"}, "outside 0 to 100"},
        {{"--degree", "6x"}, "not a whole number"},
        {{"--model", "vienot1999", "--type", "T"}, "does not define type T"},
    };
    for (const auto& c : cases) {
        // The options of a case follow --type P. The last case thus gives --type twice, and a
        // message about type T shows that the later one counts.
        std::vector<std::string> args = {"convert", "--type", "P"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back(in);
        args.push_back(out);
        const auto r = Sim(args);
        EXPECT_EQ(r.exitCode, 2) << c.says;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}
