#include "monitor/ui/cmonseldlg.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelection>
#include <QPushButton>
#include <QScreen>
#include <cstring>

#include "libdevwatch/libdevwatch.h"
#include "libpanelctl/libpanelctl.h"
#include "libpanelinfo/libpanelinfo.h"
#include "monitor/core/featureaccess.h"
#include "monitor/core/featureids.h"
#include "monitor/core/modeltable.h"
#include "monitor/discovery/monitorhotplug.h"
#include "monitor/ui/ccustomdrawlist.h"
#include "monitor/ui/cmanualsettingwizard.h"
#include "monitor/ui/dialogunits.h"
#include "platform/hwlog.h"
#include "settings/cmonitoraccessguard.h"
#include "settings/cregistry.h"
#include "windows/desktoppixels.h"
#include "windows/vocab/stringids.h"
#include "windows/vocab/stringtable.h"
#include "windows/vocab/uwm.h"

namespace {

// A text of the dialog's template.
QString Text(UINT item)
{
    return hwstrings::LoadString(hwstrings::TemplateText(hwstrings::IDD_MONITOR_SELECTION, item));
}

// libpanelinfo's areas are device pixels from the primary display's corner;
// windows are placed in Qt's scaled pixels.
QPoint ToScreen(int x, int y)
{
    return hwdesktop::ToLogical(QPoint(x, y));
}

QString SerialText(const std::string& serial)
{
    return QString::fromLatin1(serial.data(), static_cast<qsizetype>(serial.size()));
}

}  // namespace

CMonSelDlg::CMonSelDlg(HWND parent, QWidget* parentWidget)
    : QDialog(parentWidget), m_hParent(parent), m_wizard(std::make_unique<CManualSettingWizard>())
{
    setObjectName(QStringLiteral("CMonSelDlg"));
    m_wizard->setWindowTitle(hwstrings::LoadString(hwstrings::IDS_APP_TITLE));
    m_runWizard = [this](MonitorEntry& entry, bool areaKnown) {
        std::int32_t pos[2] = {entry.nPosX, entry.nPosY};
        std::int32_t width = entry.nWidth;
        std::int32_t height = entry.nHeight;
        std::uint16_t colors = entry.nColors;
        const int result = m_wizard->RunWizard(entry.hDevice, entry.strSerial, pos, &width, &height,
                                               &colors, areaKnown);
        entry.nPosX = pos[0];
        entry.nPosY = pos[1];
        entry.nWidth = width;
        entry.nHeight = height;
        entry.nColors = colors;
        return result;
    };

    BuildControls();
    SetUpList();
    WatchMonitorHotPlugs();
    QrmRegisterDevNotify(GetSafeHwnd());
    PlaceOnPrimary();
    WatchScreens();
}

CMonSelDlg::~CMonSelDlg()
{
    Destroy();
}

void CMonSelDlg::BuildControls()
{
    setWindowTitle(Text(0));
    setModal(false);
    const DialogUnits du(font());
    setFixedSize(du.X(265), du.Y(127));

    m_list = new CCustomDrawList(this);
    m_list->setObjectName(QStringLiteral("list1093"));
    m_list->setGeometry(du.Rect(7, 7, 251, 75));

    m_btnManual = new QPushButton(Text(IDC_MANUAL_SETTINGS), this);
    m_btnManual->setObjectName(QStringLiteral("button1094"));
    m_btnManual->setGeometry(du.Rect(153, 87, 105, 14));
    m_btnManual->setEnabled(false);
    m_btnManual->setAutoDefault(false);

    m_btnOk = new QPushButton(Text(IDOK), this);
    m_btnOk->setObjectName(QStringLiteral("button1"));
    m_btnOk->setGeometry(du.Rect(153, 106, 50, 14));
    m_btnOk->setDefault(true);

    m_btnCancel = new QPushButton(Text(IDCANCEL), this);
    m_btnCancel->setObjectName(QStringLiteral("button2"));
    m_btnCancel->setGeometry(du.Rect(208, 106, 50, 14));
    m_btnCancel->setAutoDefault(false);

    connect(m_btnOk, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(m_btnCancel, &QPushButton::clicked, this, [this] { OnCancel(); });
    connect(m_btnManual, &QPushButton::clicked, this, [this] { OnManualSettings(); });
}

void CMonSelDlg::SetUpList()
{
    QStringList headers;
    for (UINT id = hwstrings::IDS_MONITOR_COLUMN_FIRST; id <= hwstrings::IDS_MONITOR_COLUMN_LAST;
         ++id) {
        headers << hwstrings::LoadString(id);
    }
    m_list->setColumnCount(4);
    m_list->setHeaderLabels(headers);
    for (int c = 0; c < 4; ++c) {
        m_list->headerItem()->setTextAlignment(c, Qt::AlignLeft | Qt::AlignVCenter);
    }
    m_list->setColumnWidth(0, 50);
    m_list->SetGridLines(true);
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected, const QItemSelection& deselected) {
                OnSelectionChanged(selected, deselected);
            });
}

