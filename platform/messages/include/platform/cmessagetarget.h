#pragma once
// Anything that receives window messages: a window, a dialog or a hidden
// controller. The object belongs to the thread that constructed it, which must
// run a Qt event loop for posted messages and must also destroy it.
#include <cstddef>
#include <vector>

#include "platform/hwexport.h"
#include "platform/messagetypes.h"

class CMessageReceiver;

class HW_EXPORT CMessageTarget {
public:
    CMessageTarget();
    virtual ~CMessageTarget();
    CMessageTarget(const CMessageTarget&) = delete;
    CMessageTarget& operator=(const CMessageTarget&) = delete;

    // Never null while the object lives; never handed out again afterwards,
    // so a stale handle reaches nobody.
    HWND GetSafeHwnd() const { return m_hWnd; }

    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) = 0;

private:
    friend class CMessageReceiver;
    HWND m_hWnd;
    CMessageReceiver* m_receiver;
};

// True while the handle names a live target.
HW_EXPORT bool IsWindow(HWND hWnd);

// Queues the message for the target's thread; callable from any thread.
// False (last error ERROR_INVALID_WINDOW_HANDLE) when the target is gone.
HW_EXPORT bool PostMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

// Like PostMessage for messages whose lParam points to a record (a device
// broadcast, say): the layer keeps a copy of the bytes and the handler gets a
// pointer to that copy as lParam, valid while it runs.
HW_EXPORT bool PostMessageWithData(HWND hWnd, UINT message, WPARAM wParam,
                                   std::vector<unsigned char> data);

// Runs the target's WindowProc on its own thread and returns its result. From
// another thread this blocks until the owner has handled the message; 0 when
// the target is gone or goes away before handling it.
HW_EXPORT LRESULT SendMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
