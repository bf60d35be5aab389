#pragma once
// Whether the installed fonts can show the program's texts in a language. A
// Japanese desktop without a Japanese font would show boxes in every window;
// English is the language every font can show.
#include "windows/vocab/stringtable.h"

namespace hwstrings {

// Every character of every text of the table in that language has a glyph
// in the application's font or one of the fonts the system falls back to.
// Needs the Qt application object.
bool FontsShowTexts(Language language);

}  // namespace hwstrings
