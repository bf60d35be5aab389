/*
 * Keeps the state that the whole process shares: the instance pointer, the single-instance mutex
 * and the target monitor's fields. It also shows the message boxes: ShowAppMessage finds the style
 * for an id, and MessageBox turns the style bits into a Qt box and the answer back into IDYES,
 * IDNO or IDOK. The lock methods and Target use the same identity strings, so a lock and a request
 * name the same monitor.
 */
#include "app/cctestapp.h"

#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

#include "engine/apply/targetaccess.h"
#include "platform/x11connection.h"
#include "windows/vocab/stringids.h"
#include "windows/vocab/stringtable.h"

namespace {

CCTestApp* g_instance = nullptr;

}  // namespace

CCTestApp::CCTestApp()
{
    g_instance = this;
}

CCTestApp::~CCTestApp()
{
    // Leaves the pointer alone when a later object has replaced it.
    if (g_instance == this) {
        g_instance = nullptr;
    }
}

CCTestApp* CCTestApp::Instance()
{
    return g_instance;
}

CCTestApp::InstanceCheck CCTestApp::TakeInstanceMutex()
{
    bool existed = false;
    const QByteArray name = hwstrings::LoadString(hwstrings::IDS_INSTANCE_MUTEX).toUtf8();
    if (!m_hInstanceMutex.Create(name.toStdString(), &existed)) {
        return InstanceCheck::NoMutex;
    }
    if (existed) {
        m_hInstanceMutex.Close();
        return InstanceCheck::AlreadyRunning;
    }
    return InstanceCheck::First;
}

bool CCTestApp::IsOsTooOld()
{
    return !hwx11::Connection::Open(nullptr);
}

unsigned CCTestApp::MessageStyle(UINT id)
{
    switch (id) {
        case 129:
        case 133:
        case 134:
        case 190:
            return MB_ICONERROR;
        case 135:
            return MB_ICONWARNING;
        case 136:
        case 208:
            return MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2;
        case 205:
            return MB_ICONINFORMATION;
        default:
            return 0;
    }
}

int CCTestApp::ShowAppMessage(UINT id)
{
    const unsigned style = MessageStyle(id);
    // 0 doubles as "not in the table", so a plain OK box without an icon cannot be had through an
    // id.
    if (style == 0) {
        return 0;
    }
    return MessageBox(hwstrings::LoadString(id), style);
}

int CCTestApp::MessageBox(const QString& text, unsigned style)
{
    QMessageBox box(m_pMainWnd && m_pMainWnd->isVisible() ? m_pMainWnd : nullptr);
    box.setWindowTitle(hwstrings::LoadString(hwstrings::IDS_APP_TITLE));
    box.setText(text);
    // The warning style carries the question bit too, so it is tested first.
    if ((style & 0x70) == MB_ICONWARNING) {
        box.setIcon(QMessageBox::Warning);
    } else if (style & MB_ICONERROR) {
        // MB_ICONWARNING (0x30) contains this bit (0x10) as well; without the masked test above, a
        // warning would appear as an error.
        box.setIcon(QMessageBox::Critical);
    } else if (style & MB_ICONQUESTION) {
        box.setIcon(QMessageBox::Question);
    } else if (style & MB_ICONINFORMATION) {
        box.setIcon(QMessageBox::Information);
    }
    if (style & MB_YESNO) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton((style & MB_DEFBUTTON2) ? QMessageBox::No : QMessageBox::Yes);
        // Escape or closing the box counts as No.
        box.setEscapeButton(QMessageBox::No);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
        box.setDefaultButton(QMessageBox::Ok);
    }
    // Set while exec runs its own event loop; the tray handler and RunMenuCommand test it and open
    // no menu over the box.
    m_bMessageBoxShown = 1;
    const int answer = box.exec();
    m_bMessageBoxShown = 0;
    switch (answer) {
        case QMessageBox::Yes:
            return IDYES;
        case QMessageBox::No:
            return IDNO;
        default:
            return IDOK;
    }
}

bool CCTestApp::LockTargetMonitor()
{
    // Without the leading :: the name would find this method, which takes no arguments.
    return ::LockTargetMonitor(m_strLockName1, m_strLockName2);
}

bool CCTestApp::UnlockTargetMonitor()
{
    return ::UnlockTargetMonitor(m_strLockName1, m_strLockName2);
}

TargetMonitor CCTestApp::Target() const
{
    return TargetMonitor{m_hTargetDevice, m_nModelIndex, m_strLockName1, m_strLockName2};
}
