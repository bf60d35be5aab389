// The parameter files: defaults and write-backs, the detailed-parameter
// switch, the detailed loader and saver, and locale-proof numbers.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "engine/apply/standardloader.h"
#include "engine/cmatrix.h"
#include "engine/cparameter.h"
#include "engine/standardderivation.h"
#include "libpanelctl/libpanelctl.h"
#include "libpanelctl/model/vmonprofile.h"
#include "platform/privateprofile.h"
#include "settings/csettingstandard.h"
#include "settings/csettingunder.h"
#include "tests/support/filereadcounter.h"
#include "tests/support/hwtest.h"
#include "tests/support/virtualmonitor.h"
#include "vmon/vmonbus.h"

namespace {

// The folder is asked for again on each call, so the paths follow the environment variables a test
// has changed in the meantime.
std::string Folder()
{
    return CSettingStandard().GetParamFolder();
}
std::string Params()
{
    return Folder() + "/params.ini";
}
std::string ParamF()
{
    return Folder() + "/paramF.ini";
}

// Reads the file directly, past any store and the copy it holds. A missing key and a stored text
// nil both come back as nil.
std::string Ini(const std::string& path, const char* section, const char* key)
{
    return hwini::GetPrivateProfileString(section, key, "nil", path);
}

// Red (0.6400, 0.3300), green (0.3000, 0.6000), blue (0.1500, 0.0600),
// white (0.3127, 0.3290) as the monitor reports them.
constexpr uint32_t kPanel[4] = {(3300u << 16) | 6400u, (6000u << 16) | 3000u, (600u << 16) | 1500u,
                                (3290u << 16) | 3127u};

}  // namespace

TEST(ParamsIni, FreshLoadOfTritanWritesItsDefaults)
{
    CSettingStandard store;
    CParameter p;
    double gamma = 0;
    // The store's calls return 0 for success and 0x80000000 for failure. A missing key is no
    // failure here, since the default is used.
    ASSERT_EQ(store.ReadGamma(TypeT, gamma), 0u);
    ASSERT_EQ(store.ReadVertices(TypeT, p), 0u);
    EXPECT_EQ(gamma, 2.2);
    EXPECT_EQ(p.m_degree, 100);
    EXPECT_EQ(p.m_transformation, 2);
    EXPECT_EQ((std::array<int, 6>{p.m_point1R, p.m_point1G, p.m_point1B, p.m_point2R, p.m_point2G,
                                  p.m_point2B}),
              (std::array<int, 6>{100, 0, 0, 0, 100, 100}));
    // Keys are appended in the order in which they were asked for, gamma first with six decimals
    // and then the six vertices. The degree and the transformation get their defaults in memory
    // only.
    EXPECT_EQ(hwtest::ReadFile(Params()),
              "[type_T]\nGammaF=2.200000\nPOINT1R=100\nPOINT1G=0\nPOINT1B=0\n"
              "POINT2R=0\nPOINT2G=100\nPOINT2B=100\n");
}

TEST(ParamsIni, IncompleteVerticesAreCompletedWithTheReadOnesKept)
{
    hwtest::WriteFile(Params(), "[type_P]\nPOINT1R=7\nPOINT2G= 55 \n; mine\n");
    CSettingStandard store;
    CParameter p;
    ASSERT_EQ(store.ReadVertices(TypeP, p), 0u);
    EXPECT_EQ(p.m_point1R, 7);
    EXPECT_EQ(p.m_point1G, 10);
    EXPECT_EQ(p.m_point2G, 55);
    // The four missing keys go in after the last key and before the user's comment, which stays.
    // The spaces around 55 are gone, so a file that is updated has its values trimmed.
    EXPECT_EQ(hwtest::ReadFile(Params()),
              "[type_P]\nPOINT1R=7\nPOINT2G=55\nPOINT1G=10\nPOINT1B=100\nPOINT2R=100\n"
              "POINT2B=100\n; mine\n");
    // Complete now: a second load writes nothing.
    const std::string before = hwtest::ReadFile(Params());
    ASSERT_EQ(store.ReadVertices(TypeP, p), 0u);
    EXPECT_EQ(hwtest::ReadFile(Params()), before);
}

TEST(ParamsIni, TheTextNilCountsAsMissing)
{
    hwtest::WriteFile(Params(), "[type_D]\nGammaF=nil\n");
    CSettingStandard store;
    double gamma = 0;
    double raw = 5;
    // Nil is the reader's own mark for a missing key, so a stored nil cannot be told from an
    // absent one. The call fails and also sets the output to 0, so callers cannot rely on their
    // earlier value.
    EXPECT_EQ(store.ReadIniDouble("type_D", "GammaF", "params.ini", raw), 0x80000000u);
    EXPECT_EQ(raw, 0.0);
    // ReadGamma turns that failure into success: it takes 2.2 and writes it over the nil.
    ASSERT_EQ(store.ReadGamma(TypeD, gamma), 0u);
    EXPECT_EQ(gamma, 2.2);
    EXPECT_EQ(Ini(Params(), "type_D", "GammaF"), "2.200000");
}

