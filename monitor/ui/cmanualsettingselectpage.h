#pragma once
// Page 0: make the screen capture available (a new area) or withdraw it.
#include "monitor/ui/cmanualsettingpage.h"

class QRadioButton;

class CManualSettingSelectPage : public CManualSettingPage {
    Q_OBJECT
public:
    enum : int { IDD = 166, IDC_AVAILABLE = 1095, IDC_NOT_AVAILABLE = 1096 };

    explicit CManualSettingSelectPage(CManualSettingWizard* wizard);
    ~CManualSettingSelectPage() override;

    void initializePage() override;
    bool Withdraw() const;

private:
    QRadioButton* m_available;
    QRadioButton* m_notAvailable;
};