void CMonSelDlg::PlaceOnPrimary()
{
    int count = 0;
    QrkFindMonitors(&count, 1);
    for (int i = 0; i < count; ++i) {
        MonitorInfo info{};
        if (QrkGetMonitorInfo(i, &info, 0) != QRK_FOUND) {
            move(ToScreen(0, 0));
            continue;
        }
        if (info.primary) {
            move(ToScreen(info.left + info.width / 8, info.top + info.height / 8));
            break;
        }
    }
}

void CMonSelDlg::WatchScreens()
{
    auto* app = qGuiApp;
    if (!app) {
        return;
    }
    m_screenConnections.push_back(
        connect(app, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
            WatchScreen(screen);
            QueueDisplayChange();
        }));
    m_screenConnections.push_back(connect(app, &QGuiApplication::screenRemoved, this,
                                          [this](QScreen*) { QueueDisplayChange(); }));
    m_screenConnections.push_back(connect(app, &QGuiApplication::primaryScreenChanged, this,
                                          [this](QScreen*) { QueueDisplayChange(); }));
    for (QScreen* screen : QGuiApplication::screens()) {
        WatchScreen(screen);
    }
}

void CMonSelDlg::WatchScreen(QScreen* screen)
{
    connect(screen, &QScreen::geometryChanged, this, [this] { QueueDisplayChange(); });
    connect(screen, &QScreen::availableGeometryChanged, this, [this] { QueueDisplayChange(); });
}

void CMonSelDlg::QueueDisplayChange()
{
    // One configuration change arrives as several screen signals; one
    // re-read after them is enough.
    if (m_displayChangeQueued || m_destroyed) {
        return;
    }
    m_displayChangeQueued = PostMessage(GetSafeHwnd(), WM_DISPLAYCHANGE, 0, 0);
}

void CMonSelDlg::Destroy()
{
    if (m_destroyed) {
        return;
    }
    m_destroyed = true;
    for (const auto& c : m_screenConnections) {
        disconnect(c);
    }
    m_marker.hide();
    m_pollingThread.Stop();
    QrmUnregisterDevNotify(GetSafeHwnd());
    QrmRelease();
}

void CMonSelDlg::SetWizardRunner(WizardRunner runner)
{
    m_runWizard = std::move(runner);
    if (!m_runWizard) {
        m_btnManual->setEnabled(false);
    }
}

LRESULT CMonSelDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
        case WM_DEVICECHANGE:
            OnDeviceChange(wParam, lParam);
            return 0;
        case WM_DISPLAYCHANGE:
            m_displayChangeQueued = false;
            OnDisplayChange();
            return 0;
        case UWM_CLOSE_SELECTION:
            OnCloseSelection();
            return 0;
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case IDOK:
                    OnOK();
                    return 0;
                case IDCANCEL:
                    OnCancel();
                    return 0;
                case IDC_MANUAL_SETTINGS:
                    if (m_btnManual->isEnabled()) {
                        OnManualSettings();
                    }
                    return 0;
                default:
                    return 0;
            }
        default:
            return 0;
    }
}