TEST(ParamsIni, NumbersParseLikeTheCLibrary)
{
    // These low-level reads stop at the first character that does not belong to the number. For
    // 2.5e1x the integer read stops at the point and gives 2, while the other takes the exponent
    // and gives 25. Integers too large are held at 2147483647, and a present text without digits
    // is 0 and still a success.
    const struct {
        const char* text;
        int32_t asInt;
        double asDouble;
    } cases[] = {{"12abc", 12, 12.0}, {"  -5", -5, -5.0},
                 {"abc", 0, 0.0},     {"1.9", 1, 1.9},
                 {".5", 0, 0.5},      {"2.5e1x", 2, 25.0},
                 {"", 0, 0.0},        {"99999999999", 2147483647, 99999999999.0}};
    for (const auto& c : cases) {
        hwini::WritePrivateProfileString("s", "k", c.text, Params());
        // A store reads a file once: a new one sees the new text.
        CSettingStandard store;
        int32_t i = -1;
        double d = -1;
        EXPECT_EQ(store.ReadIniInt("s", "k", "params.ini", i), 0u) << c.text;
        EXPECT_EQ(store.ReadIniDouble("s", "k", "params.ini", d), 0u) << c.text;
        EXPECT_EQ(i, c.asInt) << c.text;
        EXPECT_DOUBLE_EQ(d, c.asDouble) << c.text;
    }
}

TEST(ParamsIni, TypeOutsideTheRangeTouchesNothing)
{
    CSettingStandard store;
    CParameter p;
    p.m_degree = 42;
    double gamma = 1.5;
    // The types run from 0 to 3, so these are the nearest values on either side.
    for (int32_t type : {-1, 4}) {
        EXPECT_EQ(store.ReadGamma(type, gamma), 0x80000000u);
        EXPECT_EQ(store.ReadVertices(type, p), 0x80000000u);
        EXPECT_EQ(store.WriteVertices(type, p), 0x80000000u);
        EXPECT_EQ(store.LoadDetailedFrom(type, p, kPanel), 0x80000000u);
        EXPECT_EQ(store.SaveDetailed(type, p), 0x80000000u);
    }
    // A refused type must leave the outputs as the caller had them, unlike a missing key in
    // ReadIniDouble.
    EXPECT_EQ(gamma, 1.5);
    EXPECT_EQ(p.m_degree, 42);
    EXPECT_EQ(hwtest::ReadFile(Params()), "");
    EXPECT_EQ(hwtest::ReadFile(ParamF()), "");
}

TEST(ParamsIni, ChromaticityDefaultsAreWrittenKeyByKey)
{
    hwtest::WriteFile(Params(), "[chromaticity]\nGx=0.31271\n");
    CSettingStandard store;
    CMatrix r, g, b, w;
    ASSERT_EQ(store.ReadChromaticity(r, g, b, w), 0u);
    EXPECT_EQ(r(0, 0), 0.64);
    EXPECT_EQ(g(0, 0), 0.31271);
    EXPECT_EQ(w(0, 1), 0.329);
    // The user's Gx keeps its five decimals, because only the seven absent keys are written.
    EXPECT_EQ(hwtest::ReadFile(Params()),
              "[chromaticity]\nGx=0.31271\nRx=0.640000\nRy=0.330000\nGy=0.600000\n"
              "Bx=0.150000\nBy=0.060000\nWx=0.312700\nWy=0.329000\n");
    // An explicit write does change the text, even for an equal number, since it formats with six
    // decimals.
    store.WriteIniDouble("chromaticity", "Gx", 0.31271, "params.ini");
    EXPECT_EQ(Ini(Params(), "chromaticity", "Gx"), "0.312710");
}

TEST(ParamsIni, NumbersIgnoreTheUsersLocale)
{
    // A locale with a decimal comma, built into the sandbox.
    const std::string dir = hwtest::MakeTempDir("locale");
    // An exit code of 1 from localedef means warnings with the locale still written, so only
    // higher codes count as a failure.
    const auto built =
        hwtest::Run("localedef", {"-i", "de_DE", "-f", "UTF-8", dir + "/de_DE.UTF-8"});
    // Has to be set before setlocale, which looks for the locale in this folder.
    setenv("LOCPATH", dir.c_str(), 1);
    if (built.exitCode > 1 || !std::setlocale(LC_ALL, "de_DE.UTF-8")) {
        GTEST_SKIP() << "no German locale: " << built.err;
    }
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 2.5);
    // Proves that the C library really writes a decimal comma now. Otherwise the checks below
    // would pass without showing anything.
    ASSERT_STREQ(probe, "2,5");

    CSettingStandard store;
    store.WriteIniDouble("type_P", "GammaF", 2.2, "params.ini");
    EXPECT_EQ(Ini(Params(), "type_P", "GammaF"), "2.200000");
    double gamma = 0;
    ASSERT_EQ(store.ReadGamma(TypeP, gamma), 0u);
    EXPECT_EQ(gamma, 2.2);
    // The locale holds for the whole process, so it is put back for the tests that follow.
    std::setlocale(LC_ALL, "C");
}

