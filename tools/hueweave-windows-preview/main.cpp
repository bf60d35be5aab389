// hueweave-windows-preview [TYPE]: shows the floating palette with TYPE
// (0-3, default 1) pressed and the settings dialog's content in a window,
// both at fixed places, until it is closed. No monitor and no hot key is
// touched: the settings host only remembers what it was asked.
//
// hueweave-windows-preview WINDOW: shows one other window of the program as
// the program builds it, for screenshots:
//   selection    the monitor selection dialog with its marker on the target
//   wizard       the manual setting wizard at page 1 (moving it)
//   parameters   the detailed parameter dialog of the deutan type
//   panelcolor   its panel chromaticity dialog
//   matrixcheck  its conversion-matrix check
//   splash       the splash (its picture, started again whenever it ends)
//   about        the About box
//   message      the question asked for a hot key without a modifier
// The monitor ones use the monitors the monitor library finds (virtual ones
// too) and the recorded target, or the first monitor.
#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "app/appresources.h"
#include "app/caboutdlg.h"
#include "app/cctestapp.h"
#include "app/programrun.h"
#include "engine/apply/standardloader.h"
#include "engine/cparameter.h"
#include "libmonlock/libmonlock.h"
#include "monitor/ui/cmanualsettingwizard.h"
#include "monitor/ui/cmonseldlg.h"
#include "platform/cmessagetarget.h"
#include "settings/csettingstandard.h"
#include "windows/cdlgchkrgb2rgb.h"
#include "windows/cdlgpanelcolor.h"
#include "windows/cdlgsimulationsetting.h"
#include "windows/cfloatingctrl.h"
#include "windows/cpicturecheckbox.h"
#include "windows/csettingshost.h"
#include "windows/csettingspanel.h"
#include "windows/csplashctrl.h"
#include "windows/vocab/stringids.h"
#include "windows/vocab/stringtable.h"

namespace {

class PreviewHost : public CSettingsHost, public CMessageTarget {
public:
    CParameter& TypeParameter(int type) override { return m_param[type]; }
    bool IsEditingSettings() const override { return true; }
    bool RegisterTypeHotKey(int) override { return true; }
    void UnregisterTypeHotKey(int) override {}
    int ShowAppMessage(UINT) override { return 0; }
    LRESULT WindowProc(UINT, WPARAM, LPARAM) override { return 0; }

