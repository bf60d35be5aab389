// The capture's choice of conversion and its grab, as the tray program and
// hueweave-sim capture share them.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "engine/apply/capturerequest.h"
#include "engine/apply/targetaccess.h"
#include "engine/standardderivation.h"
#include "platform/cfakescreencapture.h"
#include "platform/cnamedmutex.h"
#include "platform/privateprofile.h"
#include "settings/cregistry.h"
#include "settings/csettingstandard.h"
#include "tests/support/virtualmonitor.h"

using Monitor = hwtest::VirtualMonitor;
using hwtest::PlugAndAddress;

namespace {

std::string ParamsFile()
{
    return CSettingStandard().GetParamFolder() + "/params.ini";
}

// The expected matrix comes from the same derivation the program uses, fed with default inputs.
// The tests therefore check which type and parameters were chosen, not the arithmetic of the
// derivation.
CMatrix DefaultMatrix(SimulationType type)
{
    CParameter expected;
    DeriveStandard(DefaultStandardInputs(type), type, expected);
    return expected.m_rgbToRgb;
}

// A conversion with recognisable contents, to see that a refusal left it be.
CaptureConversion Marked()
{
    return CaptureConversion{TypeT, 9.5, CMatrix::Identity(3)};
}

// The gamma of 9.5 is requested by no case here, so a choice that overwrote the conversion before
// refusing would show up in at least one of these fields.
void ExpectUntouched(const CaptureConversion& c)
{
    EXPECT_EQ(c.type, TypeT);
    EXPECT_EQ(c.gamma, 9.5);
    EXPECT_EQ(c.matrix, CMatrix::Identity(3));
}

}  // namespace

TEST(CaptureConversion, TakesTheCurrentTypeAndItsGammaWhenNoneIsGiven)
{
    CSettingStandard store;
    ASSERT_TRUE(store.SetTypeCurrent(TypeD));
    // Written straight into the type's own section as text. "1.800000" parses to the same double
    // as the literal 1.8, which is why the gamma can be compared exactly below.
    ASSERT_TRUE(
        hwini::WritePrivateProfileString(std::string(NamesOfSimulationType(TypeD)->paramsSection),
                                         "GammaF", "1.800000", ParamsFile()));
    CaptureConversion c;
    ASSERT_EQ(ChooseCaptureConversion(store, std::nullopt, std::nullopt, c),
              CaptureConversionResult::Ready);
    EXPECT_EQ(c.type, TypeD);
    EXPECT_EQ(c.gamma, 1.8);
    EXPECT_EQ(c.matrix, DefaultMatrix(TypeD));
}

// An empty store is not an error: the type falls back to TypeNA and the gamma to 2.2, and the
// result is still Ready.
TEST(CaptureConversion, WithNoTypeRecordedConvertsAsTheOriginal)
{
    CSettingStandard store;
    CaptureConversion c;
    ASSERT_EQ(ChooseCaptureConversion(store, std::nullopt, std::nullopt, c),
              CaptureConversionResult::Ready);
    EXPECT_EQ(c.type, TypeNA);
    EXPECT_EQ(c.gamma, 2.2);
    EXPECT_EQ(c.matrix, DefaultMatrix(TypeNA));
}

TEST(CaptureConversion, GivenTypeAndGammaWinOverTheStoredOnes)
{
    CSettingStandard store;
    ASSERT_TRUE(store.SetTypeCurrent(TypeD));
    CaptureConversion c;
    // Both arguments differ from what a fallback would give: the store names TypeD, and the gamma
    // without a stored value would be 2.2.
    ASSERT_EQ(ChooseCaptureConversion(store, TypeT, 1.25, c), CaptureConversionResult::Ready);
    EXPECT_EQ(c.type, TypeT);
    EXPECT_EQ(c.gamma, 1.25);
    EXPECT_EQ(c.matrix, DefaultMatrix(TypeT));
}