TEST(DetailedMode, NeedsBothSwitches)
{
    // Detailed mode needs Full Function in params.ini and Detailed Parameter in paramF.ini, each
    // equal to 1 as a number: 01 is on, 2 is off. Section and key names match without regard to
    // case, and spaces around the equals sign do not matter. The second switch alone has no
    // effect.
    const struct {
        const char* params;
        const char* paramF;
        bool full;
        bool detailed;
    } cases[] = {
        {"", "", false, false},
        {"[{3C1F0B7A-5D42-4e8b-A6E9-12F4C07D9B3E}]\nFull Function=1\n", "", true, false},
        {"", "[CTRL]\nDetailed Parameter=1\n", false, false},
        {"[{3C1F0B7A-5D42-4e8b-A6E9-12F4C07D9B3E}]\nFull Function=1\n",
         "[CTRL]\nDetailed Parameter=1\n", true, true},
        {"[{3c1f0b7a-5d42-4e8b-a6e9-12f4c07d9b3e}]\nfull function = 1\n",
         "[ctrl]\nDetailed Parameter=2\n", true, false},
        {"[{3C1F0B7A-5D42-4e8b-A6E9-12F4C07D9B3E}]\nFull Function=01\n",
         "[CTRL]\nDetailed Parameter=1\n", true, true},
        {"[{3C1F0B7A-5D42-4e8b-A6E9-12F4C07D9B3E}]\nFull Function=nil\n",
         "[CTRL]\nDetailed Parameter=1\n", false, false},
    };
    for (const auto& c : cases) {
        hwtest::WriteFile(Params(), c.params);
        hwtest::WriteFile(ParamF(), c.paramF);
        // A store reads a file only once, so each case needs its own to see the new texts.
        CSettingUnder store;
        EXPECT_EQ(store.IsFullFunction(), c.full) << c.params << "|" << c.paramF;
        EXPECT_EQ(store.IsDetailedMode(), c.detailed) << c.params << "|" << c.paramF;
    }
}

TEST(DetailedMode, FreshLoadWritesTheMatricesAndGammaOnly)
{
    CSettingUnder store;
    CParameter p;
    // Each type has its own section, one number above the type: TypeP is param2, TypeD param3,
    // TypeT param4, and TypeNA wraps round to param1.
    ASSERT_EQ(store.LoadDetailedFrom(TypeD, p, kPanel), 0u);
    EXPECT_EQ(p.m_transformation, 1);
    EXPECT_EQ(p.m_degree, 100);
    EXPECT_EQ(p.m_juddVos, 1);
    EXPECT_EQ(p.m_point1G, 10);
    EXPECT_DOUBLE_EQ(p.m_chromaWhite(0, 0), 0.3127);
    const std::string text = hwtest::ReadFile(ParamF());
    // A position of 0 means that the section starts the file, with the matrix entries first.
    EXPECT_EQ(text.find("[param3]\nXYZ2LMS_00=0.155140\nXYZ2LMS_01=0.543120\n"), 0u) << text;
    EXPECT_NE(text.find("LMS2LMS_11=1.000000\n"), std::string::npos);
    EXPECT_NE(text.find("GammaF=2.200000\n"), std::string::npos);
    // These values were filled in memory but are not stored. What remains is nine entries for each
    // of the two matrices and the gamma.
    for (const char* absent : {"Panel", "Judd", "DEGREE", "select", "POINT", "Compress"}) {
        EXPECT_EQ(text.find(absent), std::string::npos) << absent;
    }
}

TEST(DetailedMode, CustomKeepsTheStoredMatrixProjectionsReplaceIt)
{
    std::string stored;
    // Gives each entry a value that shows its place: row 1, column 2 is stored as 0.23. A swapped
    // row or column would be noticed.
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            stored += "LMS2LMS_" + std::to_string(r) + std::to_string(c) + "=0." +
                      std::to_string(r + 1) + std::to_string(c + 1) + "\n";
        }
    }
    // With 3 the stored matrix is used as it is. With 0 the projection makes its own matrix and
    // ignores the stored one.
    for (int select : {3, 0}) {
        hwtest::WriteFile(ParamF(),
                          "[param2]\nLMS2LMS select=" + std::to_string(select) + "\n" + stored);
        CSettingUnder store;
        CParameter p;  // as the controller holds it before the first load: no gains
        ASSERT_EQ(store.LoadDetailedFrom(TypeP, p, kPanel), 0u);
        EXPECT_EQ(p.m_transformation, select);
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) {
                const double file = (r + 1) / 10.0 + (c + 1) / 100.0;
                // For select 0 the two lower rows must be those of the identity matrix. Row 0
                // holds the projection's result, and only its first entry is checked, further
                // down.
                if (select == 3 || r == 0) {
                    if (select == 3) {
                        EXPECT_DOUBLE_EQ(p.m_lmsToLms(r, c), file) << r << c;
                    }
                } else {
                    EXPECT_EQ(p.m_lmsToLms(r, c), r == c ? 1.0 : 0.0) << r << c;
                }
            }
        }
        if (select == 0) {
            EXPECT_EQ(p.m_lmsToLms(0, 0), 0.0) << "row 0 replaced by the projection";
        }
        // The stored values are not rewritten by the projection.
        EXPECT_EQ(Ini(ParamF(), "param2", "LMS2LMS_12"), "0.23");
    }
}

