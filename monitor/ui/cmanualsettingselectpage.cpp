#include "monitor/ui/cmanualsettingselectpage.h"

#include <QRadioButton>

#include "monitor/ui/cmanualsettingwizard.h"
#include "windows/vocab/stringids.h"
#include "windows/vocab/stringtable.h"

CManualSettingSelectPage::CManualSettingSelectPage(CManualSettingWizard* wizard)
    : CManualSettingPage(wizard),
      m_available(new QRadioButton(
          hwstrings::LoadString(hwstrings::TemplateText(IDD, IDC_AVAILABLE)), this)),
      m_notAvailable(new QRadioButton(
          hwstrings::LoadString(hwstrings::TemplateText(IDD, IDC_NOT_AVAILABLE)), this))
{
    m_available->setObjectName(QString::number(IDC_AVAILABLE));
    m_notAvailable->setObjectName(QString::number(IDC_NOT_AVAILABLE));
    const QRect first = DialogRect(19, 44, 180, 10);
    const QRect second = DialogRect(19, 62, 180, 10);
    m_available->setGeometry(first.x(), first.y(), first.width(), m_available->sizeHint().height());
    m_notAvailable->setGeometry(second.x(), second.y(), second.width(),
                                m_notAvailable->sizeHint().height());
}

CManualSettingSelectPage::~CManualSettingSelectPage() = default;

void CManualSettingSelectPage::initializePage()
{
    SetText(hwstrings::LoadString(hwstrings::IDS_WIZARD_SELECT));
    m_available->setChecked(true);
    // Without an area there is nothing to withdraw.
    m_notAvailable->setEnabled(m_wizard->AreaKnown());
}

bool CManualSettingSelectPage::Withdraw() const
{
    return m_notAvailable->isChecked();
}
