// The feature layer and the model table against virtual monitors.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "libpanelctl/libpanelctl.h"
#include "monitor/core/featureaccess.h"
#include "monitor/core/modeltable.h"
#include "tests/support/virtualmonitor.h"

namespace {

using Monitor = hwtest::VirtualMonitor;

// Runs the feature functions and the model table against virtual monitors whose profile and
// overrides shape what they answer. A test plugs a monitor, calls a function with its handle, and
// compares both the return value and the state or counters the device kept. Faults are switched on
// through Update after plugging, which separates a feature that is absent from one that exists but
// cannot be read. Row numbers link the tests: identity and tags lead to a row, and the row decides
// the colour mode, the commit and the matrix values.
class FeatureLayer : public ::testing::Test {
protected:
    // This also runs when an ASSERT ends a test early, so the release does not depend on the test
    // body reaching its end.
    void TearDown() override { QrmRelease(); }

    // Plugs in one monitor (the only one on the bus) and addresses it.
    static Monitor Plug(const std::string& profile, const std::vector<std::string>& overrides = {})
    {
        return hwtest::PlugAndAddress(profile, overrides);
    }

    // Follows the lookup in two steps: the model name read from the monitor is passed on to
    // FindModelRow. -2 means the identity could not be read, which keeps that case apart from -1,
    // where no row matched.
    static int RowOf(const Monitor& m)
    {
        std::string serial;
        std::string model;
        if (!ReadIdentity(m.handle, serial, model)) {
            return -2;
        }
        return FindModelRow(m.handle, model);
    }
};

}  // namespace

TEST_F(FeatureLayer, FindModelRowByNameAndByTags)
{
    struct Case {
        const char* profile;
        std::vector<std::string> overrides;
        int row;
    };
    // A tag override pairs a tag with a bit mask. Tag 4 needs bit 0x8 for the monitor to be
    // usable, and tag 7 with bit 0x10 moves it from row 0 to row 8. 0xFFFFFFF7 is every bit except
    // 0x8 and 0xFFFFFFEF every bit except 0x10, so those cases show that no other bit can stand
    // in.
    const Case cases[] = {
        {"QV-B05", {}, 1},
        {"QV-B04", {}, 2},
        // Rows 3 to 7 are found by name even when their tags would say
        // otherwise, so they get their own colour mode and matrix method.
        {"QV-B03", {"tags=none"}, 3},
        {"QV-B02", {"tags=none"}, 4},
        {"QV-B01", {"tags=none"}, 5},
        {"QV-A02", {"tags=none"}, 6},
        {"QV-A01", {"tags=none"}, 7},
        {"QV-C06", {"tags=none"}, 8},
        {"QV-B05", {"model=Multistep Matrix Monitor", "tags=none"}, 8},
        {"external", {}, 0},
        {"multistep", {}, 8},
        {"QV-C01", {}, 8},
        {"QV-C05", {}, 8},
        {"notags", {}, -1},
        // Without its trailing blank the name is not row 6's; the tags decide.
        {"QV-A02", {"model=QV-A02"}, 0},
        {"QV-A02", {"padding=blank"}, 0},
        {"QV-A02", {"padding=blank", "tags=none"}, -1},
        {"external", {"tags=4:8"}, 0},                 // usable, no class tag
        {"external", {"tags=7:16"}, -1},               // no usable tag
        {"external", {"tags=4:0xFFFFFFF7,7:16"}, -1},  // usable bit clear
        {"external", {"tags=4:8,7:0xFFFFFFEF"}, 0},    // multistep bit clear
        {"external", {"no-feature=0xFF00:206"}, -1},
        {"external", {"tag-block-hex=5154010104"}, -1},  // truncated record
        {"external", {"tag-block-hex="}, -1},            // empty block
    };
    for (const auto& c : cases) {
        const Monitor m = Plug(c.profile, c.overrides);
        std::string what = c.profile;
        for (const auto& o : c.overrides) {
            // The overrides are joined to the profile name because several cases share a profile,
            // and a failure would not tell them apart otherwise.
            what += " " + o;
        }
        EXPECT_EQ(RowOf(m), c.row) << what;
    }
}

TEST_F(FeatureLayer, QvC06AnswersRowEightWithoutATagQuery)
{
    // A tag block that fails every parse proves the tags were never needed.
    const Monitor m = Plug("QV-C06", {"tag-block-hex=00"});
    // The row comes from the model name alone, although the other multistep profiles above may
    // reach it through their tags.
    EXPECT_EQ(RowOf(m), kMultistepRow);
}