// A fresh paramF.ini holds the normal mode's parameters: each projection must
// derive the matrix the normal derivation gives for the monitor's
// chromaticities, whatever gains the set held before (none in a set never
// loaded, the monitor's after a normal load).
TEST(DetailedMode, ProjectionsDeriveTheNormalModesMatrixFromTheSameParameters)
{
    StandardInputs in{};
    // Each number carries y in its upper and x in its lower 16 bits, in units of 1/10000: a lower
    // half of 6400 gives 0.64.
    for (int c = 0; c < 4; ++c) {
        in.chromaticity[2 * c] = (kPanel[c] & 0xffff) / 10000.0;
        in.chromaticity[2 * c + 1] = (kPanel[c] >> 16) / 10000.0;
    }
    const struct {
        const char* name;
        double gains[3];
    } before[] = {{"never loaded", {0.0, 0.0, 0.0}}, {"normal load", {1.0, 0.75, 0.5}}};
    for (const SimulationType type : {TypeP, TypeD, TypeT}) {
        StandardInputs typed = DefaultStandardInputs(type);
        // Only the chromaticities are replaced, so the other inputs stay at the type's defaults,
        // as they do when an empty file is loaded.
        std::copy(std::begin(in.chromaticity), std::end(in.chromaticity), typed.chromaticity);
        CParameter expected;
        DeriveStandard(typed, type, expected);
        for (const auto& b : before) {
            SCOPED_TRACE(std::string(NamesOfSimulationType(type)->typeCurrent) + ", " + b.name);
            // Emptied for each pass, because a load writes its default matrices into the file and
            // the next pass would no longer start from a fresh one.
            hwtest::WriteFile(ParamF(), "");
            CParameter p;
            p.m_gainR = b.gains[0];
            p.m_gainG = b.gains[1];
            p.m_gainB = b.gains[2];
            ASSERT_EQ(CSettingUnder().LoadDetailedFrom(type, p, kPanel), 0u);
            // The matrix written to a fresh file has ones on its diagonal. An identity matrix here
            // would mean that the default was kept and the projection never ran.
            EXPECT_NE(p.m_lmsToLms, CMatrix::Identity(3)) << "nothing projected";
            for (int r = 0; r < 3; ++r) {
                for (int c = 0; c < 3; ++c) {
                    EXPECT_NEAR(p.m_lmsToLms(r, c), expected.m_lmsToLms(r, c), 1e-12) << r << c;
                    EXPECT_NEAR(p.m_rgbToRgb(r, c), expected.m_rgbToRgb(r, c), 1e-12) << r << c;
                }
            }
            EXPECT_EQ(p.m_compressScale, expected.m_compressScale);
            EXPECT_EQ(p.m_compressOffset, expected.m_compressOffset);
        }
    }
}

TEST(DetailedMode, MissingPanelValueComesFromTheMonitorAndIsNotWritten)
{
    // The section has a red y but no red x, which shows that file and monitor are combined value
    // by value and not color by color.
    hwtest::WriteFile(ParamF(), "[param4]\nPanel Ry=0.5\nJudd-Vos=0\n");
    CSettingUnder store;
    CParameter p;
    ASSERT_EQ(store.LoadDetailedFrom(TypeT, p, kPanel), 0u);
    EXPECT_DOUBLE_EQ(p.m_chromaRed(0, 0), 0.64);
    EXPECT_DOUBLE_EQ(p.m_chromaRed(0, 1), 0.5);
    EXPECT_EQ(p.m_juddVos, 0);
    // A monitor's value stays out of the file. If it were written, it would be used in place of
    // another monitor's own value on a later load.
    EXPECT_EQ(Ini(ParamF(), "param4", "Panel Rx"), "nil");
}

TEST(DetailedMode, UnknownTransformationKeepsMissingVertices)
{
    // 9 belongs to no known transformation, so there are no default vertices to fill in. The 77
    // set before the load has to remain, while the vertex in the file is still read.
    hwtest::WriteFile(ParamF(), "[param1]\nLMS2LMS select=9\nPOINT1R=33\n");
    CSettingUnder store;
    CParameter p;
    p.m_point2B = 77;
    ASSERT_EQ(store.LoadDetailedFrom(TypeNA, p, kPanel), 0u);
    EXPECT_EQ(p.m_transformation, 9);
    EXPECT_EQ(p.m_point1R, 33);
    EXPECT_EQ(p.m_point2B, 77);
}

TEST(DetailedMode, SavedSetLoadsBackTheSame)
{
    CSettingUnder store;
    CParameter p;
    ASSERT_EQ(store.LoadDetailedFrom(TypeT, p, kPanel), 0u);
    // Only values that differ from the defaults are set, so a value that was not saved would load
    // back differently.
    p.m_gamma = 1.8;
    p.m_degree = 60;
    p.m_useCompress = 1;
    p.m_point2R = 12;
    p.m_chromaBlue(0, 1) = 0.07;
    // Derived again, as the parameter dialog does after such edits.
    p.CalcRgbToXyz();
    p.CalcLmsToLms();
    p.CalcCompression();
    ASSERT_EQ(store.SaveDetailed(TypeT, p), 0u);
    const std::string text = hwtest::ReadFile(ParamF());
    EXPECT_NE(text.find("Panel By=0.070000\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Use Compress=1\n"), std::string::npos);

    CParameter q;
    // A panel of zeros shows where the chromaticities come from. An explicit save, unlike a load,
    // writes the panel values, so the saved ones must win here.
    const uint32_t otherPanel[4] = {0, 0, 0, 0};
    ASSERT_EQ(store.LoadDetailedFrom(TypeT, q, otherPanel), 0u);
    EXPECT_EQ(q.m_gamma, 1.8);
    EXPECT_EQ(q.m_degree, 60);
    EXPECT_EQ(q.m_useCompress, 1);
    EXPECT_EQ(q.m_point2R, 12);
    EXPECT_EQ(q.m_chromaBlue(0, 1), 0.07);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            // The file holds six decimals, so a matrix derived from its rounded numbers can differ
            // slightly from the original.
            EXPECT_NEAR(q.m_rgbToRgb(r, c), p.m_rgbToRgb(r, c), 1e-6);
        }
    }
}

