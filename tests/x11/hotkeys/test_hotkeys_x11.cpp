// Hot keys on a private X server: delivery whatever the lock keys, refusal of
// a combination another client holds, and nothing left behind by a refusal.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/hotkeys.h"
#include "platform/lasterror.h"
#include "platform/virtualkeys.h"
#include "tests/support/hwchild.h"
#include "tests/support/hwtest.h"
#include "tests/support/messagerecorder.h"

namespace {

using hwtest::CMessageRecorder;
using hwtest::WaitFor;

// Core modifier masks of the default layout Xvfb starts with.
constexpr unsigned kLock = 0x02;
constexpr unsigned kControl = 0x04;
constexpr unsigned kAlt = 0x08;
constexpr unsigned kNumLock = 0x10;

std::string Hex(uint32_t v)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%x", v);
    return buf;
}

class HotKeysX11 : public ::testing::Test {
protected:
    void SetUp() override
    {
        hwtest::EnsureCoreApplication();
        ASSERT_TRUE(m_x.Ok());
    }

    void Press(const std::string& keys)
    {
        const auto r = m_x.Client("xdotool", {"key", keys});
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }

    std::string LockState() { return m_x.Client("xset", {"q"}).out; }

    hwtest::XvfbServer m_x;
};

TEST_F(HotKeysX11, ARegisteredKeyReachesItsWindowWhateverTheLockKeys)
{
    CMessageRecorder window;
    ASSERT_TRUE(RegisterHotKey(window.GetSafeHwnd(), 7, MOD_CONTROL | MOD_ALT, 'K'))
        << GetLastError();
    struct Step {
        const char* toggle;  // lock key pressed before the hot key, or null
        const char* state;   // what xset reports afterwards
    } steps[] = {
        {nullptr, "Num Lock:    off"},
        {"Num_Lock", "Num Lock:    on"},
        {"Caps_Lock", "Caps Lock:   on"},
        {"Num_Lock", "Num Lock:    off"},
    };
    size_t expected = 0;
    for (const auto& step : steps) {
        if (step.toggle) {
            Press(step.toggle);
        }
        ASSERT_NE(LockState().find(step.state), std::string::npos) << LockState();
        // A different combination first: only the registered one may arrive.
        Press("ctrl+k");
        Press("ctrl+alt+k");
        ++expected;
        ASSERT_TRUE(WaitFor([&] { return window.m_seen.size() >= expected; }))
            << "after " << (step.toggle ? step.toggle : "nothing");
        ASSERT_EQ(window.m_seen.size(), expected);
        const auto& msg = window.m_seen.back();
        EXPECT_EQ(msg.message, static_cast<UINT>(WM_HOTKEY));
        EXPECT_EQ(msg.wParam, 7u);
        EXPECT_EQ(LOWORD(msg.lParam), MOD_CONTROL | MOD_ALT);
        EXPECT_EQ(HIWORD(msg.lParam), 'K');
    }
    EXPECT_TRUE(UnregisterHotKey(window.GetSafeHwnd(), 7));
}

TEST_F(HotKeysX11, KeysOfEveryFamilyArriveWithTheirOwnCode)
{
    CMessageRecorder window;
    struct Case {
        UINT vk;
        UINT modifiers;
        const char* keys;
    } cases[] = {
        {VK_F2, MOD_CONTROL | MOD_ALT, "ctrl+alt+F2"},
        {'7', MOD_SHIFT | MOD_CONTROL, "shift+ctrl+7"},
        {VK_NUMPAD0 + 3, MOD_ALT, "alt+KP_3"},
        {VK_OEM_COMMA, MOD_CONTROL, "ctrl+comma"},
        {VK_HOME, MOD_WIN, "super+Home"},
    };
    int id = 0;
    for (const auto& c : cases) {
        ASSERT_TRUE(RegisterHotKey(window.GetSafeHwnd(), id++, c.modifiers, c.vk)) << c.keys;
    }
    // The keypad digit needs NumLock to produce KP_3 from xdotool.
    Press("Num_Lock");
    for (const auto& c : cases) {
        window.m_seen.clear();
        Press(c.keys);
        ASSERT_TRUE(WaitFor([&] { return !window.m_seen.empty(); })) << c.keys;
        EXPECT_EQ(HIWORD(window.m_seen[0].lParam), c.vk) << c.keys;
        EXPECT_EQ(LOWORD(window.m_seen[0].lParam), c.modifiers) << c.keys;
    }
    for (int i = 0; i < id; ++i) {
        EXPECT_TRUE(UnregisterHotKey(window.GetSafeHwnd(), i));
    }
}

