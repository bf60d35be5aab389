/*
 * Checks the string table through its public lookups. It walks the ids in order and loads each in
 * both languages, maps locale names to a language, and compares a few texts exactly.
 */
#include <gtest/gtest.h>

#include "windows/vocab/stringtable.h"

using hwstrings::Language;

TEST(StringTable, EveryIdHasBothLanguagesAndTheTableIsSorted)
{
    int count = 0;
    const UINT* ids = hwstrings::StringIds(count);
    ASSERT_GT(count, 0);
    for (int i = 0; i < count; ++i) {
        // Strictly less, so a repeated id fails as well as a misplaced one.
        if (i > 0) {
            EXPECT_LT(ids[i - 1], ids[i]) << "the table must be sorted by id for the lookup";
        }
        EXPECT_FALSE(hwstrings::LoadString(ids[i], Language::English).isEmpty()) << ids[i];
        EXPECT_FALSE(hwstrings::LoadString(ids[i], Language::Japanese).isEmpty()) << ids[i];
    }
    // 130 is a gap in the table: it must give an empty string, not a neighbour's text.
    EXPECT_FALSE(hwstrings::HasString(130));
    EXPECT_TRUE(hwstrings::LoadString(130).isEmpty());
}

TEST(StringTable, LanguageFollowsTheLocaleName)
{
    EXPECT_EQ(hwstrings::LanguageFromLocale("ja_JP.UTF-8"), Language::Japanese);
    EXPECT_EQ(hwstrings::LanguageFromLocale("ja"), Language::Japanese);
    EXPECT_EQ(hwstrings::LanguageFromLocale("en_GB.UTF-8"), Language::English);
    EXPECT_EQ(hwstrings::LanguageFromLocale("C"), Language::English);
    // A null name, like "C", falls back to English.
    EXPECT_EQ(hwstrings::LanguageFromLocale(nullptr), Language::English);
}

TEST(StringTable, LineBreaksAndFixedTextsStandAsGiven)
{
    const QString en = hwstrings::LoadString(136, Language::English);
    EXPECT_EQ(en.count(QLatin1Char('\n')), 1);
    EXPECT_TRUE(en.startsWith("One or more hotkeys are already used"));
    EXPECT_EQ(hwstrings::LoadString(132, Language::Japanese), QString("Global\\Quorvi Hueweave"));
    EXPECT_EQ(hwstrings::LoadString(205, Language::Japanese),
              QString::fromUtf8("色覚シミュレーションするモニターを選択してください。"));
    // U+3000 is the ideographic space: the text looks blank but is not empty, so it passes the
    // first test.
    EXPECT_EQ(hwstrings::LoadString(196, Language::Japanese), QString(QChar(0x3000)));
}
