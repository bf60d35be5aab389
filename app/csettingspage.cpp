#include "app/csettingspage.h"

#include <QCheckBox>
#include <QVBoxLayout>

#include "app/cctestapp.h"
#include "app/cctestdlg.h"
#include "windows/chotkeyfield.h"
#include "windows/cpicturecheckbox.h"
#include "windows/csettingspanel.h"

CSettingsPage::CSettingsPage(CCTestDlg& controller, CCTestApp& app)
    : m_controller(controller), m_app(app), m_panel(new CSettingsPanel(*this, &controller))
{
    // The controller's client area is the panel, exactly its picture's size.
    auto* layout = new QVBoxLayout(&controller);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(m_panel);
    QObject::connect(m_panel, &CSettingsPanel::OkClicked, &controller,
                     [&controller] { controller.OnSettingsOK(); });
    QObject::connect(m_panel, &CSettingsPanel::FloatingCheckClicked, &controller,
                     [&controller] { controller.OnFloatingCheck(); });
    QObject::connect(m_panel, &CSettingsPanel::ParameterButtonClicked, &controller,
                     [&controller](int type) { controller.OnParameterButton(type); });
}

CSettingsPage::~CSettingsPage() = default;

void CSettingsPage::Layout()
{
    m_panel->LayoutSettingsDialog();
}

void CSettingsPage::ShowHotKey(int type, std::uint16_t vk, std::uint16_t modifiers)
{
    if (CHotKeyField* field = m_panel->HotKeyField(type)) {
        field->SetHotKey(vk, modifiers);
    }
}

void CSettingsPage::SetFloatingChecked(bool checked)
{
    m_panel->FloatingCheck()->setChecked(checked);
}

bool CSettingsPage::IsSplashChecked() const
{
    return m_panel->SplashCheck()->isChecked();
}

CParameter& CSettingsPage::TypeParameter(int type)
{
    return m_controller.EditParameter(type);
}

bool CSettingsPage::IsEditingSettings() const
{
    return m_app.m_bBusy != 0 && m_app.m_bSettingsOpen != 0;
}

bool CSettingsPage::RegisterTypeHotKey(int type)
{
    return m_controller.RegisterTypeHotKey(type);
}

void CSettingsPage::UnregisterTypeHotKey(int type)
{
    m_controller.UnregisterTypeHotKey(type);
}

static_assert(CSettingsHost::kAnswerYes == IDYES);

int CSettingsPage::ShowAppMessage(UINT id)
{
    return m_app.ShowAppMessage(id);
}

bool CSettingsPage::IsTritanEnabled() const
{
    return m_controller.IsTritanEnabled();
}