TEST(ParamFolder, WithoutAFolderNothingIsWrittenAnywhere)
{
    // Both are copied before they are removed, so that they can be put back at the end.
    const std::string home = std::getenv("HOME");
    const std::string data = std::getenv("XDG_DATA_HOME");
    unsetenv("HOME");
    unsetenv("XDG_DATA_HOME");
    CSettingStandard store;
    EXPECT_EQ(store.GetParamFolder(), "");
    double gamma = 0;
    // With no folder there is nothing to read or write, yet the call succeeds with its default.
    EXPECT_EQ(store.ReadGamma(TypeP, gamma), 0u);
    EXPECT_EQ(gamma, 2.2);
    int32_t v = 5;
    EXPECT_EQ(store.ReadIniInt("type_P", "GammaF", "params.ini", v), 0x80000000u);
    // An empty folder joined with the file name would point at the root of the file system.
    EXPECT_EQ(hwtest::ReadFile("/params.ini"), "");
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", data.c_str(), 1);
}

TEST(DetailedMode, LoadReadsTheMissingPanelValuesFromTheMonitor)
{
    hwtest::FreshMonitorBus();
    vmon::VmonState s;
    std::string error;
    // Fills the whole state, so the changes to single values have to come after it.
    ASSERT_TRUE(vmon::BuildProfile("QV-B05", "SN000001", s, error)) << error;
    s.chroma[0] = (3100u << 16) | 6500u;  // red (0.65, 0.31)
    s.chroma[3] = (3290u << 16) | 3127u;  // white
    // Takes the feature for blue away, so that reading this color from the monitor fails while the
    // others work.
    ASSERT_TRUE(vmon::ApplyOverride(s, "no-feature=0xFF00:175", error)) << error;  // blue
    ASSERT_GT(vmon::AddDevice(s, error), 0) << error;
    // The device has to be on the bus before the update, which finds it and makes it available as
    // index 0.
    ASSERT_EQ(QrmUpdate(), 1);
    int32_t device = 0;
    ASSERT_EQ(QrmRetrieve(0, &device), QRM_OK);

    hwtest::WriteFile(ParamF(), "[param2]\nPanel Wy=0.4\n");
    CSettingUnder store;
    CParameter p;
    // Unlike LoadDetailedFrom, this takes a device and asks it for the panel values itself. The
    // blue that cannot be read does not make the load fail.
    ASSERT_EQ(LoadDetailed(store, TypeP, p, device), 0u);
    EXPECT_DOUBLE_EQ(p.m_chromaRed(0, 0), 0.65);
    EXPECT_DOUBLE_EQ(p.m_chromaRed(0, 1), 0.31);
    EXPECT_EQ(p.m_chromaBlue(0, 0), 0.0) << "a failed read gives 0";
    EXPECT_EQ(p.m_chromaBlue(0, 1), 0.0);
    EXPECT_DOUBLE_EQ(p.m_chromaWhite(0, 0), 0.3127);
    // The file has only the white y, so x still comes from the monitor.
    EXPECT_DOUBLE_EQ(p.m_chromaWhite(0, 1), 0.4) << "the file wins over the monitor";
    EXPECT_EQ(Ini(ParamF(), "param2", "Panel Rx"), "nil");

    // Without a monitor every panel value the file lacks is 0.
    CParameter q;
    ASSERT_EQ(LoadDetailed(store, TypeP, q, 0), 0u);
    EXPECT_EQ(q.m_chromaRed(0, 0), 0.0);
    // The device is valid here, so the failure comes from the type alone.
    EXPECT_EQ(LoadDetailed(store, 7, q, device), 0x80000000u);
    QrmRelease();
}

TEST(ParamsIni, ValuesTheToolsWouldRefuseCountAsMissingAndAreNamed)
{
    // A refused value is either text without any number or a number that is not acceptable. Gamma
    // must be above 0, a vertex must lie between 0 and 100, and a decimal number must have nothing
    // after it, so 2,2 and 0.6q are refused although they begin with digits.
    const struct {
        const char* section;
        const char* key;
        const char* text;
        bool numeric;  // a number the user wrote: left in the file
    } cases[] = {
        {"type_P", "GammaF", "nan", false},
        {"type_P", "GammaF", "inf", false},
        {"type_P", "GammaF", "0", true},
        {"type_P", "GammaF", "", false},
        {"type_P", "GammaF", "abc", false},
        {"type_P", "GammaF", "-2.2", true},
        {"type_P", "GammaF", "2,2", true},
        {"type_P", "POINT1G", "101", true},
        {"type_P", "POINT1G", "-1", true},
        {"type_P", "POINT1G", "x", false},
        {"chromaticity", "Rx", "nan", false},
        {"chromaticity", "Rx", "0.6q", true},
        {"type_P", "POINT1G", "99999999999", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.text);
        hwtest::WriteFile(Params(),
                          std::string("[") + c.section + "]\n" + c.key + "=" + c.text + "\n");
        CSettingStandard store;
        CParameter p;
        double gamma = 0;
        CMatrix r, g, b, w;
        testing::internal::CaptureStderr();
        // The three reads together cover each key of the table, so every case can run the same
        // code.
        ASSERT_EQ(store.ReadGamma(TypeP, gamma), 0u);
        ASSERT_EQ(store.ReadVertices(TypeP, p), 0u);
        ASSERT_EQ(store.ReadChromaticity(r, g, b, w), 0u);
        const std::string said = testing::internal::GetCapturedStderr();
        // All three defaults hold in each case: for the tested key because its value was refused,
        // for the other two because the file does not have them.
        EXPECT_EQ(gamma, 2.2);
        EXPECT_EQ(p.m_point1G, 10);
        EXPECT_EQ(r(0, 0), 0.64);
        // The message gives the path, section and key, so that the user can find the line.
        EXPECT_NE(said.find(Params() + " [" + c.section + "] " + c.key), std::string::npos) << said;
        // Only a value without any number gets its default written back like
        // a missing key; a number the user wrote stays for them to correct.
        if (c.numeric) {
            EXPECT_EQ(Ini(Params(), c.section, c.key), c.text);
        } else {
            EXPECT_NE(Ini(Params(), c.section, c.key), c.text);
        }
    }
    // The counterpart: an acceptable value is used and nothing is said about it.
    hwtest::WriteFile(Params(), "[type_P]\nGammaF=1.8\n");
    double gamma = 0;
    testing::internal::CaptureStderr();
    CSettingStandard().ReadGamma(TypeP, gamma);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(gamma, 1.8);
}

