// Registration through libhotbind on a private X server.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "libhotbind/libhotbind.h"
#include "platform/catomtable.h"
#include "platform/lasterror.h"
#include "platform/virtualkeys.h"
#include "tests/support/hwchild.h"
#include "tests/support/hwtest.h"
#include "tests/support/messagerecorder.h"

namespace {

using hwtest::CMessageRecorder;
using hwtest::WaitFor;

// Drives the library's register, unregister, update and probe calls and checks them from three
// sides: the return value with the last error, the identifier a real key press delivers, and what
// a second X client can still grab. Key presses come from xdotool, and the competing client is the
// hotkey_holder program. Identifiers are expected to count up from 0, so each test unregisters
// what it registered.
constexpr int32_t kFailed = static_cast<int32_t>(0x80000000u);
constexpr uint32_t kCtrlAlt = MOD_CONTROL | MOD_ALT;
// Set as the last error before a call; finding it unchanged afterwards shows that the call
// reported no error code of its own.
constexpr DWORD kUntouched = 0xDEAD;

// gtest builds a new fixture for each test, so each one starts with its own X server and no grabs
// from the test before.
class HotBindX11 : public ::testing::Test {
protected:
    void SetUp() override
    {
        hwtest::EnsureCoreApplication();
        ASSERT_TRUE(m_x.Ok());
    }

    // Presses the key and answers the identifier WM_HOTKEY brought, or -1.
    long IdentifierOf(CMessageRecorder& window, const std::string& keys)
    {
        // Older messages must go first, or m_seen[0] could belong to an earlier press.
        window.m_seen.clear();
        if (m_x.Client("xdotool", {"key", keys}).exitCode != 0 ||
            !WaitFor([&] { return !window.m_seen.empty(); })) {
            return -1;
        }
        return static_cast<long>(window.m_seen[0].wParam);
    }

    // Another program holding Ctrl+Alt+key in all its lock variants.
    std::unique_ptr<hwtest::Child> HoldElsewhere(UINT vk)
    {
        char line[64];
        // The masks are hex: c is Control (4) plus Alt (8), e adds Caps Lock (2), 1c adds Num Lock
        // (10), and 1e adds both.
        std::snprintf(line, sizeof line, "grab %x c e 1c 1e", VirtualKeyToKeysym(vk));
        auto holder = std::make_unique<hwtest::Child>(hwtest::BinPath("hotkey_holder"),
                                                      std::vector<std::string>{});
        EXPECT_EQ(holder->Ask(line), "ok");
        return holder;
    }

    hwtest::XvfbServer m_x;
};

TEST_F(HotBindX11, ACombinationRegistersOnceWhateverTheWindow)
{
    CMessageRecorder a;
    CMessageRecorder b;
    const HWND ha = a.GetSafeHwnd();
    const HWND hb = b.GetSafeHwnd();
    const uint32_t key = 'A';
    ASSERT_EQ(QrkRegisterHotKey(&ha, &kCtrlAlt, &key), 0);
    SetLastError(kUntouched);
    EXPECT_EQ(QrkRegisterHotKey(&hb, &kCtrlAlt, &key), kFailed);
    // A duplicate within the library fails without touching the last error, unlike a refusal by
    // the server, which sets ERROR_HOTKEY_ALREADY_REGISTERED.
    EXPECT_EQ(GetLastError(), kUntouched);
    EXPECT_EQ(IdentifierOf(a, "ctrl+alt+a"), 0);
    EXPECT_EQ(QrkUnregisterHotKey(&ha, &kCtrlAlt, &key), 0);
    EXPECT_EQ(QrkUnregisterHotKey(&ha, &kCtrlAlt, &key), kFailed);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_HOTKEY_NOT_REGISTERED));
}

TEST_F(HotBindX11, TheLowestFreeIdentifierIsReused)
{
    CMessageRecorder w;
    const HWND h = w.GetSafeHwnd();
    const uint32_t keys[] = {'B', 'C', 'D', 'E'};
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(QrkRegisterHotKey(&h, &kCtrlAlt, &keys[i]), 0);
    }
    // B, C and D hold 0, 1 and 2. Removing C frees 1, which E then takes, while D keeps 2:
    // identifiers do not move when a lower one is freed.
    EXPECT_EQ(IdentifierOf(w, "ctrl+alt+c"), 1);
    ASSERT_EQ(QrkUnregisterHotKey(&h, &kCtrlAlt, &keys[1]), 0);
    ASSERT_EQ(QrkRegisterHotKey(&h, &kCtrlAlt, &keys[3]), 0);
    EXPECT_EQ(IdentifierOf(w, "ctrl+alt+e"), 1);
    EXPECT_EQ(IdentifierOf(w, "ctrl+alt+d"), 2);
    for (uint32_t k : {keys[0], keys[2], keys[3]}) {
        EXPECT_EQ(QrkUnregisterHotKey(&h, &kCtrlAlt, &k), 0);
    }
}

