#include "platform/devicenotify.h"

#include <cstddef>
#include <cstring>

#include "platform/chotplugsource.h"
#include "platform/cmessagetarget.h"
#include "platform/lasterror.h"

HDEVNOTIFY RegisterDeviceNotificationA(HWND recipient, const void* filter, DWORD flags)
{
    if (!recipient || !IsWindow(recipient)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    const size_t needed = offsetof(DEV_BROADCAST_DEVICEINTERFACE_A, dbcc_name);
    DEV_BROADCAST_DEVICEINTERFACE_A head{};
    if (filter) {
        std::memcpy(&head, filter, sizeof(DEV_BROADCAST_HDR));
    }
    if (!filter || head.dbcc_size < needed || head.dbcc_devicetype != DBT_DEVTYP_DEVICEINTERFACE ||
        (flags & ~DWORD{DEVICE_NOTIFY_ALL_INTERFACE_CLASSES}) != DEVICE_NOTIFY_WINDOW_HANDLE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::memcpy(&head, filter, needed);
    return CHotPlugSource::Instance().Register(recipient, head.dbcc_classguid,
                                               (flags & DEVICE_NOTIFY_ALL_INTERFACE_CLASSES) != 0);
}

bool UnregisterDeviceNotification(HDEVNOTIFY handle)
{
    if (!CHotPlugSource::Instance().Unregister(handle)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    return true;
}
