#pragma once
// The process's one watcher of device arrivals and removals. It runs its own
// thread from the first registration to the last and posts every event to
// the registered windows.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/devicenotify.h"
#include "platform/hotplugsources.h"

class HW_EXPORT CHotPlugSource {
public:
    struct CDeviceEvent {
        UINT event = 0;  // DBT_DEVICEARRIVAL or DBT_DEVICEREMOVECOMPLETE
        std::string path;
    };

    static CHotPlugSource& Instance();

    HDEVNOTIFY Register(HWND recipient, const GUID& classGuid, bool allClasses);
    bool Unregister(HDEVNOTIFY handle);

    // What a kernel uevent means here: an added or removed HID device (vendor
    // and product from HID_ID) or USB device (from PRODUCT). False for every
    // other event, so one plug-in gives one event per device and function.
    static bool TranslateUevent(const std::string& action, const std::string& subsystem,
                                const std::string& devtype, const std::string& sysname,
                                const std::string& hidId, const std::string& product,
                                CDeviceEvent* out);

    CHotPlugSource(const CHotPlugSource&) = delete;
    CHotPlugSource& operator=(const CHotPlugSource&) = delete;

private:
    CHotPlugSource() = default;
    struct CWatcher;
    struct CRegistration {
        HWND recipient;
        GUID classGuid;
        bool allClasses;
    };

    void Deliver(const CDeviceEvent& event);

    std::mutex m_lock;
    std::map<uintptr_t, CRegistration> m_registrations;
    uintptr_t m_nextHandle = 0x100;
    std::unique_ptr<CWatcher> m_watcher;
};
