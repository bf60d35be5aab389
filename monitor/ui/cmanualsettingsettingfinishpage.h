#pragma once
// Page 2: the area was found; Finish hands it to the caller.
#include "monitor/ui/cmanualsettingpage.h"

class CManualSettingSettingFinishPage : public CManualSettingPage {
    Q_OBJECT
public:
    enum : int { IDD = 168 };

    explicit CManualSettingSettingFinishPage(CManualSettingWizard* wizard);
    ~CManualSettingSettingFinishPage() override;

    void initializePage() override;
};
