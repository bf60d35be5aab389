#include "monitor/ui/cmanualsettingfailedfinishpage.h"

#include "windows/vocab/stringids.h"
#include "windows/vocab/stringtable.h"

CManualSettingFailedFinishPage::CManualSettingFailedFinishPage(CManualSettingWizard* wizard)
    : CManualSettingPage(wizard)
{
}

CManualSettingFailedFinishPage::~CManualSettingFailedFinishPage() = default;

void CManualSettingFailedFinishPage::initializePage()
{
    SetText(hwstrings::LoadString(hwstrings::IDS_WIZARD_FAILED));
}
