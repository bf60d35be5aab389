// The display pipeline as a monitor: RandR outputs given a driver's colour
// properties on a private Xvfb, switched by hueweave-sim apply as any monitor
// is, read back where the driver would take them from.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "libpanelctl/libpanelctl.h"
#include "libpanelinfo/libpanelinfo.h"
#include "monitor/core/featureaccess.h"
#include "monitor/core/modeltable.h"
#include "platform/ctmcodec.h"
#include "tests/support/cfakectmdriver.h"
#include "tests/support/hwtest.h"

namespace {

using hwtest::DriverKind;
using nlohmann::json;

// NA comes last, so that the loop over the types ends by going back from a conversion to the
// identity matrix.
const char* const kTypes[] = {"P", "D", "T", "NA"};

// Coordinates of the EDID in the fixture: red, green, blue, white in 1/1024.
const std::array<std::uint16_t, 8> kPrimaries = {696, 327, 271, 706, 154, 61, 320, 337};

// The tool runs as a process of its own and finds the server and the state directory through the
// environment, so DISPLAY and XDG_RUNTIME_DIR must be set in the test before this is called.
hwtest::RunResult Sim(const std::vector<std::string>& args)
{
    return hwtest::Run(hwtest::BinPath("hueweave-sim"), args);
}

// The chromaticities as the monitor's x10000 form gives them, in the
// decimal text the matrix command takes.
std::string ChromaticityText(const std::array<std::uint16_t, 8>& xy10)
{
    std::string text;
    // The integer division cuts off and does not round, and the result is compared at that
    // precision. Red x: 696 * 10000 / 1024 is 6796, printed as 0.6796. Blue y: 61 gives 595, and
    // the padding to four digits makes it 0.0595; without the padding it would read 0.595.
    for (auto v : xy10) {
        char part[16];
        std::snprintf(part, sizeof part, "%s%u.%04u", text.empty() ? "" : ",",
                      (v * 10000u / 1024u) / 10000u, (v * 10000u / 1024u) % 10000u);
        text += part;
    }
    return text;
}

// The conversion of a type for these primaries with no white-balance gains,
// as the colour model encodes it at scale 8192.
std::vector<int> Encoded(const char* type, const std::array<std::uint16_t, 8>& xy10)
{
    // NA is the identity at scale 8192 and depends on no primaries, so the answer is given without
    // running the tool.
    if (std::string(type) == "NA") {
        return {8192, 0, 0, 0, 8192, 0, 0, 0, 8192};
    }
    const auto r = Sim(
        {"matrix", "--type", type, "--chromaticity", ChromaticityText(xy10), "--gains", "1,1,1"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The list has nine integers, row by row; dividing one by 8192.0 gives the matrix element the
    // output should hold. That quotient is exact in a double, which is why the tests compare with
    // EXPECT_EQ and no tolerance.
    return json::parse(r.out).at("encoded").at("8192").get<std::vector<int>>();
}

// Each test gets its own X server, driver and runtime directory. Nothing is listed as a monitor
// until a test hands the output its colour properties with Give.
class CtmOutput : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The state files of the outputs live below this directory. A separate one for each test
        // keeps state from an earlier test out and lets StateFile count on a single file.
        setenv("XDG_RUNTIME_DIR", hwtest::MakeTempDir("run").c_str(), 1);
        ASSERT_TRUE(m_x.Ok());
        ASSERT_TRUE(m_driver.Ok());
    }

    hwtest::FakeEdid Edid(const std::string& serial = "CTM00001") const
    {
        hwtest::FakeEdid e;
        e.xy10 = kPrimaries;
        e.name = "WIDE PANEL";
        e.serialText = serial;
        return e;
    }

    // Calling this again in the middle of a test stands for a driver reset: the identity matrix
    // and the straight tables are back. It returns void because the ASSERT macros leave the
    // function with a plain return.
    void Give(DriverKind kind, const hwtest::FakeEdid& edid)
    {
        ASSERT_TRUE(m_driver.Give(kind, hwtest::MakeEdid(edid)));
    }

    // An element is two 32-bit items, the fraction first and the whole part second, so 0,1 is 1.0.
    // The bound i + 1 keeps an odd count from reading past the end; callers check for nine
    // elements before they index the result.
    std::vector<double> Ctm()
    {
        std::vector<std::uint32_t> items;
        EXPECT_TRUE(m_driver.Read("CTM", 32, items));
        std::vector<double> m;
        for (std::size_t i = 0; i + 1 < items.size(); i += 2) {
            m.push_back(ctm::DecodeElement(items[i], items[i + 1]));
        }
        return m;
    }

    // The only pipeline monitor, through the library.
    std::int32_t Device()
    {
        // The rescan is part of this helper: it gives a newly connected output its handle and
        // drops the handle of one that went away. The checks are EXPECT and not ASSERT because the
        // function returns a value.
        const std::int32_t n = QrmUpdate();
        EXPECT_EQ(n, 1);
        std::int32_t device = 0;
        EXPECT_EQ(QrmRetrieve(0, &device), QRM_OK);
        return device;
    }

    // Both LUTs hold the decode and encode curves of gamma 2.2.
    bool LutsHoldTheCurves()
    {
        std::vector<std::uint32_t> decode;
        std::vector<std::uint32_t> encode;
        // A driver without LUT properties fails the read and so gets false here, just as one with
        // tables of another length does.
        if (!m_driver.Read("DEGAMMA_LUT", 16, decode) || !m_driver.Read("GAMMA_LUT", 16, encode) ||
            decode.size() != 4096u * 4 || encode.size() != 4096u * 4) {
            return false;
        }
        // An entry is four items, of which the first three are red, green and blue. Entry 0 is 0
        // and entry 4095 is 65535 in both tables; in the middle, at entry 2048, decode is about
        // 14270 and encode about 47830, so straight or swapped tables are told apart.
        for (std::size_t i = 0; i < 4096; ++i) {
            const double x = static_cast<double>(i) / 4095;
            const auto d = static_cast<std::uint32_t>(std::lround(65535 * std::pow(x, 2.2)));
            const auto e = static_cast<std::uint32_t>(std::lround(65535 * std::pow(x, 1 / 2.2)));
            for (std::size_t c = 0; c < 3; ++c) {
                if (decode[4 * i + c] != d || encode[4 * i + c] != e) {
                    return false;
                }
            }
        }
        return true;
    }

    // The output's one state file.
    std::string StateFile()
    {
        // The directory must exist by now, since the iterator throws otherwise; a scan or an apply
        // before this call creates it.
        const std::string dir = std::string(std::getenv("XDG_RUNTIME_DIR")) + "/hueweave-ctm";
        std::vector<std::string> files;
        for (const auto& e : std::filesystem::directory_iterator(dir)) {
            files.push_back(e.path().string());
        }
        EXPECT_EQ(files.size(), 1u);
        return files.empty() ? std::string() : files[0];
    }

    // The order of these two members matters: the driver connects to the server's display when it
    // is constructed, and being declared second it is also destroyed first, while the server still
    // runs.
    hwtest::XvfbServer m_x{1600, 900};
    hwtest::CFakeCtmDriver m_driver{m_x.Display()};
};

// The tests on this fixture run once for each driver kind: Modesetting, which offers the matrix
// alone here, and Amdgpu, which has the two LUTs as well.
class CtmApply : public CtmOutput, public ::testing::WithParamInterface<DriverKind> {};

TEST_P(CtmApply, EachTypeWritesItsEncodedMatrixAndTheLutsHoldTheCurves)
{
    Give(GetParam(), Edid());
    for (const char* type : kTypes) {
        SCOPED_TRACE(type);
        // Each type differs from the one before it, so each apply has to report a write. Searching
        // with rfind from position 0 matches only at the start of the output.
        const auto r = Sim({"apply", "--serial", "CTM00001", "--type", type});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out.rfind("written:", 0), 0u) << r.out;
        const auto expected = Encoded(type, kPrimaries);
        const auto shown = Ctm();
        ASSERT_EQ(shown.size(), 9u);
        for (std::size_t i = 0; i < 9; ++i) {
            EXPECT_EQ(shown[i], expected[i] / 8192.0) << "element " << i;
        }
        EXPECT_EQ(m_driver.DriverComplaints(), "");
    }
    std::vector<std::uint32_t> decode;
    std::vector<std::uint32_t> encode;
    // Without LUT properties the matrix is all there is to check. For the other driver the tables
    // are read after the last type, NA, so this also shows that the curves stay in place under the
    // identity matrix.
    if (GetParam() == DriverKind::Modesetting) {
        EXPECT_FALSE(m_driver.Read("DEGAMMA_LUT", 16, decode));
        EXPECT_FALSE(m_driver.Read("GAMMA_LUT", 16, encode));
        return;
    }
    ASSERT_TRUE(m_driver.Read("DEGAMMA_LUT", 16, decode));
    ASSERT_TRUE(m_driver.Read("GAMMA_LUT", 16, encode));
    ASSERT_EQ(decode.size(), 4096u * 4);
    ASSERT_EQ(encode.size(), 4096u * 4);
    for (std::size_t i = 0; i < 4096; ++i) {
        const double x = static_cast<double>(i) / 4095;
        const auto d = static_cast<std::uint32_t>(std::lround(65535 * std::pow(x, 2.2)));
        const auto e = static_cast<std::uint32_t>(std::lround(65535 * std::pow(x, 1 / 2.2)));
        for (std::size_t c = 0; c < 3; ++c) {
            ASSERT_EQ(decode[4 * i + c], d) << "entry " << i;
            ASSERT_EQ(encode[4 * i + c], e) << "entry " << i;
        }
        // The fourth item of an entry belongs to no colour and must stay zero.
        ASSERT_EQ(decode[4 * i + 3], 0u);
        ASSERT_EQ(encode[4 * i + 3], 0u);
    }
}

