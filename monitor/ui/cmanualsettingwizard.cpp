#include "monitor/ui/cmanualsettingwizard.h"

#include "monitor/ui/cmanualsettingfailedfinishpage.h"
#include "monitor/ui/cmanualsettingmovepage.h"
#include "monitor/ui/cmanualsettingreleasefinishpage.h"
#include "monitor/ui/cmanualsettingselectpage.h"
#include "monitor/ui/cmanualsettingsettingfinishpage.h"
#include "windows/desktoppixels.h"
#include "windows/vocab/stringids.h"
#include "windows/vocab/stringtable.h"
#include "windows/vocab/uwm.h"

CManualSettingWizard::CManualSettingWizard(QWidget* parent)
    : QWizard(parent),
      m_selectPage(new CManualSettingSelectPage(this)),
      m_movePage(new CManualSettingMovePage(this)),
      m_settingFinishPage(new CManualSettingSettingFinishPage(this)),
      m_releaseFinishPage(new CManualSettingReleaseFinishPage(this)),
      m_failedFinishPage(new CManualSettingFailedFinishPage(this))
{
    setWindowTitle(hwstrings::LoadString(hwstrings::IDS_APP_TITLE));
    setWizardStyle(QWizard::ClassicStyle);
    setOption(QWizard::NoBackButtonOnStartPage, true);
    setPage(kSelectPage, m_selectPage);
    setPage(kMovePage, m_movePage);
    setPage(kSettingFinishPage, m_settingFinishPage);
    setPage(kReleaseFinishPage, m_releaseFinishPage);
    setPage(kFailedFinishPage, m_failedFinishPage);
    setStartId(kSelectPage);
    connect(this, &QWizard::currentIdChanged, this, &CManualSettingWizard::OnCurrentIdChanged);
}

CManualSettingWizard::~CManualSettingWizard()
{
    m_movePage->ShowMonitorMenu(false);
}

int CManualSettingWizard::RunWizard(std::int32_t device, const std::string& serial,
                                    std::int32_t* pos, std::int32_t* width, std::int32_t* height,
                                    std::uint16_t* colors, bool areaKnown)
{
    if (pos == nullptr || width == nullptr || height == nullptr || colors == nullptr) {
        return IDCANCEL;
    }
    m_hDevice = device;
    m_strSerial = serial;
    m_pPos = pos;
    m_pWidth = width;
    m_pHeight = height;
    m_pColors = colors;
    m_bAreaKnown = areaKnown ? 1 : 0;
    m_found = false;
    m_foundInfo = MonitorInfo{};
    m_currentId = -1;
    setWindowTitle(hwstrings::LoadString(hwstrings::IDS_WIZARD_TITLE));
    restart();
    m_running = true;
    const int result = exec();
    m_running = false;
    m_pPos = nullptr;
    m_pWidth = nullptr;
    m_pHeight = nullptr;
    m_pColors = nullptr;
    return result == QDialog::Accepted ? ID_WIZFINISH : IDCANCEL;
}

LRESULT CManualSettingWizard::WindowProc(UINT message, WPARAM wParam, LPARAM /*lParam*/)
{
    switch (message) {
        case UWM_TARGET_CHANGED:
            m_hDevice = static_cast<std::int32_t>(wParam);
            if (m_hDevice == 0) {
                CloseFromOutside();  // the monitor is gone
            }
            return 0;
        case UWM_CLOSE_WIZARD:
            CloseFromOutside();
            return 0;
        default:
            return 0;
    }
}

void CManualSettingWizard::CloseFromOutside()
{
    if (!m_running) {
        return;
    }
    if (currentId() == kMovePage) {
        m_movePage->ShowMonitorMenu(false);
    }
    reject();
}

int CManualSettingWizard::nextId() const
{
    switch (currentId()) {
        case kSelectPage:
            return m_selectPage->Withdraw() ? kReleaseFinishPage : kMovePage;
        case kMovePage:
            // Until Next has looked the display up, page 1 leads on to page 2.
            return !m_lookedUp || m_found ? kSettingFinishPage : kFailedFinishPage;
        default:
            return -1;
    }
}

void CManualSettingWizard::LookUpDisplay()
{
    // The wizard stands where Qt put it, in Qt's scaled pixels; the
    // displays are looked up in device pixels from the primary's corner.
    const QRect frame = hwdesktop::ToDevice(frameGeometry());
    const QrkRect rect{frame.left(), frame.top(), frame.left() + frame.width(),
                       frame.top() + frame.height()};
    MonitorInfo info{};
    int result = QRK_E_NONE;
    if (m_lookup) {
        result = m_lookup(rect, &info);
    } else {
        QrkFindMonitors(nullptr, 1);  // the displays may have changed since the list was made
        result = QrkGetMonitorInfoFromRect(rect, &info);
    }
    m_found = result >= 0;
    m_foundInfo = m_found ? info : MonitorInfo{};
    m_lookedUp = true;
}

void CManualSettingWizard::OnCurrentIdChanged(int id)
{
    if (m_currentId == kMovePage && id != kMovePage) {
        m_movePage->ShowMonitorMenu(false);
    }
    if (id == kMovePage) {
        m_lookedUp = false;
        m_found = false;
        m_movePage->ShowMonitorMenu(true);
    }
    m_currentId = id;
    ShowButtonsOf(id);
}

void CManualSettingWizard::ShowButtonsOf(int id)
{
    QList<QWizard::WizardButton> layout{QWizard::Stretch};
    // The failed page offers no way back: the user starts over instead.
    if (id == kMovePage || id == kSettingFinishPage || id == kReleaseFinishPage) {
        layout << QWizard::BackButton;
    }
    layout << QWizard::NextButton << QWizard::FinishButton << QWizard::CancelButton;
    setButtonLayout(layout);
}

void CManualSettingWizard::accept()
{
    // Only Finish hands values to the caller: a Cancel after page 1 found a
    // display must leave the caller's area as it was.
    if (!m_running) {
        QWizard::accept();
        return;
    }
    switch (currentId()) {
        case kSettingFinishPage:
            m_pPos[0] = m_foundInfo.left;
            m_pPos[1] = m_foundInfo.top;
            *m_pWidth = m_foundInfo.width;
            *m_pHeight = m_foundInfo.height;
            *m_pColors = m_foundInfo.colorDepth;
            break;
        case kReleaseFinishPage:
        case kFailedFinishPage:
            m_pPos[0] = 0;
            m_pPos[1] = 0;
            *m_pWidth = 0;
            *m_pHeight = 0;
            *m_pColors = 0;
            break;
        default:
            break;
    }
    QWizard::accept();
}

void CManualSettingWizard::reject()
{
    if (currentId() == kMovePage) {
        m_movePage->ShowMonitorMenu(false);
    }
    QWizard::reject();
}
