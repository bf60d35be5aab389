#include "stringtable.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

namespace hwstrings {

namespace {

struct StringEntry {
    UINT id;
    const char* english;
    const char* japanese;
};

// Sorted by id. Texts are UTF-8.
const StringEntry kStrings[] = {
    {127, "Hueweave", "Hueweave"},
    {132, "Global\\Quorvi Hueweave", "Global\\Quorvi Hueweave"},
    {133, "This application has failed to start because your OS is not supported.",
     "このアプリケーションは、ご使用のOSに対応していないため、起動できませんでした。"},
    {135, "This key cannot be assigned to a hotkey. Try to assign another key.",
     "このキーはホットキーに割り当てることができませんでした。他のキーを試してください。"},
    {136,
     "One or more hotkeys are already used by other applications.\nThe hotkey setting will be "
     "lost when the startup process is continued. Do you continue?",
     "1つ以上のホットキーが既に他のアプリケーションで使用されています。\nこのまま起動すると登録"
     "されたホットキー設定が失われます。続けますか？"},
    {187, "Hueweave Version 1.5.1", "Hueweave Version 1.5.1"},
    {189,
     "Failed to register the program icon to the taskbar notification area.\nHueweave will be "
     "terminated.",
     "タスクバーの通知領域へのアイコン登録に失敗しました。\nHueweaveを終了します。"},
    {190, "Set screen color to 16 bit or more to capture.",
     "キャプチャを実行するには、画面の色を16ビット以上に設定してください。"},
    {196, " ", "\u3000"},
    {197, "Monitor", "モニター名"},
    {198, "Serial No.", "シリアルNo."},
    {199, "Screen Capture", "画面キャプチャ"},
    {201, "Selected", "選択中"},
    {202, "Available", "利用可能です"},
    {203, "Available (manually set)", "利用可能です(手動設定)"},
    {204, "Not available", "利用できません"},
    {205, "Select the monitor to simulate.",
     "色覚シミュレーションするモニターを選択してください。"},
};

bool g_languageSet = false;
Language g_language = Language::English;

const StringEntry* Find(UINT id)
{
    const auto it = std::lower_bound(std::begin(kStrings), std::end(kStrings), id,
                                     [](const StringEntry& e, UINT v) { return e.id < v; });
    return it != std::end(kStrings) && it->id == id ? it : nullptr;
}

}  // namespace

Language LanguageFromLocale(const char* localeName)
{
    return localeName != nullptr && std::strncmp(localeName, "ja", 2) == 0 ? Language::Japanese
                                                                           : Language::English;
}

Language CurrentLanguage()
{
    if (!g_languageSet) {
        // The first of these that is set and not empty decides, as for
        // every other program's messages.
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
            const char* value = std::getenv(name);
            if (value != nullptr && *value != '\0') {
                g_language = LanguageFromLocale(value);
                break;
            }
        }
        g_languageSet = true;
    }
    return g_language;
}

void SetLanguage(Language language)
{
    g_language = language;
    g_languageSet = true;
}

QString LoadString(UINT id, Language language)
{
    const StringEntry* e = Find(id);
    if (e == nullptr) {
        return {};
    }
    return QString::fromUtf8(language == Language::Japanese ? e->japanese : e->english);
}

QString LoadString(UINT id)
{
    return LoadString(id, CurrentLanguage());
}

bool HasString(UINT id)
{
    return Find(id) != nullptr;
}

const UINT* StringIds(int& count)
{
    static const auto ids = [] {
        std::vector<UINT> v;
        for (const StringEntry& e : kStrings) {
            v.push_back(e.id);
        }
        return v;
    }();
    count = static_cast<int>(ids.size());
    return ids.data();
}

}  // namespace hwstrings
