// The settings dialog's content over a controller stand-in: the layout from
// the string table, which controls show, and the hot-key editing rules with
// what they register.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <string>
#include <vector>

#include "engine/cparameter.h"
#include "engine/simulationtype.h"
#include "platform/virtualkeys.h"
#include "settings/cregistry.h"
#include "settings/csettingreg.h"
#include "tests/support/hwtest.h"
#include "tests/support/messagerecorder.h"
#include "windows/chotkeyfield.h"
#include "windows/cpicbuttonc.h"
#include "windows/cpicturecheckbox.h"
#include "windows/csettingshost.h"
#include "windows/csettingspanel.h"
#include "windows/vocab/stringtable.h"

namespace {

// What the controller does for the panel, written down instead of done.
struct FakeHost : CSettingsHost {
    // Hands out a reference into param, so what the panel writes is what the tests read back from
    // host.param.
    CParameter& TypeParameter(int type) override { return param[type]; }
    bool IsEditingSettings() const override { return editing; }
    // Logs the type and the key code held at the moment of the call, as "R1:123" for type 1 with
    // F12. The entry therefore also shows whether the new key was stored before it was registered.
    bool RegisterTypeHotKey(int type) override
    {
        calls.push_back("R" + std::to_string(type) + ":" + std::to_string(param[type].m_hotKeyVk));
        return true;
    }
    void UnregisterTypeHotKey(int type) override { calls.push_back("U" + std::to_string(type)); }
    // Returns the prepared answer at once instead of opening a box, so a simulated key press does
    // not wait for a user.
    int ShowAppMessage(UINT id) override
    {
        messages.push_back(id);
        return answer;
    }

    CParameter param[4];
    bool editing = true;
    std::vector<std::string> calls;
    std::vector<UINT> messages;
    int answer = 1;  // what the user presses in a message box (Yes 6, No 7)
};

struct Keys {
    uint16_t vk, mod;
};

// Gives each test a new host whose four types hold different hot keys. The panels are locals of
// the test bodies, so they are gone before the host is.
class SettingsPanel : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The language outlives a single test, and the texts compared below are English.
        hwstrings::SetLanguage(hwstrings::Language::English);
        // Modifier value 3 is Shift 1 plus Ctrl 2. The letters differ, so no two fields clash
        // until a test makes them.
        const Keys keys[4] = {{'P', 3}, {'D', 3}, {'T', 3}, {'O', 3}};  // Ctrl+Shift+letter
        for (int t = 0; t < 4; ++t) {
            host.param[t].m_hotKeyVk = keys[t].vk;
            host.param[t].m_hotKeyMod = keys[t].mod;
        }
    }

    // Shows the panel as a window with the field focused, as the user sees it.
    void Open(CSettingsPanel& panel, int focusType)
    {
        // Comes before any typing, so that the fields start from the combinations SetUp stored in
        // the host.
        panel.ShowHotKeys();
        panel.show();
        QApplication::setActiveWindow(&panel);
        panel.HotKeyField(focusType)->setFocus();
        // Focus may arrive only after events have been processed, hence the wait. A failed ASSERT
        // here leaves Open only; the calling test runs on.
        ASSERT_TRUE(hwtest::WaitFor([&] { return panel.HotKeyField(focusType)->hasFocus(); }));
        // Drops what opening the panel may have logged, so that the tests see just the calls their
        // own keys cause. The messages are not cleared here.
        host.calls.clear();
    }

    FakeHost host;
};

}  // namespace