TEST_F(FeatureLayer, ReadIdentityTrimsBlanksThenNuls)
{
    struct Case {
        const char* hex;  // the whole identity feature
        std::string first;
        std::string second;
    };
    // The first eight bytes are the serial and the rest is the name. The name loses its trailing
    // blanks once, then its trailing NULs, and the blanks are not looked at again. So a blank
    // followed by NULs survives, while NULs followed by blanks vanish completely.
    const Case cases[] = {
        // "SN000001" + "QV-A02 " + NULs: the blank before the NULs stays.
        {"534e303030303031"
         "51562d41303220"
         "0000",
         "SN000001", "QV-A02 "},
        // Blanks after NULs go, then the NULs: the name loses them all.
        {"534e303030303031"
         "51562d413032"
         "00002020",
         "SN000001", "QV-A02"},
        // Only blanks.
        {"534e303030303031"
         "51562d413032"
         "202020",
         "SN000001", "QV-A02"},
        // A short serial keeps its NULs: the first string is used as it stands.
        {"4142430000000000"
         "51562d423035",
         std::string("ABC\0\0\0\0\0", 8), "QV-B05"},
        // Nothing after the serial.
        {"534e303030303031", "SN000001", ""},
        // Shorter than a serial.
        {"4142", "AB", ""},
    };
    for (const auto& c : cases) {
        const Monitor m = Plug("QV-B05", {std::string("identity-hex=") + c.hex});
        // Both strings start with content, so a call that left an output untouched would fail the
        // cases that expect an empty name.
        std::string first = "x";
        std::string second = "y";
        ASSERT_TRUE(ReadIdentity(m.handle, first, second)) << c.hex;
        EXPECT_EQ(first, c.first) << c.hex;
        EXPECT_EQ(second, c.second) << c.hex;
    }
    // Two ways to fail: here the identity feature is missing, and below it is present but reading
    // it gives a fault.
    const Monitor none = Plug("QV-B05", {"no-feature=0xFF00:53"});
    std::string a;
    std::string b;
    EXPECT_FALSE(ReadIdentity(none.handle, a, b));
    const Monitor failing = Plug("QV-B05");
    // The fault is set only after Plug has addressed the monitor, so it affects the read under
    // test and not the setup.
    ASSERT_EQ(failing.device->Update([](vmon::VmonState& s) {
        vmon::FindFeature(s, vmon::kPageMain, 53)->faults = vmon::kFaultGet;
        return static_cast<std::int32_t>(vmon::kStatusOk);
    }),
              vmon::kStatusOk);
    EXPECT_FALSE(ReadIdentity(failing.handle, a, b));
}

TEST_F(FeatureLayer, IsPreMatrixModelNeedsTheExactName)
{
    struct Case {
        const char* profile;
        std::vector<std::string> overrides;
        bool pre;
    };
    // These results fit the trimming above: blank padding is removed and leaves the exact name,
    // while a blank that belongs to the model name stays and spoils the match. Letter case counts
    // as well. QV-C01 and QV-C05 share row 8 with the multistep profile, so the row alone could
    // not give this answer.
    const Case cases[] = {
        {"QV-C01", {}, true},
        {"QV-C05", {}, true},
        {"QV-C06", {}, false},
        {"multistep", {}, false},
        {"QV-C03", {"padding=blank"}, true},
        {"QV-C03", {"model=QV-C03 "}, false},
        {"QV-C03", {"model=qv-c03"}, false},
    };
    for (const auto& c : cases) {
        const Monitor m = Plug(c.profile, c.overrides);
        EXPECT_EQ(IsPreMatrixModel(m.handle), c.pre) << c.profile;
    }
}

