#include "app/cmonselection.h"

#include "monitor/ui/cmonseldlg.h"

CMonSelection::CMonSelection(HWND parent) : m_dialog(std::make_unique<CMonSelDlg>(parent)) {}

CMonSelection::~CMonSelection() = default;

HWND CMonSelection::GetSafeHwnd() const
{
    return m_dialog->GetSafeHwnd();
}

void CMonSelection::RescanAndSaveTarget()
{
    m_dialog->RescanAndSaveTarget();
}

void CMonSelection::ShowSelection(int showCommand)
{
    m_dialog->ShowSelection(showCommand);
}

bool CMonSelection::IsShown() const
{
    return m_dialog->IsShown();
}

int CMonSelection::MonitorCount() const
{
    return m_dialog->MonitorCount();
}

void CMonSelection::IgnoreNextMatrixChange()
{
    m_dialog->IgnoreNextMatrixChange();
}

void CMonSelection::AcceptMatrixInForce(const std::function<bool()>& stillShown)
{
    m_dialog->AcceptMatrixInForce(stillShown);
}

void CMonSelection::Destroy()
{
    m_dialog->Destroy();
}

void CMonSelection::Raise()
{
    m_dialog->raise();
    m_dialog->activateWindow();
}
