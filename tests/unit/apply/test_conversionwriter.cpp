// Writing a type's conversion into virtual monitors of every matrix method,
// pre-matrix models included.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

#include "engine/apply/conversionwriter.h"
#include "engine/apply/standardloader.h"
#include "engine/fixedpoint.h"
#include "monitor/core/featureids.h"
#include "monitor/core/modeltable.h"
#include "settings/csettingstandard.h"
#include "tests/support/matrixhelpers.h"
#include "tests/support/virtualmonitor.h"

using hwtest::Matrix3;
using Monitor = hwtest::VirtualMonitor;
using hwtest::EncodedConversion;
using hwtest::HeldConversion;
using hwtest::PlugAndAddress;
using hwtest::SetSlot;
using hwtest::SlotMatrix16;

namespace {

constexpr int kPageMain = feature::kPageMain;
constexpr int kPageExt = feature::kPageExt;

// The set depends on the monitor it is loaded from, through its chromaticities, white gains and
// pre-matrix handling. Loading reads the monitor, so it comes before a test injects read faults
// and before it takes counters for comparison.
CParameter Loaded(const Monitor& m, SimulationType type)
{
    CSettingStandard store;
    CParameter p;
    LoadStandard(store, type, p, false, TargetMonitor{m.handle, m.row});
    return p;
}

// Gives all 32 bits of each element. A comparison in the 16-bit form could miss a difference in
// the low bits.
FixedMatrix32 Slot32(const vmon::VmonState& s, int slot)
{
    FixedMatrix32 out{};
    std::copy(std::begin(s.slots[slot]), std::end(s.slots[slot]), out.begin());
    return out;
}

// Every feature that carries a conversion, so that a write of any of them
// fails.
void FailConversionWrites(const Monitor& m)
{
    // Only writes fail; reads go on working, so a writer that compares first can still answer
    // Unchanged. The faults are set for all methods at once, whichever one the monitor uses.
    m.FailFeature(kPageMain, feature::kMatrixMethod0, vmon::kFaultSet);
    m.FailFeature(kPageExt, feature::kMatrixMethod1, vmon::kFaultSet);
    m.FailFeature(kPageExt, feature::kSlotMatrix, vmon::kFaultSet);
    m.FailFeature(kPageExt, feature::kSlotFlags, vmon::kFaultSet);
}

struct MethodCase {
    const char* profile;
    int method;
};
// Method 2 appears twice because the paths differ: QV-C05 is a pre-matrix model, whose slot 0 is
// handled as well, and multistep is not.
const MethodCase kMethods[] = {
    {"QV-B05", 0},
    {"QV-A02", 1},
    {"multistep", 2},
    {"QV-C05", 2},
};

}  // namespace

TEST(WriteConversion, WritesEachMethodAndThenFindsItUnchanged)
{
    for (const auto& c : kMethods) {
        SCOPED_TRACE(c.profile);
        const Monitor m = PlugAndAddress(c.profile);
        ASSERT_EQ(m.State().matrixMethod, c.method);
        const CParameter p = Loaded(m, TypeD);
        EXPECT_EQ(WriteConversionResult(m.handle, m.row, p), ConversionResult::Written);
        EXPECT_EQ(HeldConversion(m.State()), EncodedConversion(p.m_rgbToRgb, m.row));
        // Nothing that carries the conversion may be written again.
        FailConversionWrites(m);
        // With the faults in place an attempted write would give Failed, so Unchanged proves that
        // the held conversion was read and compared.
        EXPECT_EQ(WriteConversionResult(m.handle, m.row, p), ConversionResult::Unchanged);
        // The bool form is true only when something was written. Its false covers Unchanged,
        // Failed and Refused alike, which is why the detailed result is checked first.
        EXPECT_FALSE(WriteConversion(m.handle, m.row, p));
    }
}