TEST(ParamsIni, WholeNumbersAreReadUpToTheirFirstOtherCharacterAndNotRewritten)
{
    // Vertices are whole numbers and are cut at the first other character, so 5.5 gives 5 without
    // a word. Being out of range or having no digits is reported and gives 10. Only the texts
    // without digits are replaced in the file.
    const struct {
        const char* text;
        int32_t value;
        bool named;  // said on stderr
        bool kept;   // the line stays as the user wrote it
    } cases[] = {
        {"30.000000", 30, false, true}, {"5.5", 5, false, true}, {"12abc", 12, false, true},
        {"+7", 7, false, true},         {"101", 10, true, true}, {"-1", 10, true, true},
        {"x", 10, true, false},         {"", 10, true, false},   {"-", 10, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("POINT1G=") + c.text);
        // The other five vertices are present, so any change to the file can only come from
        // POINT1G.
        const std::string before = std::string("[type_P]\nPOINT1R=0\nPOINT1G=") + c.text +
                                   "\nPOINT1B=100\nPOINT2R=100\nPOINT2G=100\nPOINT2B=100\n";
        hwtest::WriteFile(Params(), before);
        CParameter p;
        testing::internal::CaptureStderr();
        ASSERT_EQ(CSettingStandard().ReadVertices(TypeP, p), 0u);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(p.m_point1G, c.value);
        EXPECT_EQ(said.find("POINT1G") != std::string::npos, c.named) << said;
        if (c.kept) {
            // Compares the whole file, since a value that is used in part must not be rewritten in
            // a tidier form: 30.000000 stays.
            EXPECT_EQ(hwtest::ReadFile(Params()), before);
        } else {
            EXPECT_EQ(Ini(Params(), "type_P", "POINT1G"), "10");
        }
    }
    // A missing vertex beside a refused one: only the missing one is added.
    hwtest::WriteFile(Params(), "[type_P]\nPOINT1G=101\n");
    CParameter q;
    testing::internal::CaptureStderr();
    // The file has to be written here for the five absent vertices, and the refused 101 must
    // survive that update.
    ASSERT_EQ(CSettingStandard().ReadVertices(TypeP, q), 0u);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(Ini(Params(), "type_P", "POINT1G"), "101");
    EXPECT_EQ(Ini(Params(), "type_P", "POINT1R"), "0");
    EXPECT_EQ(Ini(Params(), "type_P", "POINT2B"), "100");
    // In the detailed mode too.
    hwtest::WriteFile(ParamF(), "[param2]\nDEGREE=80.000000\nPOINT2B=50.5\nUse Compress=1.0\n");
    CParameter p;
    testing::internal::CaptureStderr();
    ASSERT_EQ(CSettingUnder().LoadDetailedFrom(TypeP, p, kPanel), 0u);
    // Silence shows that 80.000000, 50.5 and 1.0 count as acceptable whole numbers and not as
    // refused values.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(p.m_degree, 80);
    EXPECT_EQ(p.m_point2B, 50);
    EXPECT_EQ(p.m_useCompress, 1);
}

