#pragma once
// Tells a window when one of the maker's USB devices is plugged in or
// removed. The window registers once, gets WM_DEVICECHANGE for every HID
// device interface that comes or goes, and hands each such message to
// QrmCheckDeviceChange. All calls come from the thread that owns the window.
//
// The maker's devices are those whose device path holds one of the vendor
// identifiers VID_3A7C, VID_3A7D or VID_3A7E (upper-case hex, as the path is
// compared); virtual monitors are VID_3A7C, product 0x7F01, and the outputs
// of the display pipeline (a driver's colour matrix on X11) VID_3A7D, product
// 0x7F02.
#include "platform/messagetypes.h"

#define QRM_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

// QRM_OK is shared with the other QRM libraries' headers; whichever is
// included first declares it.
#ifndef QRM_OK_DECLARED
#define QRM_OK_DECLARED
enum { QRM_OK = 0 };
#endif

// Results; the failures are the 32-bit values 0x80000000, 0x80000001,
// 0x80000004 and 0x80000005, negative as int.
enum {
    QRM_REFUSED = -0x7fffffff - 1,     // the system refused (the entry stays on unregister)
    QRM_NO_WINDOW = -0x7fffffff,       // no window given
    QRM_REGISTERED = -0x7ffffffc,      // the window is already registered
    QRM_NOT_REGISTERED = -0x7ffffffb,  // the window is not registered
};

// Answers of QrmCheckDeviceChange.
enum { QRM_MAKER_ARRIVED = 0, QRM_MAKER_REMOVED = 1, QRM_OTHER = 2 };

QRM_EXPORT int QrmRegisterDevNotify(HWND window);
QRM_EXPORT int QrmUnregisterDevNotify(HWND window);
// event and data: wParam and lParam of WM_DEVICECHANGE as the window got them.
QRM_EXPORT int QrmCheckDeviceChange(WPARAM event, LPARAM data);

#ifdef __cplusplus
}
#endif
