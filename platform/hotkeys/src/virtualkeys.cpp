/*
 * Translates virtual-key codes to X keysyms and back. The forward direction reads a 256-entry
 * table, built once from the regular ranges and the fixed pairs, in which 0 means no keysym. The
 * reverse direction searches the pair lists first and the table last, because several keysyms can
 * stand for one virtual key and the order decides between virtual keys that share a keysym.
 */
#include "platform/virtualkeys.h"

#define XK_MISCELLANY
#define XK_LATIN1
#define XK_XKB_KEYS
#include <X11/XF86keysym.h>
#include <X11/keysym.h>

#include <array>

namespace {

// BuildForward uses vk as an index without a check, so rows must stay below 256.
struct KeyPair {
    UINT vk;
    uint32_t keysym;
};

// One row per key a hot-key field can show. Where two codes share a keysym
// (VK_PRINT and VK_SNAPSHOT) the row listed first wins the reverse look-up.
constexpr KeyPair kFixed[] = {
    {VK_CANCEL, XK_Cancel},
    {VK_BACK, XK_BackSpace},
    {VK_TAB, XK_Tab},
    {VK_CLEAR, XK_Clear},
    {VK_RETURN, XK_Return},
    {VK_SHIFT, XK_Shift_L},
    {VK_CONTROL, XK_Control_L},
    {VK_MENU, XK_Alt_L},
    {VK_PAUSE, XK_Pause},
    {VK_CAPITAL, XK_Caps_Lock},
    {VK_ESCAPE, XK_Escape},
    {VK_SPACE, XK_space},
    {VK_PRIOR, XK_Prior},
    {VK_NEXT, XK_Next},
    {VK_END, XK_End},
    {VK_HOME, XK_Home},
    {VK_LEFT, XK_Left},
    {VK_UP, XK_Up},
    {VK_RIGHT, XK_Right},
    {VK_DOWN, XK_Down},
    {VK_SELECT, XK_Select},
    {VK_SNAPSHOT, XK_Print},
    {VK_PRINT, XK_Print},
    {VK_EXECUTE, XK_Execute},
    {VK_INSERT, XK_Insert},
    {VK_DELETE, XK_Delete},
    {VK_HELP, XK_Help},
    {VK_LWIN, XK_Super_L},
    {VK_RWIN, XK_Super_R},
    {VK_APPS, XK_Menu},
    {VK_SLEEP, XF86XK_Sleep},
    {VK_MULTIPLY, XK_KP_Multiply},
    {VK_ADD, XK_KP_Add},
    {VK_SEPARATOR, XK_KP_Separator},
    {VK_SUBTRACT, XK_KP_Subtract},
    {VK_DECIMAL, XK_KP_Decimal},
    {VK_DIVIDE, XK_KP_Divide},
    {VK_NUMLOCK, XK_Num_Lock},
    {VK_SCROLL, XK_Scroll_Lock},
    {0xA6, XF86XK_Back},
    {0xA7, XF86XK_Forward},
    {0xA8, XF86XK_Refresh},
    {0xA9, XF86XK_Stop},
    {0xAA, XF86XK_Search},
    {0xAB, XF86XK_Favorites},
    {0xAC, XF86XK_HomePage},
    {0xAD, XF86XK_AudioMute},
    {0xAE, XF86XK_AudioLowerVolume},
    {0xAF, XF86XK_AudioRaiseVolume},
    {0xB0, XF86XK_AudioNext},
    {0xB1, XF86XK_AudioPrev},
    {0xB2, XF86XK_AudioStop},
    {0xB3, XF86XK_AudioPlay},
    {0xB4, XF86XK_Mail},
    {0xB5, XF86XK_AudioMedia},
    {0xB6, XF86XK_MyComputer},
    {0xB7, XF86XK_Calculator},
    {VK_OEM_1, XK_semicolon},
    {VK_OEM_PLUS, XK_equal},
    {VK_OEM_COMMA, XK_comma},
    {VK_OEM_MINUS, XK_minus},
    {VK_OEM_PERIOD, XK_period},
    {VK_OEM_2, XK_slash},
    {VK_OEM_3, XK_grave},
    {VK_OEM_4, XK_bracketleft},
    {VK_OEM_5, XK_backslash},
    {VK_OEM_6, XK_bracketright},
    {VK_OEM_7, XK_apostrophe},
    {VK_OEM_102, XK_less},
};

// The keypad with NumLock off reports its second meaning; the desktop system
// names those keys by that meaning too.
constexpr KeyPair kKeypadNavigation[] = {
    {VK_INSERT, XK_KP_Insert}, {VK_END, XK_KP_End},       {VK_DOWN, XK_KP_Down},
    {VK_NEXT, XK_KP_Next},     {VK_LEFT, XK_KP_Left},     {VK_CLEAR, XK_KP_Begin},
    {VK_RIGHT, XK_KP_Right},   {VK_HOME, XK_KP_Home},     {VK_UP, XK_KP_Up},
    {VK_PRIOR, XK_KP_Prior},   {VK_DELETE, XK_KP_Delete}, {VK_RETURN, XK_KP_Enter},
};

std::array<uint32_t, 256> BuildForward()
{
    std::array<uint32_t, 256> table{};
    for (UINT c = 'A'; c <= 'Z'; ++c) {
        // Letters map to the lower-case keysym: 'C' gives XK_a + 2, which is XK_c. The capitals
        // are absent from the table, so KeysymToVirtualKey handles them itself.
        table[c] = XK_a + (c - 'A');
    }
    for (UINT c = '0'; c <= '9'; ++c) {
        table[c] = XK_0 + (c - '0');
    }
    for (UINT i = 0; i <= 9; ++i) {
        table[VK_NUMPAD0 + i] = XK_KP_0 + i;
    }
    for (UINT i = 0; i < 24; ++i) {
        table[VK_F1 + i] = XK_F1 + i;
    }
    // Written last, so a fixed row would win over a range that covers the same code.
    for (const auto& pair : kFixed) {
        table[pair.vk] = pair.keysym;
    }
    return table;
}

const std::array<uint32_t, 256>& Forward()
{
    // Initialised on first use, which the language makes safe to do from several threads at once;
    // hot keys look up keys both on the caller's thread and on the reader thread.
    static const std::array<uint32_t, 256> table = BuildForward();
    return table;
}

}  // namespace

uint32_t VirtualKeyToKeysym(UINT vk)
{
    return vk < 256 ? Forward()[vk] : 0;
}

UINT KeysymToVirtualKey(uint32_t keysym)
{
    if (keysym >= XK_A && keysym <= XK_Z) {
        return 'A' + (keysym - XK_A);
    }
    // These keysyms are known only in this direction. VK_INSERT yields XK_Insert going forward,
    // yet both XK_Insert and XK_KP_Insert come back as VK_INSERT.
    for (const auto& pair : kKeypadNavigation) {
        if (pair.keysym == keysym) {
            return pair.vk;
        }
    }
    // Searched before the table to keep the row order: for XK_Print this finds VK_SNAPSHOT, while
    // the table, in ascending order of code, would reach VK_PRINT first.
    for (const auto& pair : kFixed) {
        if (pair.keysym == keysym) {
            return pair.vk;
        }
    }
    const auto& table = Forward();
    // What is left for this search is lower-case letters, digits, keypad digits and function keys.
    // Empty entries are skipped, so keysym 0 finds nothing.
    for (UINT vk = 0; vk < table.size(); ++vk) {
        if (table[vk] != 0 && table[vk] == keysym) {
            return vk;
        }
    }
    return 0;
}
