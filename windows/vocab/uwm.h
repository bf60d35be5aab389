#pragma once
// The program's own window messages. Their names and values are the ones the
// program's windows have always exchanged; WM_USER+3 is not used.
#include "platform/messagetypes.h"

enum : UINT {
    UWM_REQUEST_TYPE = WM_USER + 1,       // wParam 1 user request / 0 re-apply, lParam type
    UWM_FLOATING_SHOWN = WM_USER + 2,     // the floating window was shown or hidden
    UWM_MODE_CHANGED = WM_USER + 4,       // the polling thread saw the colour mode change
    UWM_MATRIX_CHANGED = WM_USER + 5,     // ... the monitor's matrix change
    UWM_CONFLICT_STATE = WM_USER + 6,     // wParam 1 a conflicting application runs, 0 none
    UWM_MONITOR_READY = WM_USER + 7,      // wParam 1 ready, 0 not ready
    UWM_TARGET_CHANGED = WM_USER + 8,     // wParam device handle (0 none), lParam model row
    UWM_CLOSE_WIZARD = WM_USER + 9,       // the manual setting wizard must close
    UWM_SELECTION_SHOWN = WM_USER + 10,   // wParam 5 selection dialog shown, 0 closed
    UWM_CLOSE_SELECTION = WM_USER + 11,   // the selection dialog must close
    UWM_PROMPT_SELECTION = WM_USER + 12,  // monitors found but no target recorded
    UWM_STATUS_CHANGED = WM_USER + 13,    // bit 3 of the status setting changed
    UWM_TRAY_NOTIFY = WM_USER + 100,      // tray icon callback, lParam the mouse message
};

// The show command that ShowSelection and UWM_SELECTION_SHOWN use.
inline constexpr WPARAM kSelectionShown = 5;
