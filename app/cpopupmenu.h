#pragma once
// Menu 134: the tray icon's three popups (Active, Standby, WaitCN), built
// afresh at each right click with the items' current states.
#include <QMenu>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/messagetypes.h"
#include "windows/vocab/stringtable.h"

// The controller's menu commands.
enum : UINT {
    ID_SETTINGS = 32771,
    ID_EXIT = 32772,
    ID_CAPTURE = 32773,
    ID_FLOATING = 32774,
    ID_ABOUT = 32783,
    ID_MONITOR_SELECTION = 32785,
    // The Severity submenu (its own id only names its text) and its items,
    // from dichromacy down.
    ID_SEVERITY = 32790,
    ID_SEVERITY_100 = 32791,
    ID_SEVERITY_80 = 32792,
    ID_SEVERITY_60 = 32793,
    ID_SEVERITY_40 = 32794,
    ID_SEVERITY_20 = 32795,
};

class CPopupMenu {
public:
    // Popup positions in menu 134.
    enum Position { kActive = 0, kStandby = 1, kWaitCN = 2 };

    struct ItemStates {
        bool floatingChecked = false;          // 32774 checked
        bool captureEnabled = false;           // 32773 (Active only)
        bool monitorSelectionEnabled = false;  // 32785 (Active, Standby)
        // The Severity submenu (Active, normal mode only) and the stored
        // value, whose item is checked; a value no item has checks none.
        bool severityShown = false;
        std::uint32_t severity = 100;
        // Windows that may not exist in this build: their items stay grey.
        bool settingsAvailable = true;
        bool floatingAvailable = true;
    };

    // The popup with its items; each action carries its command id as data.
    // 32771 is the default item (bold) wherever it appears.
    static std::unique_ptr<QMenu> Build(Position position, const ItemStates& states);

    // The item's text ("&" marks the mnemonic); empty for an unknown id.
    static QString ItemText(UINT command);
    static QString ItemText(UINT command, hwstrings::Language language);

    // The command id an action of a built popup carries; 0 for a separator.
    static UINT CommandOf(const QAction* action);

    // The percentage a Severity item stands for; nothing for other commands.
    static std::optional<std::uint32_t> SeverityOf(UINT command);
    // An item's text without its mnemonic, for menus that show none
    // ("E&xit" -> "Exit", "終了(&X)" -> "終了", "A && B" -> "A & B").
    static QString PlainText(const QString& text);
    // A command's name where menus are named by words (GNOME Shell's
    // indicator): "capture", "settings", ...; empty for an unknown id.
    static QString CommandName(UINT command);
    // The command of a name; 0 for none.
    static UINT CommandNamed(const QString& name);
};
