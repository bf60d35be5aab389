#pragma once
// Registration of a window for device arrivals and removals. A registered
// window gets WM_DEVICECHANGE with DBT_DEVICEARRIVAL or
// DBT_DEVICEREMOVECOMPLETE in wParam and, in lParam, a device-interface
// broadcast whose path reads "\\?\HID#VID_xxxx&PID_xxxx#<instance>#{class}".
//
// Sources: udev kernel events of USB devices and HID devices (no udev daemon
// needed), and what the program hands over (hotplugsources.h): folders of
// device files, where a new file is a device plugged in and a removed one a
// device unplugged, and the X server's RandR outputs, where an output that is
// connected and has a "CTM" property is a monitor. Devices present when
// watching starts are not announced.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/devicebroadcast.h"
#include "platform/hwexport.h"
#include "platform/messagetypes.h"

typedef void* HDEVNOTIFY;

enum : DWORD { DEVICE_NOTIFY_WINDOW_HANDLE = 0, DEVICE_NOTIFY_ALL_INTERFACE_CLASSES = 4 };

// The HID device interface class.
HW_EXPORT void HidD_GetHidGuid(GUID* guid);

// filter: a DEV_BROADCAST_DEVICEINTERFACE_A of at least the header and class
// with device type DBT_DEVTYP_DEVICEINTERFACE; only broadcasts of its class
// reach the window unless flags has DEVICE_NOTIFY_ALL_INTERFACE_CLASSES.
// Null with the last error set when the window or the filter is not valid.
HW_EXPORT HDEVNOTIFY RegisterDeviceNotificationA(HWND recipient, const void* filter, DWORD flags);
HW_EXPORT bool UnregisterDeviceNotification(HDEVNOTIFY handle);

// The path text of a HID device interface; bytes of the instance outside
// [A-Za-z0-9.-] are written as %XX, so a file or kernel name can shape
// nothing but its own part of the text.
HW_EXPORT std::string HidInterfacePath(uint16_t vendor, uint16_t product,
                                       const std::string& instance);

// A complete device-interface broadcast for the path.
HW_EXPORT std::vector<unsigned char> DeviceInterfaceBroadcast(const GUID& classGuid,
                                                              const std::string& path);