TEST_F(SettingsPanel, ControlsTakeTheStringTableRectangles)
{
    const struct {
        hwstrings::Language language;
        QRect hotKeyP, paramNA, checkFloating, ok;
    } cases[] = {
        {hwstrings::Language::English,
         {278, 66, 173, 27},
         {455, 181, 27, 27},
         {76, 376, 195, 18},
         {378, 420, 110, 32}},
        {hwstrings::Language::Japanese,
         {270, 65, 177, 28},
         {451, 180, 28, 28},
         {70, 374, 240, 18},
         {378, 420, 110, 32}},
    };
    for (const auto& c : cases) {
        // Set before the panel is built, and each language gets a panel of its own, because the
        // rectangles are checked on a freshly constructed one.
        hwstrings::SetLanguage(c.language);
        CSettingsPanel panel(host);
        EXPECT_EQ(panel.size(), QSize(500, 465));
        EXPECT_EQ(panel.HotKeyField(TypeP)->geometry(), c.hotKeyP);
        EXPECT_EQ(panel.ParameterButton(TypeNA)->geometry(), c.paramNA);
        EXPECT_EQ(panel.FloatingCheck()->geometry(), c.checkFloating);
        EXPECT_EQ(panel.OkButton()->geometry(), c.ok);
    }
    hwstrings::SetLanguage(hwstrings::Language::English);
    CSettingsPanel panel(host);
    // Where the rows break their pattern, the rectangles still apply as listed.
    EXPECT_EQ(panel.ParameterButton(TypeT)->geometry(), QRect(300, 360, 27, 27));
    // The parameter button of TypeNA lies at y 181 but its field at y 237, so the place of one
    // cannot be worked out from the other.
    EXPECT_EQ(panel.HotKeyField(TypeNA)->geometry(), QRect(278, 237, 173, 27));
    EXPECT_EQ(panel.SplashCheck()->geometry(), QRect(76, 348, 185, 18));
}

TEST_F(SettingsPanel, ParameterButtonsShowOnlyInTheDetailedMode)
{
    for (const bool detailed : {false, true}) {
        CSettingReg store;
        // Written before the panel is constructed, so that the new panel finds the mode already in
        // the store.
        store.WriteIniInt("{3C1F0B7A-5D42-4e8b-A6E9-12F4C07D9B3E}", "Full Function",
                          detailed ? 1 : 0, CSettingReg::kParamsFile);
        // Stays 1 in both rounds, so only the "Full Function" value can account for the buttons
        // showing or not.
        store.WriteIniInt("CTRL", "Detailed Parameter", 1, CSettingReg::kParamFFile);
        CSettingsPanel panel(host);
        for (int t = 0; t < 4; ++t) {
            // The panel itself is not shown in this test, so isVisible would be false for every
            // child. isVisibleTo tells whether the child would appear if the panel did.
            EXPECT_EQ(panel.ParameterButton(t)->isVisibleTo(&panel), detailed) << t;
            EXPECT_TRUE(panel.HotKeyField(t)->isVisibleTo(&panel)) << t;
        }
        EXPECT_TRUE(panel.OkButton()->isVisibleTo(&panel));
    }
}

TEST_F(SettingsPanel, ParameterButtonsNameTheirType)
{
    CSettingsPanel panel(host);
    QSignalSpy clicked(&panel, &CSettingsPanel::ParameterButtonClicked);
    // Clicked in an order other than that of the types, so the signal's argument has to come from
    // the button and not from a running count.
    panel.ParameterButton(TypeNA)->click();
    panel.ParameterButton(TypeT)->click();
    ASSERT_EQ(clicked.count(), 2);
    EXPECT_EQ(clicked.at(0).at(0).toInt(), TypeNA);
    EXPECT_EQ(clicked.at(1).at(0).toInt(), TypeT);
}