TEST(ParamsIni, AnUnreadableFileGivesTheDefaultsWithAWarningAndIsNotWritten)
{
    // A folder in the place of the file cannot be read as a file by anyone, root included.
    // Params() has already created the folder around it, so mkdir only has to make the last part.
    ASSERT_EQ(mkdir(Params().c_str(), 0700), 0);
    CSettingStandard store;
    CParameter p;
    double gamma = 0;
    testing::internal::CaptureStderr();
    ASSERT_EQ(store.ReadGamma(TypeP, gamma), 0u);
    ASSERT_EQ(store.ReadVertices(TypeP, p), 0u);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(gamma, 2.2);
    EXPECT_EQ(p.m_point1G, 10);
    EXPECT_NE(said.find(Params()), std::string::npos) << said;
    // The first and the last place of the path are the same, so it appears once although two reads
    // needed the file.
    EXPECT_EQ(said.find(Params()), said.rfind(Params())) << "said once: " << said;
    struct stat st {};
    ASSERT_EQ(stat(Params().c_str(), &st), 0);
    // Saving must not replace what stands there, even though the defaults were missing.
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

TEST(DetailedMode, ValuesTheToolsWouldRefuseCountAsMissing)
{
    // One value for each reason: not a number, above 100, infinite and below 0. Each falls back on
    // its own, to 2.2, 100, the standard matrix entry and 0.
    hwtest::WriteFile(ParamF(), "[param2]\nGammaF=nan\nDEGREE=150\nXYZ2LMS_00=inf\nPOINT1R=-3\n");
    CSettingUnder store;
    CParameter p;
    testing::internal::CaptureStderr();
    ASSERT_EQ(store.LoadDetailedFrom(TypeP, p, kPanel), 0u);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(p.m_gamma, 2.2);
    EXPECT_EQ(p.m_degree, 100);
    EXPECT_EQ(p.m_point1R, 0);
    // Supplies the expected default entry from the same code that defines it, so no number is
    // repeated here.
    CParameter reference;
    reference.SetSmithPokorny();
    EXPECT_EQ(p.m_xyzToLms(0, 0), reference.m_xyzToLms(0, 0));
    for (const char* key : {"GammaF", "DEGREE", "XYZ2LMS_00", "POINT1R"}) {
        EXPECT_NE(said.find(std::string("[param2] ") + key), std::string::npos) << said;
    }
}

namespace {

// What the controller does when it (re)loads the four types, in the normal
// or the detailed mode, and what a capture adds.
void LoadAllTypes(CSettingReg& store)
{
    // Asking for the mode already reads params.ini, and paramF.ini as well if the first switch is
    // on. The loads below must reuse those reads.
    const bool detailed = store.IsDetailedMode();
    for (int type = 0; type < 4; ++type) {
        CParameter p;
        if (detailed) {
            ASSERT_EQ(store.LoadDetailedFrom(type, p, kPanel), 0u);
        } else {
            double gamma = 0;
            ASSERT_EQ(store.ReadGamma(type, gamma), 0u);
            ASSERT_EQ(store.ReadVertices(type, p), 0u);
        }
    }
    CMatrix r, g, b, w;
    // Chromaticities are stored in params.ini, so this file is needed in the detailed mode too.
    ASSERT_EQ(store.ReadChromaticity(r, g, b, w), 0u);
}

}  // namespace

TEST(ParamsIni, ALoadOfAllTypesReadsEachFileOnce)
{
    for (const bool detailed : {false, true}) {
        SCOPED_TRACE(detailed ? "detailed" : "normal");
        // A first load completes the files; the next ones find every key.
        hwtest::WriteFile(Params(), detailed ? "[{3C1F0B7A-5D42-4e8b-A6E9-12F4C07D9B3E}]\n"
                                               "Full Function=1\n"
                                             : "");
        hwtest::WriteFile(ParamF(), "[CTRL]\nDetailed Parameter=1\n");
        {
            // This store is gone before the counting starts. The second one begins with nothing
            // read and finds complete files.
            CSettingUnder store;
            LoadAllTypes(store);
        }
        const std::string params = hwtest::ReadFile(Params());
        const std::string paramF = hwtest::ReadFile(ParamF());
        // Created after the two files were read for comparison, so the count covers only what the
        // store reads. The counts are also checked before the files are read again below.
        const hwtest::CFileReadCounter reads;
        {
            CSettingUnder store;
            LoadAllTypes(store);
        }
        EXPECT_EQ(reads.Of(Params()), 1);
        // The normal mode needs only the switch of params.ini.
        EXPECT_EQ(reads.Of(ParamF()), detailed ? 1 : 0);
        // Unchanged files show that a load which finds every key writes nothing.
        EXPECT_EQ(hwtest::ReadFile(Params()), params);
        EXPECT_EQ(hwtest::ReadFile(ParamF()), paramF);
    }
    // Files without the sections: each operation writes its defaults in one
    // update (which reads the file again under its lock).
    hwtest::WriteFile(Params(), "; mine\n");
    hwtest::WriteFile(ParamF(), "; mine\n");
    const hwtest::CFileReadCounter reads;
    {
        CSettingStandard store;
        CParameter p;
        // Called without either switch: the switches only tell the caller which loader to choose,
        // and the loader does not check them.
        ASSERT_EQ(store.LoadDetailedFrom(TypeP, p, kPanel), 0u);
        ASSERT_EQ(store.ReadVertices(TypeP, p), 0u);
    }
    // The 19 are nine entries for each of the two matrices and the gamma. Writing them key by key
    // would read the file once for each.
    EXPECT_EQ(reads.Of(ParamF()), 2) << "a read, and one update for the 19 defaults";
    EXPECT_EQ(reads.Of(Params()), 2) << "a read, and one update for the 6 defaults";
    EXPECT_EQ(Ini(ParamF(), "param2", "LMS2LMS_22"), "1.000000");
    EXPECT_EQ(Ini(Params(), "type_P", "POINT2B"), "100");
}

TEST(ParamsIni, AFileLargerThan1MiBIsNeitherReadNorWritten)
{
    std::string padding;
    // Runs until the padding alone is above 1048576 bytes, so both files are over the limit.
    while (padding.size() <= 1024 * 1024) {
        padding += "; a comment line to make the file large enough\n";
    }
    // The settings come before the padding, so using only the start of the file would show as 1.8
    // and 50 in place of the defaults.
    const std::string params = "[type_P]\nGammaF=1.8\nPOINT1G=50\n" + padding;
    const std::string paramF = "[param2]\nGammaF=1.8\nDEGREE=50\n" + padding;
    hwtest::WriteFile(Params(), params);
    hwtest::WriteFile(ParamF(), paramF);
    const hwtest::CFileReadCounter reads;
    testing::internal::CaptureStderr();
    // The second round has a new store. One message for both rounds means that what was said is
    // remembered beyond a single store.
    for (int load = 0; load < 2; ++load) {
        CSettingStandard store;
        CParameter p;
        double gamma = 0;
        ASSERT_EQ(store.ReadGamma(TypeP, gamma), 0u);
        ASSERT_EQ(store.ReadVertices(TypeP, p), 0u);
        EXPECT_EQ(gamma, 2.2);
        EXPECT_EQ(p.m_point1G, 10);
        ASSERT_EQ(store.LoadDetailedFrom(TypeP, p, kPanel), 0u);
        EXPECT_EQ(p.m_gamma, 2.2);
        EXPECT_EQ(p.m_degree, 100);
        // Nor does an explicit save go into it.
        ASSERT_EQ(store.SaveDetailed(TypeP, p), 0u);
        // The writes report success although nothing reaches the file, so callers cannot learn
        // from the result that a value was not kept.
        ASSERT_EQ(store.WriteVertices(TypeP, p), 0u);
        ASSERT_EQ(store.WriteIniInt("type_P", "POINT1R", 5, CSettingReg::kParamsFile), 0u);
    }
    const std::string said = testing::internal::GetCapturedStderr();
    // The text after the check is only evaluated when it fails, so front() is never called on an
    // empty list.
    EXPECT_TRUE(reads.All().empty()) << reads.All().front();
    EXPECT_EQ(hwtest::ReadFile(Params()), params);
    EXPECT_EQ(hwtest::ReadFile(ParamF()), paramF);
    for (const std::string& file : {Params(), ParamF()}) {
        const auto at = said.find(file + " is larger than 1 MiB");
        EXPECT_NE(at, std::string::npos) << said;
        EXPECT_EQ(said.find(file + " ", at + 1), std::string::npos) << "said once: " << said;
    }
    // Two lines in all, one for each file, so nothing else was reported about the values or the
    // writes.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 2) << said;
}

TEST(SettingsThatCannotBeSaved, AreSaidOnce)
{
    // Root may write anywhere: a folder that cannot exist is below a file.
    const std::string blocker = hwtest::MakeTempDir("blocked") + "/file";
    hwtest::WriteFile(blocker, "x");
    const std::string config = std::getenv("XDG_CONFIG_HOME");
    const std::string data = std::getenv("XDG_DATA_HOME");

    setenv("XDG_CONFIG_HOME", (blocker + "/config").c_str(), 1);
    testing::internal::CaptureStderr();
    // The registry setters, unlike the parameter file writes, return false when the value cannot
    // be stored. Two objects and two different settings still give one message.
    EXPECT_FALSE(CSettingStandard().SetEnableSplash(false));
    EXPECT_FALSE(CSettingStandard().SetTargetSerial("A1"));
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(blocker + "/config/Quorvi"), std::string::npos) << said;
    EXPECT_NE(said.find("no setting is saved"), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);

    setenv("XDG_DATA_HOME", (blocker + "/data").c_str(), 1);
    testing::internal::CaptureStderr();
    // Reading gamma tries to store the missing default and fails each time. The caller still gets
    // success and 2.2.
    for (int load = 0; load < 2; ++load) {
        CSettingStandard store;
        double gamma = 0;
        ASSERT_EQ(store.ReadGamma(TypeD, gamma), 0u);
        EXPECT_EQ(gamma, 2.2);
    }
    said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(blocker + "/data"), std::string::npos) << said;
    EXPECT_NE(said.find("not saved"), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    // Has to be back before Params() is used below, since that path follows the variable.
    setenv("XDG_DATA_HOME", data.c_str(), 1);

    // A folder that is there but takes no files: a parameter file linked
    // into a folder that is gone.
    ASSERT_EQ(symlink((blocker + "/gone/params.ini").c_str(), Params().c_str()), 0);
    testing::internal::CaptureStderr();
    // The link leads nowhere, so the file counts as missing and the defaults are used. The message
    // names the folder the link points to, not the one that holds the link.
    for (int load = 0; load < 2; ++load) {
        CSettingStandard store;
        CParameter p;
        ASSERT_EQ(store.ReadVertices(TypeT, p), 0u);
        EXPECT_EQ(p.m_point1R, 100);
    }
    said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(blocker + "/gone"), std::string::npos) << said;
    EXPECT_NE(said.find("not saved"), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    // Removes the link itself, which would otherwise still stand in the place of params.ini.
    unlink(Params().c_str());
}

