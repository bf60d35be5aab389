#pragma once
// The process's hot keys and its own X connection for them. The connection is
// opened with the first registration and closed with the last, so the process
// holds no X resources while it has no hot keys.
#include <xcb/xcb.h>

#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/messagetypes.h"

class CHotKeyManager {
public:
    static CHotKeyManager& Instance();

    bool Register(HWND hWnd, int id, UINT modifiers, UINT vk);
    bool Unregister(HWND hWnd, int id);

private:
    struct CConnection;
    struct CRegistration {
        HWND hWnd;
        std::thread::id thread;  // the owner when hWnd is null
        int id;
        UINT modifiers;
        UINT vk;
        uint16_t xModifiers;
        std::vector<xcb_keycode_t> keycodes;
        std::vector<std::pair<xcb_keycode_t, uint16_t>> grabs;  // as taken on the server
    };

    std::shared_ptr<CConnection> ConnectLocked();
    void PurgeGoneWindowsLocked();
    bool OwnedByCaller(const CRegistration& reg, HWND hWnd) const;
    void OnKeyPress(const CConnection* conn, xcb_keycode_t keycode, uint16_t state);
    void OnMappingChanged(CConnection* conn);
    // Grabs the registration's keys under every lock variant; all or nothing.
    // 0 or the X error that refused a grab.
    static uint8_t GrabAll(CConnection& conn, CRegistration& reg);
    static void ReaderLoop(CHotKeyManager* self, CConnection* conn);

    std::mutex m_lock;
    std::shared_ptr<CConnection> m_conn;
    std::vector<CRegistration> m_regs;
};
