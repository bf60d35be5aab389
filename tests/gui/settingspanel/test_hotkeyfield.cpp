// The hot-key field: what it shows for a combination, and what it records for
// the keys typed into it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include "platform/virtualkeys.h"
#include "windows/chotkeyfield.h"
#include "windows/vocab/stringtable.h"

// Tests the hot-key field from both ends: DisplayText turns a key code and modifier bits into text
// without a widget, while the other tests store a combination or type keys into a field and read
// back KeyCode, Modifiers and Text. The modifier bits are 1 for Shift, 2 for Ctrl, 4 for Alt and 8
// for an extended key, so F2 with 6 reads Ctrl+Alt+F2. The language is a shared setting, so the
// display test sets English before its table and puts it back after the Japanese check.
TEST(HotKeyField, ShowsCombinationsAsLinuxUsersReadThem)
{
    hwstrings::SetLanguage(hwstrings::Language::English);
    const struct {
        uint16_t vk, mod;
        const char* text;
    } cases[] = {
        {VK_F2, 6, "Ctrl+Alt+F2"},
        {VK_F2, 7, "Ctrl+Alt+Shift+F2"},
        {VK_F12, 2, "Ctrl+F12"},
        {'A', 3, "Ctrl+Shift+A"},
        {'7', 4, "Alt+7"},
        {VK_F5, 0x0E, "Ctrl+Alt+F5"},  // the extended-key bit is not a modifier
        {0x65, 2, "Ctrl+Num+5"},       // keypad 5
        {VK_OEM_PLUS, 2, "Ctrl+="},
        {VK_INSERT, 2, "Ctrl+Ins"},
        {0, 0, "None"},
        {0, 6, "None"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CHotKeyField::DisplayText(c.vk, c.mod).toStdString(), c.text)
            << std::hex << c.vk << " " << c.mod;
    }
    hwstrings::SetLanguage(hwstrings::Language::Japanese);
    EXPECT_EQ(CHotKeyField::DisplayText(0, 0), QString::fromUtf8("なし"));
    hwstrings::SetLanguage(hwstrings::Language::English);
}

TEST(HotKeyField, KeepsTheStoredFieldsEightBits)
{
    CHotKeyField field(1033);
    // Both values are wider than eight bits: 0x171 keeps 0x71 and 0x106 keeps 0x06.
    field.SetHotKey(0x171, 0x106);
    EXPECT_EQ(field.KeyCode(), 0x71);
    EXPECT_EQ(field.Modifiers(), 0x06);
}

TEST(HotKeyField, RecordsTypedKeysInTheProgramsEncodings)
{
    // The expected code names the key, not the character: Exclam typed with Shift is recorded as
    // '1'. Delete and Home carry the extended bit, so Ctrl+Delete gives 2 | 8 = 10.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        uint16_t vk, mod;
    } cases[] = {
        {Qt::Key_F2, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier, VK_F2, 7},
        {Qt::Key_F12, Qt::NoModifier, VK_F12, 0},
        {Qt::Key_A, Qt::ControlModifier, 'A', 2},
        {Qt::Key_Exclam, Qt::ControlModifier | Qt::ShiftModifier, '1', 3},
        {Qt::Key_5, Qt::KeypadModifier | Qt::AltModifier, 0x65, 4},
        {Qt::Key_Backspace, Qt::NoModifier, VK_BACK, 0},
        {Qt::Key_Delete, Qt::ControlModifier, VK_DELETE, 2 | 8},
        {Qt::Key_Home, Qt::AltModifier, VK_HOME, 4 | 8},
    };
    for (const auto& c : cases) {
        CHotKeyField field(1033);
        QSignalSpy changes(&field, &CHotKeyField::HotKeyChanged);
        QTest::keyClick(&field, c.key, c.modifiers);
        // keyClick also sends presses of the modifier keys themselves, so a count of one shows
        // that those did not count as changes.
        EXPECT_EQ(changes.count(), 1) << c.key;
        EXPECT_EQ(field.KeyCode(), c.vk) << std::hex << c.key;
        EXPECT_EQ(field.Modifiers(), c.mod) << std::hex << c.key;
    }
}

TEST(HotKeyField, ModifiersAloneShowButChangeNothing)
{
    CHotKeyField field(1033);
    field.SetHotKey(VK_F3, 6);
    QSignalSpy changes(&field, &CHotKeyField::HotKeyChanged);
    QTest::keyPress(&field, Qt::Key_Control, Qt::NoModifier);
    QTest::keyPress(&field, Qt::Key_Alt, Qt::ControlModifier);
    EXPECT_EQ(field.Text().toStdString(), "Ctrl+Alt+");
    QTest::keyRelease(&field, Qt::Key_Alt, Qt::ControlModifier | Qt::AltModifier);
    QTest::keyRelease(&field, Qt::Key_Control, Qt::ControlModifier);
    EXPECT_EQ(changes.count(), 0);
    // With the modifiers released the field falls back to the stored combination, which the
    // half-typed one did not replace.
    EXPECT_EQ(field.Text().toStdString(), "Ctrl+Alt+F3");
    EXPECT_EQ(field.KeyCode(), VK_F3);
}
