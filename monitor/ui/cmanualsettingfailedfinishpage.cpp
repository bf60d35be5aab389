#include "cmanualsettingfailedfinishpage.h"

#include "stringids.h"
#include "stringtable.h"

CManualSettingFailedFinishPage::CManualSettingFailedFinishPage(CManualSettingWizard* wizard)
    : CManualSettingPage(wizard)
{
}

CManualSettingFailedFinishPage::~CManualSettingFailedFinishPage() = default;

void CManualSettingFailedFinishPage::initializePage()
{
    SetText(hwstrings::LoadString(hwstrings::IDS_WIZARD_FAILED));
}
