// hueweave-sim matrix as a user runs it: the real program, its JSON and its
// exit codes.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/cparameter.h"
#include "engine/standardderivation.h"
#include "tests/support/hwtest.h"
#include "tests/support/matrixhelpers.h"

namespace {

using nlohmann::json;

hwtest::RunResult Sim(const std::vector<std::string>& args)
{
    return hwtest::Run(hwtest::BinPath("hueweave-sim"), args);
}

// Runs `matrix` with args and parses its output, failing the test when the
// run or the JSON is not as promised.
json Matrix(const std::vector<std::string>& args)
{
    std::vector<std::string> all{"matrix"};
    all.insert(all.end(), args.begin(), args.end());
    const auto r = Sim(all);
    // EXPECT rather than ASSERT, because ASSERT needs a function that returns void. The parse
    // below still runs after a failed command.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(r.err.empty()) << r.err;
    // With exceptions turned off, text that is not JSON gives a discarded value instead of a
    // throw, which is why the first test checks is_object() before it looks at any key.
    return json::parse(r.out, nullptr, false);
}

// Takes the outer array as rows and the inner ones as columns. A missing element or one that is
// not a number, null included, throws and so fails the test.
CMatrix ToMatrix(const json& rows)
{
    CMatrix m(3, 3);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            m(r, c) = rows.at(r).at(c).get<double>();
        }
    }
    return m;
}

}  // namespace

TEST(SimMatrix, PrintsEveryStepOfTheDefaultProtanDerivation)
{
    // No options at all, so this pins the program's own defaults as well as the arithmetic.
    const json j = Matrix({});
    ASSERT_TRUE(j.is_object());
    for (const char* key : {"rgbToXyz", "xyzToLms", "lmsToLms", "xyzToXyz", "rgbToRgb"}) {
        ASSERT_TRUE(j.contains(key)) << key;
        ASSERT_EQ(j[key].size(), 3u) << key;
        for (const auto& row : j[key]) {
            ASSERT_EQ(row.size(), 3u) << key;
            for (const auto& v : row) {
                EXPECT_TRUE(v.is_number()) << key;
            }
        }
    }
    // Compared exactly, because the printed digits read back as the same double.
    EXPECT_EQ(j["compressScale"].get<double>(), 0.836889);
    EXPECT_EQ(j["compressOffset"].get<double>(), 0.081555);
    // The rgbToRgb elements times 8192, row by row. Each row adds up to 8192 or just under (1007 +
    // 7983 - 798 = 8192, 909 + 7181 + 101 = 8191), so white stays white but for the lost
    // fractions.
    EXPECT_EQ(j["encoded"]["8192"].get<std::vector<int>>(),
              (std::vector<int>{1007, 7983, -798, 909, 7181, 101, 32, -36, 8195}));
    // Fractions are dropped toward zero, not rounded: 1007 / 16 is 62.94 and gives 62, and -798 /
    // 16 is -49.875 and gives -49. Rounding to nearest would change several of these numbers.
    EXPECT_EQ(j["encoded"]["512"].get<std::vector<int>>(),
              (std::vector<int>{62, 498, -49, 56, 448, 6, 2, -2, 512}));
}

TEST(SimMatrix, PrintsMatricesToTheLastBit)
{
    // The same steps in this process; 17 significant digits read back as
    // exactly the same doubles.
    StandardInputs in = DefaultStandardInputs(TypeD);
    // Only the degree departs from the defaults, matching the options given to the program below;
    // every other input has to agree for the exact comparison to hold.
    in.degree = 60;
    CParameter p;
    DeriveStandard(in, TypeD, p);

    const json j = Matrix({"--type", "D", "--degree", "60"});
    EXPECT_EQ(ToMatrix(j["rgbToXyz"]), p.m_rgbToXyz);
    EXPECT_EQ(ToMatrix(j["lmsToLms"]), p.m_lmsToLms);
    EXPECT_EQ(ToMatrix(j["xyzToXyz"]), p.m_xyzToXyz);
    EXPECT_EQ(ToMatrix(j["rgbToRgb"]), p.m_rgbToRgb);
}

