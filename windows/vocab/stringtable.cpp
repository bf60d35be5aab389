#include "windows/vocab/stringtable.h"

#include "hwversion.h"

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
    {137, "No Title", "無題"},
    {138, "Windows bitmap (*bmp)|*.bmp|All (*.*)|*.*||",
     "Windows ビットマップ (*bmp)|*.bmp|すべてのファイル (*.*)|*.*||"},
    // Settings dialog, hot key 1033: x, y, width, height in pixels of the client area.
    {139, "278", "270"},
    {140, "66", "65"},
    {141, "173", "177"},
    {142, "27", "28"},
    // Settings dialog, button 1035: x, y, width, height in pixels of the client area.
    {143, "455", "451"},
    {144, "66", "65"},
    {145, "27", "28"},
    {146, "27", "28"},
    // Settings dialog, hot key 1037: x, y, width, height in pixels of the client area.
    {147, "278", "270"},
    {148, "123", "122"},
    {149, "173", "177"},
    {150, "27", "28"},
    // Settings dialog, button 1040: x, y, width, height in pixels of the client area.
    {151, "455", "451"},
    {152, "123", "122"},
    {153, "27", "28"},
    {154, "27", "28"},
    // Settings dialog, hot key 1042: x, y, width, height in pixels of the client area.
    {155, "278", "270"},
    {156, "180", "179"},
    {157, "173", "177"},
    {158, "27", "28"},
    // Settings dialog, button 1045: x, y, width, height in pixels of the client area.
    {159, "300", "320"},
    {160, "360", "360"},
    {161, "27", "28"},
    {162, "27", "28"},
    // Settings dialog, hot key 1049: x, y, width, height in pixels of the client area.
    {167, "278", "270"},
    {168, "237", "236"},
    {169, "173", "177"},
    {170, "27", "28"},
    // Settings dialog, button 1053: x, y, width, height in pixels of the client area.
    {171, "455", "451"},
    {172, "181", "180"},
    {173, "27", "28"},
    {174, "27", "28"},
    // Settings dialog, check box 1070: x, y, width, height in pixels of the client area.
    {175, "76", "70"},
    {176, "376", "374"},
    {177, "195", "240"},
    {178, "18", "18"},
    // Settings dialog, check box 1067: x, y, width, height in pixels of the client area.
    {179, "76", "70"},
    {180, "348", "346"},
    {181, "185", "215"},
    {182, "18", "18"},
    // Settings dialog, OK: x, y, width, height in pixels of the client area.
    {183, "378", "378"},
    {184, "420", "420"},
    {185, "110", "110"},
    {186, "32", "32"},
    {187, "Hueweave Version " HUEWEAVE_VERSION, "Hueweave Version " HUEWEAVE_VERSION},
    {189,
     "Failed to register the program icon to the taskbar notification area.\nHueweave will be "
     "terminated.",
     "タスクバーの通知領域へのアイコン登録に失敗しました。\nHueweaveを終了します。"},
    {190, "Set screen color to 16 bit or more to capture.",
     "キャプチャを実行するには、画面の色を16ビット以上に設定してください。"},
    {191, "Select the availability of screen capture function \nand click [Next].",
     "操作を選択して、[次へ]ボタンをクリックしてください。"},
    {192,
     "Drag this window to the screen where the \"Menuvue\" main menu is displayed and then click "
     "[Next].",
     "このウィンドウを\"Menuvue\"メインメニューが表示されているモニターの画面に移動して、[次へ]"
     "ボタンをクリックしてください。"},
    {193, "Screen capture function has been enabled.", "画面キャプチャ機能が有効になりました。"},
    {194, "Screen capture function has been disabled.", "画面キャプチャ機能が無効になりました。"},
    {195, "Manual Settings", "手動設定"},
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
    {206,
     "Drag this window to the screen where the \"Information\" is displayed and then click "
     "[Next].",
     "このウィンドウを\"Information\"が表示されているモニターの画面に移動して、[次へ]ボタンを"
     "クリックしてください。"},
    {207, "Screen capture function has NOT been enabled.",
     "画面キャプチャ機能を有効にできませんでした。"},
    {208,
     "This hotkey has no Ctrl, Alt or Shift key.\nWhile Hueweave runs, this key will not reach "
     "any other application. Do you use it anyway?",
     "Ctrl、Alt、Shiftキーを含まないホットキーです。\nHueweaveの実行中は、このキーが"
     "他のアプリケーションで使えなくなります。このまま使用しますか？"},
    // Column 3 of a monitor whose colours are taken to be sRGB's.
    {230, "%1 (sRGB assumed)", "%1(sRGBと仮定)"},
    {251,
     "Hueweave needs its GNOME Shell extension on GNOME on Wayland, and the extension is not "
     "installed or not enabled.\nEnable it with\n    gnome-extensions enable "
     "hueweave@hueweave.org\n(or in the Extensions app) and start Hueweave again.",
     "Wayland上のGNOMEでは、HueweaveのGNOME Shell拡張機能が必要ですが、インストールされていないか"
     "有効になっていません。\n次のコマンド\n    gnome-extensions enable hueweave@hueweave.org\n"
     "（または「拡張機能」アプリ）で有効にしてから、Hueweaveをもう一度起動してください。"},
    // Dialog 101, the settings: the check boxes' captions, the hot-key
    // fields' names, the parameter buttons' tip, an empty hot-key field.
    {10101067, "Show splash at start", "起動時にスプラッシュを表示する"},
    {10101070, "Show the floating window", "フローティングウィンドウを表示する"},
    {10190001, "Protan hot key", "P型のホットキー"},
    {10190002, "Deutan hot key", "D型のホットキー"},
    {10190003, "Tritan hot key", "T型のホットキー"},
    {10190004, "Original hot key", "オリジナルのホットキー"},
    {10190005, "Detailed parameters", "詳細パラメーター"},
    {10190006, "None", "なし"},
    // Dialog 129, the parameter settings (template texts: see TemplateText).
    {12900000, "Parameter Settings", "パラメータ設定"},
    {12901001, "Test", "テスト"},
    {12901002, "Panel color characteristics...", "パネル色特性..."},
    {12901003, "Judd-Vos Correction", "Judd-Vos補正"},
    {12901032, "Set default values", "初期値に戻す"},
    {12901044, "Confirm RGB to R'G'B' matrix", "RGB→R'G'B'行列の確認"},
    {12901052, "Use Gamut Compression", "色域圧縮を使用する"},
    {12990001, "1. RGB to XYZ Settings", "1. RGB→XYZ設定"},
    {12990002, "2. XYZ to LMS Settings", "2. XYZ→LMS設定"},
    {12990003, "3. LMS to L'M'S' Settings", "3. LMS→L'M'S'設定"},
    {12990004, "Vertex of Projection Plane (W/O black)", "投影面の頂点(黒を除く)"},
    {12990005, "Vertex 1", "頂点1"},
    {12990006, "Vertex 2", "頂点2"},
    {12990007, "4. Other parameters", "4. その他のパラメータ"},
    {12990008, "Degree", "程度"},
    {12990009, "Target Gamma", "目標ガンマ"},
    {12990010, "Gamut Compression Coefficient", "色域圧縮係数"},
    {12990011, "Protanope", "Protanope(1型)"},
    {12990012, "Deuteranope", "Deuteranope(2型)"},
    {12990013, "Tritanope(tentative)", "Tritanope(3型・暫定)"},
    {12990014, "Custom", "カスタム"},
    {12990015, "Transformation type", "変換タイプ"},
    // Dialog 130, the panel's chromaticities.
    {13000000, "LCD panel color characteristics", "液晶パネルの色特性"},
    {13001000, "Get from the monitor", "モニターから取得"},
    {13090001, "R:", "R:"},
    {13090002, "G:", "G:"},
    {13090003, "B:", "B:"},
    {13090004, "W:", "W:"},
    {13090005, "x", "x"},
    {13090006, "y", "y"},
    // Dialog 131, the resulting matrix.
    {13100000, "RGB to R'G'B' Matrix", "RGB→R'G'B'行列"},
    // Dialog 133, the splash: the subtitle under the product name.
    {13300152, "Colour vision simulation", "色覚シミュレーション"},
    // Menu 134, the tray's popup menus, by command id.
    {13432771, "&Settings...", "設定(&S)..."},
    {13432772, "E&xit", "終了(&X)"},
    {13432773, "&Capture", "キャプチャ(&C)"},
    {13432774, "&Floating window", "フローティングウィンドウ(&F)"},
    {13432783, "&About...", "バージョン情報(&A)..."},
    {13432785, "&Monitor Selection...", "モニター選択(&M)..."},
    // The Severity submenu and its items, from dichromacy down.
    {13432790, "Se&verity", "重症度(&V)"},
    {13432791, "&100 % (dichromacy)", "&100 %（2色覚）"},
    {13432792, "&80 %", "&80 %"},
    {13432793, "&60 %", "&60 %"},
    {13432794, "&40 %", "&40 %"},
    {13432795, "&20 %", "&20 %"},
    // Dialog 165, the monitor selection.
    {16500000, "Monitor Selection", "モニター選択"},
    {16500001, "OK", "OK"},
    {16500002, "Cancel", "キャンセル"},
    {16501094, "&Manual Settings...", "手動設定(&M)..."},
    // Page 166 of the manual setting wizard.
    {16601095, "Screen capture function is available.", "画面キャプチャ機能を利用する"},
    {16601096, "Screen capture function is NOT available.", "画面キャプチャ機能を利用しない"},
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

