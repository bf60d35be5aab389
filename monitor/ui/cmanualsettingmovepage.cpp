#include "monitor/ui/cmanualsettingmovepage.h"

#include "monitor/core/featureaccess.h"
#include "monitor/ui/cmanualsettingwizard.h"
#include "settings/cmonitoraccessguard.h"
#include "windows/vocab/stringids.h"
#include "windows/vocab/stringtable.h"

CManualSettingMovePage::CManualSettingMovePage(CManualSettingWizard* wizard)
    : CManualSettingPage(wizard)
{
}

CManualSettingMovePage::~CManualSettingMovePage() = default;

void CManualSettingMovePage::initializePage()
{
    m_bInformationScreen = 0;
    if (m_wizard->Device() != 0) {
        CMonitorAccessGuard guard;
        HasInformationScreen(m_wizard->Device(), m_bInformationScreen);
    }
    SetText(hwstrings::LoadString(m_bInformationScreen ? hwstrings::IDS_WIZARD_MOVE_INFORMATION
                                                       : hwstrings::IDS_WIZARD_MOVE_MAIN_MENU));
}

bool CManualSettingMovePage::validatePage()
{
    m_wizard->LookUpDisplay();
    return true;
}

void CManualSettingMovePage::ShowMonitorMenu(bool show)
{
    const std::int32_t device = m_wizard->Device();
    if (device == 0) {
        m_menuShown = false;
        return;
    }
    if (!show && !m_menuShown) {
        return;  // already closed: bit 15 stays as it was restored
    }
    CMonitorAccessGuard guard;
    if (m_bInformationScreen) {
        if (show) {
            ShowInformationScreen(device, false);
            ShowInformationScreen(device, true);
        } else {
            ShowInformationScreen(device, false);
        }
    } else if (show) {
        // The menu only opens with bit 15 clear; it is put back on close.
        // A second show without a close in between must not forget that
        // the bit was cleared by the first.
        if (!m_menuShown) {
            int bit15 = 0;
            m_bRestoreBit15 = GetSettingBit15(device, bit15) && bit15 ? 1 : 0;
            if (m_bRestoreBit15) {
                SetSettingBit15(device, false);
            }
        }
        ShowMainMenu(device, false);
        ShowMainMenu(device, true);
    } else {
        ShowMainMenu(device, false);
        if (m_bRestoreBit15) {
            SetSettingBit15(device, true);
            m_bRestoreBit15 = 0;
        }
    }
    m_menuShown = show;
}
