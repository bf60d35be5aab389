#include "cmanualsettingsettingfinishpage.h"

#include "stringids.h"
#include "stringtable.h"

CManualSettingSettingFinishPage::CManualSettingSettingFinishPage(CManualSettingWizard* wizard)
    : CManualSettingPage(wizard)
{
}

CManualSettingSettingFinishPage::~CManualSettingSettingFinishPage() = default;

void CManualSettingSettingFinishPage::initializePage()
{
    SetText(hwstrings::LoadString(hwstrings::IDS_WIZARD_ENABLED));
}