void CMonSelDlg::RescanAndSaveTarget()
{
    Rescan();
    const int target = TargetIndex();
    if (target >= 0) {
        SaveTarget(m_entries[static_cast<size_t>(target)]);
    }
}

void CMonSelDlg::ShowSelection(int showCommand)
{
    if (showCommand != SW_SHOW) {
        setVisible(showCommand != SW_HIDE);
        return;
    }
    // Cleared first, so the selection handling runs (and the marker shows)
    // even when the target's row was selected already. A target that is not
    // listed selects nothing: the user picks.
    m_list->clearSelection();
    const int target = TargetIndex();
    if (target >= 0) {
        SelectRow(target);
    }
    PostMessage(m_hParent, UWM_SELECTION_SHOWN, kSelectionShown, 0);
    show();
    BringToFront();
}

bool CMonSelDlg::IsShown() const
{
    return isVisible();
}

int CMonSelDlg::MonitorCount() const
{
    return static_cast<int>(m_entries.size());
}

void CMonSelDlg::IgnoreNextMatrixChange()
{
    m_pollingThread.IgnoreNextMatrixChange();
}

bool CMonSelDlg::AcceptMatrixInForce(const std::function<bool()>& stillShown)
{
    return m_pollingThread.AcceptMatrixInForce(stillShown);
}

const MonitorEntry* CMonSelDlg::FindRecordedTarget(const std::string& serial, int posX,
                                                   int posY) const
{
    const MonitorEntry* first = nullptr;
    for (const MonitorEntry& entry : m_entries) {
        if (entry.strSerial != serial) {
            continue;
        }
        // Twins that report one serial: the one where the target was shown
        // when it was chosen, else the first found.
        if (entry.HasArea() && entry.nPosX == posX && entry.nPosY == posY) {
            return &entry;
        }
        if (!first) {
            first = &entry;
        }
    }
    return first;
}

void CMonSelDlg::Rescan()
{
    m_pollingThread.Stop();
    EnumerateMonitors();
    ResolveDisplayAreas();
    m_hCurrentDevice = 0;
    m_nCurrentModel = -1;
    if (!m_entries.empty()) {
        CRegistry registry;
        const std::string stored = registry.GetTargetSerial();
        if (stored.empty()) {
            PostMessage(m_hParent, UWM_PROMPT_SELECTION, 0, 0);
        }
        if (const MonitorEntry* target =
                FindRecordedTarget(stored, registry.GetTargetPosX(), registry.GetTargetPosY())) {
            m_hCurrentDevice = target->hDevice;
            m_nCurrentModel = target->nModelIndex;
        }
    }
    StartPolling();
    m_btnManual->setEnabled(false);
    m_marker.hide();
    RefreshList();
    SendMessage(m_hParent, UWM_TARGET_CHANGED, static_cast<WPARAM>(m_hCurrentDevice),
                m_nCurrentModel);
    if (m_wizard->Running()) {
        std::int32_t device = 0;
        int model = -1;
        for (const MonitorEntry& entry : m_entries) {
            if (entry.strSerial == m_wizard->Serial()) {
                device = entry.hDevice;
                model = entry.nModelIndex;
                break;
            }
        }
        SendMessage(m_wizard->GetSafeHwnd(), UWM_TARGET_CHANGED, static_cast<WPARAM>(device),
                    model);
    }
    if (m_entries.empty()) {
        PostMessage(m_hParent, UWM_SELECTION_SHOWN, 0, 0);
        m_marker.hide();
        OnCancel();
    }
}

