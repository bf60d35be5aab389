// The virtual monitor's answers, on states built in memory with a fixed clock.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "libpanelctl/model/vmon.h"
#include "libpanelctl/model/vmonbytes.h"
#include "libpanelctl/model/vmonmodel.h"
#include "libpanelctl/model/vmonprofile.h"

using namespace vmon;

namespace {

// The overrides are applied in order on top of the finished profile. A failure is recorded but
// does not stop the test, since a function with a result cannot use ASSERT.
VmonState Make(const std::string& profile, const std::vector<std::string>& overrides = {})
{
    VmonState s;
    std::string error;
    EXPECT_TRUE(BuildProfile(profile, "SN000001", s, error)) << error;
    for (const auto& o : overrides) {
        EXPECT_TRUE(ApplyOverride(s, o, error)) << o << ": " << error;
    }
    return s;
}

// Packs up to nine elements, row by row, as little-endian 16-bit numbers; missing ones stay 0. The
// scale is the caller's matter: 512 stands for 1.0 in the direct and selector matrices, 8192 in
// the multistep slots.
std::vector<std::uint8_t> Matrix16(std::initializer_list<int> v)
{
    std::vector<std::uint8_t> out(18);
    int i = 0;
    for (int x : v) {
        PutLe16(&out[2 * i++], x);
    }
    return out;
}

// ShownMatrix gives what reaches the screen, row by row, with the modes, slots and panel matrix
// taken into account. Tests use it to tell a stored matrix from an effective one.
void ExpectShown(const VmonState& s, std::initializer_list<double> expect)
{
    double m[9];
    ShownMatrix(s, m);
    int i = 0;
    for (double e : expect) {
        EXPECT_NEAR(m[i], e, 1e-6) << "element " << i;
        ++i;
    }
}

// One second in nanoseconds. The model takes the time as an argument, so tests move the clock by
// adding to this instead of waiting.
constexpr std::int64_t kT0 = 1'000'000'000;

}  // namespace

// Which features each kind of monitor answers, with the lengths the program
// relies on.
struct CatalogueCase {
    const char* profile;
    int page;
    int code;
    int length;  // -1: absent
};

// Each row becomes a test of its own, so one wrong length does not hide the others.
class Catalogue : public ::testing::TestWithParam<CatalogueCase> {};

TEST_P(Catalogue, FeatureHasItsLength)
{
    const auto& c = GetParam();
    const VmonState s = Make(c.profile);
    // An impossible length to start with: a call that answers OK without storing one then fails
    // the comparison.
    std::int32_t length = -7;
    const std::int32_t st = HostGetFixedData(s, c.page, c.code, &length);
    if (c.length < 0) {
        // An absent feature must say so by its status, since a length of 0 would look like an
        // answer.
        EXPECT_EQ(st, kStatusNoFeature);
    } else {
        ASSERT_EQ(st, kStatusOk);
        EXPECT_EQ(length, c.length);
    }
}