TEST(SettingsThatCannotBeSaved, ReadOnlyFoldersAreStillReadAndSaidOnce)
{
    if (geteuid() == 0) {
        GTEST_SKIP() << "root writes into a read-only folder";
    }
    hwtest::WriteFile(Params(), "[type_P]\nGammaF=1.8\n");
    // Done after the file was written, so there is something to read in a folder that takes no new
    // files.
    ASSERT_EQ(chmod(Folder().c_str(), 0555), 0);
    testing::internal::CaptureStderr();
    for (int load = 0; load < 2; ++load) {
        CSettingStandard store;
        double gamma = 0;
        CParameter p;
        ASSERT_EQ(store.ReadGamma(TypeP, gamma), 0u);
        // The six vertices are missing, so this call tries to write. Gamma is present and would
        // give no reason to.
        ASSERT_EQ(store.ReadVertices(TypeP, p), 0u);
        EXPECT_EQ(gamma, 1.8);
    }
    std::string said = testing::internal::GetCapturedStderr();
    // Given back before the checks, so the folder is writable again whatever they find.
    chmod(Folder().c_str(), 0755);
    EXPECT_NE(said.find("not saved"), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;

    // The same for the registry file in a configuration folder that may
    // only be read.
    const std::string config = std::getenv("XDG_CONFIG_HOME");
    ASSERT_EQ(chmod(config.c_str(), 0555), 0);
    testing::internal::CaptureStderr();
    // Two identical attempts both fail, but only the first one is reported.
    EXPECT_FALSE(CSettingStandard().SetEnableSplash(false));
    EXPECT_FALSE(CSettingStandard().SetEnableSplash(false));
    said = testing::internal::GetCapturedStderr();
    chmod(config.c_str(), 0755);
    EXPECT_NE(said.find("no setting is saved"), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
}
