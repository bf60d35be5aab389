#pragma once
// Page 1: the monitor shows its menu (or its "Information" screen) while this
// page is active, and the user drags the wizard onto the screen showing it.
#include "monitor/ui/cmanualsettingpage.h"

class CManualSettingMovePage : public CManualSettingPage {
    Q_OBJECT
public:
    enum : int { IDD = 167 };

    explicit CManualSettingMovePage(CManualSettingWizard* wizard);
    ~CManualSettingMovePage() override;

    void initializePage() override;
    bool validatePage() override;

    // Shows or closes what the monitor shows for this page, under the
    // monitor access guard; nothing without a device.
    void ShowMonitorMenu(bool show);
    bool MenuShown() const { return m_menuShown; }

    int m_bInformationScreen = 0;
    int m_bRestoreBit15 = 0;

private:
    bool m_menuShown = false;
};
