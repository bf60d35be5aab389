#include "cpopupmenu.h"

#include <QAction>

#include <vector>

namespace {

struct MenuText {
    UINT command;
    const char* english;
    const char* japanese;
};

const MenuText kTexts[] = {
    {ID_CAPTURE, "&Capture", "キャプチャ(&C)"},
    {ID_SETTINGS, "&Settings...", "設定(&S)..."},
    {ID_MONITOR_SELECTION, "&Monitor Selection...", "モニター選択(&M)..."},
    {ID_FLOATING, "&Floating window", "フローティングウィンドウ(&F)"},
    {ID_ABOUT, "&About...", "バージョン情報(&A)..."},
    {ID_EXIT, "E&xit", "終了(&X)"},
};

// 0 stands for a separator.
const std::vector<UINT> kPopups[] = {
    {ID_CAPTURE, ID_SETTINGS, ID_MONITOR_SELECTION, 0, ID_FLOATING, 0, ID_ABOUT, ID_EXIT},
    {ID_MONITOR_SELECTION, 0, ID_ABOUT, ID_EXIT},
    {ID_EXIT},
};

}  // namespace

QString CPopupMenu::ItemText(UINT command, hwstrings::Language language)
{
    for (const auto& t : kTexts) {
        if (t.command == command) {
            return QString::fromUtf8(language == hwstrings::Language::Japanese ? t.japanese
                                                                               : t.english);
        }
    }
    return {};
}

QString CPopupMenu::ItemText(UINT command)
{
    return ItemText(command, hwstrings::CurrentLanguage());
}

UINT CPopupMenu::CommandOf(const QAction* action)
{
    return action ? action->data().toUInt() : 0;
}

std::unique_ptr<QMenu> CPopupMenu::Build(Position position, const ItemStates& states)
{
    auto menu = std::make_unique<QMenu>();
    for (UINT command : kPopups[position]) {
        if (command == 0) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(ItemText(command));
        action->setData(command);
        switch (command) {
            case ID_FLOATING:
                action->setCheckable(true);
                action->setChecked(states.floatingChecked);
                action->setEnabled(states.floatingAvailable);
                break;
            case ID_CAPTURE:
                action->setEnabled(states.captureEnabled);
                break;
            case ID_MONITOR_SELECTION:
                action->setEnabled(states.monitorSelectionEnabled);
                break;
            case ID_SETTINGS:
                action->setEnabled(states.settingsAvailable);
                menu->setDefaultAction(action);
                break;
            default:
                break;
        }
    }
    return menu;
}