TEST(WriteConversion, LookingTellsWhetherTheMonitorStillHoldsTheConversionAndWritesNothing)
{
    for (const auto& c : kMethods) {
        SCOPED_TRACE(c.profile);
        const Monitor m = PlugAndAddress(c.profile);
        const CParameter d = Loaded(m, TypeD);
        ASSERT_TRUE(WriteConversion(m.handle, m.row, d));
        FailConversionWrites(m);
        EXPECT_TRUE(ConversionStillShown(m.handle, m.row, d));

        // Someone else's conversion in its place.
        const CParameter p = Loaded(m, TypeP);
        // p is loaded but never written. The monitor still holds d, so seen from p it shows a
        // conversion that is not its own.
        EXPECT_FALSE(ConversionStillShown(m.handle, m.row, p));
        const FixedMatrix16 held = HeldConversion(m.State());
        EXPECT_EQ(held, EncodedConversion(d.m_rgbToRgb, m.row)) << "looking wrote nothing";

        // What only switches the conversion off.
        if (c.method == 1) {
            // The matrix itself is still held; only the selector has moved away from it. Comparing
            // the matrix alone would miss this.
            m.Change([](vmon::VmonState& s) { s.method1Selector = 0; });
            EXPECT_FALSE(ConversionStillShown(m.handle, m.row, d)) << "another matrix selected";
        }
        if (c.method == 2) {
            // A set bit means the slot is off. With three slots this sets bit 2, the slot that
            // takes the conversion.
            m.Change([](vmon::VmonState& s) { s.slotFlags |= 1u << (s.slotCount - 1); });
            EXPECT_FALSE(ConversionStillShown(m.handle, m.row, d)) << "the last slot off";
        }
    }
    // A monitor that cannot be read is no proof of a change.
    const Monitor m = PlugAndAddress("QV-B05");
    const CParameter p = Loaded(m, TypeP);
    m.FailFeature(kPageMain, feature::kMatrixMethod0, vmon::kFaultGet);
    // True here means "no change seen". A false would make a passing read error look like a
    // conversion replaced by someone else.
    EXPECT_TRUE(ConversionStillShown(m.handle, m.row, p));
}

TEST(WriteConversion, MethodZeroHoldingTheMatrixCostsOneReadAndNoWrite)
{
    const Monitor m = PlugAndAddress("QV-B05");
    const CParameter p = Loaded(m, TypeP);
    ASSERT_TRUE(WriteConversion(m.handle, m.row, p));
    // Loading and the first write have already moved the counters, so only the differences between
    // the two snapshots count. Looking at the state from the monitor's own side adds nothing to
    // them.
    const vmon::VmonState before = m.State();
    EXPECT_FALSE(WriteConversion(m.handle, m.row, p));
    const vmon::VmonState after = m.State();
    EXPECT_EQ(after.hostReads - before.hostReads, 1u);
    EXPECT_EQ(after.hostWrites, before.hostWrites);
}

TEST(WriteConversion, MethodOneSelectsTheConversionMatrixFirst)
{
    const Monitor m = PlugAndAddress("QV-A02");
    const CParameter p = Loaded(m, TypeT);
    // Taken before any write and compared with matrix2Other at the end. This relies on both
    // matrices starting out with the same contents.
    const FixedMatrix16 other = HeldConversion(m.State());
    m.Change([](vmon::VmonState& s) { s.method1Selector = 0; });
    ASSERT_TRUE(WriteConversion(m.handle, m.row, p));
    const vmon::VmonState s = m.State();
    EXPECT_EQ(s.method1Selector, feature::kMatrixSelectConversion);
    EXPECT_EQ(HeldConversion(s), EncodedConversion(p.m_rgbToRgb, m.row));
    EXPECT_TRUE(std::equal(other.begin(), other.end(), std::begin(s.matrix2Other)))
        << "the matrix behind another selector stays";

    const Monitor failing = PlugAndAddress("QV-A02");
    failing.FailFeature(kPageExt, feature::kMatrixSelect, vmon::kFaultSet);
    EXPECT_EQ(WriteConversionResult(failing.handle, failing.row, p), ConversionResult::Failed);
    // The selector comes first because a matrix write lands in whichever matrix is selected. When
    // selecting fails, the writer must stop before the matrix, and no write is counted.
    EXPECT_EQ(failing.Writes(), 0u);
}

