#include "cmanualsettingreleasefinishpage.h"

#include "stringids.h"
#include "stringtable.h"

CManualSettingReleaseFinishPage::CManualSettingReleaseFinishPage(CManualSettingWizard* wizard)
    : CManualSettingPage(wizard)
{
}

CManualSettingReleaseFinishPage::~CManualSettingReleaseFinishPage() = default;

void CManualSettingReleaseFinishPage::initializePage()
{
    SetText(hwstrings::LoadString(hwstrings::IDS_WIZARD_DISABLED));
}
