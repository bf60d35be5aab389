#include "cmanualsettingreleasefinishpage.h"

#include "stringtable.h"

CManualSettingReleaseFinishPage::CManualSettingReleaseFinishPage(CManualSettingWizard* wizard)
    : CManualSettingPage(wizard)
{
}

CManualSettingReleaseFinishPage::~CManualSettingReleaseFinishPage() = default;

void CManualSettingReleaseFinishPage::initializePage()
{
    SetText(hwstrings::LoadString(194));
}
