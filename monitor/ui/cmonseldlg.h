#pragma once
// The register of the monitors the program can drive and the place where the
// user picks the target: it finds the supported monitors, ties each to the
// desktop area that shows it, stores the target, tells the controller, and
// runs the polling thread for it. Modeless and long-lived; OK and Cancel only
// hide it.

#include <QDialog>
#include <QMetaObject>
#include <functional>
#include <memory>
#include <vector>

#include "monitor/discovery/cpollingthread.h"
#include "monitor/discovery/monitorentry.h"
#include "platform/cmessagetarget.h"
#include "windows/cindicatordlg.h"
#include "windows/vocab/dialogids.h"

class QPushButton;
class QScreen;
class QItemSelection;
class CCustomDrawList;
class CManualSettingWizard;

class CMonSelDlg : public QDialog, public CMessageTarget {
    Q_OBJECT
public:
    static constexpr int IDD = 165;
    static constexpr int IDC_MONITOR_LIST = 1093;
    static constexpr int IDC_MANUAL_SETTINGS = 1094;
    static constexpr int SW_HIDE = 0;
    static constexpr int SW_SHOW = 5;

    // parent: the controller's handle; it receives UWM_TARGET_CHANGED,
    // UWM_SELECTION_SHOWN, UWM_PROMPT_SELECTION and the polling reports.
    // Constructing does the dialog's initialisation (marker, list set-up,
    // device-notification registration, placement), hidden.
    explicit CMonSelDlg(HWND parent, QWidget* parentWidget = nullptr);
    ~CMonSelDlg() override;

    void RescanAndSaveTarget();
    void ShowSelection(int showCommand);
    bool IsShown() const;
    int MonitorCount() const;
    void IgnoreNextMatrixChange();
    // See CPollingThread::AcceptMatrixInForce.
    bool AcceptMatrixInForce(const std::function<bool()>& stillShown);
    // Stops polling, ends the device notifications and releases the monitor
    // library; once.
    void Destroy();

    // The manual setting wizard; the dialog's own wizard unless replaced.
    // Without a runner button 1094 stays disabled.
    using WizardRunner =
        std::function<int /*12325 = Finish*/ (MonitorEntry& entry, bool areaKnown)>;
    void SetWizardRunner(WizardRunner runner);

    // WM_DEVICECHANGE, WM_DISPLAYCHANGE, UWM_CLOSE_SELECTION, and WM_COMMAND
    // with the ids of OK, Cancel and "Manual Settings...".
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // What the dialog holds, for the controller's menus and for tests.
    const std::vector<MonitorEntry>& Entries() const { return m_entries; }
    std::int32_t CurrentDevice() const { return m_hCurrentDevice; }
    int CurrentModel() const { return m_nCurrentModel; }
    CCustomDrawList* List() const { return m_list; }
    QPushButton* ManualButton() const { return m_btnManual; }
    QPushButton* OkButton() const { return m_btnOk; }
    QPushButton* CancelButton() const { return m_btnCancel; }
    CIndicatorDlg& Marker() { return m_marker; }
    CPollingThread& PollingThread() { return m_pollingThread; }

    void accept() override;
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildControls();
    void SetUpList();
    void PlaceOnPrimary();
    void WatchScreens();
    void WatchScreen(QScreen* screen);
    void QueueDisplayChange();

    void Rescan();
    // The entry of the recorded target: the first with its serial, unless a
    // later one with that serial is shown at the recorded position.
    const MonitorEntry* FindRecordedTarget(const std::string& serial, int posX, int posY) const;
    void EnumerateMonitors();
    void ResolveDisplayAreas();
    void RefreshList();
    void SaveTarget(const MonitorEntry& entry);
    void SaveManualSetting(const MonitorEntry& entry);
    void StartPolling();
    int TargetIndex() const;
    int SelectedRow() const;
    void SelectRow(int row);
    void ShowMarkerFor(const MonitorEntry& entry);
    void BringToFront();

    void OnSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
    void OnOK();
    void OnCancel();
    void OnManualSettings();
    void OnDeviceChange(WPARAM wParam, LPARAM lParam);
    void OnDisplayChange();
    void OnCloseSelection();

    HWND m_hParent;
    CCustomDrawList* m_list = nullptr;
    QPushButton* m_btnManual = nullptr;
    QPushButton* m_btnOk = nullptr;
    QPushButton* m_btnCancel = nullptr;
    CPollingThread m_pollingThread;
    std::unique_ptr<CManualSettingWizard> m_wizard;
    CIndicatorDlg m_marker;
    std::vector<MonitorEntry> m_entries;
    std::int32_t m_hCurrentDevice = 0;
    int m_nCurrentModel = -1;

    WizardRunner m_runWizard;
    bool m_destroyed = false;
    bool m_displayChangeQueued = false;
    std::vector<QMetaObject::Connection> m_screenConnections;
};