TEST(WriteConversion, SwitchedOffLastSlotHoldingTheMatrixGetsOnlyItsFlag)
{
    const Monitor m = PlugAndAddress("multistep");
    const CParameter p = Loaded(m, TypeP);
    ASSERT_TRUE(WriteConversion(m.handle, m.row, p));
    // Bits 1 and 2 are set, so slots 1 and 2 are off. The write must clear bit 2 and keep bit 1,
    // giving 0b010. As matrix writes fail from here on, success means that only the flags were
    // sent.
    m.Change([](vmon::VmonState& s) { s.slotFlags = 0b110; });
    m.FailFeature(kPageExt, feature::kSlotMatrix, vmon::kFaultSet);
    EXPECT_TRUE(WriteConversion(m.handle, m.row, p));
    const vmon::VmonState s = m.State();
    EXPECT_EQ(s.slotFlags, 0b010u);
    EXPECT_EQ(HeldConversion(s), EncodedConversion(p.m_rgbToRgb, m.row));
}

TEST(WriteConversion, PreMatrixModelSwitchesSlotZeroOnOnlyWithARealChange)
{
    // Flags of 3 (0b011) switch slots 0 and 1 off. Slot 2, which takes the conversion, is already
    // on, so the matrix is the real change that lets bit 0 be cleared along with it.
    const Monitor m = PlugAndAddress("QV-C05", {"slot-flags=3"});
    const CParameter p = Loaded(m, TypeP);
    ASSERT_EQ(p.m_preMatrix, 1);
    EXPECT_TRUE(WriteConversion(m.handle, m.row, p));
    EXPECT_EQ(m.State().slotFlags, 0b010u) << "bit 0 cleared in the same write";

    // Only bit 0 would change: the flags are left alone.
    m.Change([](vmon::VmonState& s) { s.slotFlags = 0b011; });
    EXPECT_EQ(WriteConversionResult(m.handle, m.row, p), ConversionResult::Unchanged);
    EXPECT_EQ(m.State().slotFlags, 0b011u);
}

TEST(WriteConversion, PreMatrixModelWritesThePanelMatrixBackIntoSlotZero)
{
    const Monitor m = PlugAndAddress("QV-C05");
    // Slot 0 starts as the identity and the panel slot does not, so the two can only match at the
    // end if the panel matrix was written across.
    const CMatrix panel = Matrix3({0.9, 0.05, 0.05, 0.02, 0.96, 0.02, 0.01, 0.01, 0.98});
    m.Change([&](vmon::VmonState& s) {
        SetSlot(s, vmon::kPanelSlotIndex, panel);
        SetSlot(s, 0, CMatrix::Identity(3));
    });
    const CParameter p = Loaded(m, TypeD);
    // With m_resetPreMatrix at 0, slot 0 gets the panel matrix; at 1 it gets the identity, as the
    // next test shows.
    ASSERT_EQ(p.m_resetPreMatrix, 0);
    ASSERT_TRUE(WriteConversion(m.handle, m.row, p));
    const vmon::VmonState s = m.State();
    // Compared as raw 32-bit values, so decoding the panel matrix and encoding it again must not
    // lose a single bit.
    EXPECT_EQ(Slot32(s, 0), Slot32(s, vmon::kPanelSlotIndex));
}

TEST(WriteConversion, OriginalOnPreMatrixModelWritesIdentities)
{
    const Monitor m = PlugAndAddress("QV-C03");
    // A real conversion goes in first; otherwise the slots might already hold identities and the
    // second write would have nothing to do.
    ASSERT_TRUE(WriteConversion(m.handle, m.row, Loaded(m, TypeP)));
    const CParameter p = Loaded(m, TypeNA);
    ASSERT_EQ(p.m_preMatrix, 1);
    ASSERT_EQ(p.m_resetPreMatrix, 1);
    ASSERT_TRUE(WriteConversion(m.handle, m.row, p));
    const vmon::VmonState s = m.State();
    // Slot 0 is encoded with 2^29 as 1.0 (0x20000000). The conversion slot below is compared in
    // the form where 2^13 = 8192 is 1.0.
    EXPECT_EQ(Slot32(s, 0), (FixedMatrix32{0x20000000, 0, 0, 0, 0x20000000, 0, 0, 0, 0x20000000}));
    EXPECT_EQ(SlotMatrix16(s, 2), (FixedMatrix16{8192, 0, 0, 0, 8192, 0, 0, 0, 8192}));
}

