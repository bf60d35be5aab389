#include "monitor/ui/cmanualsettingsettingfinishpage.h"

#include "windows/vocab/stringids.h"
#include "windows/vocab/stringtable.h"

CManualSettingSettingFinishPage::CManualSettingSettingFinishPage(CManualSettingWizard* wizard)
    : CManualSettingPage(wizard)
{
}

CManualSettingSettingFinishPage::~CManualSettingSettingFinishPage() = default;

void CManualSettingSettingFinishPage::initializePage()
{
    SetText(hwstrings::LoadString(hwstrings::IDS_WIZARD_ENABLED));
}
