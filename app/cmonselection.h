#pragma once
// The monitor selection dialog as the controller sees it.
#include <memory>

#include "app/iselectiondialog.h"

class CMonSelDlg;

class CMonSelection : public ISelectionDialog {
public:
    // parent: the controller's handle, which receives the dialog's reports.
    explicit CMonSelection(HWND parent);
    ~CMonSelection() override;

    HWND GetSafeHwnd() const override;
    void RescanAndSaveTarget() override;
    void ShowSelection(int showCommand) override;
    bool IsShown() const override;
    int MonitorCount() const override;
    void IgnoreNextMatrixChange() override;
    void AcceptMatrixInForce(const std::function<bool()>& stillShown) override;
    void Destroy() override;
    void Raise() override;

    CMonSelDlg& Dialog() { return *m_dialog; }

private:
    std::unique_ptr<CMonSelDlg> m_dialog;
};
