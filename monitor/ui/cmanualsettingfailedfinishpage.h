#pragma once
// Page 4: no display lies under the wizard; Finish leaves the monitor without an area.
#include "monitor/ui/cmanualsettingpage.h"

class CManualSettingFailedFinishPage : public CManualSettingPage {
    Q_OBJECT
public:
    enum : int { IDD = 171 };

    explicit CManualSettingFailedFinishPage(CManualSettingWizard* wizard);
    ~CManualSettingFailedFinishPage() override;

    void initializePage() override;
};
