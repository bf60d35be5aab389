#pragma once
// The string table's ids the program's code asks for, by name. The numbers
// are the table's and never change: a renumbered id would show another text.
// Texts of a dialog's or menu's template are asked for with TemplateText
// (stringtable.h) and the template's own ids.
#include "platform/messagetypes.h"

namespace hwstrings {

inline constexpr UINT IDS_APP_TITLE = 127;
inline constexpr UINT IDS_INSTANCE_MUTEX = 132;
inline constexpr UINT IDS_OS_NOT_SUPPORTED = 133;
inline constexpr UINT IDS_HOTKEY_NOT_ASSIGNABLE = 135;
inline constexpr UINT IDS_HOTKEYS_IN_USE = 136;
inline constexpr UINT IDS_CAPTURE_FILE_NAME = 137;
inline constexpr UINT IDS_CAPTURE_FILE_FILTER = 138;
inline constexpr UINT IDS_VERSION = 187;
inline constexpr UINT IDS_TRAY_ICON_FAILED = 189;
inline constexpr UINT IDS_CAPTURE_COLOUR_DEPTH = 190;
inline constexpr UINT IDS_WIZARD_SELECT = 191;
inline constexpr UINT IDS_WIZARD_MOVE_MAIN_MENU = 192;
inline constexpr UINT IDS_WIZARD_ENABLED = 193;
inline constexpr UINT IDS_WIZARD_DISABLED = 194;
inline constexpr UINT IDS_WIZARD_TITLE = 195;
inline constexpr UINT IDS_MONITOR_COLUMN_FIRST = 196;  // 196-199: the list's four columns
inline constexpr UINT IDS_MONITOR_COLUMN_LAST = 199;
inline constexpr UINT IDS_MONITOR_SELECTED = 201;
inline constexpr UINT IDS_CAPTURE_AVAILABLE = 202;
inline constexpr UINT IDS_CAPTURE_AVAILABLE_MANUAL = 203;
inline constexpr UINT IDS_CAPTURE_NOT_AVAILABLE = 204;
inline constexpr UINT IDS_SELECT_MONITOR = 205;
inline constexpr UINT IDS_WIZARD_MOVE_INFORMATION = 206;
inline constexpr UINT IDS_WIZARD_FAILED = 207;
inline constexpr UINT IDS_HOTKEY_WITHOUT_MODIFIER = 208;
inline constexpr UINT IDS_SRGB_ASSUMED = 230;
inline constexpr UINT IDS_GNOME_EXTENSION_NEEDED = 251;

// Templates whose texts the table holds.
inline constexpr UINT IDD_SETTINGS = 101;
inline constexpr UINT IDR_TRAY_MENU = 134;
inline constexpr UINT IDD_MONITOR_SELECTION = 165;

// Texts of the settings dialog's controls that have no id of their own (see
// TemplateText): the hot-key fields' names, the parameter buttons' tip and
// what an empty hot-key field shows.
inline constexpr UINT kSettingsHotKeyNameFirst = 90001;  // 90001-90004: P, D, T, Original
inline constexpr UINT kSettingsParameterTip = 90005;
inline constexpr UINT kSettingsNoHotKey = 90006;

}  // namespace hwstrings
