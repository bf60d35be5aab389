#include "libdevwatch/libdevwatch.h"

#include <map>

#include "platform/devicenotify.h"

namespace {

// Window -> the system's notification handle. Only the window's own thread
// calls in, so the table takes no lock.
std::map<HWND, HDEVNOTIFY> g_registrations;

}  // namespace

int QrmRegisterDevNotify(HWND window)
{
    if (!window) {
        return QRM_NO_WINDOW;
    }
    if (g_registrations.count(window)) {
        return QRM_REGISTERED;
    }
    GUID hid;
    HidD_GetHidGuid(&hid);
    DEV_BROADCAST_DEVICEINTERFACE_A filter{};
    filter.dbcc_size = sizeof filter;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = hid;
    HDEVNOTIFY handle = RegisterDeviceNotificationA(window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
    if (!handle) {
        return QRM_REFUSED;
    }
    g_registrations.emplace(window, handle);
    return QRM_OK;
}

int QrmUnregisterDevNotify(HWND window)
{
    if (!window) {
        return QRM_NO_WINDOW;
    }
    const auto it = g_registrations.find(window);
    if (it == g_registrations.end()) {
        return QRM_NOT_REGISTERED;
    }
    if (!UnregisterDeviceNotification(it->second)) {
        return QRM_REFUSED;
    }
    g_registrations.erase(it);
    return QRM_OK;
}
