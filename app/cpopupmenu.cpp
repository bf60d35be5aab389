#include "app/cpopupmenu.h"

#include <QAction>
#include <QActionGroup>

#include <vector>

#include "windows/vocab/stringids.h"

namespace {

// 0 stands for a separator.
const std::vector<UINT> kPopups[] = {
    {ID_CAPTURE, ID_SETTINGS, ID_MONITOR_SELECTION, 0, ID_SEVERITY, ID_FLOATING, 0, ID_ABOUT,
     ID_EXIT},
    {ID_MONITOR_SELECTION, 0, ID_ABOUT, ID_EXIT},
    {ID_EXIT},
};

struct SeverityItem {
    UINT command;
    std::uint32_t percent;
};
const SeverityItem kSeverityItems[] = {
    {ID_SEVERITY_100, 100}, {ID_SEVERITY_80, 80}, {ID_SEVERITY_60, 60},
    {ID_SEVERITY_40, 40},   {ID_SEVERITY_20, 20},
};

// One radio item per percentage; none is checked for a stored value that no
// item has.
void AddSeverityMenu(QMenu& menu, std::uint32_t severity)
{
    QMenu* sub = menu.addMenu(CPopupMenu::ItemText(ID_SEVERITY));
    sub->menuAction()->setData(ID_SEVERITY);
    auto* group = new QActionGroup(sub);
    group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (const SeverityItem& item : kSeverityItems) {
        QAction* action = sub->addAction(CPopupMenu::ItemText(item.command));
        action->setData(item.command);
        action->setCheckable(true);
        action->setChecked(item.percent == severity);
        group->addAction(action);
    }
}

struct NamedCommand {
    UINT command;
    const char* name;
};
constexpr NamedCommand kNames[] = {
    {ID_CAPTURE, "capture"},
    {ID_SETTINGS, "settings"},
    {ID_MONITOR_SELECTION, "monitor-selection"},
    {ID_SEVERITY_100, "severity-100"},
    {ID_SEVERITY_80, "severity-80"},
    {ID_SEVERITY_60, "severity-60"},
    {ID_SEVERITY_40, "severity-40"},
    {ID_SEVERITY_20, "severity-20"},
    {ID_FLOATING, "floating"},
    {ID_ABOUT, "about"},
    {ID_EXIT, "exit"},
};

}  // namespace

std::optional<std::uint32_t> CPopupMenu::SeverityOf(UINT command)
{
    for (const SeverityItem& item : kSeverityItems) {
        if (item.command == command) {
            return item.percent;
        }
    }
    return std::nullopt;
}

QString CPopupMenu::PlainText(const QString& text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // The Japanese form: the mnemonic in brackets after the text.
        if (c == QLatin1Char('(') && i + 3 < text.size() && text[i + 1] == QLatin1Char('&') &&
            text[i + 3] == QLatin1Char(')')) {
            i += 3;
            continue;
        }
        if (c == QLatin1Char('&')) {
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('&')) {
                out += c;
                ++i;
            }
            continue;
        }
        out += c;
    }
    return out;
}

QString CPopupMenu::CommandName(UINT command)
{
    for (const NamedCommand& n : kNames) {
        if (n.command == command) {
            return QString::fromLatin1(n.name);
        }
    }
    return {};
}

UINT CPopupMenu::CommandNamed(const QString& name)
{
    for (const NamedCommand& n : kNames) {
        if (name == QLatin1String(n.name)) {
            return n.command;
        }
    }
    return 0;
}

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
        if (command == ID_SEVERITY) {
            if (states.severityShown) {
                AddSeverityMenu(*menu, states.severity);
            }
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