namespace {

// The monitor reports the colours a display-pipeline output is given when its
// EDID has none that can be used.
bool ReportsAssumedColours(std::int32_t device)
{
    const int codes[4] = {feature::kChromaRed, feature::kChromaGreen, feature::kChromaBlue,
                          feature::kChromaWhite};
    for (int i = 0; i < 4; ++i) {
        std::uint8_t b[4] = {};
        if (!ReadFeatureArray(device, feature::kPageMain, codes[i], b, 4)) {
            return false;
        }
        const std::uint32_t v =
            b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
        if (v != feature::kAssumedChroma[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

void CMonSelDlg::EnumerateMonitors()
{
    CMonitorAccessGuard guard;
    m_entries.clear();
    const int count = QrmUpdate();
    for (int i = 0; i < count; ++i) {
        std::int32_t device = 0;
        if (QrmRetrieve(i, &device) < 0) {
            continue;
        }
        std::string serial;
        std::string model;
        if (!ReadIdentity(device, serial, model)) {
            qCWarning(lcMonitor,
                      "monitor %d of %d does not report its identity: it is left out of the "
                      "selection",
                      i + 1, count);
            continue;
        }
        const int row = FindModelRow(device, model);
        if (row == -1) {
            qCDebug(lcMonitor).noquote()
                << hwlog::MonitorName(model, serial) << "is a model without a simulation";
            continue;
        }
        MonitorEntry entry;
        entry.nModelIndex = row;
        entry.hDevice = device;
        // The serial field is padded with NULs; the monitor's serial is the
        // text before them, as the lock keys and the stored target read it.
        entry.strSerial = serial.c_str();
        entry.strModel = model;
        entry.bAssumedColours = row == kMultistepRow && ReportsAssumedColours(device);
        m_entries.push_back(entry);
    }
}

void CMonSelDlg::ResolveDisplayAreas()
{
    CRegistry registry;
    for (MonitorEntry& entry : m_entries) {
        MonitorInfo info{};
        std::strncpy(info.serial, entry.strSerial.c_str(), sizeof info.serial - 1);
        const int r = QrkGetMonitorInfo(0, &info, 1);
        if (r == QRK_FOUND) {
            entry.nPosX = info.left;
            entry.nPosY = info.top;
            entry.nWidth = info.width;
            entry.nHeight = info.height;
            entry.nColors = info.colorDepth;
            entry.bAutoArea = 1;
            continue;
        }
        const std::string key = entry.ManualKey();
        entry.nPosX = registry.GetManualPosX(key);
        entry.nPosY = registry.GetManualPosY(key);
        entry.nWidth = registry.GetManualWidth(key);
        entry.nHeight = registry.GetManualHeight(key);
        entry.bAutoArea = 0;
        if (entry.HasArea()) {
            MonitorInfo here{};
            if (QrkGetMonitorInfoFromPoint(entry.nPosX, entry.nPosY, &here) != QRK_FOUND) {
                entry.nPosX = entry.nPosY = entry.nWidth = entry.nHeight = 0;
                entry.nColors = 0;
                continue;
            }
            entry.nColors = here.colorDepth;
            // A stored area is used only while a display still has exactly
            // that rectangle.
            if (here.left != entry.nPosX || here.top != entry.nPosY || here.width != entry.nWidth ||
                here.height != entry.nHeight) {
                entry.nPosX = entry.nPosY = entry.nWidth = entry.nHeight = 0;
                entry.nColors = 0;
            }
        } else if (r == QRK_CANDIDATE) {
            entry.nPosX = info.left;
            entry.nPosY = info.top;
            entry.nWidth = info.width;
            entry.nHeight = info.height;
            entry.nColors = info.colorDepth;
        }
    }
}

int CMonSelDlg::TargetIndex() const
{
    if (m_hCurrentDevice == 0) {
        return -1;
    }
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].hDevice == m_hCurrentDevice) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int CMonSelDlg::SelectedRow() const
{
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    return selected.isEmpty() ? -1 : m_list->indexOfTopLevelItem(selected.front());
}

void CMonSelDlg::SelectRow(int row)
{
    QTreeWidgetItem* item = m_list->topLevelItem(row);
    if (!item) {
        return;
    }
    m_list->setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
    item->setSelected(true);
}

void CMonSelDlg::RefreshList()
{
    const int selected = SelectedRow();
    const QString remembered = selected >= 0 ? m_list->topLevelItem(selected)->text(2) : QString();
    {
        // Emptying the list is no selection change of the user's.
        const QSignalBlocker block(m_list->selectionModel());
        m_list->clear();
    }
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const MonitorEntry& entry = m_entries[i];
        auto* item = new QTreeWidgetItem();
        item->setText(0, entry.hDevice == m_hCurrentDevice
                             ? hwstrings::LoadString(hwstrings::IDS_MONITOR_SELECTED)
                             : QString());
        item->setText(1, QString::fromLatin1(entry.strModel.data(),
                                             static_cast<qsizetype>(entry.strModel.size())));
        item->setText(2, SerialText(entry.strSerial));
        QString status =
            !entry.HasArea()  ? hwstrings::LoadString(hwstrings::IDS_CAPTURE_NOT_AVAILABLE)
            : entry.bAutoArea ? hwstrings::LoadString(hwstrings::IDS_CAPTURE_AVAILABLE)
                              : hwstrings::LoadString(hwstrings::IDS_CAPTURE_AVAILABLE_MANUAL);
        if (entry.bAssumedColours) {
            // The widest column: the model's is too narrow for a note.
            status = hwstrings::LoadString(hwstrings::IDS_SRGB_ASSUMED).arg(status);
        }
        item->setText(3, status);
        m_list->addTopLevelItem(item);
    }
    m_list->SetBoldRow(TargetIndex());
    if (isVisible() && selected >= 0) {
        for (int row = 0; row < m_list->topLevelItemCount(); ++row) {
            if (m_list->topLevelItem(row)->text(2) == remembered) {
                SelectRow(row);
                break;
            }
        }
    }
    const int w = m_list->width();
    m_list->setColumnWidth(0, w / 6);
    m_list->setColumnWidth(1, w / 5);
    m_list->setColumnWidth(2, w / 5);
}

void CMonSelDlg::SaveTarget(const MonitorEntry& entry)
{
    CRegistry registry;
    registry.SetTargetSerial(entry.strSerial);
    registry.SetTargetProduct(entry.strModel);
    registry.SetTargetPosX(entry.nPosX);
    registry.SetTargetPosY(entry.nPosY);
    registry.SetTargetWidth(static_cast<std::uint32_t>(entry.nWidth));
    registry.SetTargetHeight(static_cast<std::uint32_t>(entry.nHeight));
    registry.SetTargetColors(entry.nColors);
}

void CMonSelDlg::SaveManualSetting(const MonitorEntry& entry)
{
    CRegistry registry;
    const std::string key = entry.ManualKey();
    registry.SetManualPosX(key, entry.nPosX);
    registry.SetManualPosY(key, entry.nPosY);
    registry.SetManualWidth(key, entry.nWidth);
    registry.SetManualHeight(key, entry.nHeight);
}

void CMonSelDlg::StartPolling()
{
    const int target = TargetIndex();
    std::string first;
    std::string second;
    if (target >= 0) {
        first = m_entries[static_cast<size_t>(target)].strSerial;
        second = m_entries[static_cast<size_t>(target)].strModel;
    }
    m_pollingThread.StartPolling(m_hCurrentDevice, m_nCurrentModel, m_hParent, 0, first, second);
}

void CMonSelDlg::ShowMarkerFor(const MonitorEntry& entry)
{
    const QPoint centre = ToScreen(entry.nPosX + entry.nWidth / 2, entry.nPosY + entry.nHeight / 2);
    m_marker.ShowAt(centre.x(), centre.y());
    BringToFront();
}

void CMonSelDlg::BringToFront()
{
    if (isVisible()) {
        raise();
        activateWindow();
    }
}

void CMonSelDlg::OnSelectionChanged(const QItemSelection& selected,
                                    const QItemSelection& deselected)
{
    if (!deselected.isEmpty()) {
        m_btnManual->setEnabled(false);
        m_marker.hide();
    }
    if (selected.isEmpty()) {
        return;
    }
    const int row = SelectedRow();
    if (row < 0 || row >= static_cast<int>(m_entries.size())) {
        m_btnManual->setEnabled(false);
        m_marker.hide();
        return;
    }
    const MonitorEntry& entry = m_entries[static_cast<size_t>(row)];
    m_btnManual->setEnabled(entry.bAutoArea == 0 && m_runWizard != nullptr);
    if (entry.HasArea()) {
        ShowMarkerFor(entry);
    } else {
        m_marker.hide();
    }
}

void CMonSelDlg::OnOK()
{
    int row = SelectedRow();
    if (row < 0 && !m_entries.empty() && CRegistry().GetTargetSerial().empty()) {
        row = 0;
    }
    if (row >= 0 && row < static_cast<int>(m_entries.size()) &&
        m_entries[static_cast<size_t>(row)].hDevice != m_hCurrentDevice) {
        m_pollingThread.Stop();
        const MonitorEntry entry = m_entries[static_cast<size_t>(row)];
        m_hCurrentDevice = entry.hDevice;
        m_nCurrentModel = entry.nModelIndex;
        SaveTarget(entry);
        PostMessage(m_hParent, UWM_TARGET_CHANGED, static_cast<WPARAM>(entry.hDevice),
                    entry.nModelIndex);
        StartPolling();
        RefreshList();
    }
    PostMessage(m_hParent, UWM_SELECTION_SHOWN, 0, 0);
    m_marker.hide();
    QDialog::done(QDialog::Accepted);
}

void CMonSelDlg::OnCancel()
{
    if (!m_entries.empty() && CRegistry().GetTargetSerial().empty()) {
        // Without a stored target the first monitor is better than none.
        OnOK();
        return;
    }
    PostMessage(m_hParent, UWM_SELECTION_SHOWN, 0, 0);
    m_marker.hide();
    QDialog::done(QDialog::Rejected);
}

void CMonSelDlg::OnManualSettings()
{
    const int row = SelectedRow();
    if (row < 0 || row >= static_cast<int>(m_entries.size()) || !m_runWizard) {
        return;
    }
    MonitorEntry copy = m_entries[static_cast<size_t>(row)];
    const bool areaKnown = copy.HasArea();
    if (m_runWizard(copy, areaKnown) != ID_WIZFINISH) {
        return;
    }
    // The wizard runs its own loop: a rescan may have rebuilt the list.
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].hDevice != copy.hDevice) {
            continue;
        }
        m_entries[i] = copy;
        SaveManualSetting(copy);
        if (copy.hDevice == m_hCurrentDevice) {
            SaveTarget(copy);
        }
        RefreshList();
        m_list->clearSelection();
        SelectRow(static_cast<int>(i));
        return;
    }
}