TEST_F(HotKeysX11, ACombinationAnotherClientHoldsIsRefusedAndLeavesNoGrab)
{
    const std::string sym = Hex(VirtualKeyToKeysym('J'));
    // The other program holds only the NumLock variant: the three variants we
    // could take must be given back when the fourth is refused.
    hwtest::Child holder(hwtest::BinPath("hotkey_holder"), {});
    ASSERT_EQ(holder.Ask("grab " + sym + " " + Hex(kControl | kAlt | kNumLock)), "ok");

    CMessageRecorder window;
    SetLastError(0);
    EXPECT_FALSE(RegisterHotKey(window.GetSafeHwnd(), 1, MOD_CONTROL | MOD_ALT, 'J'));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_HOTKEY_ALREADY_REGISTERED));

    const auto other = hwtest::Run(hwtest::BinPath("hotkey_holder"), {}, {},
                                   "grab " + sym + " " + Hex(kControl | kAlt) + " " +
                                       Hex(kControl | kAlt | kLock) + " " +
                                       Hex(kControl | kAlt | kLock | kNumLock) + "\n");
    EXPECT_EQ(other.out, "ok\n");

    // Once the other program lets go, the combination is ours.
    holder.Kill(SIGTERM);
    holder.Wait();
    // (The server may need a moment to notice that the other program is gone.)
    bool ours = false;
    EXPECT_TRUE(WaitFor([&] {
        return ours || (ours = RegisterHotKey(window.GetSafeHwnd(), 1, MOD_CONTROL | MOD_ALT, 'J'));
    })) << GetLastError();
    Press("ctrl+alt+j");
    EXPECT_TRUE(WaitFor([&] { return !window.m_seen.empty(); }));
}

TEST_F(HotKeysX11, OneCombinationOncePerProcessAndIdentifiersPerWindow)
{
    CMessageRecorder first;
    CMessageRecorder second;
    ASSERT_TRUE(RegisterHotKey(first.GetSafeHwnd(), 0, MOD_ALT, 'Q'));
    SetLastError(0);
    EXPECT_FALSE(RegisterHotKey(second.GetSafeHwnd(), 0, MOD_ALT, 'Q'));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_HOTKEY_ALREADY_REGISTERED));
    // The same identifier under another window is another hot key.
    ASSERT_TRUE(RegisterHotKey(second.GetSafeHwnd(), 0, MOD_ALT, 'W'));

    EXPECT_FALSE(UnregisterHotKey(second.GetSafeHwnd(), 5));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_HOTKEY_NOT_REGISTERED));
    EXPECT_TRUE(UnregisterHotKey(first.GetSafeHwnd(), 0));
    Press("alt+q");
    Press("alt+w");
    ASSERT_TRUE(WaitFor([&] { return !second.m_seen.empty(); }));
    EXPECT_TRUE(first.m_seen.empty());
    EXPECT_EQ(HIWORD(second.m_seen[0].lParam), 'W');
    EXPECT_TRUE(UnregisterHotKey(second.GetSafeHwnd(), 0));
    EXPECT_FALSE(UnregisterHotKey(second.GetSafeHwnd(), 0));
}

TEST_F(HotKeysX11, AHotKeyFollowsItsKeyToANewLayout)
{
    CMessageRecorder window;
    ASSERT_TRUE(RegisterHotKey(window.GetSafeHwnd(), 2, MOD_CONTROL | MOD_ALT, 'A'));
    // In the French layout A sits where Q was.
    const auto fr = m_x.Client("setxkbmap", {"-layout", "fr", "-option", "srvrkeys:none"});
    ASSERT_EQ(fr.exitCode, 0) << fr.err;
    // The layout change reaches us as an event of its own; keep pressing
    // until the grab has moved.
    bool arrived = false;
    for (int i = 0; i < 20 && !arrived; ++i) {
        Press("ctrl+alt+a");
        arrived = hwtest::SeenWithin(std::chrono::milliseconds(250),
                                     [&] { return !window.m_seen.empty(); });
    }
    ASSERT_TRUE(arrived);
    EXPECT_EQ(HIWORD(window.m_seen[0].lParam), 'A');
    // The key that used to be A is Q now and no hot key.
    window.m_seen.clear();
    Press("ctrl+alt+q");
    Press("ctrl+alt+a");
    ASSERT_TRUE(WaitFor([&] { return !window.m_seen.empty(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(window.m_seen.size(), 1u);
    EXPECT_TRUE(UnregisterHotKey(window.GetSafeHwnd(), 2));
}

TEST_F(HotKeysX11, AWindowThatWentAwayNoLongerHoldsItsKeys)
{
    HWND gone = nullptr;
    {
        CMessageRecorder window;
        gone = window.GetSafeHwnd();
        ASSERT_TRUE(RegisterHotKey(gone, 3, MOD_CONTROL | MOD_SHIFT, VK_F5));
    }
    CMessageRecorder next;
    EXPECT_TRUE(RegisterHotKey(next.GetSafeHwnd(), 3, MOD_CONTROL | MOD_SHIFT, VK_F5));
    EXPECT_FALSE(RegisterHotKey(gone, 4, MOD_ALT, VK_F5 + 1));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    EXPECT_TRUE(UnregisterHotKey(next.GetSafeHwnd(), 3));
}

}  // namespace
