#include "app/cpopupmenu.h"

#include <QAction>

#include <vector>

#include "windows/vocab/stringids.h"

namespace {

// 0 stands for a separator.
const std::vector<UINT> kPopups[] = {
    {ID_CAPTURE, ID_SETTINGS, ID_MONITOR_SELECTION, 0, ID_FLOATING, 0, ID_ABOUT, ID_EXIT},
    {ID_MONITOR_SELECTION, 0, ID_ABOUT, ID_EXIT},
    {ID_EXIT},
};

}  // namespace

QString CPopupMenu::ItemText(UINT command, hwstrings::Language language)
{
    return hwstrings::LoadString(hwstrings::TemplateText(hwstrings::IDR_TRAY_MENU, command),
                                 language);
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
