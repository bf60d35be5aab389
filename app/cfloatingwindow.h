#pragma once
// The floating palette as the controller drives it. The palette asks for a
// type through the one type-request path, under the short lock on the target
// monitor's two identity strings.
#include <memory>

#include "app/ifloatingwindow.h"

class CCTestDlg;
class CCTestApp;
class CFloatingCtrl;

class CFloatingWindow : public IFloatingWindow {
public:
    CFloatingWindow(CCTestDlg& controller, CCTestApp& app);
    ~CFloatingWindow() override;

    void SetType(int type) override;
    void EnableTypeButtons(bool enable) override;
    bool IsShown() const override;
    void Show() override;
    void Hide() override;
    void EndDrag() override;

    CFloatingCtrl& Window() const { return *m_window; }

private:
    CCTestDlg& m_controller;
    std::unique_ptr<CFloatingCtrl> m_window;
};
