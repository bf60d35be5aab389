// What a hot-key field may hold, and the two modifier encodings.
#include <gtest/gtest.h>

#include <cstdint>

#include "libhotbind/libhotbind.h"
#include "platform/virtualkeys.h"

namespace {

TEST(HotBind, VersionIsOneZeroZeroZero)
{
    EXPECT_EQ(QrklibhotbindVer(), 0x01000000);
}

TEST(HotBind, ModifierConversionSwapsShiftAndAltBothWays)
{
    // Both encodings use 2 for Ctrl, but Shift and Alt trade places between bits 1 and 4. Swapping
    // twice gives the start value back, so one table serves both directions. For example 3 (binary
    // 011) becomes 6 (110), and 0xFFF9 keeps only its lowest bit, which becomes 4.
    struct Case {
        uint32_t in;
        int32_t out;
    } cases[] = {
        {0, 0},
        {1, 4},
        {2, 2},
        {3, 6},
        {4, 1},
        {5, 5},
        {6, 3},
        {7, 7},
        // Extended key (control encoding) and Windows key (system encoding)
        // are dropped, as is everything above.
        {0x0F, 7},
        {0x08, 0},
        {0xFFF9, 4},
    };
    for (const auto& c : cases) {
        // The control encoding is read through a 16-bit pointer, so each row's input has to fit in
        // 16 bits.
        const uint16_t hkc = static_cast<uint16_t>(c.in);
        EXPECT_EQ(QrkHKCModToRHKMod(&hkc), c.out) << c.in;
        EXPECT_EQ(QrkRHKModToHKCMod(&c.in), c.out) << c.in;
    }
    // Bit 16 is dropped and the remaining 4 becomes 1.
    const uint32_t wide = 0x10004;  // only the system encoding is 32 bits wide
    EXPECT_EQ(QrkRHKModToHKCMod(&wide), 1);
}

// Modifiers here are in the system encoding, the MOD_ values.
struct CheckCase {
    uint32_t modifiers;
    uint32_t vk;
    int32_t expected;
};

class CheckHotKeyCode : public ::testing::TestWithParam<CheckCase> {};

TEST_P(CheckHotKeyCode, Answers)
{
    const CheckCase c = GetParam();
    EXPECT_EQ(QrkCheckHotKeyCode(&c.modifiers, &c.vk), c.expected)
        << "modifiers " << c.modifiers << " key 0x" << std::hex << c.vk;
}

constexpr uint32_t kCtrl = MOD_CONTROL;
constexpr uint32_t kCtrlAlt = MOD_CONTROL | MOD_ALT;

// The answer depends on the pair, not on the key alone. F12 is reserved without Ctrl, valid with
// Ctrl or Ctrl+Shift, and reserved again with exactly Ctrl+Alt. Key 0 means no hot key only when
// no modifier is set. Space, Backspace and Delete give HotKeyNone even with modifiers. VK_F1 + 12
// is F13, the first function key past the console switch keys.
INSTANTIATE_TEST_SUITE_P(
    Table, CheckHotKeyCode,
    ::testing::Values(
        CheckCase{0, 0, HotKeyNone}, CheckCase{kCtrl, 0, HotKeyInvalid},
        CheckCase{0, VK_F12, HotKeyReserved}, CheckCase{MOD_SHIFT, VK_F12, HotKeyReserved},
        CheckCase{kCtrl, VK_F12, HotKeyValid},
        CheckCase{MOD_SHIFT | MOD_CONTROL, VK_F12, HotKeyValid},
        CheckCase{kCtrl, VK_SPACE, HotKeyNone}, CheckCase{0, VK_BACK, HotKeyNone},
        CheckCase{kCtrlAlt, VK_DELETE, HotKeyNone}, CheckCase{kCtrl, VK_TAB, HotKeyInvalid},
        CheckCase{kCtrlAlt, 'A', HotKeyValid}, CheckCase{0, '0', HotKeyValid},
        // The console switch keys of the X server, with exactly Ctrl+Alt.
        CheckCase{kCtrlAlt, VK_F1, HotKeyReserved}, CheckCase{kCtrlAlt, VK_F2, HotKeyReserved},
        CheckCase{kCtrlAlt, VK_F12, HotKeyReserved},
        CheckCase{kCtrlAlt | MOD_SHIFT, VK_F2, HotKeyValid},
        CheckCase{kCtrlAlt, VK_F1 + 12, HotKeyValid}, CheckCase{kCtrl, VK_F2, HotKeyValid},
        CheckCase{kCtrlAlt | MOD_WIN, VK_F3, HotKeyValid},
        // Every edge of the unusable ranges.
        CheckCase{kCtrl, 0x01, HotKeyInvalid}, CheckCase{kCtrl, 0x07, HotKeyInvalid},
        CheckCase{kCtrl, 0x0A, HotKeyInvalid}, CheckCase{kCtrl, 0x1F, HotKeyInvalid},
        CheckCase{kCtrl, VK_PRIOR, HotKeyInvalid}, CheckCase{kCtrl, VK_INSERT, HotKeyInvalid},
        CheckCase{kCtrl, VK_HELP, HotKeyInvalid}, CheckCase{kCtrl, VK_SLEEP, HotKeyInvalid},
        CheckCase{kCtrl, 0x5E, HotKeyValid}, CheckCase{kCtrl, VK_NUMLOCK, HotKeyInvalid},
        CheckCase{kCtrl, 0x96, HotKeyInvalid}, CheckCase{kCtrl, 0x97, HotKeyValid},
        CheckCase{kCtrl, VK_PROCESSKEY, HotKeyInvalid}, CheckCase{kCtrl, 0xF0, HotKeyInvalid},
        CheckCase{kCtrl, 0xF1, HotKeyValid}, CheckCase{kCtrl, 0xF4, HotKeyInvalid},
        CheckCase{kCtrl, 0xF5, HotKeyValid}, CheckCase{kCtrl, 0xFF, HotKeyInvalid},
        CheckCase{kCtrl, VK_NUMPAD0, HotKeyValid}, CheckCase{kCtrl, VK_DIVIDE, HotKeyValid},
        CheckCase{kCtrl, VK_F1 + 23, HotKeyValid}, CheckCase{kCtrl, VK_OEM_102, HotKeyValid}));

TEST(HotBind, NullArgumentsAreNeitherReadNorAccepted)
{
    // The key is a valid one, so the null modifier pointer is what makes the answer HotKeyInvalid.
    const uint32_t key = 'A';
    EXPECT_EQ(QrkCheckHotKeyCode(nullptr, &key), HotKeyInvalid);
    EXPECT_EQ(QrkHKCModToRHKMod(nullptr), 0);
    const HWND none = nullptr;
    EXPECT_EQ(QrkRegisterHotKey(&none, nullptr, &key), static_cast<int32_t>(0x80000000u));
}

// Every key a hot-key field accepts and a keyboard has must be one the hot-key
// layer can grab, and must come back as itself from the key's keysym.
TEST(VirtualKeys, EveryAcceptedKeyHasAKeysymThatLeadsBack)
{
    // Ctrl alone leaves all of F1 to F24 valid; with no modifier, or with Ctrl+Alt, F12 would be
    // reserved and drop out of the count.
    const uint32_t ctrl = MOD_CONTROL;
    int mapped = 0;
    for (uint32_t vk = 1; vk < 0x100; ++vk) {
        if (QrkCheckHotKeyCode(&ctrl, &vk) != HotKeyValid) {
            continue;
        }
        // The check also accepts codes outside these ranges, such as 0x97 and 0xF1. They are
        // passed over, since no keysym is demanded for them.
        const bool keyboardKey =
            (vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z') ||
            (vk >= VK_NUMPAD0 && vk <= VK_DIVIDE) || (vk >= VK_F1 && vk <= VK_F24) ||
            (vk >= VK_BROWSER_BACK && vk <= VK_LAUNCH_APP2) || (vk >= VK_OEM_1 && vk <= VK_OEM_3) ||
            (vk >= VK_OEM_4 && vk <= VK_OEM_7) || vk == VK_OEM_102 || vk == VK_LWIN ||
            vk == VK_RWIN || vk == VK_APPS;
        if (!keyboardKey) {
            continue;
        }
        const uint32_t sym = VirtualKeyToKeysym(vk);
        // 0 stands for no keysym, so the way back is tried only when there is one.
        ASSERT_NE(sym, 0u) << std::hex << vk;
        EXPECT_EQ(KeysymToVirtualKey(sym), vk) << std::hex << vk;
        ++mapped;
    }
    // Digits, letters, keypad, function keys, browser to launch keys, the two punctuation ranges,
    // VK_OEM_102, then both Windows keys and the menu key: 109. A key that the check began to
    // refuse would be skipped silently above, and only this sum would show it.
    EXPECT_EQ(mapped, 10 + 26 + 16 + 24 + 18 + 7 + 4 + 1 + 3);
}

TEST(VirtualKeys, ShiftedAndNumLockOffKeysymsNameTheirKey)
{
    // Both letter cases lead to the one key, because Shift is a modifier and not part of the key
    // code.
    EXPECT_EQ(KeysymToVirtualKey(0x41 /* A */), static_cast<UINT>('A'));
    EXPECT_EQ(KeysymToVirtualKey(0x61 /* a */), static_cast<UINT>('A'));
    EXPECT_EQ(KeysymToVirtualKey(VirtualKeyToKeysym(VK_NUMPAD0 + 7)), VK_NUMPAD0 + 7);
    // With Num Lock off the keypad 7 sends KP_Home, which names VK_HOME and not VK_NUMPAD0 + 7.
    EXPECT_EQ(KeysymToVirtualKey(0xff95 /* KP_Home */), VK_HOME);
    EXPECT_EQ(KeysymToVirtualKey(0xff61 /* Print */), VK_SNAPSHOT);
    // Values outside either table answer 0 in both directions.
    EXPECT_EQ(VirtualKeyToKeysym(0x100), 0u);
    EXPECT_EQ(KeysymToVirtualKey(0x12345678), 0u);
}

}  // namespace
