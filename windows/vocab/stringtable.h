#pragma once
// The program's string table: every text a window shows, in English and in
// Japanese under the same id. The language follows the user's locale
// (LC_ALL, LC_MESSAGES, LANG: Japanese when it names "ja").
#include <QString>
#include <QStringList>

#include "platform/messagetypes.h"

namespace hwstrings {

enum class Language { English, Japanese };

// The language the program speaks; decided once from the locale unless a
// test or the command line set it.
Language CurrentLanguage();
void SetLanguage(Language language);

// Language from a locale name such as "ja_JP.UTF-8"; English for anything
// that is not Japanese.
Language LanguageFromLocale(const char* localeName);

// The text of an id in the current (or given) language; "\n" in the table is
// a line break. Empty when the table has no such id.
QString LoadString(UINT id);
QString LoadString(UINT id, Language language);
bool HasString(UINT id);

// Texts of a dialog's template (title, captions, labels, list items) have no
// id of their own; they are filed under the dialog's template id x 100000
// plus the control's id, or plus 90000 + n for texts of controls without
// one, and item 0 is the title.
constexpr UINT TemplateText(UINT dialog, UINT item)
{
    return dialog * 100000 + item;
}

// Every id in the table, ascending (for the completeness checks of tests).
const UINT* StringIds(int& count);

// Every text of the table in one language, in the order of the ids.
QStringList AllTexts(Language language);

}  // namespace hwstrings
