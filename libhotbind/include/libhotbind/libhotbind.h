#pragma once
// Global hot keys: the two modifier encodings, whether a combination may be a
// hot key, whether it is free, and registration under identifiers the library
// picks. Every argument is read through its pointer and never written.
//
// Results are 32-bit: the check codes below, or 0 for success and
// 0x80000000 for failure with the reason in the thread's last-error value
// (GetLastError of the platform layer).
#include <stdint.h>

#include "platform/messagetypes.h"

#define QRK_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

enum {
    HotKeyValid = 0,     // may be used as a hot key
    HotKeyInvalid = 1,   // modifiers without a key, or a key that cannot serve
    HotKeyNone = 2,      // nothing entered, or a key that clears the entry
    HotKeyReserved = 3,  // kept by the system: F12 or Shift+F12, Ctrl+Alt+F1..F12
    HotKeyFree = 4,      // could be registered right now
    HotKeyInUse = 5      // registering failed (held elsewhere, or refused)
};

// Modifiers as a hot-key field keeps them (HOTKEYF_*).
enum { HOTKEYF_SHIFT = 0x01, HOTKEYF_CONTROL = 0x02, HOTKEYF_ALT = 0x04, HOTKEYF_EXT = 0x08 };

// 0x01000000 for 1.0.0.0, one byte per component from the top.
QRK_EXPORT int32_t QrklibhotbindVer(void);

// Exchange Shift and Alt, keep Ctrl, drop every other bit (extended key,
// Windows key). The same mapping serves both directions.
QRK_EXPORT int32_t QrkHKCModToRHKMod(const uint16_t* hkcModifiers);
QRK_EXPORT int32_t QrkRHKModToHKCMod(const uint32_t* rhkModifiers);

// HotKeyValid, HotKeyInvalid, HotKeyNone or HotKeyReserved.
QRK_EXPORT int32_t QrkCheckHotKeyCode(const uint32_t* rhkModifiers, const uint32_t* vk);

// HotKeyFree or HotKeyInUse, by a trial registration that is undone at once.
QRK_EXPORT int32_t QrkCheckUnregisteredHotKeyCode(const uint32_t* rhkModifiers, const uint32_t* vk);

// Registration for a window under the lowest free identifier (0-0xBFFF). A
// combination can be registered through the library once per process,
// whichever the window. A refusal because the library already holds the
// combination or has no identifier left leaves the last error as it was.
QRK_EXPORT int32_t QrkRegisterHotKey(const HWND* window, const uint32_t* rhkModifiers,
                                     const uint32_t* vk);
// ERROR_HOTKEY_NOT_REGISTERED when the library does not hold the combination.
QRK_EXPORT int32_t QrkUnregisterHotKey(const HWND* window, const uint32_t* rhkModifiers,
                                       const uint32_t* vk);
// Unregisters the old combination (one that was never registered is no
// obstacle) and registers the new one.
QRK_EXPORT int32_t QrkUpdateHotKey(const HWND* window, const uint32_t* oldModifiers,
                                   const uint32_t* oldVk, const uint32_t* newModifiers,
                                   const uint32_t* newVk);

#ifdef __cplusplus
}
#endif