TEST(WriteConversion, ProtanWithDefaultsOnAPlainMethodTwoMonitor)
{
    // Default chromaticities, a panel slot that changes nothing: gains 1.0.
    const Monitor m = PlugAndAddress(
        "multistep", {"chroma-red=0.64,0.33", "chroma-green=0.3,0.6", "chroma-blue=0.15,0.06",
                      "chroma-white=0.3127,0.329", "panel=1,0,0,0,1,0,0,0,1"});
    const CParameter p = Loaded(m, TypeP);
    EXPECT_EQ(p.m_gainR, 1.0);
    ASSERT_TRUE(WriteConversion(m.handle, m.row, p));
    EXPECT_EQ(SlotMatrix16(m.State(), 2),
              (FixedMatrix16{1007, 7983, -798, 909, 7181, 101, 32, -36, 8195}));
}

TEST(WriteConversion, NeverLoadedSetIsRefusedOnEveryMethod)
{
    for (const auto& c : kMethods) {
        SCOPED_TRACE(c.profile);
        const Monitor m = PlugAndAddress(c.profile);
        CParameter never;
        never.m_preMatrix = 1;  // not even the panel matrix may be touched
        // The check takes only the model row and the set, so it can refuse before the monitor is
        // accessed. The write has to come to the same decision.
        EXPECT_EQ(CheckConversion(m.row, never), ConversionCheck::NeverLoaded);
        EXPECT_EQ(WriteConversionResult(m.handle, m.row, never), ConversionResult::Refused);
        EXPECT_EQ(m.Writes(), 0u);
    }
}

TEST(WriteConversion, ElementOutsideTheSixteenBitFormIsRefused)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* profile;
        double element;
        bool written;
    };
    // The scaled element must fit a signed 16-bit number. At 8192 per unit, 4.0 gives 32768 and is
    // refused, while -4.0 gives -32768 and fits; 3.9999 gives 32767.18 and is written. -4.0001 is
    // refused although cutting off its fraction would make it fit. At 512 per unit the limit moves
    // to 64. NaN compares false with every bound, so a range check has to reject it on purpose.
    const Case cases[] = {
        {"multistep", 4.0, false}, {"multistep", 3.9999, true},
        {"multistep", -4.0, true}, {"multistep", -4.0001, false},
        {"QV-B05", 64.0, false},   {"QV-B05", 63.99, true},
        {"QV-A02", -64.5, false},  {"QV-B05", nan, false},
        {"QV-C05", 5.0, false},  // nothing at all, not the panel matrix either
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.profile) + " " + std::to_string(c.element));
        const Monitor m = PlugAndAddress(c.profile);
        CParameter p = Loaded(m, TypeNA);
        // One element away from the diagonal is replaced. In the accepted cases this also makes
        // the conversion differ from what the monitor holds, so that there is something to write.
        p.m_rgbToRgb(0, 1) = c.element;
        // Counted after the load, so the comparison below covers the refused write alone.
        const std::uint64_t writes = m.Writes();
        EXPECT_EQ(CheckConversion(m.row, p),
                  c.written ? ConversionCheck::Ok : ConversionCheck::OutOfRange);
        EXPECT_EQ(WriteConversion(m.handle, m.row, p), c.written);
        if (!c.written) {
            EXPECT_EQ(m.Writes(), writes);
        }
    }
}