TEST(SimMatrix, OriginalIsExactlyTheIdentity)
{
    const json j = Matrix({"--type", "NA"});
    EXPECT_EQ(ToMatrix(j["lmsToLms"]), CMatrix::Identity(3));
    EXPECT_EQ(ToMatrix(j["rgbToRgb"]), CMatrix::Identity(3));
    // 1.0 times the scale is a whole number, so the identity encodes without loss.
    EXPECT_EQ(j["encoded"]["8192"].get<std::vector<int>>(),
              (std::vector<int>{8192, 0, 0, 0, 8192, 0, 0, 0, 8192}));
    EXPECT_EQ(j["encoded"]["512"].get<std::vector<int>>(),
              (std::vector<int>{512, 0, 0, 0, 512, 0, 0, 0, 512}));
}

TEST(SimMatrix, OptionsReachTheDerivation)
{
    const json base = Matrix({});
    const CMatrix baseRgb = ToMatrix(base["rgbToRgb"]);

    // Tritan: the projection plane is G = B in linear RGB.
    const CMatrix tritan = ToMatrix(Matrix({"--type=t"})["rgbToRgb"]);
    // Rows 1 and 2 produce G and B. When their coefficients agree in each column, the two outputs
    // are equal for whatever colour goes in.
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(tritan(1, c), tritan(2, c), 1e-12);
    }
    // The transformation, not the type, picks the replaced signal and the
    // default vertices.
    EXPECT_EQ(Matrix({"--type", "P", "--transformation", "2"})["rgbToRgb"],
              Matrix({"--type", "T"})["rgbToRgb"]);
    // Degree 0 simulates nothing.
    EXPECT_EQ(ToMatrix(Matrix({"--degree", "0"})["lmsToLms"]), CMatrix::Identity(3));
    // Equal gains scale both vertices alike: same plane, same result.
    hwtest::ExpectMatrixNear(ToMatrix(Matrix({"--gains", "0.5,0.5,0.5"})["rgbToRgb"]), baseRgb,
                             1e-12, "gains");
    // The default vertices given by hand change nothing.
    EXPECT_EQ(Matrix({"--vertex1", "0,10,100", "--vertex2", "100,100,100"}), base);
    // Without Judd-Vos, full white lands on the given white point at Y = 1.
    const CMatrix plain = ToMatrix(Matrix({"--no-judd-vos"})["rgbToXyz"]);
    // The XYZ of a white point x, y at Y = 1 is x/y, 1, (1 - x - y)/y, here about 0.9505, 1,
    // 1.0891. A row's sum is what R = G = B = 1 maps to.
    const double white[3] = {0.3127 / 0.329, 1.0, (1 - 0.3127 - 0.329) / 0.329};
    for (int r = 0; r < 3; ++r) {
        EXPECT_NEAR(plain(r, 0) + plain(r, 1) + plain(r, 2), white[r], 1e-12) << r;
    }
    // Other primaries give another RGB to XYZ.
    const CMatrix wide = ToMatrix(Matrix({"--chromaticity",
                                          "0.68,0.32,0.265,0.69,0.15,0.06,0.3127,"
                                          "0.329"})["rgbToXyz"]);
    // A clear difference is enough here: it shows that the option is not ignored, without pinning
    // the new value.
    EXPECT_GT(std::abs(wide(0, 0) - ToMatrix(base["rgbToXyz"])(0, 0)), 0.01);
}

TEST(SimMatrix, ElementsOutsideTheSixteenBitRangeAreNotEncoded)
{
    // Unequal gains far from 1 tilt the plane until elements leave [-4, 4).
    const json j = Matrix({"--gains", "1,0.01,1"});
    const CMatrix m = ToMatrix(j["rgbToRgb"]);
    // The encoded lists are flat, so the loop relies on Data() giving the elements in the same
    // order.
    const auto& at8192 = j["encoded"]["8192"];
    const auto& at512 = j["encoded"]["512"];
    bool sawNull = false;
    for (int i = 0; i < 9; ++i) {
        const double v = m.Data()[i];
        // The upper bound is open because 4 x 8192 is 32768, one past the largest signed 16-bit
        // number, while -4 gives -32768, which still fits. At scale 512 the same limit falls at
        // 64, so an element of 5 is null in the first list and 2560 in the second.
        EXPECT_EQ(at8192[i].is_null(), !(v >= -4 && v < 4)) << i << ": " << v;
        EXPECT_EQ(at512[i].is_null(), !(v >= -64 && v < 64)) << i << ": " << v;
        sawNull = sawNull || at8192[i].is_null();
    }
    // Without this the loop would also pass with every element in range, and the null case would
    // go untested.
    EXPECT_TRUE(sawNull) << "the gains no longer push an element out of range";
}