TEST_F(FeatureLayer, ColourModeOperations)
{
    const Monitor m = Plug("QV-B05");
    EXPECT_EQ(GetColourMode(m.handle), 1);
    // The write counter shows whether the monitor was really written to, which the return value
    // does not reveal.
    const auto writesBefore = m.State().hostWrites;
    // Row 1 requires mode 5 and the monitor is in mode 1, so exactly one write is expected. Row 0
    // requires 5 too, which is why the next call has nothing to write.
    ASSERT_TRUE(SetModelColourMode(m.handle, 1));
    EXPECT_EQ(GetColourMode(m.handle), 5);
    EXPECT_EQ(m.State().hostWrites, writesBefore + 1);
    // Already in the mode: read only.
    ASSERT_TRUE(SetModelColourMode(m.handle, 0));
    EXPECT_EQ(m.State().hostWrites, writesBefore + 1);
    // Row 8 has no requirement and does not touch the monitor.
    const auto readsBefore = m.State().hostReads;
    EXPECT_TRUE(SetModelColourMode(m.handle, kMultistepRow));
    EXPECT_EQ(m.State().hostReads, readsBefore);
    // 9 and -1 lie just outside the valid rows 0 to 8.
    EXPECT_FALSE(SetModelColourMode(m.handle, 9));
    EXPECT_FALSE(SetModelColourMode(m.handle, -1));

    ASSERT_TRUE(SetModelColourMode(m.handle, 6));
    EXPECT_EQ(GetColourMode(m.handle), 10);

    const Monitor none = Plug("QV-B05", {"no-feature=0xFF00:21"});
    EXPECT_EQ(GetColourMode(none.handle), 0xFFFF);
    EXPECT_FALSE(SetModelColourMode(none.handle, 1));
    // 0xFFFF is the answer for an unreadable mode. No row below 8 may require that value, or a
    // failed read would pass for a monitor already in the right mode.
    for (int row = 0; row < kMultistepRow; ++row) {
        EXPECT_NE(GetColourMode(none.handle), GetModelRow(row)->colourMode) << row;
    }

    const Monitor failing = Plug("QV-B05");
    ASSERT_EQ(failing.device->Update([](vmon::VmonState& s) {
        vmon::FindFeature(s, vmon::kPageMain, 21)->faults = vmon::kFaultGet;
        return static_cast<std::int32_t>(vmon::kStatusOk);
    }),
              vmon::kStatusOk);
    EXPECT_EQ(GetColourMode(failing.handle), 0xFFFF);
    EXPECT_FALSE(SetModelColourMode(failing.handle, 1));
}

TEST_F(FeatureLayer, CommitWritesOnlyForRowsZeroOneAndEight)
{
    const Monitor m = Plug("QV-B05", {"mode=5"});
    for (int row = 0; row < kModelRowCount; ++row) {
        // The count is taken anew for each row, so the expected step is 1 or 0 whatever the
        // earlier rows did.
        const auto before = m.State().commitCount;
        EXPECT_TRUE(CommitColourModeSetting(m.handle, row)) << row;
        // For the other rows the call still succeeds but commits nothing. Success therefore does
        // not mean that something was stored.
        const bool writes = row == 0 || row == 1 || row == 8;
        EXPECT_EQ(m.State().commitCount, before + (writes ? 1 : 0)) << row;
    }
    EXPECT_EQ(m.State().committedMode, 5u);
    EXPECT_FALSE(CommitColourModeSetting(m.handle, -1));

    const Monitor none = Plug("QV-B05", {"no-feature=0xFF00:225"});
    for (int row = 0; row < kModelRowCount; ++row) {
        const bool writes = row == 0 || row == 1 || row == 8;
        // With the commit feature missing, rows 0, 1 and 8 fail while the others still succeed,
        // which shows that those others do not depend on it.
        EXPECT_EQ(CommitColourModeSetting(none.handle, row), !writes) << row;
    }
}