TEST(CaptureConversion, RefusesABadTypeOrGammaAndLeavesTheConversionAlone)
{
    struct Case {
        std::optional<SimulationType> type;
        std::optional<double> gamma;
        const char* storedGamma;
        CaptureConversionResult expected;
    };
    // Each case has a single reason for refusal: the bad types come with a usable gamma of 2.2,
    // and the bad gammas (zero, negative, infinite, not a number) come with a valid type.
    const Case cases[] = {
        {static_cast<SimulationType>(4), 2.2, nullptr, CaptureConversionResult::InvalidType},
        {static_cast<SimulationType>(-1), 2.2, nullptr, CaptureConversionResult::InvalidType},
        {TypeP, 0.0, nullptr, CaptureConversionResult::InvalidGamma},
        {TypeP, -2.2, nullptr, CaptureConversionResult::InvalidGamma},
        {TypeP, std::numeric_limits<double>::infinity(), nullptr,
         CaptureConversionResult::InvalidGamma},
        {TypeP, std::nan(""), nullptr, CaptureConversionResult::InvalidGamma},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(static_cast<int>(k.expected));
        if (k.storedGamma) {
            ASSERT_TRUE(hwini::WritePrivateProfileString(
                std::string(NamesOfSimulationType(TypeP)->paramsSection), "GammaF", k.storedGamma,
                ParamsFile()));
        }
        CSettingStandard store;
        CaptureConversion c = Marked();
        EXPECT_EQ(ChooseCaptureConversion(store, k.type, k.gamma, c), k.expected);
        ExpectUntouched(c);
    }
    // A stored gamma of 0 (it would divide by zero in the re-encoding) is one
    // the tools refuse: it counts as missing.
    ASSERT_TRUE(hwini::WritePrivateProfileString(
        std::string(NamesOfSimulationType(TypeP)->paramsSection), "GammaF", "0", ParamsFile()));
    CSettingStandard store;
    CaptureConversion c;
    EXPECT_EQ(ChooseCaptureConversion(store, TypeP, std::nullopt, c),
              CaptureConversionResult::Ready);
    // 2.2 is the default, so the stored 0 was passed over. A 0 given by the caller is refused
    // instead, as the cases above show: only the stored one has a fallback.
    EXPECT_EQ(c.gamma, 2.2);
}

TEST(CaptureConversion, IsRefusedWhileAConflictingApplicationRuns)
{
    for (const char* name : kConflictingMutexNames) {
        SCOPED_TRACE(name);
        // Lives for one round of the loop, so each name is tried alone. The Ready result after the
        // loop relies on every mutex having been released by then.
        CNamedMutex other;
        ASSERT_TRUE(other.Create(name));
        CSettingStandard store;
        CaptureConversion c = Marked();
        EXPECT_EQ(ChooseCaptureConversion(store, TypeP, 2.2, c),
                  CaptureConversionResult::Conflicting);
        ExpectUntouched(c);
    }
    CSettingStandard store;
    CaptureConversion c;
    EXPECT_EQ(ChooseCaptureConversion(store, TypeP, 2.2, c), CaptureConversionResult::Ready);
}

TEST(CaptureConversion, IsRefusedWhenTheTargetMonitorIsNotReady)
{
    const Monitor m = PlugAndAddress("QV-B05", {"ready=2"});
    CSettingStandard store;
    CaptureConversion c = Marked();
    // The type is valid and no gamma is given, so the monitor's "ready=2" state is what leads to
    // the refusal. The target has to be passed for that state to be looked at.
    EXPECT_EQ(
        ChooseCaptureConversion(store, TypeP, std::nullopt, c, TargetMonitor{m.handle, m.row}),
        CaptureConversionResult::NotReady);
    ExpectUntouched(c);
}

TEST(CaptureConversion, TakesTheMatrixFromParamsIniNotFromTheMonitor)
{
    // The monitor holds a different conversion in its slots; the capture
    // still converts by the software path.
    const Monitor m = PlugAndAddress("QV-B05");
    m.Change([](vmon::VmonState& s) { hwtest::SetSlot(s, 0, CMatrix::Identity(3)); });
    CSettingStandard store;
    CaptureConversion c;
    ASSERT_EQ(
        ChooseCaptureConversion(store, TypeP, std::nullopt, c, TargetMonitor{m.handle, m.row}),
        CaptureConversionResult::Ready);
    // Nothing was stored in params.ini, so the software path gives the default derivation for
    // TypeP. The identity put into slot 0 must not appear here.
    EXPECT_EQ(c.matrix, DefaultMatrix(TypeP));
}

TEST(CaptureArea, ComesFromTheStoredTarget)
{
    CRegistry registry;
    // Both positions are negative, as for a monitor left of and above the primary one. They have
    // to survive the store as signed numbers, while width and height come back unsigned.
    ASSERT_TRUE(registry.SetTargetPosX(-1920));
    ASSERT_TRUE(registry.SetTargetPosY(-40));
    ASSERT_TRUE(registry.SetTargetWidth(1920));
    ASSERT_TRUE(registry.SetTargetHeight(1080));
    const CaptureRectangle r = StoredTargetArea(registry);
    EXPECT_EQ(r.x, -1920);
    EXPECT_EQ(r.y, -40);
    EXPECT_EQ(r.width, 1920u);
    EXPECT_EQ(r.height, 1080u);
}