    CParameter m_param[4];
};

// The controller's place for the selection dialog's reports, which a preview
// does not act on.
class QuietController : public CMessageTarget {
public:
    LRESULT WindowProc(UINT, WPARAM, LPARAM) override { return 0; }
};

int PaletteAndSettings(QApplication& app, int type)
{
    PreviewHost host;
    const uint16_t keys[4] = {0x71, 0x72, 0x73, 0x74};
    for (int t = 0; t < 4; ++t) {
        host.m_param[t].m_hotKeyVk = keys[t];
        host.m_param[t].m_hotKeyMod = 7;
    }

    CFloatingCtrl floating(host.GetSafeHwnd());
    floating.SetType(type);
    floating.move(40, 40);
    floating.show();

    QDialog dialog;
    dialog.setWindowTitle(hwstrings::LoadString(hwstrings::IDS_APP_TITLE));
    auto* layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    auto* panel = new CSettingsPanel(host, &dialog);
    layout->addWidget(panel);
    // As the program keeps it: the box follows the palette.
    panel->FloatingCheck()->setChecked(floating.IsShown());
    QObject::connect(panel, &CSettingsPanel::OkClicked, &app, &QApplication::quit);
    dialog.move(180, 40);
    dialog.show();
    return app.exec();
}

// The monitor the program would drive: the recorded target, else the first.
const MonitorEntry* Target(const CMonSelDlg& selection)
{
    const auto& entries = selection.Entries();
    for (const MonitorEntry& entry : entries) {
        if (entry.hDevice == selection.CurrentDevice()) {
            return &entry;
        }
    }
    return entries.empty() ? nullptr : &entries.front();
}

int MonitorWindow(QApplication& app, const char* window)
{
    if (QMLInit() != 0) {
        std::fprintf(stderr, "hueweave-windows-preview: the monitor library did not start\n");
        return 1;
    }
    QuietController controller;
    CMonSelDlg selection(controller.GetSafeHwnd());
    selection.RescanAndSaveTarget();
    const MonitorEntry* target = Target(selection);
    if (target == nullptr) {
        std::fprintf(stderr, "hueweave-windows-preview: no monitor found\n");
        selection.Destroy();
        QMLRelease();
        return 1;
    }
    int result = 0;
    if (std::strcmp(window, "selection") == 0) {
        selection.ShowSelection(CMonSelDlg::SW_SHOW);
        result = app.exec();
    } else if (std::strcmp(window, "wizard") == 0) {
        CManualSettingWizard wizard;
        MonitorEntry entry = *target;
        std::int32_t pos[2] = {entry.nPosX, entry.nPosY};
        // Page 1 once page 0 is on screen, as the user's Next would.
        QTimer::singleShot(300, &wizard, [&wizard] { wizard.next(); });
        wizard.RunWizard(entry.hDevice, entry.strSerial, pos, &entry.nWidth, &entry.nHeight,
                         &entry.nColors, entry.HasArea());
    } else {
        const TargetMonitor monitor{target->hDevice, target->nModelIndex};
        CSettingStandard store;
        CParameter parameter;
        LoadStandard(store, TypeD, parameter, false, monitor);
        std::unique_ptr<QDialog> dialog;
        if (std::strcmp(window, "parameters") == 0) {
            dialog = std::make_unique<CDlgSimulationSetting>(&parameter, TypeD, monitor);
        } else if (std::strcmp(window, "panelcolor") == 0) {
            dialog = std::make_unique<CDlgPanelColor>(&parameter, monitor);
        } else {
            dialog = std::make_unique<CDlgChkRgb2Rgb>(&parameter);
        }
        dialog->move(40, 40);
        dialog->exec();
    }
    selection.Destroy();
    QMLRelease();
    return result;
}

// The splash ends itself after a few seconds; a new one takes its place, so
// that it stays for the picture.
void StartSplash(std::unique_ptr<CSplashCtrl>& splash)
{
    splash = std::make_unique<CSplashCtrl>(QStringList{});
    QObject::connect(splash.get(), &CSplashCtrl::Finished, splash.get(),
                     [&splash] { QTimer::singleShot(0, [&splash] { StartSplash(splash); }); });
    splash->WindowProc(WM_COMMAND, CSplashCtrl::ID_START, 0);
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    SetUpApplication();
    const char* window = argc > 1 ? argv[1] : "1";
    if (window[0] >= '0' && window[0] <= '9') {
        return PaletteAndSettings(app, std::atoi(window));
    }
    if (std::strcmp(window, "selection") == 0 || std::strcmp(window, "wizard") == 0 ||
        std::strcmp(window, "parameters") == 0 || std::strcmp(window, "panelcolor") == 0 ||
        std::strcmp(window, "matrixcheck") == 0) {
        return MonitorWindow(app, window);
    }
    if (std::strcmp(window, "splash") == 0) {
        std::unique_ptr<CSplashCtrl> splash;
        StartSplash(splash);
        return app.exec();
    }
    if (std::strcmp(window, "about") == 0) {
        CAboutDlg about;
        about.move(40, 40);
        about.exec();
        return 0;
    }
    if (std::strcmp(window, "message") == 0) {
        CCTestApp program;
        program.MessageBox(hwstrings::LoadString(hwstrings::IDS_HOTKEY_WITHOUT_MODIFIER),
                           CCTestApp::MessageStyle(hwstrings::IDS_HOTKEY_WITHOUT_MODIFIER));
        return 0;
    }
    std::fprintf(stderr, "hueweave-windows-preview: unknown window %s\n", window);
    return 2;
}
