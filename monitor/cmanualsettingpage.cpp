#include "cmanualsettingpage.h"

#include <QFontMetrics>
#include <QLabel>

#include "cmanualsettingwizard.h"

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
    // x = units x average character width / 4, y = units x character height / 8.
    const QFontMetrics fm(font());
    const int cx = fm.averageCharWidth();
    const int cy = fm.height();
    return QRect(x * cx / 4, y * cy / 8, width * cx / 4, height * cy / 8);
}
