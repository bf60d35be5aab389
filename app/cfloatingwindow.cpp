#include "cfloatingwindow.h"

#include "cctestapp.h"
#include "cctestdlg.h"
#include "cfloatingctrl.h"

CFloatingWindow::CFloatingWindow(CCTestDlg& controller, CCTestApp& app)
    : m_controller(controller), m_window(std::make_unique<CFloatingCtrl>(controller.GetSafeHwnd()))
{
    m_window->SetTargetLock(
        {[&app] { return app.LockTargetMonitor(); }, [&app] { app.UnlockTargetMonitor(); }});
}

CFloatingWindow::~CFloatingWindow() = default;

void CFloatingWindow::SetType(int type)
{
    m_window->SetType(type);
}

void CFloatingWindow::EnableTypeButtons(bool enable)
{
    m_window->EnableTypeButtons(enable);
}

bool CFloatingWindow::IsShown() const
{
    return m_window->IsShown();
}

void CFloatingWindow::Show()
{
    m_window->show();
    m_window->raise();
}

void CFloatingWindow::Hide()
{
    if (m_controller.IsDestroyed()) {
        // The program is ending: the window goes with it, which is no
        // choice of the user's, so the stored visibility stays.
        m_window->Dismiss();
        return;
    }
    m_window->hide();
}

void CFloatingWindow::EndDrag()
{
    SendMessage(m_window->GetSafeHwnd(), WM_LBUTTONUP, 0, 0);
}