TEST(SimMatrix, BadCommandLinesExitWithTwoAndPrintNothing)
{
    // Several cases sit just past a limit: degrees -1 and 101, a vertex value of 101, nine
    // chromaticity numbers where eight are taken. Others break the form: an empty list item, nan,
    // a fractional degree, a value given to a plain switch.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frobnicate"},
        {"matrix", "--bogus"},
        {"matrix", "--type", "X"},
        {"matrix", "--type"},
        {"matrix", "--degree", "1.5"},
        {"matrix", "--degree", "101"},
        {"matrix", "--degree", "-1"},
        {"matrix", "--transformation", "4"},
        {"matrix", "--gains", "1,2"},
        {"matrix", "--gains", "1,,1"},
        {"matrix", "--gains", "1,1,nan"},
        {"matrix", "--chromaticity", "0.64,0.33"},
        {"matrix", "--chromaticity", "0,0,0,0,0,0,0,0,0"},
        {"matrix", "--vertex1", "1,2,x"},
        {"matrix", "--vertex2", "0,100,101"},
        {"matrix", "--no-judd-vos=1"},
        {"matrix", "stray"},
    };
    for (const auto& args : cases) {
        std::string shown;
        for (const auto& a : args) {
            shown += a + " ";
        }
        const auto r = Sim(args);
        EXPECT_EQ(r.exitCode, 2) << shown;
        EXPECT_TRUE(r.out.empty()) << shown << r.out;
        EXPECT_FALSE(r.err.empty()) << shown;
    }
}

TEST(SimMatrix, HelpExplainsEveryOption)
{
    // Both ways of asking for help must list the options. The names are written out by hand, so a
    // new option is checked only once it is added here.
    for (const auto& args :
         std::vector<std::vector<std::string>>{{"matrix", "--help"}, {"help", "matrix"}}) {
        const auto r = Sim(args);
        EXPECT_EQ(r.exitCode, 0);
        for (const char* option : {"--type", "--transformation", "--degree", "--vertex1",
                                   "--vertex2", "--chromaticity", "--no-judd-vos", "--gains"}) {
            EXPECT_NE(r.out.find(option), std::string::npos) << option;
        }
    }
    const auto overview = Sim({"--help"});
    EXPECT_EQ(overview.exitCode, 0);
    EXPECT_NE(overview.out.find("matrix"), std::string::npos);
}

TEST(SimMatrix, ParametersThatGiveNoConversionFailInsteadOfPrintingZeros)
{
    // Each gives an all-zero matrix, a black screen.
    const std::vector<std::vector<std::string>> cases = {
        {"--vertex1", "0,0,0"},
        {"--vertex1", "0,0,0", "--vertex2", "0,0,0"},
        {"--chromaticity", "0,0,0,0,0,0,0,0"},
        {"--type", "T", "--vertex2", "0,0,0"},
    };
    // These command lines are well formed, so they get past the option checks that exit with 2;
    // the derivation itself then fails, with exit code 1.
    for (const auto& c : cases) {
        std::vector<std::string> args = {"matrix"};
        args.insert(args.end(), c.begin(), c.end());
        const auto r = hwtest::Run(hwtest::BinPath("hueweave-sim"), args);
        // The failure message prints the second argument, so each case needs at least two.
        EXPECT_EQ(r.exitCode, 1) << c[1];
        EXPECT_TRUE(r.out.empty()) << r.out;
        EXPECT_NE(r.err.find("no usable conversion"), std::string::npos) << r.err;
    }
}
