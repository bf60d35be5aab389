#pragma once
// What every page of the manual setting wizard shares: the page size and the
// one static text at its top, laid out in dialog units as the pages have
// always been drawn.
#include <QWizardPage>

class QLabel;
class CManualSettingWizard;

class CManualSettingPage : public QWizardPage {
    Q_OBJECT
public:
    CManualSettingPage(CManualSettingWizard* wizard, QWidget* parent = nullptr);
    ~CManualSettingPage() override;

    void SetText(const QString& text);
    QString Text() const;

protected:
    // Dialog units to pixels for the dialog font, as the pages' templates use.
    QRect DialogRect(int x, int y, int width, int height) const;

    CManualSettingWizard* m_wizard;

private:
    QLabel* m_text;
};
