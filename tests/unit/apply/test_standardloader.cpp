// The normal-mode loader on the monitor path and the software path: what it
// reads, what it writes back, and where it stops.
#include <gtest/gtest.h>

#include <limits>

#include "engine/apply/conversionwriter.h"
#include "engine/apply/standardloader.h"
#include "engine/apply/targetaccess.h"
#include "engine/standardderivation.h"
#include "monitor/core/featureids.h"
#include "platform/cnamedmutex.h"
#include "platform/privateprofile.h"
#include "settings/csettingstandard.h"
#include "tests/support/matrixhelpers.h"
#include "tests/support/virtualmonitor.h"

using hwtest::Matrix3;
using Monitor = hwtest::VirtualMonitor;
using hwtest::PlugAndAddress;
using hwtest::SetSlot;

namespace {

constexpr int kPageMain = feature::kPageMain;
constexpr int kPageExt = feature::kPageExt;

// Uses a new settings object for each load and passes false to take the monitor path. A load
// reports nothing back, so the tests judge it by what changed in p.
void Load(const Monitor& m, SimulationType type, CParameter& p)
{
    CSettingStandard store;
    LoadStandard(store, type, p, false, TargetMonitor{m.handle, m.row});
}

// Reads the file without going through the settings class. A missing key comes back as "nil", so
// it can be told from one that is present with an empty value.
std::string Params(const char* section, const char* key)
{
    return hwini::GetPrivateProfileString(section, key, "nil",
                                          CSettingStandard().GetParamFolder() + "/params.ini");
}

// A parameter set with recognisable contents, to see that a load left it be.
CParameter Marked()
{
    // None of these values is a default: a load would replace the gamma with 2.2 and red x with
    // 0.64 or the monitor's own value.
    CParameter p;
    p.m_rgbToRgb = Matrix3({2, 0, 0, 0, 2, 0, 0, 0, 2});
    p.m_gamma = 1.5;
    p.m_chromaRed(0, 0) = 0.7;
    return p;
}

void ExpectUntouched(const CParameter& p)
{
    const CParameter m = Marked();
    EXPECT_EQ(p.m_rgbToRgb, m.m_rgbToRgb);
    EXPECT_EQ(p.m_gamma, m.m_gamma);
    EXPECT_EQ(p.m_chromaRed, m.m_chromaRed);
}

}  // namespace

TEST(SoftwarePath, DefaultsOfEveryTypeAreWrittenBackAndDerived)
{
    for (int t = 0; t < kSimulationTypeCount; ++t) {
        const auto type = static_cast<SimulationType>(t);
        SCOPED_TRACE(t);
        CSettingStandard store;
        CMatrix out;
        // The call does two things that are checked separately: it returns the derived matrix, and
        // it writes the defaults it used back to params.ini, the gamma with six decimals.
        GetSoftwareMatrix(store, type, out);
        CParameter expected;
        DeriveStandard(DefaultStandardInputs(type), type, expected);
        EXPECT_EQ(out, expected.m_rgbToRgb);
        const std::string section(NamesOfSimulationType(type)->paramsSection);
        EXPECT_EQ(Params(section.c_str(), "GammaF"), "2.200000");
        EXPECT_NE(Params(section.c_str(), "POINT2B"), "nil");
    }
    EXPECT_EQ(Params("chromaticity", "Wx"), "0.312700");
}

TEST(SoftwarePath, TakesChromaticitiesAndVerticesFromParamsIni)
{
    const std::string file = CSettingStandard().GetParamFolder() + "/params.ini";
    // Only red and one vertex value are stored. The other keys are left out to see that each takes
    // its default and is written back.
    hwini::WritePrivateProfileString("chromaticity", "Rx", "0.68", file);
    hwini::WritePrivateProfileString("chromaticity", "Ry", "0.32", file);
    hwini::WritePrivateProfileString("type_D", "POINT1G", "20", file);
    CSettingStandard store;
    CParameter p;
    // The true asks for the software path, and the empty target names no monitor.
    LoadStandard(store, TypeD, p, true, TargetMonitor{});

    StandardInputs in = DefaultStandardInputs(TypeD);
    // The chromaticities are stored in pairs: 0 and 1 are red x and y, 2 and 3 are green.
    in.chromaticity[0] = 0.68;
    in.chromaticity[1] = 0.32;
    in.vertices.point1G = 20;
    CParameter expected;
    DeriveStandard(in, TypeD, expected);
    EXPECT_EQ(p.m_rgbToRgb, expected.m_rgbToRgb);
    EXPECT_EQ(Params("chromaticity", "Gx"), "0.300000") << "the missing keys are completed";
}

