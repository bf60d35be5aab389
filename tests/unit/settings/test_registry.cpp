// Registry values: defaults, the type text, hot keys, sizes and raw values.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "engine/cparameter.h"
#include "platform/creghive.h"
#include "settings/creadwritereg.h"
#include "tests/support/hwtest.h"

namespace {

const std::string kSettings = CRegistry::kSettingsKey;
const std::string kTarget = CRegistry::kTargetKey;

// The subkey brings its own leading backslash, as in \typeP.
std::string HotKey(const char* subkey)
{
    return std::string(CRegistry::kHotkeyKey) + subkey;
}

}  // namespace

TEST(Registry, WithoutSettingsEverythingHasItsDefault)
{
    CReadWriteReg reg;
    EXPECT_TRUE(reg.GetEnableSplash());
    EXPECT_TRUE(reg.GetEnableFloating());
    EXPECT_EQ(reg.GetFloatingPosX(), 0);
    EXPECT_EQ(reg.GetFloatingPosY(), 0);
    EXPECT_EQ(reg.GetTypeCurrent(), TypeNA);
    EXPECT_EQ(reg.GetTargetWidth(), 0u);
    EXPECT_EQ(reg.GetTargetSerial(), "");
    EXPECT_EQ(reg.GetManualHeight("QV-1:1234"), 0);
    // Reading writes nothing.
    EXPECT_EQ(hwtest::ReadFile(CRegHive::DefaultPath()), "");
}

TEST(Registry, SwitchesAreOnOnlyForExactlyOne)
{
    CRegistry reg;
    // Any other number is off, including 2 and 0xffffffff, which a plain test for non-zero would
    // take as on.
    const struct {
        uint32_t stored;
        bool on;
    } cases[] = {{1, true}, {0, false}, {2, false}, {0xffffffff, false}};
    for (const auto& c : cases) {
        ASSERT_TRUE(reg.WriteDword("EnableSplash", c.stored, kSettings));
        ASSERT_TRUE(reg.WriteDword("EnableFloating", c.stored, kSettings));
        EXPECT_EQ(reg.GetEnableSplash(), c.on) << c.stored;
        EXPECT_EQ(reg.GetEnableFloating(), c.on) << c.stored;
    }
    ASSERT_TRUE(reg.SetEnableSplash(true));
    // Starts at a value that is never stored, so a read that left it alone would show.
    uint32_t v = 9;
    ASSERT_TRUE(reg.ReadDword("EnableSplash", v, std::nullopt, kSettings));
    EXPECT_EQ(v, 1u);
}

TEST(Registry, TypeCurrentTextMapsExactly)
{
    CRegistry reg;
    // The text has to match in full: another case, a trailing space or an empty text all give
    // TypeNA.
    const struct {
        const char* text;
        SimulationType type;
    } reads[] = {{"TypeP", TypeP},  {"TypeD", TypeD},   {"TypeT", TypeT}, {"TypeNA", TypeNA},
                 {"typeP", TypeNA}, {"TypeP ", TypeNA}, {"", TypeNA}};
    for (const auto& c : reads) {
        ASSERT_TRUE(reg.WriteString("TypeCurrent", c.text, kSettings));
        EXPECT_EQ(reg.GetTypeCurrent(), c.type) << '"' << c.text << '"';
    }
    // Numbers outside the four types, here 4 and -1, are stored as TypeNA and are not refused.
    const struct {
        int32_t type;
        const char* text;
    } writes[] = {{0, "TypeP"},  {1, "TypeD"},  {2, "TypeT"},
                  {3, "TypeNA"}, {4, "TypeNA"}, {-1, "TypeNA"}};
    for (const auto& c : writes) {
        ASSERT_TRUE(reg.SetTypeCurrent(c.type));
        std::string text;
        ASSERT_TRUE(reg.ReadString("TypeCurrent", text, std::nullopt, kSettings));
        EXPECT_EQ(text, c.text) << c.type;
    }
}