// The lengths follow from the contents: 18 is nine 16-bit elements, 36 is nine 32-bit ones, 40 is
// an 8-byte serial with 32 bytes of model name, and 128 is 64 tone entries of two bytes. The
// absent rows matter as much, because they tell the kinds apart: QV-B05 has its matrix at 63 of
// the main page and none at 2 of the other, QV-A02 the reverse.
INSTANTIATE_TEST_SUITE_P(
    Profiles, Catalogue,
    ::testing::Values(
        CatalogueCase{"QV-B05", kPageMain, 9, 2}, CatalogueCase{"QV-B05", kPageMain, 21, 2},
        CatalogueCase{"QV-B05", kPageMain, 53, 40}, CatalogueCase{"QV-B05", kPageMain, 61, 1},
        CatalogueCase{"QV-B05", kPageMain, 62, 128}, CatalogueCase{"QV-B05", kPageMain, 63, 18},
        CatalogueCase{"QV-B05", kPageMain, 173, 4}, CatalogueCase{"QV-B05", kPageMain, 176, 4},
        CatalogueCase{"QV-B05", kPageMain, 201, 4}, CatalogueCase{"QV-B05", kPageMain, 206, 22},
        CatalogueCase{"QV-B05", kPageMain, 225, 2}, CatalogueCase{"QV-B05", kPageExt, 192, 4},
        CatalogueCase{"QV-B05", kPageExt, 2, -1}, CatalogueCase{"QV-B05", kPageExt, 208, -1},
        CatalogueCase{"QV-A02", kPageExt, 1, 1}, CatalogueCase{"QV-A02", kPageExt, 2, 18},
        CatalogueCase{"QV-A02", kPageMain, 63, -1}, CatalogueCase{"multistep", kPageExt, 208, 4},
        CatalogueCase{"multistep", kPageExt, 209, 4}, CatalogueCase{"multistep", kPageExt, 210, 18},
        CatalogueCase{"multistep", kPageExt, 211, 4}, CatalogueCase{"multistep", kPageExt, 212, 18},
        CatalogueCase{"QV-C03", kPageExt, 215, 36}, CatalogueCase{"QV-C06", kPageMain, 63, -1},
        CatalogueCase{"QV-B05", kPageMain, 200, -1}));

TEST(VmonModel, EveryProfileBuildsAndTheUnknownOneIsRefused)
{
    for (const auto& p : Profiles()) {
        VmonState s;
        std::string error;
        EXPECT_TRUE(BuildProfile(p.name, "X", s, error)) << p.name << ": " << error;
        EXPECT_TRUE(StateHeaderValid(s));
        EXPECT_EQ(s.usbVendor, 0x3A7C);
        EXPECT_EQ(s.usbProduct, 0x7F01);
    }
    VmonState s;
    std::string error;
    // The name must match a profile exactly. The serial must have one to eight characters, so nine
    // and none are both refused.
    EXPECT_FALSE(BuildProfile("QV-B06", "X", s, error));
    EXPECT_FALSE(BuildProfile("QV-B05", "123456789", s, error));
    EXPECT_FALSE(BuildProfile("QV-B05", "", s, error));
}

TEST(VmonModel, IdentityHoldsSerialThenPaddedModelName)
{
    struct Case {
        const char* profile;
        std::vector<std::string> overrides;
        std::string expectTail;  // bytes 8 to 39
    };
    // Each tail fills what the serial leaves: 40 - 8 = 32 bytes, for example 7 characters and 25
    // NULs. With an identity length of 16 only 8 remain, so QV-B03 is followed by 2 NULs.
    const Case cases[] = {
        {"QV-A02", {}, std::string("QV-A02 ") + std::string(25, '\0')},
        {"QV-B05", {"padding=blank"}, "QV-B05" + std::string(26, ' ')},
        {"QV-B05", {"padding=blank-nul"}, "QV-B05    " + std::string(22, '\0')},
        {"QV-B05", {"model=QV-B03", "identity-length=16"}, "QV-B03" + std::string(2, '\0')},
    };
    for (const auto& c : cases) {
        VmonState s = Make(c.profile, c.overrides);
        // The length is asked for first because an override can change it, and the array call
        // accepts no other.
        std::int32_t len = 0;
        ASSERT_EQ(HostGetFixedData(s, kPageMain, 53, &len), kStatusOk);
        std::vector<std::uint8_t> buf(static_cast<std::size_t>(len));
        ASSERT_EQ(HostGetArray(s, kPageMain, 53, buf.data(), len, kT0), kStatusOk);
        EXPECT_EQ(std::string(buf.begin(), buf.begin() + 8), "SN000001");
        EXPECT_EQ(std::string(buf.begin() + 8, buf.end()), c.expectTail) << c.profile;
    }
}