namespace {

bool IsCLocale(const char* name)
{
    return std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0 ||
           std::strncmp(name, "C.", 2) == 0;
}

}  // namespace

Language CurrentLanguage()
{
    if (!g_languageSet) {
        // The first of these that is set and not empty decides, as for
        // every other program's messages.
        const char* locale = nullptr;
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
            const char* value = std::getenv(name);
            if (value != nullptr && *value != '\0') {
                locale = value;
                break;
            }
        }
        g_language = LanguageFromLocale(locale);
        // Outside the C locale, the list of preferred languages in LANGUAGE
        // (what desktops set from the user's choice, "ja:en") comes first,
        // as in every program that uses gettext: its first entry we have
        // texts for decides.
        const char* preferred = std::getenv("LANGUAGE");
        if (locale != nullptr && !IsCLocale(locale) && preferred != nullptr) {
            for (const char* entry = preferred; *entry != '\0';) {
                const char* end = std::strchr(entry, ':');
                const std::size_t length = end ? std::size_t(end - entry) : std::strlen(entry);
                if (length >= 2 &&
                    (std::strncmp(entry, "ja", 2) == 0 || std::strncmp(entry, "en", 2) == 0)) {
                    g_language = entry[0] == 'j' ? Language::Japanese : Language::English;
                    break;
                }
                entry += end ? length + 1 : length;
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

QStringList AllTexts(Language language)
{
    QStringList texts;
    for (const StringEntry& e : kStrings) {
        texts << QString::fromUtf8(language == Language::Japanese ? e.japanese : e.english);
    }
    return texts;
}

}  // namespace hwstrings