TEST(MonitorPath, UsesThePanelChromaticitiesWithJuddVos)
{
    const Monitor m = PlugAndAddress("QV-B05", {"chroma-red=0.66,0.33", "chroma-green=0.29,0.62"});
    CParameter p;
    Load(m, TypeP, p);
    StandardInputs in = DefaultStandardInputs(TypeP);
    // Only the numbers that differ from the defaults are set; the monitor's red y of 0.33 is the
    // default already.
    in.chromaticity[0] = 0.66;
    in.chromaticity[2] = 0.29;
    in.chromaticity[3] = 0.62;
    CParameter expected;
    DeriveStandard(in, TypeP, expected);
    EXPECT_EQ(p.m_chromaRed, expected.m_chromaRed);
    EXPECT_EQ(p.m_juddVos, 1);
    EXPECT_EQ(p.m_rgbToRgb, expected.m_rgbToRgb);
    EXPECT_EQ(p.m_preMatrix, 0);
}

TEST(MonitorPath, LeavesTheSetAloneWhileAConflictingApplicationRuns)
{
    const Monitor m = PlugAndAddress("QV-B05");
    for (const char* name : kConflictingMutexNames) {
        SCOPED_TRACE(name);
        // Ends with each round of the loop, so the next name is tested alone and the count after
        // the loop is back to 0.
        CNamedMutex other;
        ASSERT_TRUE(other.Create(name));
        ASSERT_EQ(FindConflictingApplication(), 1);
        CParameter p = Marked();
        Load(m, TypeD, p);
        ExpectUntouched(p);
    }
    EXPECT_EQ(FindConflictingApplication(), 0);
}

TEST(MonitorPath, LeavesTheSetAloneWhenTheMonitorIsNotReady)
{
    const Monitor m = PlugAndAddress("QV-B05", {"ready=2"});
    CParameter p = Marked();
    Load(m, TypeD, p);
    ExpectUntouched(p);
    CSettingStandard store;
    CMatrix out = CMatrix::Identity(3);
    GetSoftwareMatrix(store, TypeD, out, TargetMonitor{m.handle, m.row});
    // GetSoftwareMatrix overwrites its output even when the load stops, unlike LoadStandard, which
    // leaves the set alone. A caller cannot recognise the stop by an unchanged matrix.
    EXPECT_EQ(out, CMatrix(3, 3)) << "a fresh set that was not loaded";
}

TEST(MonitorPath, StopsAtABusyOrFailedChromaticityRead)
{
    const Monitor busy = PlugAndAddress("QV-B05");
    busy.Change(
        [](vmon::VmonState& s) { s.busyUntilNs = std::numeric_limits<std::int64_t>::max(); });
    CParameter p = Marked();
    Load(busy, TypeD, p);
    // The gamma is read before the monitor is asked for chromaticities, so a busy monitor leaves
    // the set half updated: the new gamma beside the old matrix. This order is part of what the
    // test fixes.
    EXPECT_EQ(p.m_gamma, 2.2) << "read before the chromaticities";
    EXPECT_EQ(p.m_rgbToRgb, Marked().m_rgbToRgb) << "nothing derived";
    EXPECT_EQ(p.m_chromaRed, Marked().m_chromaRed);

    // A failed read would give (0, 0): the load stops as when busy, with red
    // already replaced and green not.
    const Monitor failing = PlugAndAddress("QV-B05", {"chroma-green=0.31,0.59"});
    failing.FailFeature(kPageMain, feature::kChromaGreen, vmon::kFaultGet);
    CParameter q = Marked();
    Load(failing, TypeD, q);
    EXPECT_DOUBLE_EQ(q.m_chromaRed(0, 0), 0.64);
    // q never had green set, so it must still equal an unfilled 1 x 2 matrix: neither the (0, 0)
    // of a failed read nor a default may be put in.
    EXPECT_EQ(q.m_chromaGreen, CMatrix(1, 2));
    EXPECT_EQ(q.m_rgbToRgb, Marked().m_rgbToRgb);
}

TEST(WhiteGains, ComeFromThePanelSlotAndTheSwitchedOnIntermediateSlots)
{
    // Three slots with flags 0b010: slot 1 is off, slot 2 takes the
    // conversion. Values exact in the 8192 form.
    const CMatrix panel = Matrix3({0.875, 0.0625, 0, 0, 0.9375, 0, 0.125, 0, 0.75});
    const CMatrix slot0 = Matrix3({0.5, 0.25, 0, 0, 1, 0, 0, 0.25, 0.625});
    // Goes into slots 1 and 2, which must not count: slot 1 is switched off and slot 2 is where
    // the conversion goes. If either did count, the gains would drop to a quarter.
    const CMatrix other = Matrix3({0.25, 0, 0, 0, 0.25, 0, 0, 0, 0.25});
    struct Case {
        const char* profile;
        CMatrix drive;
    };
    const Case cases[] = {
        {"multistep", slot0.Multiply(panel)},
        {"QV-C04", panel},  // pre-matrix model: slot 0 holds the panel matrix, not counted
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profile);
        const Monitor m = PlugAndAddress(c.profile);
        m.Change([&](vmon::VmonState& s) {
            ASSERT_EQ(s.slotCount, 3u);
            ASSERT_EQ(s.slotFlags, 0b010u);
            SetSlot(s, vmon::kPanelSlotIndex, panel);
            SetSlot(s, 0, slot0);
            SetSlot(s, 1, other);
            SetSlot(s, 2, other);
        });
        CParameter p;
        Load(m, TypeT, p);
        EXPECT_DOUBLE_EQ(p.m_gainR, c.drive(0, 0) + c.drive(0, 1) + c.drive(0, 2));
        EXPECT_DOUBLE_EQ(p.m_gainG, c.drive(1, 0) + c.drive(1, 1) + c.drive(1, 2));
        EXPECT_DOUBLE_EQ(p.m_gainB, c.drive(2, 0) + c.drive(2, 1) + c.drive(2, 2));
    }
}