TEST(VmonModel, ArrayAccessNeedsTheFeatureLengthAndItsKind)
{
    VmonState s = Make("QV-B05");
    std::uint8_t buf[64] = {};
    std::uint32_t v = 0;
    // The length has to be exact. A buffer of 36 bytes is refused just like one of 17, although 18
    // would fit in it.
    EXPECT_EQ(HostGetArray(s, kPageMain, 63, buf, 17, kT0), kStatusBadLength);
    EXPECT_EQ(HostGetArray(s, kPageMain, 63, buf, 36, kT0), kStatusBadLength);
    // Values and arrays are separate kinds of access: feature 63 is an array and 21 a value, and
    // each refuses the other call even with a fitting length.
    EXPECT_EQ(HostGetValue(s, kPageMain, 63, &v, kT0), kStatusBadAccess);
    EXPECT_EQ(HostGetArray(s, kPageMain, 21, buf, 2, kT0), kStatusBadAccess);
    // Read-only and write-only features refuse the other direction.
    EXPECT_EQ(HostSetArray(s, kPageMain, 173, buf, 4, kT0), kStatusBadAccess);
    EXPECT_EQ(HostGetArray(s, kPageMain, 225, buf, 2, kT0), kStatusBadAccess);
}

TEST(VmonModel, DirectMatrixIsShownOnlyInTheConversionMode)
{
    VmonState s = Make("QV-B05");
    // At 512 for 1.0 the diagonal 256, 512, 1024 means 0.5, 1 and 2.
    const auto m = Matrix16({256, 0, 0, 0, 512, 0, 0, 0, 1024});
    ASSERT_EQ(HostSetArray(s, kPageMain, 63, m.data(), 18, kT0), kStatusOk);
    ExpectShown(s, {1, 0, 0, 0, 1, 0, 0, 0, 1});  // still in mode 1
    // The mode alone makes the matrix written earlier take effect; it is not sent again. Mode 1
    // had stored it without showing it.
    ASSERT_EQ(HostSetValue(s, kPageMain, 21, 5, kT0), kStatusOk);
    ExpectShown(s, {0.5, 0, 0, 0, 1, 0, 0, 0, 2});
    // Modes run to 15, so this is the first one refused.
    EXPECT_EQ(HostSetValue(s, kPageMain, 21, 16, kT0), kStatusBadValue);
}

TEST(VmonModel, SelectorMatrixReachesTheConversionOnlyAfterSelection)
{
    VmonState s = Make("QV-A01", {"mode=10"});
    // Swaps red and green. Unlike a diagonal matrix, this also shows that the elements land in
    // their proper places.
    const auto m = Matrix16({0, 512, 0, 512, 0, 0, 0, 0, 512});
    // Without the selector byte the write lands in another matrix.
    ASSERT_EQ(HostSetArray(s, kPageExt, 2, m.data(), 18, kT0), kStatusOk);
    ExpectShown(s, {1, 0, 0, 0, 1, 0, 0, 0, 1});
    // The selector decides which stored matrix the next write to feature 2 goes to, and 129 is the
    // one that mode 10 shows. It has to be sent first: the same write before it succeeded but
    // changed nothing on the screen.
    const std::uint8_t select = 129;
    ASSERT_EQ(HostSetArray(s, kPageExt, 1, &select, 1, kT0), kStatusOk);
    ASSERT_EQ(HostSetArray(s, kPageExt, 2, m.data(), 18, kT0), kStatusOk);
    ExpectShown(s, {0, 1, 0, 1, 0, 0, 0, 0, 1});
}