TEST(CaptureArea, GrabsAMonitorLeftOfThePrimaryFromNegativeCoordinates)
{
    // The fake screen starts at x = -4 and is 8 wide and 2 high, so its columns run from -4 to 3.
    CFakeScreenCapture screen(-4, 0, 8, 2);
    for (int32_t y = 0; y < 2; ++y) {
        for (int32_t x = -4; x < 4; ++x) {
            // x + 5 runs from 1 to 8, so no pixel is 0 and no two are alike. At x = -3 the value
            // is 0x020406 in row 0 and 0x120406 in row 1, so a shifted column or a swapped row is
            // noticed.
            screen.SetPixel(x, y, static_cast<uint32_t>(0x010203 * (x + 5) + 0x100000 * y));
        }
    }
    CDisplayArea area;
    ASSERT_EQ(CaptureScreenArea(screen, CaptureRectangle{-3, 0, 2, 2}, area),
              CaptureAreaResult::Grabbed);
    EXPECT_EQ(area.Info().bmiHeader.biWidth, 2);
    EXPECT_EQ(area.Info().bmiHeader.biHeight, 2);
    for (int32_t y = 0; y < 2; ++y) {
        for (int32_t x = 0; x < 2; ++x) {
            // The rectangle begins at x = -3, so column 0 of the area is screen column -3 and
            // column 1 is -2. Rows are compared by the same y on both sides, so a picture turned
            // upside down would fail.
            EXPECT_EQ(area.PixelRgb(x, y), screen.Pixel(x - 3, y)) << x << "," << y;
        }
    }
}

TEST(CaptureArea, SaysWhyNothingWasGrabbed)
{
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    struct Case {
        CaptureRectangle rectangle;
        CaptureAreaResult expected;
    };
    // The sum of position and size decides the range: kMax - 10 + 11 is one past the largest
    // coordinate. kMin + 0xFFFFFFFF is exactly kMax, so that rectangle passes the range check and
    // is refused for its size alone.
    const Case cases[] = {
        {{0, 0, 0, 5}, CaptureAreaResult::Empty},
        {{0, 0, 5, 0}, CaptureAreaResult::Empty},
        {{kMax - 10, 0, 11, 1}, CaptureAreaResult::OutOfRange},
        {{0, kMax, 1, 1}, CaptureAreaResult::OutOfRange},
        {{kMin, 0, 0xFFFFFFFFu, 1}, CaptureAreaResult::TooLarge},
        // 60000 x 30000 pixels need more than 4 GiB: the headers cannot say so.
        {{0, 0, 60000, 30000}, CaptureAreaResult::TooLarge},
    };
    CFakeScreenCapture screen(0, 0, 4, 4);
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << k.rectangle.x << "," << k.rectangle.y << " "
                                          << k.rectangle.width << "x" << k.rectangle.height);
        CDisplayArea area;
        EXPECT_EQ(CaptureScreenArea(screen, k.rectangle, area), k.expected);
        EXPECT_TRUE(area.Pixels().empty());
    }
    {
        // The widest area the coordinates still allow is grabbed.
        CDisplayArea area;
        // Here the right edge is kMax - 10 + 10 = kMax, the last value allowed. The area lies far
        // outside the 4 x 4 fake screen, which is no reason for a refusal here.
        EXPECT_EQ(CaptureScreenArea(screen, CaptureRectangle{kMax - 10, 0, 10, 1}, area),
                  CaptureAreaResult::Grabbed);
    }
    // Switched on only after the other cases, so that none of the results above can come from a
    // failing screen.
    screen.SetFailing(true);
    CDisplayArea area;
    EXPECT_EQ(CaptureScreenArea(screen, CaptureRectangle{0, 0, 2, 2}, area),
              CaptureAreaResult::GrabFailed);
    EXPECT_TRUE(area.Pixels().empty());
}

TEST(CaptureConversion, ParametersThatGiveNoConversionRefuseTheCapture)
{
    // A black picture saved with success would hide the mistake.
    CSettingStandard store;
    // With all six values at 0 the type and gamma are still valid, so the refusal can only come
    // from the derived conversion. TypeP keeps its own section and stays Ready below.
    for (const char* key : {"POINT1R", "POINT1G", "POINT1B", "POINT2R", "POINT2G", "POINT2B"}) {
        store.WriteIniInt("type_D", key, 0, "params.ini");
    }
    CaptureConversion c;
    EXPECT_EQ(ChooseCaptureConversion(store, TypeD, 2.2, c), CaptureConversionResult::Unusable);
    EXPECT_NE(std::string(DescribeCaptureConversionResult(CaptureConversionResult::Unusable))
                  .find("no usable conversion"),
              std::string::npos);
    EXPECT_EQ(ChooseCaptureConversion(store, TypeP, 2.2, c), CaptureConversionResult::Ready);
}