TEST_F(FeatureLayer, ReadyAndIdle)
{
    struct Case {
        std::vector<std::string> overrides;
        bool ready;
    };
    // Only a value of 2 that can be found and read means not ready. A missing feature counts as
    // ready even when the value behind it is 2, and a missing acknowledgement alone does not
    // change the answer.
    const Case cases[] = {
        {{}, true},
        {{"ready=2"}, false},
        {{"ready=0"}, true},
        {{"ready=3"}, true},
        {{"ready-noack=1"}, true},
        {{"ready=2", "ready-noack=1"}, false},
        {{"no-feature=0xFF00:201"}, true},
        {{"no-feature=0xFF00:201", "ready=2"}, true},
    };
    for (const auto& c : cases) {
        const Monitor m = Plug("QV-B05", c.overrides);
        // The first case has no overrides, so taking element 0 without this check would read past
        // an empty vector.
        EXPECT_EQ(IsMonitorReady(m.handle), c.ready) << (c.overrides.empty() ? "" : c.overrides[0]);
    }
    const Monitor failing = Plug("QV-B05");
    ASSERT_EQ(failing.device->Update([](vmon::VmonState& s) {
        vmon::FindFeature(s, vmon::kPageMain, 201)->faults = vmon::kFaultGet;
        vmon::FindFeature(s, vmon::kPageExt, 192)->faults = vmon::kFaultGet;
        // The busy period ends at the largest possible time, so it cannot run out while the test
        // is going.
        s.busyUntilNs = INT64_MAX;
        return static_cast<std::int32_t>(vmon::kStatusOk);
    }),
              vmon::kStatusOk);
    // A readiness feature that exists but fails to read means not ready, the opposite of one that
    // is absent. The status check below goes the other way and treats a failed read as idle.
    EXPECT_FALSE(IsMonitorReady(failing.handle));
    // A status that cannot be read counts as idle, busy as it may be.
    EXPECT_TRUE(IsStatusIdle(failing.handle));

    const Monitor busy = Plug("QV-B05");
    // The same monitor is idle before the update, so the later answer can only come from the
    // changed state.
    EXPECT_TRUE(IsStatusIdle(busy.handle));
    ASSERT_EQ(busy.device->Update([](vmon::VmonState& s) {
        s.busyUntilNs = INT64_MAX;
        s.statusBusyValue = 511;
        return static_cast<std::int32_t>(vmon::kStatusOk);
    }),
              vmon::kStatusOk);
    EXPECT_FALSE(IsStatusIdle(busy.handle));
    // Absent from the fixed data, the status is still read directly.
    const Monitor hidden = Plug("QV-B05", {"no-feature=0xFF01:192"});
    EXPECT_TRUE(IsStatusIdle(hidden.handle));
}

TEST_F(FeatureLayer, WordFeatureNeedsLengthTwo)
{
    const Monitor m = Plug("QV-B05", {"mode=7"});
    // The mode is 7 in both monitors, and only the length differs. Any length other than two gives
    // 0, so a caller cannot tell this refusal from a feature whose value is 0.
    EXPECT_EQ(GetWordFeature(m.handle, 0xFF00, 21), 7);
    EXPECT_EQ(GetWordFeature(m.handle, 0xFF01, 192), 0);  // length 4
    const Monitor wide = Plug("QV-B05", {"mode=7", "feature-length=0xFF00:21:4"});
    EXPECT_EQ(GetWordFeature(wide.handle, 0xFF00, 21), 0);
}

TEST_F(FeatureLayer, SettingBits)
{
    // 0x8008 has bits 15 and 3 set. Switching bit 15 off must leave 0x0008 and switching it on
    // must bring back 0x8008, so the setter has to preserve the other bits.
    const Monitor m = Plug("QV-B05", {"setting-bits=0x8008"});
    int bit = -1;
    ASSERT_TRUE(GetSettingBit15(m.handle, bit));
    EXPECT_EQ(bit, 1);
    ASSERT_TRUE(SetSettingBit15(m.handle, false));
    EXPECT_EQ(m.State().settingBits, 0x0008u);
    ASSERT_TRUE(GetSettingBit15(m.handle, bit));
    EXPECT_EQ(bit, 0);
    ASSERT_TRUE(SetSettingBit15(m.handle, true));
    EXPECT_EQ(m.State().settingBits, 0x8008u);

    int state = 0;
    ASSERT_TRUE(GetSettingBit3State(m.handle, state));
    // Bit 3 is reported as 2 when set and 1 when clear, unlike bit 15, which is reported as 1 or
    // 0.
    EXPECT_EQ(state, 2);
    const Monitor clear = Plug("QV-B05", {"setting-bits=0x8000"});
    ASSERT_TRUE(GetSettingBit3State(clear.handle, state));
    EXPECT_EQ(state, 1);
    EXPECT_FALSE(GetSettingBit3State(0, state));
    const Monitor none = Plug("QV-B05", {"no-feature=0xFF00:9"});
    EXPECT_FALSE(GetSettingBit3State(none.handle, state));
    EXPECT_FALSE(GetSettingBit15(none.handle, bit));
    EXPECT_FALSE(SetSettingBit15(none.handle, true));
}