TEST(VmonModel, MultistepShowsPanelThenSwitchedOnSlots)
{
    // A panel matrix of ones on the diagonal leaves only the slots to be seen in the result.
    VmonState s = Make("multistep", {"panel=1,0,0,0,1,0,0,0,1"});
    // Slot 0 doubles red, slot 1 (off by default) would triple green, slot 2
    // halves blue.
    auto write = [&](std::uint32_t slot, std::initializer_list<int> v) {
        // Feature 210 has no slot number of its own and writes to the one last chosen through 209,
        // so the two calls belong together in this order.
        ASSERT_EQ(HostSetValue(s, kPageExt, 209, slot, kT0), kStatusOk);
        const auto m = Matrix16(v);
        ASSERT_EQ(HostSetArray(s, kPageExt, 210, m.data(), 18, kT0), kStatusOk);
    };
    // With 8192 for 1.0, 16384 is 2, 24576 is 3 and 4096 is 0.5. The order of the slots shows in
    // element 1 of the product: slot 0 before slot 2 gives 2R + G, the other way round would give
    // 2R + 2G.
    write(0, {16384, 0, 0, 0, 8192, 0, 0, 0, 8192});
    write(1, {8192, 0, 0, 0, 24576, 0, 0, 0, 8192});
    write(2, {8192, 8192, 0, 0, 8192, 0, 0, 0, 4096});
    // Row 0 of slot 2 adds green to red: applied after slot 0, so red' = 2R + G.
    ExpectShown(s, {2, 1, 0, 0, 1, 0, 0, 0, 0.5});
    // A set bit switches its slot off. 0b100 stops slot 2 and lets slots 0 and 1 through, so green
    // is now tripled and the mixing of green into red is gone.
    ASSERT_EQ(HostSetValue(s, kPageExt, 211, 0b100, kT0), kStatusOk);
    ExpectShown(s, {2, 0, 0, 0, 3, 0, 0, 0, 1});

    // 212 reports the product at scale 8192.
    std::uint8_t force[18];
    ASSERT_EQ(HostGetArray(s, kPageExt, 212, force, 18, kT0), kStatusOk);
    // Element i is at byte 2i, so the offsets 0, 2, 8 and 16 are elements 0, 1, 4 and 8: 2.0 is
    // 16384, and 3.0 is 24576.
    EXPECT_EQ(GetLe16(force + 0), 16384);
    EXPECT_EQ(GetLe16(force + 2), 0);
    EXPECT_EQ(GetLe16(force + 8), 24576);
    EXPECT_EQ(GetLe16(force + 16), 8192);

    // This monitor has slots 0 to 2, so 3 is refused. 255 is no slot but chooses the panel's own
    // matrix, which the next test reads.
    EXPECT_EQ(HostSetValue(s, kPageExt, 209, 3, kT0), kStatusBadValue);
    EXPECT_EQ(HostSetValue(s, kPageExt, 209, 255, kT0), kStatusOk);
}

TEST(VmonModel, PanelMatrixIsTheSlotAtFullPrecision)
{
    VmonState s = Make("QV-C01");
    // With 255 chosen, 210 and 215 both read the panel matrix, in 16-bit and 32-bit form.
    ASSERT_EQ(HostSetValue(s, kPageExt, 209, 255, kT0), kStatusOk);
    std::uint8_t panel[36];
    ASSERT_EQ(HostGetArray(s, kPageExt, 215, panel, 36, kT0), kStatusOk);
    // 0.95 in the 2^29 form, truncated toward zero.
    EXPECT_EQ(static_cast<std::int32_t>(GetLe32(panel)), 510027366);
    std::uint8_t slot[18];
    ASSERT_EQ(HostGetArray(s, kPageExt, 210, slot, 18, kT0), kStatusOk);
    // The two scales are 2^16 apart: 510027366 / 65536 = 7782.4, and the fraction is dropped.
    EXPECT_EQ(GetLe16(slot), 7782);  // the same element at scale 8192

    std::uint8_t identity[36] = {};
    // Elements 0, 4 and 8 are the diagonal, and 0x20000000 is 2^29, which is 1.0 in this form.
    for (int i : {0, 4, 8}) {
        PutLe32(identity + 4 * i, 0x20000000);
    }
    // Moves the choice from the panel back to slot 0; without it the write below would be aimed at
    // the panel matrix.
    ASSERT_EQ(HostSetValue(s, kPageExt, 209, 0, kT0), kStatusOk);
    ASSERT_EQ(HostSetArray(s, kPageExt, 215, identity, 36, kT0), kStatusOk);
    EXPECT_EQ(s.slots[0][0], 0x20000000);
    EXPECT_EQ(s.slots[0][1], 0);
}

