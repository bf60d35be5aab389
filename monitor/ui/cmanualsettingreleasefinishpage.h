#pragma once
// Page 3: Finish withdraws the area; Back returns to page 0.
#include "monitor/ui/cmanualsettingpage.h"

class CManualSettingReleaseFinishPage : public CManualSettingPage {
    Q_OBJECT
public:
    enum : int { IDD = 169 };

    explicit CManualSettingReleaseFinishPage(CManualSettingWizard* wizard);
    ~CManualSettingReleaseFinishPage() override;

    void initializePage() override;
};
