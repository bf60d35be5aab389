#include "windows/languagefonts.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <unordered_set>

namespace hwstrings {

bool FontsShowTexts(Language language)
{
    // The application font's metrics answer for its whole fallback chain,
    // which is what a window draws its texts with.
    const QFontMetrics metrics(QGuiApplication::font());
    std::unordered_set<char32_t> checked;
    for (const QString& text : AllTexts(language)) {
        for (const char32_t c : text.toUcs4()) {
            // Plain ASCII is in every font; spaces and line breaks draw nothing.
            if (c < 0x80 || QChar::isSpace(c) || !checked.insert(c).second) {
                continue;
            }
            if (!metrics.inFontUcs4(c)) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace hwstrings
