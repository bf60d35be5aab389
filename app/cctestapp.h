#pragma once
// The application object: lives for the whole process and holds the target
// monitor's identity and the flags that keep the user interface from
// re-entering itself. The controller writes these fields; the other windows
// and the polling thread read them.
#include <QString>

#include <cstdint>
#include <string>

#include "engine/apply/targetmonitor.h"
#include "platform/cnamedmutex.h"
#include "platform/messagetypes.h"
#include "windows/vocab/dialogids.h"

class QWidget;

// Message-box styles of the string-table messages.
enum : unsigned {
    MB_OK = 0x00,
    MB_YESNO = 0x04,
    MB_ICONERROR = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONWARNING = 0x30,
    MB_ICONINFORMATION = 0x40,
    MB_DEFBUTTON2 = 0x100,
};

class CCTestApp {
public:
    CCTestApp();
    ~CCTestApp();
    CCTestApp(const CCTestApp&) = delete;
    CCTestApp& operator=(const CCTestApp&) = delete;

    // The one instance, or null outside its lifetime.
    static CCTestApp* Instance();

    enum class InstanceCheck { First, AlreadyRunning, NoMutex };
    // Takes the machine-wide single-instance mutex (string 132) and keeps it
    // for the object's life. A mutex left by a killed instance does not count.
    InstanceCheck TakeInstanceMutex();

    // The program runs on X11 only: true when no X display can be opened.
    static bool IsOsTooOld();

    // The string-table message with its fixed style; 0 (nothing shown) for an
    // id outside the style table.
    int ShowAppMessage(UINT id);
    static unsigned MessageStyle(UINT id);
    // A message box of the given style with caption string 127; the answer
    // as IDOK/IDYES/IDNO.
    int MessageBox(const QString& text, unsigned style);

    // The short inter-process lock on the target monitor, never waited for.
    // Both fail when either identity string is empty.
    bool LockTargetMonitor();
    bool UnlockTargetMonitor();
    // The target as a request names it: handle, row and both identity strings.
    TargetMonitor Target() const;

    // Declared in the order the rest of the program knows them.
    std::int32_t m_bBusy = 0;
    std::int32_t m_bSettingsOpen = 0;
    std::int32_t m_bHotKeysLoaded = 0;
    bool m_bTargetSelected = false;
    std::int32_t m_hTargetDevice = 0;
    std::string m_strLockName1;
    std::string m_strLockName2;
    std::int32_t m_nModelIndex = 0;
    CNamedMutex m_hInstanceMutex;
    std::int32_t m_bMessageBoxShown = 0;

    // Owner of the message boxes (the controller); may be null.
    QWidget* m_pMainWnd = nullptr;
};
