#include "windows/csettingspanel.h"

#include <QPainter>
#include <QPushButton>

#include "engine/cparameter.h"
#include "engine/simulationtype.h"
#include "libhotbind/libhotbind.h"
#include "settings/cregistry.h"
#include "settings/csettingreg.h"
#include "windows/chotkeyfield.h"
#include "windows/cpicbuttonc.h"
#include "windows/cpicturecheckbox.h"
#include "windows/csettingshost.h"
#include "windows/pictures.h"
#include "windows/vocab/stringids.h"
#include "windows/vocab/stringtable.h"

namespace {

constexpr int kHotKeyIds[4] = {CSettingsPanel::IDC_HOTKEY_P, CSettingsPanel::IDC_HOTKEY_D,
                               CSettingsPanel::IDC_HOTKEY_T, CSettingsPanel::IDC_HOTKEY_NA};
constexpr int kParamIds[4] = {CSettingsPanel::IDC_PARAM_P, CSettingsPanel::IDC_PARAM_D,
                              CSettingsPanel::IDC_PARAM_T, CSettingsPanel::IDC_PARAM_NA};

// First of the four string-table entries (x, y, width, height) of a control.
struct ControlRect {
    int controlId;
    UINT firstString;
};
constexpr ControlRect kRects[] = {
    {CSettingsPanel::IDC_HOTKEY_P, 139},
    {CSettingsPanel::IDC_PARAM_P, 143},
    {CSettingsPanel::IDC_HOTKEY_D, 147},
    {CSettingsPanel::IDC_PARAM_D, 151},
    {CSettingsPanel::IDC_HOTKEY_T, 155},
    {CSettingsPanel::IDC_PARAM_T, 159},
    {CSettingsPanel::IDC_HOTKEY_NA, 167},
    {CSettingsPanel::IDC_PARAM_NA, 171},
    {CSettingsPanel::IDC_CHECK_FLOATING, 175},
    {CSettingsPanel::IDC_CHECK_SPLASH, 179},
    {IDOK, 183},
};

QRect RectFromStrings(UINT first)
{
    int v[4];
    for (UINT i = 0; i < 4; ++i) {
        bool ok = false;
        v[i] = hwstrings::LoadString(first + i).trimmed().toInt(&ok);
        if (!ok) {
            v[i] = 0;
        }
    }
    return QRect(v[0], v[1], v[2], v[3]);
}

// A text of the dialog's template.
QString Caption(UINT item)
{
    return hwstrings::LoadString(hwstrings::TemplateText(hwstrings::IDD_SETTINGS, item));
}

}  // namespace

CSettingsPanel::CSettingsPanel(CSettingsHost& host, QWidget* parent) : QWidget(parent), m_host(host)
{
    setObjectName(QStringLiteral("SettingsPanel"));
    QSize size = hwpictures::PictureSize(kBackgroundBitmap);
    if (size.isEmpty()) {
        size = QSize(500, 465);
    }
    setFixedSize(size);

    for (int type = 0; type < 4; ++type) {
        m_hotKeyCtrl[type] = new CHotKeyField(kHotKeyIds[type], this);
        m_hotKeyCtrl[type]->setObjectName(QStringLiteral("HotKey%1").arg(kHotKeyIds[type]));
        m_hotKeyCtrl[type]->setAccessibleName(
            Caption(hwstrings::kSettingsHotKeyNameFirst + static_cast<UINT>(type)));
        connect(m_hotKeyCtrl[type], &CHotKeyField::HotKeyChanged, this,
                [this, type] { OnHotKeyChanged(type); });
        auto* button = new QPushButton(QStringLiteral("..."), this);
        button->setObjectName(QStringLiteral("Param%1").arg(kParamIds[type]));
        button->setToolTip(Caption(hwstrings::kSettingsParameterTip));
        connect(button, &QPushButton::clicked, this,
                [this, type] { Q_EMIT ParameterButtonClicked(type); });
        m_paramButtons[type] = button;
    }
    m_chkSplash = new CPictureCheckBox(IDC_CHECK_SPLASH, Caption(IDC_CHECK_SPLASH), this);
    m_chkSplash->setObjectName(QStringLiteral("CheckSplash"));
    m_chkFloating = new CPictureCheckBox(IDC_CHECK_FLOATING, Caption(IDC_CHECK_FLOATING), this);
    m_chkFloating->setObjectName(QStringLiteral("CheckFloating"));
    connect(m_chkSplash, &QCheckBox::clicked, this,
            [](bool checked) { CRegistry().SetEnableSplash(checked); });
    connect(m_chkFloating, &QCheckBox::clicked, this,
            [this](bool checked) { Q_EMIT FloatingCheckClicked(checked); });
    m_chkSplash->setChecked(CRegistry().GetEnableSplash());

    m_btnOK = new CPicButtonC(IDOK, this);
    m_btnOK->setObjectName(QStringLiteral("OkButton"));
    m_btnOK->setAccessibleName(QStringLiteral("OK"));
    m_btnOK->setFocusPolicy(Qt::TabFocus);
    m_btnOK->SetImage(CPicButton::PB_NORMAL, 148, true);
    m_btnOK->SetImage(CPicButton::PB_PRESSED, 150, false);
    m_btnOK->SetImage(CPicButton::PB_HOVER, 153, false);
    m_btnOK->SetImage(CPicButton::PB_FOCUS, 149, false);
    connect(m_btnOK, &QAbstractButton::clicked, this, [this] { Q_EMIT OkClicked(); });

    // Tab order as the rows read: each hot key, then the boxes and OK.
    QWidget* order[] = {m_hotKeyCtrl[0],   m_paramButtons[0], m_hotKeyCtrl[1], m_paramButtons[1],
                        m_hotKeyCtrl[2],   m_paramButtons[3], m_hotKeyCtrl[3], m_chkSplash,
                        m_paramButtons[2], m_chkFloating,     m_btnOK};
    for (size_t i = 1; i < std::size(order); ++i) {
        setTabOrder(order[i - 1], order[i]);
    }
    LayoutSettingsDialog();
    ShowHotKeys();
}

