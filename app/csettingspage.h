#pragma once
// The settings dialog's controls as the controller's client area: the
// picture, the hot-key fields, the check boxes and OK. Edits of a hot key
// follow the rules of the page's panel; everything else goes back to the
// controller.
#include "app/isettingspage.h"
#include "windows/csettingshost.h"

class CCTestApp;
class CCTestDlg;
class CSettingsPanel;

class CSettingsPage : public ISettingsPage, public CSettingsHost {
public:
    CSettingsPage(CCTestDlg& controller, CCTestApp& app);
    ~CSettingsPage() override;

    void Layout() override;
    void ShowHotKey(int type, std::uint16_t vk, std::uint16_t modifiers) override;
    void SetFloatingChecked(bool checked) override;
    bool IsSplashChecked() const override;

    CParameter& TypeParameter(int type) override;
    bool IsEditingSettings() const override;
    bool RegisterTypeHotKey(int type) override;
    void UnregisterTypeHotKey(int type) override;
    int ShowAppMessage(UINT id) override;
    bool IsTritanEnabled() const override;

    CSettingsPanel& Panel() const { return *m_panel; }

private:
    CCTestDlg& m_controller;
    CCTestApp& m_app;
    CSettingsPanel* m_panel;  // a child of the controller's window
};