TEST_F(HotBindX11, UpdateFromACombinationNeverRegisteredStillRegistersTheNewOne)
{
    CMessageRecorder w;
    const HWND h = w.GetSafeHwnd();
    const uint32_t never = 'N';
    const uint32_t fresh = 'M';
    const uint32_t shift = MOD_SHIFT | MOD_CONTROL;
    // The result is 0 although there was nothing to remove, so success here does not tell that the
    // old combination existed.
    EXPECT_EQ(QrkUpdateHotKey(&h, &kCtrlAlt, &never, &shift, &fresh), 0);
    EXPECT_EQ(IdentifierOf(w, "shift+ctrl+m"), 0);
    // And a real update moves the key: the old one is free again.
    const uint32_t next = 'O';
    EXPECT_EQ(QrkUpdateHotKey(&h, &shift, &fresh, &shift, &next), 0);
    EXPECT_EQ(QrkCheckUnregisteredHotKeyCode(&shift, &fresh), HotKeyFree);
    EXPECT_EQ(QrkCheckUnregisteredHotKeyCode(&shift, &next), HotKeyInUse);
    EXPECT_EQ(QrkUnregisterHotKey(&h, &shift, &next), 0);
}

TEST_F(HotBindX11, ARefusalByTheServerLeavesTheTablesAsTheyWere)
{
    // Kept in a variable to the end of the test, because the grabs last only as long as the helper
    // runs.
    auto holder = HoldElsewhere('H');
    CMessageRecorder w;
    const HWND h = w.GetSafeHwnd();
    const uint32_t held = 'H';
    const uint32_t other = 'G';
    SetLastError(kUntouched);
    EXPECT_EQ(QrkRegisterHotKey(&h, &kCtrlAlt, &held), kFailed);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_HOTKEY_ALREADY_REGISTERED));
    // Not in the table: unregistering it is "not registered", and identifier
    // 0 is still free.
    EXPECT_EQ(QrkUnregisterHotKey(&h, &kCtrlAlt, &held), kFailed);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_HOTKEY_NOT_REGISTERED));
    // A refused attempt must not use up an identifier: were H still holding 0, G would arrive as
    // 1.
    ASSERT_EQ(QrkRegisterHotKey(&h, &kCtrlAlt, &other), 0);
    EXPECT_EQ(IdentifierOf(w, "ctrl+alt+g"), 0);
    EXPECT_EQ(QrkUnregisterHotKey(&h, &kCtrlAlt, &other), 0);
}

TEST_F(HotBindX11, TheProbeTellsFreeFromTakenAndLeavesNothingBehind)
{
    auto holder = HoldElsewhere('T');
    const uint32_t taken = 'T';
    const uint32_t free = 'F';
    const uint32_t badModifiers = 0x100;
    EXPECT_EQ(QrkCheckUnregisteredHotKeyCode(&kCtrlAlt, &taken), HotKeyInUse);
    EXPECT_EQ(QrkCheckUnregisteredHotKeyCode(&kCtrlAlt, &free), HotKeyFree);
    // Modifiers that cannot be registered are answered as in use, so that answer does not prove
    // another program holds the key.
    EXPECT_EQ(QrkCheckUnregisteredHotKeyCode(&badModifiers, &free), HotKeyInUse);
    EXPECT_EQ(QrkCheckUnregisteredHotKeyCode(&kCtrlAlt, &free), HotKeyFree);
    // A result of 0 means that no global atom of this name exists after the probes.
    EXPECT_EQ(GlobalFindAtomA("{FD816D5D-683B-408c-A7FE-DFB03402DE41}"), 0);
    // The trial left no grab: another program can take the combination.
    char line[64];
    // All four lock variants are requested, since a single leftover grab would turn the helper's
    // "ok" into "fail".
    std::snprintf(line, sizeof line, "grab %x c e 1c 1e\n", VirtualKeyToKeysym('F'));
    EXPECT_EQ(hwtest::Run(hwtest::BinPath("hotkey_holder"), {}, {}, line).out, "ok\n");
}

}  // namespace