CSettingsPanel::~CSettingsPanel() = default;

CHotKeyField* CSettingsPanel::HotKeyField(int type) const
{
    return type >= 0 && type < 4 ? m_hotKeyCtrl[type] : nullptr;
}

QAbstractButton* CSettingsPanel::ParameterButton(int type) const
{
    return type >= 0 && type < 4 ? m_paramButtons[type] : nullptr;
}

int CSettingsPanel::TypeOfHotKeyControl(int controlId)
{
    for (int type = 0; type < 4; ++type) {
        if (kHotKeyIds[type] == controlId) {
            return type;
        }
    }
    return -1;
}

void CSettingsPanel::LayoutSettingsDialog()
{
    for (const ControlRect& place : kRects) {
        QWidget* control = nullptr;
        for (int type = 0; type < 4; ++type) {
            if (kHotKeyIds[type] == place.controlId) {
                control = m_hotKeyCtrl[type];
            } else if (kParamIds[type] == place.controlId) {
                control = m_paramButtons[type];
            }
        }
        if (place.controlId == IDC_CHECK_SPLASH) {
            control = m_chkSplash;
        } else if (place.controlId == IDC_CHECK_FLOATING) {
            control = m_chkFloating;
        } else if (place.controlId == IDOK) {
            control = m_btnOK;
        }
        if (control != nullptr) {
            control->setGeometry(RectFromStrings(place.firstString));
        }
    }
    const bool detailed = CSettingReg().IsDetailedMode();
    const bool tritan = m_host.IsTritanEnabled();
    m_paramButtons[TypeP]->setVisible(detailed);
    m_paramButtons[TypeD]->setVisible(detailed);
    m_hotKeyCtrl[TypeT]->setVisible(tritan);
    m_paramButtons[TypeT]->setVisible(detailed && tritan);
    m_paramButtons[TypeNA]->setVisible(detailed);
}

void CSettingsPanel::ShowHotKeys()
{
    for (int type = 0; type < 4; ++type) {
        ShowStoredKey(type);
    }
}

void CSettingsPanel::ShowStoredKey(int type)
{
    const CParameter& parameter = m_host.TypeParameter(type);
    m_hotKeyCtrl[type]->SetHotKey(parameter.m_hotKeyVk, parameter.m_hotKeyMod);
}

void CSettingsPanel::OnHotKeyChanged(int type)
{
    if (type < 0 || type > 3) {
        return;
    }
    CHotKeyField* field = m_hotKeyCtrl[type];
    if (!field->hasFocus()) {
        return;
    }
    if (!m_host.IsEditingSettings()) {
        ShowStoredKey(type);
        return;
    }
    const uint16_t vk = field->KeyCode();
    const uint16_t modifiers = field->Modifiers();
    const uint32_t rhkModifiers = static_cast<uint32_t>(QrkHKCModToRHKMod(&modifiers));
    const uint32_t key = vk;
    switch (QrkCheckHotKeyCode(&rhkModifiers, &key)) {
        case HotKeyValid: {
            for (int other = 0; other < 4; ++other) {
                if (other != type && m_hotKeyCtrl[other]->KeyCode() == vk &&
                    m_hotKeyCtrl[other]->Modifiers() == modifiers) {
                    ShowStoredKey(type);
                    return;
                }
            }
            // A key without Ctrl, Alt or Shift is grabbed from every other
            // application while the program runs (a letter could no longer be
            // typed anywhere), so it stays only when the user says so.
            constexpr uint16_t kModifierKeys = CHotKeyField::HOTKEYF_SHIFT |
                                               CHotKeyField::HOTKEYF_CONTROL |
                                               CHotKeyField::HOTKEYF_ALT;
            if ((modifiers & kModifierKeys) == 0 &&
                m_host.ShowAppMessage(hwstrings::IDS_HOTKEY_WITHOUT_MODIFIER) !=
                    CSettingsHost::kAnswerYes) {
                ShowStoredKey(type);
                return;
            }
            CParameter& parameter = m_host.TypeParameter(type);
            parameter.m_hotKeyVk = vk;
            parameter.m_hotKeyMod = modifiers;
            field->SetHotKey(vk, modifiers);
            // Registered at once, so the new key can be tried while the
            // dialog is still open.
            m_host.UnregisterTypeHotKey(type);
            m_host.RegisterTypeHotKey(type);
            return;
        }
        case HotKeyNone: {
            field->SetHotKey(0, 0);
            m_host.UnregisterTypeHotKey(type);
            CParameter& parameter = m_host.TypeParameter(type);
            parameter.m_hotKeyVk = 0;
            parameter.m_hotKeyMod = 0;
            m_host.RegisterTypeHotKey(type);
            return;
        }
        case HotKeyReserved:
            m_host.ShowAppMessage(hwstrings::IDS_HOTKEY_NOT_ASSIGNABLE);
            ShowStoredKey(type);
            return;
        case HotKeyInvalid:
        default:
            ShowStoredKey(type);
            return;
    }
}

void CSettingsPanel::paintEvent(QPaintEvent*)
{
    // The controls are transparent, so the picture continues under them.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!hwpictures::PaintPicture(painter, kBackgroundBitmap, QRectF(rect()))) {
        painter.fillRect(rect(), palette().window());
    }
}
