#include "cmanualsettingfailedfinishpage.h"

#include "stringtable.h"

CManualSettingFailedFinishPage::CManualSettingFailedFinishPage(CManualSettingWizard* wizard)
    : CManualSettingPage(wizard)
{
}

CManualSettingFailedFinishPage::~CManualSettingFailedFinishPage() = default;

void CManualSettingFailedFinishPage::initializePage()
{
    SetText(hwstrings::LoadString(207));
}