TEST(WriteConversion, FailedAccessesReportFailure)
{
    struct Case {
        const char* profile;
        int page;
        int code;
        std::uint8_t faults;
    };
    // Each case breaks one access of the write path: reading the present state, selecting a slot,
    // or sending the matrix or the flags. Failing reads count as much as failing writes, since the
    // writer cannot compare without them.
    const Case cases[] = {
        {"QV-B05", kPageMain, feature::kMatrixMethod0, vmon::kFaultGet},
        {"QV-B05", kPageMain, feature::kMatrixMethod0, vmon::kFaultSet},
        {"QV-A02", kPageExt, feature::kMatrixMethod1, vmon::kFaultGet},
        {"multistep", kPageExt, feature::kSlotCount, vmon::kFaultGet},
        {"multistep", kPageExt, feature::kSlotSelect, vmon::kFaultSet},
        {"multistep", kPageExt, feature::kSlotMatrix, vmon::kFaultSet},
        {"multistep", kPageExt, feature::kSlotFlags, vmon::kFaultGet},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.profile) + " code " + std::to_string(c.code));
        const Monitor m = PlugAndAddress(c.profile);
        const CParameter p = Loaded(m, TypeT);
        // Set after loading, because the loader reads some of the same slot features and would
        // otherwise meet the fault first.
        m.FailFeature(c.page, c.code, c.faults);
        EXPECT_EQ(WriteConversionResult(m.handle, m.row, p), ConversionResult::Failed);
    }
    const Monitor missing = PlugAndAddress("multistep", {"no-feature=0xFF01:211"});
    EXPECT_FALSE(WriteConversion(missing.handle, missing.row, Loaded(missing, TypeT)));
}

TEST(PanelMatrix, ReadDecodesAndFailureLeavesTheOutputAlone)
{
    const Monitor m = PlugAndAddress("QV-C02");
    // Multiples of 1/8 are exact in fixed point, so the decoded matrix can be compared without a
    // tolerance. The values include a negative one and 3.75, close to the limit of 4.
    const CMatrix panel = Matrix3({0.5, 0.25, 0, -0.125, 1.5, 0, 0, 0, 3.75});
    m.Change([&](vmon::VmonState& s) { SetSlot(s, vmon::kPanelSlotIndex, panel); });
    CMatrix out;
    ASSERT_TRUE(ReadPanelMatrix(m.handle, out));
    EXPECT_EQ(out, panel);

    m.FailFeature(kPageExt, feature::kPanelMatrix, vmon::kFaultGet);
    // A 2 x 2 matrix, so even a failed read that only resized the output to 3 x 3 would be
    // noticed.
    CMatrix untouched = CMatrix::Identity(2);
    EXPECT_FALSE(ReadPanelMatrix(m.handle, untouched));
    EXPECT_EQ(untouched, CMatrix::Identity(2));

    // The read fault is cleared first, so the failure that follows can only come from the busy
    // state, which here never ends.
    m.FailFeature(kPageExt, feature::kPanelMatrix, 0);
    m.Change([](vmon::VmonState& s) { s.busyUntilNs = std::numeric_limits<std::int64_t>::max(); });
    EXPECT_FALSE(ReadPanelMatrix(m.handle, untouched)) << "busy monitor";
    EXPECT_EQ(untouched, CMatrix::Identity(2));
}

TEST(PanelMatrix, WriteRefusesZeroSumsAndValuesThatWouldWrap)
{
    const Monitor m = PlugAndAddress("QV-C02");
    const FixedMatrix32 before = Slot32(m.State(), 1);
    // The first matrix adds up to 0 in every row. The second holds a 4, which becomes 2^31 and
    // would wrap to a negative number in 32 bits.
    EXPECT_FALSE(WritePanelMatrix(m.handle, 1, Matrix3({1, -1, 0, 0, 0, 0, 0, 0, 0})));
    EXPECT_FALSE(WritePanelMatrix(m.handle, 1, Matrix3({4, 0, 0, 0, 1, 0, 0, 0, 1})));
    EXPECT_EQ(Slot32(m.State(), 1), before);

    // -4 becomes exactly -2^31, the smallest 32-bit value, so it is still accepted where +4 is
    // not.
    const CMatrix next = Matrix3({-4, 0, 0, 0, 0.5, 0, 0, 0, 1});
    EXPECT_TRUE(WritePanelMatrix(m.handle, 1, next));
    EXPECT_EQ(Slot32(m.State(), 1), FixedEncodeMatrix32(next, kFixedScalePanel));
    EXPECT_FALSE(WritePanelMatrix(m.handle, 7, next)) << "no slot 7 on a three-slot monitor";
}
