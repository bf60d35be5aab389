#pragma once
// Ties a monitor to the desktop area that shows it when the displays cannot
// tell: the monitor shows its menu, the user drags this wizard onto the
// screen that shows it, and the display under the wizard becomes the area.
// The same wizard withdraws a manual area. The caller's values change only
// when the user ends with Finish.
#include <QWizard>
#include <cstdint>
#include <functional>
#include <string>

#include "libpanelinfo/libpanelinfo.h"
#include "platform/cmessagetarget.h"
#include "windows/vocab/dialogids.h"

class CManualSettingSelectPage;
class CManualSettingMovePage;
class CManualSettingSettingFinishPage;
class CManualSettingReleaseFinishPage;
class CManualSettingFailedFinishPage;

class CManualSettingWizard : public QWizard, public CMessageTarget {
    Q_OBJECT
public:
    enum Page : int {
        kSelectPage = 0,
        kMovePage = 1,
        kSettingFinishPage = 2,
        kReleaseFinishPage = 3,
        kFailedFinishPage = 4,
    };

    // Finds the display a window rectangle lies on (virtual-screen
    // coordinates, the primary's corner at 0,0): QRK_FOUND with the record
    // filled, else a failure. libpanelinfo's lookup unless a test sets one.
    using DisplayLookup = std::function<int(QrkRect rect, MonitorInfo* info)>;

    explicit CManualSettingWizard(QWidget* parent = nullptr);
    ~CManualSettingWizard() override;

    // Runs the wizard modally from page 0. ID_WIZFINISH when the user ended
    // with Finish (the five values are then the new area, or all 0 for none),
    // IDCANCEL otherwise and at once when a pointer is null. pos points to
    // left and top.
    int RunWizard(std::int32_t device, const std::string& serial, std::int32_t* pos,
                  std::int32_t* width, std::int32_t* height, std::uint16_t* colors, bool areaKnown);

    // UWM_TARGET_CHANGED (wParam the device handle, 0 = gone) and
    // UWM_CLOSE_WIZARD.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    int nextId() const override;
    void accept() override;
    void reject() override;

    std::int32_t Device() const { return m_hDevice; }
    const std::string& Serial() const { return m_strSerial; }
    bool AreaKnown() const { return m_bAreaKnown != 0; }
    bool Running() const { return m_running; }
    void SetDisplayLookup(DisplayLookup lookup) { m_lookup = std::move(lookup); }

    // Page 1's Next: looks up the display under the wizard window; the next
    // page follows from the result.
    void LookUpDisplay();
    bool DisplayFound() const { return m_found; }

private:
    void OnCurrentIdChanged(int id);
    void ShowButtonsOf(int id);
    void CloseFromOutside();

    std::int32_t m_hDevice = 0;
    std::string m_strSerial;
    std::int32_t* m_pPos = nullptr;
    std::int32_t* m_pWidth = nullptr;
    std::int32_t* m_pHeight = nullptr;
    std::uint16_t* m_pColors = nullptr;
    int m_bAreaKnown = 0;

    // What page 1 found, handed to the caller only by Finish on page 2.
    bool m_found = false;
    bool m_lookedUp = false;
    MonitorInfo m_foundInfo{};
    int m_currentId = -1;
    bool m_running = false;
    DisplayLookup m_lookup;

    CManualSettingSelectPage* m_selectPage;
    CManualSettingMovePage* m_movePage;
    CManualSettingSettingFinishPage* m_settingFinishPage;
    CManualSettingReleaseFinishPage* m_releaseFinishPage;
    CManualSettingFailedFinishPage* m_failedFinishPage;
};