TEST(Registry, HotKeyDefaultsAreCtrlAltShiftF2ToF5)
{
    CRegistry reg;
    const char* subkeys[] = {"\\typeP", "\\typeD", "\\typeT", "\\Original"};
    for (int i = 0; i < 4; ++i) {
        CParameter p;
        reg.LoadHotKey(p, subkeys[i]);
        // 0x71 is the key code of F2, so the four subkeys in this order give 0x71 to 0x74, F2 to
        // F5.
        EXPECT_EQ(p.m_hotKeyVk, 0x71 + i) << subkeys[i];
        EXPECT_EQ(p.m_hotKeyMod, 7) << subkeys[i];
    }
    // Any other subkey text has no default: the fields stay as they were.
    CParameter p;
    p.m_hotKeyVk = 0x41;
    p.m_hotKeyMod = 2;
    // Subkey texts are told apart by case: \TypeP is not \typeP, so no default applies.
    reg.LoadHotKey(p, "\\TypeP");
    EXPECT_EQ(p.m_hotKeyVk, 0x41);
    EXPECT_EQ(p.m_hotKeyMod, 2);
}

TEST(Registry, HotKeyRoundTripKeepsLow16Bits)
{
    CRegistry reg;
    CParameter p;
    p.m_hotKeyVk = 0x7b;
    p.m_hotKeyMod = 3;
    ASSERT_TRUE(reg.SaveHotKey(p, "\\typeD"));
    CParameter q;
    reg.LoadHotKey(q, "\\typeD");
    EXPECT_EQ(q.m_hotKeyVk, 0x7b);
    EXPECT_EQ(q.m_hotKeyMod, 3);
    // Only the low 16 bits of the stored number reach the field: 0x12340075 gives 0x75.
    ASSERT_TRUE(reg.WriteDword("VKey", 0x12340075, HotKey("\\typeD")));
    reg.LoadHotKey(q, "\\typeD");
    EXPECT_EQ(q.m_hotKeyVk, 0x75);
}

TEST(Registry, UpgradeFromThreeHotKeysLeavesTritanWithoutOne)
{
    CRegistry reg;
    EXPECT_FALSE(reg.DisableNewTritanHotKey()) << "fresh install: nothing to do";
    // One stored hot key without a tritan key is what marks an installation that had only the
    // three older keys.
    ASSERT_TRUE(reg.WriteDword("VKey", 0x71, HotKey("\\typeP")));
    EXPECT_TRUE(reg.DisableNewTritanHotKey());
    uint32_t vk = 9;
    uint32_t mod = 9;
    // The zeros are really written. If the values were just absent, LoadHotKey would fall back to
    // the default 0x73 for \typeT.
    EXPECT_TRUE(reg.ReadDword("VKey", vk, std::nullopt, HotKey("\\typeT")));
    EXPECT_TRUE(reg.ReadDword("Mod", mod, std::nullopt, HotKey("\\typeT")));
    EXPECT_EQ(vk, 0u);
    EXPECT_EQ(mod, 0u);
    CParameter p;
    reg.LoadHotKey(p, "\\typeT");
    EXPECT_EQ(p.m_hotKeyVk, 0);
    // Once the tritan key exists, a user's later choice is never overwritten.
    ASSERT_TRUE(reg.WriteDword("VKey", 0x73, HotKey("\\typeT")));
    // The decision rests on the tritan key being there, not on its value, so the call changes
    // nothing and says so by returning false.
    EXPECT_FALSE(reg.DisableNewTritanHotKey());
    reg.LoadHotKey(p, "\\typeT");
    EXPECT_EQ(p.m_hotKeyVk, 0x73);
}

TEST(Registry, TargetValuesKeepTheirWidthAndSign)
{
    CRegistry reg;
    // 0x10020 has 0x0020 in its low 16 bits, so the color count reads as 32.
    ASSERT_TRUE(reg.WriteDword("Colors", 0x10020, kTarget));
    EXPECT_EQ(reg.GetTargetColors(), 32);
    // A display to the left of the primary one has negative coordinates, so the sign has to
    // survive being stored.
    ASSERT_TRUE(reg.SetTargetPosX(-1920));
    EXPECT_EQ(reg.GetTargetPosX(), -1920);
    ASSERT_TRUE(reg.SetFloatingPosY(-5));
    EXPECT_EQ(reg.GetFloatingPosY(), -5);
    // The backslash and the space belong to the monitor's name. The shorter name QV-27 must not
    // find this entry and gets 0.
    ASSERT_TRUE(reg.SetManualWidth("QV-27\\SN 0001", 2560));
    EXPECT_EQ(reg.GetManualWidth("QV-27\\SN 0001"), 2560);
    EXPECT_EQ(reg.GetManualWidth("QV-27"), 0);
}