TEST_P(CtmApply, ASecondApplyWritesNothing)
{
    Give(GetParam(), Edid());
    ASSERT_EQ(Sim({"apply", "--serial", "CTM00001", "--type", "D"}).exitCode, 0);
    const auto first = Ctm();
    // Reading the count also starts it anew, so the check after the second apply sees the changes
    // of that apply alone.
    EXPECT_GT(m_driver.PipelineChanges(), 0);
    const auto r = Sim({"apply", "--serial", "CTM00001", "--type", "D"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.rfind("unchanged:", 0), 0u) << r.out;
    EXPECT_EQ(m_driver.PipelineChanges(), 0);
    EXPECT_EQ(Ctm(), first);
}

TEST_P(CtmApply, AServerResetIsNoticedAndTheTypeWrittenAgain)
{
    Give(GetParam(), Edid());
    ASSERT_EQ(Sim({"apply", "--serial", "CTM00001", "--type", "P"}).exitCode, 0);
    const auto protan = Ctm();
    std::vector<std::uint32_t> curve;
    // Whether there is a LUT is remembered and not asserted, so that the same comparison at the
    // end serves both driver kinds.
    const bool luts = m_driver.Read("DEGAMMA_LUT", 16, curve);
    const std::int32_t device = Device();
    // The matrix in force comes as nine 16-bit values, low byte first, at scale 8192: the bytes
    // 0x00 0x20 are 8192, which is 1.0.
    std::uint8_t inForce[18] = {};
    ASSERT_EQ(QrmGetFeatureArray(device, 0xFF01, 212, inForce, 18), QRM_OK);
    EXPECT_NE(inForce[0] | (inForce[1] << 8), 8192);

    // A hot-plug or a switch of virtual terminals: the driver's power-on
    // values are back (identity matrix, straight tables).
    Give(GetParam(), Edid());
    // The handle is the one from before the reset and there is no rescan between. The identity can
    // be seen only if the reading looks at the output itself and not at what was last written to
    // it.
    ASSERT_EQ(QrmGetFeatureArray(device, 0xFF01, 212, inForce, 18), QRM_OK);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(inForce[2 * i] | (inForce[2 * i + 1] << 8), i % 4 == 0 ? 8192 : 0) << i;
    }
    const auto r = Sim({"apply", "--serial", "CTM00001", "--type", "P"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.rfind("written:", 0), 0u) << r.out;
    EXPECT_EQ(Ctm(), protan);
    std::vector<std::uint32_t> again;
    EXPECT_EQ(m_driver.Read("DEGAMMA_LUT", 16, again), luts);
    EXPECT_EQ(again, curve);
    EXPECT_EQ(m_driver.DriverComplaints(), "");
}

INSTANTIATE_TEST_SUITE_P(Drivers, CtmApply,
                         ::testing::Values(DriverKind::Modesetting, DriverKind::Amdgpu),
                         [](const auto& p) {
                             // Test names may hold only letters, digits and underscores; these
                             // replace the plain index in the names of the runs.
                             return std::string(p.param == DriverKind::Amdgpu ? "Amdgpu"
                                                                              : "Modesetting");
                         });

TEST_F(CtmOutput, AnOutputWithoutCtmIsNotListed)
{
    // The output gets an EDID but no CTM property, so a readable serial alone does not make it a
    // monitor.
    ASSERT_TRUE(m_driver.SetEdid(hwtest::MakeEdid(Edid())));
    EXPECT_EQ(QrmUpdate(), 0);
    const auto r = Sim({"apply", "--serial", "CTM00001", "--type", "P"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("no attached monitor"), std::string::npos) << r.err;
}

TEST_F(CtmOutput, IdentityComesFromTheEdidElseTheOutputName)
{
    // The order of choice is serial text, then serial number unless it is 0, then the output name.
    // A serial text longer than eight characters keeps its end: LONGSERIAL98 and LONGSERIAL99
    // become SERIAL98 and SERIAL99, where keeping the front would make both LONGSERI. An empty
    // monitor name gives the output name as the model.
    struct Case {
        const char* serialText;
        std::uint32_t serialNumber;
        const char* name;
        bool edid;
        const char* identity;
        const char* model;
    };
    const Case cases[] = {
        {"SER12345", 777, "WIDE PANEL", true, "SER12345", "WIDE PANEL"},
        {"", 4242, "WIDE PANEL", true, "4242", "WIDE PANEL"},
        {"", 0, "WIDE PANEL", true, "screen", "WIDE PANEL"},
        {"LONGSERIAL98", 0, "", true, "SERIAL98", "screen"},
        {"LONGSERIAL99", 0, "", true, "SERIAL99", "screen"},
        {"", 0, "", false, "screen", "screen"},
    };
    // The colour properties are given once, without an EDID; the cases then change the EDID alone.
    ASSERT_TRUE(m_driver.Give(DriverKind::Modesetting, {}));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.identity);
        hwtest::FakeEdid e = Edid(c.serialText);
        e.serialNumber = c.serialNumber;
        e.name = c.name;
        if (c.edid) {
            ASSERT_TRUE(m_driver.SetEdid(hwtest::MakeEdid(e)));
        } else {
            ASSERT_TRUE(m_driver.Delete("EDID"));
        }
        const std::int32_t device = Device();
        std::string first;
        std::string second;
        ASSERT_TRUE(ReadIdentity(device, first, second));
        // Going through c_str() ends the text at the first NUL, so padding behind the serial does
        // not count in the comparison.
        EXPECT_EQ(std::string(first.c_str()), c.identity);
        EXPECT_EQ(second, c.model);
        // The row is the same for a model name out of the EDID and for the bare output name.
        EXPECT_EQ(FindModelRow(device, second), kMultistepRow);
    }
    // The output name serves hueweave-sim like any serial.
    const auto r = Sim({"apply", "--serial", "screen", "--type", "T"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

TEST_F(CtmOutput, ChromaticitiesComeFromTheEdid)
{
    Give(DriverKind::Amdgpu, Edid());
    const std::int32_t device = Device();
    // Features 173 to 176 are red, green, blue and white. Each packs x into the low 16 bits and y
    // into the high 16: red is 6796 and 3193, from 696 and 327. The cast of the last byte keeps
    // the shift by 24 out of the sign bit of an int.
    for (int i = 0; i < 4; ++i) {
        std::uint8_t b[4] = {};
        ASSERT_EQ(QrmGetFeatureArray(device, 0xFF00, 173 + i, b, 4), QRM_OK);
        const std::uint32_t v =
            b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
        EXPECT_EQ(v & 0xFFFF, kPrimaries[2 * i] * 10000u / 1024u) << i;
        EXPECT_EQ(v >> 16, kPrimaries[2 * i + 1] * 10000u / 1024u) << i;
    }
    EXPECT_TRUE(IsMonitorReady(device));
}

TEST_F(CtmOutput, NonsenseEdidColoursGiveWayToThoseOfSrgb)
{
    // Blocks seen on switches, adapters and cheap panels: no colour data at
    // all, every bit set, primaries that span no gamut, a white of y = 0.
    struct Bad {
        const char* what;
        std::array<std::uint16_t, 8> xy10;
    };
    // In the fourth block the primaries have y at half of x (600,300, 400,200 and 200,100), so
    // their triangle has no area and no matrix can be inverted from it. The last block has good
    // primaries and only its white is unusable.
    const Bad bad[] = {
        {"all zero", {0, 0, 0, 0, 0, 0, 0, 0}},
        {"all at the maximum", {1023, 1023, 1023, 1023, 1023, 1023, 1023, 1023}},
        {"identical primaries", {320, 337, 320, 337, 320, 337, 320, 337}},
        {"primaries on one line", {600, 300, 400, 200, 200, 100, 320, 337}},
        {"white y = 0", {696, 327, 271, 706, 154, 61, 320, 0}},
    };
    const auto r = Sim({"matrix", "--type", "D", "--chromaticity",
                        "0.64,0.33,0.3,0.6,0.15,0.06,0.3127,0.329", "--gains", "1,1,1"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto srgb = json::parse(r.out).at("encoded").at("8192").get<std::vector<int>>();
    for (const auto& b : bad) {
        SCOPED_TRACE(b.what);
        auto edid = Edid();
        edid.xy10 = b.xy10;
        Give(DriverKind::Modesetting, edid);
        const auto applied = Sim({"apply", "--serial", "CTM00001", "--type", "D"});
        ASSERT_EQ(applied.exitCode, 0) << applied.err << applied.out;
        const auto shown = Ctm();
        ASSERT_EQ(shown.size(), 9u);
        for (std::size_t i = 0; i < 9; ++i) {
            EXPECT_EQ(shown[i], srgb[i] / 8192.0) << "element " << i;
        }
        // Each block must lead to the same matrix, so the output goes back to the identity between
        // rounds; a matrix left from the round before cannot pass for this one's.
        ASSERT_EQ(Sim({"apply", "--serial", "CTM00001", "--type", "NA"}).exitCode, 0);
    }
}

TEST_F(CtmOutput, TheReadmesXrandrLineGivesTheNormalPictureBack)
{
    Give(DriverKind::Modesetting, Edid());
    ASSERT_EQ(Sim({"apply", "--serial", "CTM00001", "--type", "D"}).exitCode, 0);
    // Without this the final comparison could pass on an output that had never left the identity.
    ASSERT_NE(Ctm(), (std::vector<double>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
    // The 18 words are nine pairs with the fraction first, so 0,1 is 1.0 and 0,0 is zero.
    const auto r = m_x.Client(
        "xrandr", {"--output", "screen", "--set", "CTM", "0,1,0,0,0,0,0,0,0,1,0,0,0,0,0,0,0,1"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Ctm(), (std::vector<double>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
    // The monitor now shows no type; applying one writes it again.
    const auto again = Sim({"apply", "--serial", "CTM00001", "--type", "D"});
    // The last type applied was D as well, so a tool that went by its own record would say
    // unchanged.
    EXPECT_EQ(again.out.rfind("written:", 0), 0u) << again.out << again.err;
}

TEST_F(CtmOutput, AMatrixBeyondTheDriverIsRefusedAndNothingChanges)
{
    Give(DriverKind::Amdgpu, Edid());
    const std::int32_t device = Device();
    const auto before = Ctm();
    // The result is dropped on purpose: the call clears the count, so that the check at the end
    // covers the refused write only.
    m_driver.PipelineChanges();
    ASSERT_EQ(QrmSetFeatureValue(device, 0xFF01, 209, 2), QRM_OK);
    // -4.0 fits the monitor's 16-bit form but no display controller.
    std::uint8_t m[18] = {0x00, 0x80, 0, 0, 0, 0, 0, 0, 0x00, 0x20, 0, 0, 0, 0, 0, 0, 0x00, 0x20};
    // The first element is 0x8000, as a signed number -32768, and -32768 / 8192 is -4.0; the other
    // two on the diagonal are 0x2000, 1.0. A refusal must leave the output, the matrix read back
    // from feature 210 and the count of changes as they were.
    EXPECT_EQ(QrmSetFeatureArray(device, 0xFF01, 210, m, 18), QRM_E_BAD_VALUE);
    EXPECT_EQ(Ctm(), before);
    std::uint8_t held[18] = {};
    ASSERT_EQ(QrmGetFeatureArray(device, 0xFF01, 210, held, 18), QRM_OK);
    EXPECT_EQ(held[0] | (held[1] << 8), 8192) << "the model kept its matrix";
    EXPECT_EQ(m_driver.PipelineChanges(), 0);
}

TEST_F(CtmOutput, HandlesStayWhileConnectedAndAReturnIsANewDevice)
{
    Give(DriverKind::Modesetting, Edid());
    const std::int32_t device = Device();
    // A rescan keeps the handle of an output that is still there, so a caller may hold on to it
    // across updates.
    EXPECT_EQ(Device(), device);
    ASSERT_TRUE(m_driver.Delete("CTM"));
    std::uint8_t inForce[18] = {};
    // Two errors tell the stages apart: before a rescan the handle is known but its output is
    // gone, after it the handle itself is no longer valid.
    EXPECT_EQ(QrmGetFeatureArray(device, 0xFF01, 212, inForce, 18), QRM_E_GONE);
    EXPECT_EQ(QrmUpdate(), 0);
    EXPECT_EQ(QrmGetFeatureArray(device, 0xFF01, 212, inForce, 18), QRM_E_BAD_HANDLE);
    Give(DriverKind::Modesetting, Edid());
    const std::int32_t again = Device();
    EXPECT_NE(again, device);
    EXPECT_EQ(QrmGetFeatureArray(again, 0xFF01, 212, inForce, 18), QRM_OK);
}

TEST_F(CtmOutput, AStateFileThatIsNotThisOutputsIsReplaced)
{
    Give(DriverKind::Modesetting, Edid());
    // The scan has to come before the directory is read, because it is what creates the state
    // file.
    const std::int32_t device = Device();
    const std::string dir = std::string(std::getenv("XDG_RUNTIME_DIR")) + "/hueweave-ctm";
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        files.push_back(e.path().string());
    }
    ASSERT_EQ(files.size(), 1u);
    const std::string name = std::filesystem::path(files[0]).filename().string();
    ASSERT_GT(name.size(), 4u);
    EXPECT_EQ(name.substr(name.size() - 4), ".ctm");
    EXPECT_EQ(name.substr(0, name.size() - 4).find_first_not_of("0123456789abcdef-"),
              std::string::npos)
        << "a name of digits only: " << name;

    for (const char* damage : {"cut short", "another header"}) {
        SCOPED_TRACE(damage);
        if (std::string(damage) == "cut short") {
            std::filesystem::resize_file(files[0], 100);
        } else {
            std::string bytes = hwtest::ReadFile(files[0]);
            // Eight bytes replace eight, so the file keeps its length and only the header can give
            // it away.
            bytes.replace(0, 8, "NOTASTAT");
            hwtest::WriteFile(files[0], bytes);
        }
        std::uint8_t inForce[18] = {};
        EXPECT_LT(QrmGetFeatureArray(device, 0xFF01, 212, inForce, 18), 0);
        // The rescan drops the handle whose state was spoiled and lists the output again under a
        // new one, with a usable file at the same path; the second round relies on that path.
        const std::int32_t again = Device();
        EXPECT_NE(again, device);
        EXPECT_EQ(QrmGetFeatureArray(again, 0xFF01, 212, inForce, 18), QRM_OK);
    }
    const auto r = Sim({"apply", "--serial", "CTM00001", "--type", "D"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

TEST_F(CtmOutput, LutsPutBackBySomeoneElseAreSeenAndWrittenAgain)
{
    // What the output held before someone else (a gamma tool, a new server
    // under the same name) put straight LUTs back, and the switch after.
    struct Case {
        const char* before;
        const char* next;
    };
    // P then P asks for the matrix the output already holds, so only the tables can call for a
    // write. T then NA shows that the curves are restored for the identity as well.
    const Case cases[] = {{"P", "D"}, {"P", "P"}, {"NA", "P"}, {"T", "NA"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.before) + " then " + c.next);
        Give(DriverKind::Amdgpu, Edid());
        // D goes first so that the type under test, NA included, follows a conversion and the
        // curves are in the tables before they are straightened.
        for (const char* type : {"D", c.before}) {
            const auto r = Sim({"apply", "--serial", "CTM00001", "--type", type});
            ASSERT_EQ(r.exitCode, 0) << r.err;
        }
        ASSERT_TRUE(LutsHoldTheCurves());
        ASSERT_TRUE(m_driver.StraightenLuts());

        // The poll's reading: a matrix without its curves is no conversion
        // in force, and so a change the program puts right.
        const std::int32_t device = Device();
        std::uint8_t inForce[18] = {};
        ASSERT_EQ(QrmGetFeatureArray(device, 0xFF01, 212, inForce, 18), QRM_OK);
        for (int i = 0; i < 9; ++i) {
            EXPECT_EQ(inForce[2 * i] | (inForce[2 * i + 1] << 8), i % 4 == 0 ? 8192 : 0) << i;
        }

        const auto r = Sim({"apply", "--serial", "CTM00001", "--type", c.next});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out.rfind("written:", 0), 0u) << r.out;
        EXPECT_TRUE(LutsHoldTheCurves());
        const auto expected = Encoded(c.next, kPrimaries);
        const auto shown = Ctm();
        ASSERT_EQ(shown.size(), 9u);
        for (std::size_t i = 0; i < 9; ++i) {
            EXPECT_EQ(shown[i], expected[i] / 8192.0) << "element " << i;
        }
        EXPECT_EQ(m_driver.DriverComplaints(), "");
    }
}

TEST_F(CtmOutput, AStateFileRemovedOrDamagedWhileInUseIsPutBack)
{
    Give(DriverKind::Amdgpu, Edid());
    const std::int32_t device = Device();
    const std::string file = StateFile();
    const auto size = std::filesystem::file_size(file);
    // The conversion slot, written through the handle a running program
    // holds, with no rescan between.
    ASSERT_EQ(QrmSetFeatureValue(device, 0xFF01, 209, 2), QRM_OK);
    struct Case {
        const char* damage;
        bool accessFails;  // the access that finds the damage
        std::int16_t diagonal;
    };
    // The diagonals are 0.5, 0.75 and 0.25 at scale 8192. They differ from round to round, so each
    // write has to show on the output.
    const Case cases[] = {
        {"removed", false, 4096}, {"cut short", true, 6144}, {"another header", true, 2048}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.damage);
        const std::string what = c.damage;
        if (what == "removed") {
            ASSERT_TRUE(std::filesystem::remove(file));
        } else if (what == "cut short") {
            std::filesystem::resize_file(file, 100);
        } else {
            std::string bytes = hwtest::ReadFile(file);
            bytes.replace(0, 8, "NOTASTAT");
            hwtest::WriteFile(file, bytes);
        }
        std::uint8_t inForce[18] = {};
        // A missing file is made good during the read itself, which succeeds. A damaged one fails
        // this one access, and the write that follows through the same handle must work again.
        EXPECT_EQ(QrmGetFeatureArray(device, 0xFF01, 212, inForce, 18) < 0, c.accessFails);
        std::uint8_t m[18] = {};
        // Steps of 4 hit the elements 0, 4 and 8, the diagonal of a 3x3 matrix stored row by row.
        // 4096 is 0x1000 and goes out as 0x00, 0x10.
        for (int i = 0; i < 9; i += 4) {
            m[2 * i] = static_cast<std::uint8_t>(c.diagonal & 0xFF);
            m[2 * i + 1] = static_cast<std::uint8_t>(c.diagonal >> 8);
        }
        EXPECT_EQ(QrmSetFeatureArray(device, 0xFF01, 210, m, 18), QRM_OK);
        EXPECT_EQ(Ctm(), (std::vector<double>{c.diagonal / 8192.0, 0, 0, 0, c.diagonal / 8192.0, 0,
                                              0, 0, c.diagonal / 8192.0}));
        ASSERT_TRUE(std::filesystem::exists(file));
        EXPECT_EQ(std::filesystem::file_size(file), size);
    }
    // Another process sees the state the handle keeps using.
    const auto r = Sim({"apply", "--serial", "CTM00001", "--type", "D"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.rfind("written:", 0), 0u) << r.out;
    std::uint8_t inForce[18] = {};
    ASSERT_EQ(QrmGetFeatureArray(device, 0xFF01, 212, inForce, 18), QRM_OK);
    // The other process wrote the conversion, and the handle held here reads it back without a
    // rescan.
    EXPECT_EQ(inForce[0] | (inForce[1] << 8), Encoded("D", kPrimaries)[0]);

    // An output that went away is not brought back by its state.
    ASSERT_TRUE(m_driver.Delete("CTM"));
    ASSERT_TRUE(std::filesystem::remove(file));
    // The same removal was repaired above while the output had its CTM; with that gone the read
    // must fail and leave no new file behind.
    EXPECT_LT(QrmGetFeatureArray(device, 0xFF01, 212, inForce, 18), 0);
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(CtmOutput, EveryNameOfTheServerFindsTheOneStateOfTheOutput)
{
    Give(DriverKind::Amdgpu, Edid());
    const std::string display = m_x.Display();
    ASSERT_EQ(display.rfind(':', 0), 0u) << display;
    const std::string number = display.substr(1);
    struct Case {
        std::string name;
        const char* type;  // a type not shown yet, so that the write shows
    };
    // For a server :99 the second name is :099.0. Leading zeros, a screen number and a unix prefix
    // still name the same server. Neighbouring types differ, so the first apply under each name
    // has something to write.
    const Case cases[] = {
        {display, "P"},
        {":0" + number + ".0", "D"},
        {"unix:" + number, "T"},
        // Longer than any field of a state file.
        {":" + std::string(80, '0') + number, "NA"},
        {"unix/:" + std::string(80, '0') + number + ".0", "P"},
    };
    std::string file;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setenv("DISPLAY", c.name.c_str(), 1);
        // The second apply must find what the first one wrote. If a spelling led to a state of its
        // own, StateFile would count two files or the path would change.
        for (const char* first : {"written:", "unchanged:"}) {
            const auto r = Sim({"apply", "--serial", "CTM00001", "--type", c.type});
            ASSERT_EQ(r.exitCode, 0) << r.err;
            EXPECT_EQ(r.out.rfind(first, 0), 0u) << r.out;
        }
        const std::string now = StateFile();
        EXPECT_TRUE(file.empty() || now == file) << now;
        file = now;
    }
    // The plain name is put back for whatever runs later in this process.
    setenv("DISPLAY", display.c_str(), 1);
}

TEST_F(CtmOutput, MonitorInformationTiesTheMonitorToItsOutputsDisplay)
{
    hwtest::FakeEdid e = Edid("");
    Give(DriverKind::Modesetting, e);  // identity: the output name
    // M1 covers the right half and has no output, so tying the monitor to its output can only lead
    // to M0. In the geometry the numbers after the slashes are the size in millimetres.
    ASSERT_EQ(
        m_x.Client("xrandr", {"--setmonitor", "M1", "800/211x900/238+800+0", "none"}).exitCode, 0);
    ASSERT_EQ(
        m_x.Client("xrandr", {"--setmonitor", "M0", "800/211x900/238+0+0", "screen"}).exitCode, 0);
    ASSERT_EQ(QrmUpdate(), 1);
    ASSERT_EQ(QrkFindMonitors(nullptr, 1), 0);
    MonitorInfo info{};
    // The structure starts zeroed and the copy stops one short of the field, so the serial stays
    // terminated.
    std::strncpy(info.serial, "screen", sizeof info.serial - 1);
    ASSERT_EQ(QrkGetMonitorInfo(0, &info, 1), QRK_FOUND);
    EXPECT_STREQ(info.name, "M0");
    EXPECT_EQ(info.left, 0);
    // The width is that of the M0 half, not the 1600 of the whole screen.
    EXPECT_EQ(info.width, 800);
}

}  // namespace
