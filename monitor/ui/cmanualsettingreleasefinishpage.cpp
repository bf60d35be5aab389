#include "monitor/ui/cmanualsettingreleasefinishpage.h"

#include "windows/vocab/stringids.h"
#include "windows/vocab/stringtable.h"

CManualSettingReleaseFinishPage::CManualSettingReleaseFinishPage(CManualSettingWizard* wizard)
    : CManualSettingPage(wizard)
{
}

CManualSettingReleaseFinishPage::~CManualSettingReleaseFinishPage() = default;

void CManualSettingReleaseFinishPage::initializePage()
{
    SetText(hwstrings::LoadString(hwstrings::IDS_WIZARD_DISABLED));
}