TEST(VmonModel, WritesStartABusyWindowThatEnds)
{
    VmonState s = Make("QV-B05", {"busy-after-write=200"});
    std::uint32_t status = 0;
    ASSERT_EQ(HostGetValue(s, kPageExt, 192, &status, kT0), kStatusOk);
    // A status below 256 means idle, and 256 to 511 means busy.
    EXPECT_LT(status, 256u);
    ASSERT_EQ(HostSetValue(s, kPageMain, 21, 5, kT0), kStatusOk);
    // The window is 200 ms from the write and does not include its end: still busy after 199 ms,
    // idle at exactly 200 ms.
    ASSERT_EQ(HostGetValue(s, kPageExt, 192, &status, kT0 + 199'000'000), kStatusOk);
    EXPECT_GE(status, 256u);
    EXPECT_LT(status, 512u);
    ASSERT_EQ(HostGetValue(s, kPageExt, 192, &status, kT0 + 200'000'000), kStatusOk);
    EXPECT_LT(status, 256u);
    // Reads do not make it busy.
    std::uint32_t mode = 0;
    ASSERT_EQ(HostGetValue(s, kPageMain, 21, &mode, kT0 + 300'000'000), kStatusOk);
    // One nanosecond after the read, so that a window opened by it could not have ended yet.
    ASSERT_EQ(HostGetValue(s, kPageExt, 192, &status, kT0 + 300'000'001), kStatusOk);
    EXPECT_LT(status, 256u);
}

TEST(VmonModel, ReadyAnswers)
{
    struct Case {
        std::vector<std::string> overrides;
        std::int32_t status;
        std::uint32_t value;
    };
    const Case cases[] = {
        {{}, kStatusOk, 1},
        {{"ready=2"}, kStatusOk, 2},
        {{"ready-noack=1"}, kStatusNoAck, 1},
        {{"ready=2", "ready-noack=1"}, kStatusNoAck, 2},
    };
    for (const auto& c : cases) {
        VmonState s = Make("QV-B05", c.overrides);
        // Starts at a value that no case expects. This shows that the answer is stored even when
        // the status is NoAck.
        std::uint32_t v = 77;
        EXPECT_EQ(HostGetValue(s, kPageMain, 201, &v, kT0), c.status);
        EXPECT_EQ(v, c.value);
    }
}

TEST(VmonModel, InjectedFaultsFailOnlyTheirDirection)
{
    VmonState s = Make("QV-B05");
    // The faults are kept per feature and per direction, and are set straight in the state.
    FindFeature(s, kPageMain, 21)->faults = kFaultSet;
    std::uint32_t v = 0;
    EXPECT_EQ(HostSetValue(s, kPageMain, 21, 5, kT0), kStatusFailed);
    EXPECT_EQ(HostGetValue(s, kPageMain, 21, &v, kT0), kStatusOk);
    // The refused write has changed nothing: the mode is still the profile's 1, not 5.
    EXPECT_EQ(v, 1u);
    // This replaces the earlier fault instead of adding to it, so writes work again below.
    FindFeature(s, kPageMain, 21)->faults = kFaultGet;
    EXPECT_EQ(HostGetValue(s, kPageMain, 21, &v, kT0), kStatusFailed);
    EXPECT_EQ(HostSetValue(s, kPageMain, 21, 5, kT0), kStatusOk);
}