TEST(WhiteGains, StayAtOneWhenAStepFails)
{
    struct Case {
        std::vector<std::string> overrides;
        int code;  // read of this page 0xFF01 feature fails; 0 = none
        int row;   // -1: the monitor's own
    };
    // The cases are a missing feature, a failed read of the flags, a failed read of a slot's
    // matrix, and a model row that does not read slots.
    const Case cases[] = {
        {{"no-feature=0xFF01:212"}, 0, -1},
        {{}, feature::kSlotFlags, -1},
        {{}, feature::kSlotMatrix, -1},
        {{}, 0, 0},  // only row 8 reads slots
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const Monitor m = PlugAndAddress("multistep", c.overrides);
        if (c.code) {
            m.FailFeature(kPageExt, c.code, vmon::kFaultGet);
        }
        CSettingStandard store;
        CParameter p;
        // The row can be replaced while the handle stays the same, which makes the loader treat
        // this monitor as another model.
        LoadStandard(store, TypeP, p, false, TargetMonitor{m.handle, c.row < 0 ? m.row : c.row});
        EXPECT_EQ(p.m_gainR, 1.0);
        EXPECT_EQ(p.m_gainG, 1.0);
        EXPECT_EQ(p.m_gainB, 1.0);
        // Unreadable gains do not stop the load, unlike an unreadable chromaticity: the conversion
        // is derived with gains of 1.
        EXPECT_NE(p.m_rgbToRgb, CMatrix(3, 3)) << "the load goes on";
    }
}

TEST(PanelCorrection, BuildsOnTheInverseOrTurnsThePreMatrixHandlingOff)
{
    // Each row adds up to 1, so the white gains stay at 1, apart from rounding, and the correction
    // is the only difference between the two loads.
    const CMatrix panel = Matrix3({0.95, 0.04, 0.01, 0.02, 0.96, 0.02, 0.0, 0.03, 0.97});
    const Monitor m = PlugAndAddress("QV-C01");
    m.Change([&](vmon::VmonState& s) {
        SetSlot(s, vmon::kPanelSlotIndex, panel);
        SetSlot(s, 0, CMatrix::Identity(3));
    });
    CParameter p;
    Load(m, TypeD, p);
    ASSERT_EQ(p.m_preMatrix, 1);
    EXPECT_EQ(p.m_resetPreMatrix, 0);
    CMatrix decoded;
    // The panel matrix is read back as the monitor holds it, since storing it cuts each value to a
    // multiple of 2^-29. The loader works from this version and not from the numbers above.
    ASSERT_TRUE(ReadPanelMatrix(m.handle, decoded));

    // The same monitor under a name without a panel matrix: same gains (slot
    // 0 is the identity), no correction.
    m.Change([](vmon::VmonState& s) {
        std::string error;
        // Only the name changes; the handle and the row in m stay as they were. That m_preMatrix
        // still turns to 0 shows that the model name is read again at each load.
        ASSERT_TRUE(vmon::SetIdentity(s, "SN123456", "QV-M300", vmon::Padding::Nul,
                                      s.identityLength, error));
    });
    CParameter plain;
    Load(m, TypeD, plain);
    ASSERT_EQ(plain.m_preMatrix, 0);
    // The correction goes on the left: the inverse of the panel matrix times the uncorrected
    // conversion. The two sides are computed by different routes, so they are compared with a
    // tolerance.
    hwtest::ExpectMatrixNear(p.m_rgbToRgb, decoded.Inverse().Multiply(plain.m_rgbToRgb));

    m.Change([](vmon::VmonState& s) {
        std::string error;
        ASSERT_TRUE(vmon::SetIdentity(s, "SN123456", "QV-C01", vmon::Padding::Nul, s.identityLength,
                                      error));
    });
    m.Change([&](vmon::VmonState& s) {
        // The second row is half the first, so the determinant is 0 and there is no inverse. All
        // values stay below 4 and fit the slot.
        SetSlot(s, vmon::kPanelSlotIndex, Matrix3({1, 2, 3, 0.5, 1, 1.5, 0, 0, 1}));
    });
    CParameter q;
    Load(m, TypeD, q);
    EXPECT_EQ(q.m_preMatrix, 0) << "not invertible: treated as an ordinary monitor";

    CParameter na;
    // TypeNA needs no inverse: even with this panel matrix it gives the identity and asks for slot
    // 0 to be reset.
    Load(m, TypeNA, na);
    EXPECT_EQ(na.m_rgbToRgb, CMatrix::Identity(3));
    EXPECT_EQ(na.m_resetPreMatrix, 1);
}
