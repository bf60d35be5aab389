#include "cmanualsettingsettingfinishpage.h"

#include "stringtable.h"

CManualSettingSettingFinishPage::CManualSettingSettingFinishPage(CManualSettingWizard* wizard)
    : CManualSettingPage(wizard)
{
}

CManualSettingSettingFinishPage::~CManualSettingSettingFinishPage() = default;

void CManualSettingSettingFinishPage::initializePage()
{
    SetText(hwstrings::LoadString(193));
}