TEST_F(SettingsPanel, AcceptedKeyIsStoredShownAndRegisteredAtOnce)
{
    CSettingsPanel panel(host);
    Open(panel, TypeD);
    QTest::keyClick(panel.HotKeyField(TypeD), Qt::Key_F12, Qt::ControlModifier);
    EXPECT_EQ(host.param[TypeD].m_hotKeyVk, VK_F12);
    EXPECT_EQ(host.param[TypeD].m_hotKeyMod, 2);
    EXPECT_EQ(panel.HotKeyField(TypeD)->Text().toStdString(), "Ctrl+F12");
    // TypeD is 1 and VK_F12 is 123. The old combination is released before the new one is
    // registered, and the 123 shows that the parameter already held the new key by then.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"U1", "R1:123"}));
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(SettingsPanel, TheSameCombinationAsAnotherFieldRestoresTheField)
{
    CSettingsPanel panel(host);
    Open(panel, TypeD);
    // Ctrl+Shift+P is what the protan field shows.
    QTest::keyClick(panel.HotKeyField(TypeD), Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(panel.HotKeyField(TypeD)->KeyCode(), 'D');
    EXPECT_EQ(panel.HotKeyField(TypeD)->Modifiers(), 3);
    EXPECT_EQ(host.param[TypeD].m_hotKeyVk, 'D');
    // An empty log also means that the old combination was not unregistered on the way, so it
    // stays in force while the typed one is turned down.
    EXPECT_TRUE(host.calls.empty());
    // The same key with other modifiers is another combination.
    QTest::keyClick(panel.HotKeyField(TypeD), Qt::Key_P, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(host.param[TypeD].m_hotKeyVk, 'P');
    // Ctrl 2 plus Alt 4 makes 6, while the protan field holds P with 3. Key code and modifiers
    // must both match for two combinations to be the same.
    EXPECT_EQ(host.param[TypeD].m_hotKeyMod, 6);
}

TEST_F(SettingsPanel, BackspaceClearsAndUnregisters)
{
    CSettingsPanel panel(host);
    Open(panel, TypeP);
    // The field records Backspace as an ordinary key, VK_BACK without modifiers; it is the panel
    // that turns it into no hot key, 0 with 0.
    QTest::keyClick(panel.HotKeyField(TypeP), Qt::Key_Backspace);
    EXPECT_EQ(host.param[TypeP].m_hotKeyVk, 0);
    EXPECT_EQ(host.param[TypeP].m_hotKeyMod, 0);
    EXPECT_EQ(panel.HotKeyField(TypeP)->Text().toStdString(), "None");
    // Unregistered first; the registration of "none" takes nothing.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"U0", "R0:0"}));
}

TEST_F(SettingsPanel, ReservedAndUnusableKeysRestoreTheField)
{
    // F12 alone or with Shift is refused with message 135, though Ctrl+F12 is accepted in an
    // earlier test. The other three are put back without a word.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool message;
    } cases[] = {
        {Qt::Key_F12, Qt::NoModifier, true},       {Qt::Key_F12, Qt::ShiftModifier, true},
        {Qt::Key_Tab, Qt::ControlModifier, false}, {Qt::Key_Left, Qt::ControlModifier, false},
        {Qt::Key_Escape, Qt::AltModifier, false},
    };
    for (const auto& c : cases) {
        // One host serves all the cases, and Open clears the calls but not the messages.
        host.messages.clear();
        CSettingsPanel panel(host);
        Open(panel, TypeT);
        QTest::keyClick(panel.HotKeyField(TypeT), c.key, c.modifiers);
        EXPECT_EQ(panel.HotKeyField(TypeT)->KeyCode(), 'T') << c.key;
        // Since each case leaves the stored key as it was, the next panel starts from T again.
        EXPECT_EQ(host.param[TypeT].m_hotKeyVk, 'T');
        EXPECT_TRUE(host.calls.empty()) << c.key;
        EXPECT_EQ(host.messages, c.message ? std::vector<UINT>{135} : std::vector<UINT>{}) << c.key;
    }
}

TEST_F(SettingsPanel, ChangesOutsideEditingAreUndone)
{
    CSettingsPanel panel(host);
    Open(panel, TypeNA);
    // Ctrl+F9 is a combination the panel accepts for another type while editing is on, so the
    // refusal here comes from this flag.
    host.editing = false;
    QTest::keyClick(panel.HotKeyField(TypeNA), Qt::Key_F9, Qt::ControlModifier);
    EXPECT_EQ(panel.HotKeyField(TypeNA)->KeyCode(), 'O');
    EXPECT_EQ(host.param[TypeNA].m_hotKeyVk, 'O');
    EXPECT_TRUE(host.calls.empty());
}

TEST_F(SettingsPanel, OkIsAClickOfThePictureButton)
{
    CSettingsPanel panel(host);
    panel.show();
    QSignalSpy ok(&panel, &CSettingsPanel::OkClicked);
    // The point is the middle of the 110 by 32 button.
    QTest::mouseClick(panel.OkButton(), Qt::LeftButton, Qt::NoModifier, QPoint(55, 16));
    EXPECT_EQ(ok.count(), 1);
    // Let go outside the button: no click.
    QTest::mousePress(panel.OkButton(), Qt::LeftButton, Qt::NoModifier, QPoint(55, 16));
    // x 200 lies beyond the button's width of 110. The event is sent straight to the button
    // because Qt delivers a release to the widget that took the press, wherever the pointer is by
    // then.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(200, 16),
                        QPointF(panel.OkButton()->mapToGlobal(QPoint(200, 16))), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(panel.OkButton(), &release);
    EXPECT_EQ(ok.count(), 1);
    EXPECT_FALSE(panel.OkButton()->IsPressed());
}

TEST_F(SettingsPanel, SplashBoxWritesAtOnce)
{
    CRegistry registry;
    // Stored before the panel is built, since the box takes its first state from the registry.
    registry.SetEnableSplash(true);
    CSettingsPanel panel(host);
    panel.show();
    EXPECT_TRUE(panel.SplashCheck()->isChecked());
    // A click on the caption, which is part of the picture, counts.
    QTest::mouseClick(panel.SplashCheck(), Qt::LeftButton, Qt::NoModifier, QPoint(150, 9));
    EXPECT_FALSE(panel.SplashCheck()->isChecked());
    // Read back with the OK button untouched: the click on the box alone has changed the stored
    // value.
    EXPECT_FALSE(registry.GetEnableSplash());
    QTest::mouseClick(panel.SplashCheck(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 9));
    EXPECT_TRUE(registry.GetEnableSplash());

    QSignalSpy floating(&panel, &CSettingsPanel::FloatingCheckClicked);
    QTest::mouseClick(panel.FloatingCheck(), Qt::LeftButton, Qt::NoModifier, QPoint(150, 9));
    ASSERT_EQ(floating.count(), 1);
    EXPECT_TRUE(floating.at(0).at(0).toBool());
}

// A key without Ctrl, Alt or Shift would be taken from every application, so
// the user is asked: Yes keeps it, No puts back what the field showed before
// (here a combination accepted earlier in the same session).
TEST_F(SettingsPanel, AKeyWithoutModifierIsKeptOnlyWhenTheUserSaysSo)
{
    constexpr int kYes = 6, kNo = 7;
    // The function keys have consecutive codes starting at F1 = 0x70, so F8 is 0x77 and F9 is
    // 0x78.
    constexpr uint16_t kF8 = VK_F1 + 7, kF9 = VK_F1 + 8;
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int answer;
        bool asked;
        uint16_t vk, mod;  // what the field and its type hold afterwards
    } cases[] = {
        {Qt::Key_C, Qt::NoModifier, kYes, true, 'C', 0},
        {Qt::Key_C, Qt::NoModifier, kNo, true, kF9, 2},
        {Qt::Key_F9, Qt::NoModifier, kNo, true, kF9, 2},
        {Qt::Key_F8, Qt::NoModifier, kYes, true, kF8, 0},
        // The question's Escape and close box answer No as well.
        {Qt::Key_5, Qt::NoModifier, 0, true, kF9, 2},
        // Any of the three modifiers is enough.
        {Qt::Key_C, Qt::ShiftModifier, kNo, false, 'C', 1},
        {Qt::Key_C, Qt::AltModifier, kNo, false, 'C', 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        CSettingsPanel panel(host);
        Open(panel, TypeD);
        // Ctrl+F9 is accepted first, so a No has to bring back this combination and not the
        // Ctrl+Shift+D from SetUp. As the host lives through all the cases, it also replaces
        // whatever the previous case left behind.
        QTest::keyClick(panel.HotKeyField(TypeD), Qt::Key_F9, Qt::ControlModifier);
        ASSERT_EQ(host.param[TypeD].m_hotKeyVk, kF9);
        host.calls.clear();
        host.messages.clear();
        host.answer = c.answer;
        QTest::keyClick(panel.HotKeyField(TypeD), c.key, c.modifiers);
        EXPECT_EQ(host.messages, c.asked ? std::vector<UINT>{208} : std::vector<UINT>{});
        EXPECT_EQ(panel.HotKeyField(TypeD)->KeyCode(), c.vk);
        // The mask drops the extended-key bit 8 and leaves Shift, Ctrl and Alt. In the case of F9
        // without a modifier the key code is the same after Yes and No, so only the modifier value
        // 2 shows that the old combination came back.
        EXPECT_EQ(panel.HotKeyField(TypeD)->Modifiers() & 7, c.mod);
        EXPECT_EQ(host.param[TypeD].m_hotKeyVk, c.vk);
        EXPECT_EQ(host.param[TypeD].m_hotKeyMod & 7, c.mod);
        // A key other than F9 means the new one was kept: F8 gives "U1" and then "R1:119". After a
        // No nothing is logged, because the earlier registration was not touched.
        const std::vector<std::string> registered =
            c.vk != kF9 ? std::vector<std::string>{"U1", "R1:" + std::to_string(c.vk)}
                        : std::vector<std::string>{};
        EXPECT_EQ(host.calls, registered);
    }
}
