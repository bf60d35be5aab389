#include "app/cfloatingwindow.h"

#include "app/cctestapp.h"
#include "app/cctestdlg.h"
#include "app/typerequestlog.h"
#include "windows/cfloatingctrl.h"

CFloatingWindow::CFloatingWindow(CCTestDlg& controller, CCTestApp& app)
    : m_controller(controller), m_window(std::make_unique<CFloatingCtrl>(controller.GetSafeHwnd()))
{
    m_window->SetTypeRequest([&app](int type, const std::function<TypeRequestResult()>& apply) {
        // A click takes the short lock and nothing else first: the
        // buttons are disabled while the monitor is not ready.
        static constexpr TypeRequestStep kOrder[] = {TypeRequestStep::ShortLock};
        const TargetMonitor target = app.Target();
        bool applied = false;
        const TypeRequestResult result = RunTypeRequest(target, kOrder, {}, [&] {
            applied = true;
            return apply();
        });
        if (!applied) {
            // What the apply step met is said by the controller.
            LogTypeRequest(target, type, result);
        }
        return result;
    });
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