TEST(Registry, LongTextsAreCutTo259Bytes)
{
    CRegistry reg;
    ASSERT_TRUE(reg.SetTargetSerial(std::string(300, 'S')));
    EXPECT_EQ(reg.GetTargetSerial(), std::string(259, 'S'));
    // A cut never splits a character: "é" is two bytes and would straddle 259.
    ASSERT_TRUE(reg.SetTargetSerial(std::string(258, 'a') + "\xc3\xa9tail"));
    // 258 letters and the first byte of the two-byte character would fill 259 bytes. The cut
    // therefore moves back to 258.
    EXPECT_EQ(reg.GetTargetSerial(), std::string(258, 'a'));
}

TEST(Registry, ValuesOfAnotherTypeOrSizeAreReadAsRawBytes)
{
    CRegistry reg;
    CRegHive hive;
    // Two bytes are taken low byte first and widened: 0x20, 0x01 gives 0x120.
    ASSERT_TRUE(hive.SetValue(kTarget, "Short", kRegBinary, "\x20\x01"));
    ASSERT_TRUE(hive.SetValue(kTarget, "Long", kRegBinary, "12345"));
    // The setters cut long texts, but this value is put straight into the hive and is longer than
    // a read accepts.
    ASSERT_TRUE(hive.SetValue(kTarget, "Huge", kRegSz, std::string(300, 'x') + '\0'));
    // The length of 7 is given because the text contains zero bytes, at which the constructor
    // would otherwise stop. Reading stops at the first of them and gives ab.
    ASSERT_TRUE(hive.SetValue(kTarget, "Multi", 7, std::string("ab\0cd\0\0", 7)));
    uint32_t v = 0;
    EXPECT_TRUE(reg.ReadDword("Short", v, 5u, kTarget));
    EXPECT_EQ(v, 0x120u);
    EXPECT_FALSE(reg.ReadDword("Long", v, 5u, kTarget)) << "more than 4 bytes do not fit";
    // The failed read has replaced the earlier 0x120 by the default that was passed in.
    EXPECT_EQ(v, 5u);
    std::string text = "keep";
    // Without a default, a failed read leaves the caller's text untouched.
    EXPECT_FALSE(reg.ReadString("Huge", text, std::nullopt, kTarget));
    EXPECT_EQ(text, "keep");
    EXPECT_TRUE(reg.ReadString("Multi", text, std::nullopt, kTarget));
    EXPECT_EQ(text, "ab");
}

// The palette's position counts from the primary display's corner when the
// marker says so, or when no position was ever stored; a position stored
// without the marker is of the older, root-window kind.
TEST(Registry, FloatingPositionOriginFollowsTheMarker)
{
    // Removes the hive file so that the first check really sees no stored position.
    std::remove(CRegHive::DefaultPath().c_str());
    CRegistry reg;
    EXPECT_TRUE(reg.GetFloatingPosOrigin()) << "nothing stored: the defaults are today's kind";
    EXPECT_EQ(hwtest::ReadFile(CRegHive::DefaultPath()), "") << "reading writes nothing";

    // One coordinate is enough to count as a stored position.
    ASSERT_TRUE(reg.SetFloatingPosY(200));
    EXPECT_FALSE(reg.GetFloatingPosOrigin()) << "a position without the marker is the old kind";
    const struct {
        uint32_t stored;
        bool primaryCorner;
    } cases[] = {{1, true}, {0, false}, {2, false}};
    for (const auto& c : cases) {
        ASSERT_TRUE(reg.WriteDword("FloatingPosOrigin", c.stored, kSettings));
        EXPECT_EQ(reg.GetFloatingPosOrigin(), c.primaryCorner) << c.stored;
    }
    ASSERT_TRUE(reg.SetFloatingPosOrigin(true));
    uint32_t v = 9;
    ASSERT_TRUE(reg.ReadDword("FloatingPosOrigin", v, std::nullopt, kSettings));
    EXPECT_EQ(v, 1u);
}