TEST(VmonModel, OnScreenDisplayFollowsTheMonitorsKindOfMenu)
{
    VmonState plain = Make("QV-B05");
    // A code meant for the other kind of menu is accepted but shows nothing; only an unknown code,
    // such as 3 below, is an error. Code 16 opens the main menu here, 0x4000 the information
    // window on the other monitor, and 0x8000 closes the menu.
    ASSERT_EQ(HostSetValue(plain, kPageMain, 15, 0x4000, kT0), kStatusOk);
    EXPECT_EQ(plain.osdShown, kOsdNone);
    ASSERT_EQ(HostSetValue(plain, kPageMain, 15, 16, kT0), kStatusOk);
    EXPECT_EQ(plain.osdShown, kOsdMainMenu);
    ASSERT_EQ(HostSetValue(plain, kPageMain, 15, 0x8000, kT0), kStatusOk);
    EXPECT_EQ(plain.osdShown, kOsdNone);

    VmonState info = Make("QV-A02");
    ASSERT_EQ(HostSetValue(info, kPageMain, 15, 16, kT0), kStatusOk);
    EXPECT_EQ(info.osdShown, kOsdNone);
    ASSERT_EQ(HostSetValue(info, kPageMain, 15, 0x4000, kT0), kStatusOk);
    EXPECT_EQ(info.osdShown, kOsdInformation);
    EXPECT_EQ(HostSetValue(info, kPageMain, 15, 3, kT0), kStatusBadValue);
}

TEST(VmonModel, ToneBlocksAreSelectedThroughTheReadBuffer)
{
    VmonState s = Make("QV-B05");
    // The blocks of red start at 4 and those of green at 8, four for each colour with 64 entries
    // apiece. Block 5 is therefore 4 + 1.
    std::uint8_t block = 5;  // second block of red: entries 64..127
    // Although this is a read, the byte in the buffer goes in as the block number. Feature 62 then
    // returns the block chosen last, so the order of the two calls matters.
    ASSERT_EQ(HostGetArray(s, kPageMain, 61, &block, 1, kT0), kStatusOk);
    std::uint8_t data[128];
    ASSERT_EQ(HostGetArray(s, kPageMain, 62, data, 128, kT0), kStatusOk);
    // 64 * 1023 / 255 = 256.75, which rounds up to 257.
    EXPECT_EQ(GetLe16(data), 257);  // round(64 * 1023 / 255)
    block = 8;                      // first block of green
    ASSERT_EQ(HostGetArray(s, kPageMain, 61, &block, 1, kT0), kStatusOk);
    ASSERT_EQ(HostGetArray(s, kPageMain, 62, data, 128, kT0), kStatusOk);
    EXPECT_EQ(GetLe16(data), 0);
}

TEST(VmonModel, CommitStoresTheColourMode)
{
    VmonState s = Make("QV-B05", {"mode=5"});
    // The two bytes are the code of the feature to store, low byte first. 21 is the colour mode,
    // the one accepted here, while 22 is refused.
    const std::uint8_t ok[2] = {21, 0};
    const std::uint8_t bad[2] = {22, 0};
    EXPECT_EQ(HostSetArray(s, kPageMain, 225, bad, 2, kT0), kStatusBadValue);
    ASSERT_EQ(HostSetArray(s, kPageMain, 225, ok, 2, kT0), kStatusOk);
    EXPECT_EQ(s.committedMode, 5u);
    // The refused attempt came first and must not have been counted.
    EXPECT_EQ(s.commitCount, 1u);
}

TEST(VmonModel, OverridesRefuseBadValues)
{
    // Several are just past a limit: mode 16 after 15, and 17 slots. Others have the wrong shape:
    // two elements where a matrix has nine, a chromaticity above 1, or no equals sign at all.
    const char* bad[] = {"mode=16",
                         "slots=0",
                         "slots=17",
                         "panel=1,2",
                         "chroma-red=2,0",
                         "tags=4",
                         "no-feature=0xFF02:1",
                         "bogus=1",
                         "ready-noack=2",
                         "identity-hex=zz",
                         "novalue",
                         "padding=tab"};
    for (const char* o : bad) {
        // A new state for every string, so that nothing a refused override may have touched
        // carries over to the next.
        VmonState s = Make("multistep");
        std::string error;
        EXPECT_FALSE(ApplyOverride(s, o, error)) << o;
        EXPECT_FALSE(error.empty()) << o;
    }
}