TEST_F(FeatureLayer, ScreensFollowTheTags)
{
    // This profile has the information screen and QV-B05 below does not, although both calls
    // succeed. The return value says whether the question could be answered, and the output holds
    // the answer.
    const Monitor info = Plug("QV-A02");
    int has = -1;
    ASSERT_TRUE(HasInformationScreen(info.handle, has));
    EXPECT_EQ(has, 1);
    ASSERT_TRUE(ShowInformationScreen(info.handle, true));
    EXPECT_EQ(info.State().osdShown, vmon::kOsdInformation);
    ASSERT_TRUE(ShowInformationScreen(info.handle, false));
    EXPECT_EQ(info.State().osdShown, vmon::kOsdNone);

    const Monitor menu = Plug("QV-B05");
    ASSERT_TRUE(HasInformationScreen(menu.handle, has));
    EXPECT_EQ(has, 0);
    ASSERT_TRUE(ShowMainMenu(menu.handle, true));
    EXPECT_EQ(menu.State().osdShown, vmon::kOsdMainMenu);
    ASSERT_TRUE(ShowMainMenu(menu.handle, false));
    EXPECT_EQ(menu.State().osdShown, vmon::kOsdNone);

    for (const char* o : {"tags=4:8", "tag-block-hex=", "no-feature=0xFF00:206"}) {
        const Monitor m = Plug("QV-A02", {o});
        // 7 is neither of the real answers, so finding it afterwards proves that a failed call
        // leaves the output alone.
        has = 7;
        EXPECT_FALSE(HasInformationScreen(m.handle, has)) << o;
        EXPECT_EQ(has, 7) << o;
    }
    const Monitor noOsd = Plug("QV-B05", {"no-feature=0xFF00:15"});
    EXPECT_FALSE(ShowMainMenu(noOsd.handle, true));
    EXPECT_FALSE(ShowInformationScreen(noOsd.handle, true));
}

TEST_F(FeatureLayer, FeatureLengthAndPrimitives)
{
    const Monitor m = Plug("QV-B05", {"feature-length=0xFF00:61:0"});
    EXPECT_EQ(FeatureLength(m.handle, 0xFF00, 63), 18);
    // A result of 0 is kept for an unknown handle or feature, so a known feature that reports
    // length 0 has to come back as 1.
    EXPECT_EQ(FeatureLength(m.handle, 0xFF00, 61), 1);  // 0 counts as 1
    EXPECT_EQ(FeatureLength(m.handle, 0xFF01, 210), 0);
    EXPECT_EQ(FeatureLength(m.handle + 1000, 0xFF00, 63), 0);
    std::vector<std::uint8_t> tone;
    std::uint8_t block = 4;
    ASSERT_TRUE(ReadFeatureArray(m.handle, 0xFF00, 61, &block, 1));
    ASSERT_TRUE(ReadFeatureBytes(m.handle, 0xFF00, 62, tone));
    EXPECT_EQ(tone.size(), 128u);
    std::uint32_t v = 0;
    EXPECT_FALSE(ReadFeatureValue(m.handle, 0xFF01, 208, v));
    EXPECT_FALSE(WriteFeatureValue(m.handle, 0xFF01, 211, 0));
}

TEST(ModelTable, RowsAsTheyStand)
{
    struct Expect {
        const char* name;
        std::size_t length;
        std::uint32_t mode;
        int method;
        int first;
        int last;
    };
    // The position in this list is the row number. The names of rows 6 and 7 end in a blank that
    // is part of the name, hence length 7 for six visible characters.
    const Expect rows[] = {
        {"External Direct Matrix Monitor", 30, 5, 0, 4, 15},
        {"QV-B05", 6, 5, 0, 4, 15},
        {"QV-B04", 6, 5, 0, 4, 15},
        {"QV-B03", 6, 5, 0, 4, 15},
        {"QV-B02", 6, 5, 0, 4, 15},
        {"QV-B01", 6, 5, 0, 4, 15},
        {"QV-A02 ", 7, 10, 1, 40, 51},
        {"QV-A01 ", 7, 10, 1, 40, 51},
        {"Multistep Matrix Monitor", 24, 255, 2, 40, 51},
    };
    for (int i = 0; i < kModelRowCount; ++i) {
        const ModelTableRow* r = GetModelRow(i);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->name, rows[i].name);
        EXPECT_EQ(r->name.size(), rows[i].length);
        EXPECT_EQ(r->colourMode, rows[i].mode);
        EXPECT_EQ(r->toneMaximum, 1023u);
        EXPECT_EQ(r->toneMethod, 0);
        EXPECT_EQ(r->matrixMethod, rows[i].method);
        EXPECT_EQ(r->firstBlock, rows[i].first);
        EXPECT_EQ(r->lastBlock, rows[i].last);
        // The scale follows the matrix method: 8192 for method 2, which only row 8 has, and 512
        // for methods 0 and 1.
        EXPECT_EQ(MatrixScale(i), rows[i].method == 2 ? 8192 : 512);
    }
    EXPECT_EQ(GetModelRow(9), nullptr);
    EXPECT_EQ(GetModelRow(-1), nullptr);
}
