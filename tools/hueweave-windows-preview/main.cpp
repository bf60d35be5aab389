// hueweave-windows-preview [TYPE]: shows the floating palette with TYPE
// (0-3, default 1) pressed and the settings dialog's content in a window,
// both at fixed places, until it is closed. No monitor and no hot key is
// touched: the settings host only remembers what it was asked.
#include <QApplication>
#include <QDialog>
#include <QVBoxLayout>
#include <cstdlib>

#include "cfloatingctrl.h"
#include "cparameter.h"
#include "cpicturecheckbox.h"
#include "csettingshost.h"
#include "csettingspanel.h"
#include "stringtable.h"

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

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int type = argc > 1 ? std::atoi(argv[1]) : 1;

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
    dialog.setWindowTitle(hwstrings::LoadString(127));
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