void CMonSelDlg::OnDeviceChange(WPARAM wParam, LPARAM lParam)
{
    const int r = QrmCheckDeviceChange(wParam, lParam);
    if (r == QRM_MAKER_ARRIVED || r == QRM_MAKER_REMOVED) {
        Rescan();
    }
}

void CMonSelDlg::OnDisplayChange()
{
    m_marker.hide();
    QrkFindMonitors(nullptr, 1);
    ResolveDisplayAreas();
    const int target = TargetIndex();
    if (target >= 0) {
        SaveTarget(m_entries[static_cast<size_t>(target)]);
    }
    const int row = SelectedRow();
    if (isVisible() && row >= 0 && row < static_cast<int>(m_entries.size()) &&
        m_entries[static_cast<size_t>(row)].HasArea()) {
        ShowMarkerFor(m_entries[static_cast<size_t>(row)]);
    }
    RefreshList();
}

void CMonSelDlg::OnCloseSelection()
{
    if (m_wizard->Running()) {
        SendMessage(m_wizard->GetSafeHwnd(), UWM_CLOSE_WIZARD, 0, 0);
    }
    OnCancel();
}

void CMonSelDlg::accept()
{
    OnOK();
}

void CMonSelDlg::reject()
{
    OnCancel();
}

void CMonSelDlg::closeEvent(QCloseEvent* event)
{
    event->ignore();
    OnCancel();
}
