#include "monitor/ui/cmanualsettingpage.h"

#include <QLabel>

#include "monitor/ui/cmanualsettingwizard.h"
#include "monitor/ui/dialogunits.h"

namespace {

// Every page template is 211 x 114 dialog units with its text at 7,7, 197 x 32.
constexpr int kPageWidth = 211;
constexpr int kPageHeight = 114;

}  // namespace

CManualSettingPage::CManualSettingPage(CManualSettingWizard* wizard, QWidget* parent)
    : QWizardPage(parent), m_wizard(wizard), m_text(new QLabel(this))
{
    m_text->setObjectName(QStringLiteral("-1"));
    m_text->setWordWrap(true);
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_text->setGeometry(DialogRect(7, 7, 197, 32));
    const QRect page = DialogRect(0, 0, kPageWidth, kPageHeight);
    setMinimumSize(page.size());
}

CManualSettingPage::~CManualSettingPage() = default;

void CManualSettingPage::SetText(const QString& text)
{
    m_text->setText(text);
}

QString CManualSettingPage::Text() const
{
    return m_text->text();
}

QRect CManualSettingPage::DialogRect(int x, int y, int width, int height) const
{
    return DialogUnits(font()).Rect(x, y, width, height);
}
