#pragma once
// System-wide hot keys. A combination is taken on the X server for the whole
// session; pressing it posts WM_HOTKEY to the window with the identifier in
// wParam and, in lParam, the modifiers (MOD_*) in the low word and the
// virtual-key code in the high word.
//
// A null window registers for the calling thread: the combination is taken
// and held, but there is no thread queue to deliver it to. Identifiers are
// per window (or thread); one combination can be held only once per process.
// Hot keys of a window that has gone are dropped the next time the table is
// touched or the key is pressed.
#include "platform/hwexport.h"
#include "platform/messagetypes.h"

// The stored hot-key modifiers (the hot-key control's Shift 1, Ctrl 2, Alt 4)
// and the ones RegisterHotKey and WM_HOTKEY carry (MOD_ALT 1, MOD_CONTROL 2,
// MOD_SHIFT 4) differ only in where Shift and Alt sit, so one swap converts
// either way. Every other bit goes: the control's extended-key bit says
// nothing about the combination, and MOD_WIN has no place in the control.
inline constexpr UINT SwapModifiers(UINT modifiers)
{
    return ((modifiers & 1u) << 2) | ((modifiers >> 2) & 1u) | (modifiers & 2u);
}

// False with the last error set: ERROR_HOTKEY_ALREADY_REGISTERED when this
// process or another X client holds the combination (nothing stays taken),
// ERROR_INVALID_WINDOW_HANDLE, ERROR_INVALID_PARAMETER for modifiers other than
// MOD_ALT, MOD_CONTROL, MOD_SHIFT and MOD_WIN or a key code above 0xFF,
// ERROR_DEVICE_NOT_AVAILABLE without an X display.
HW_EXPORT bool RegisterHotKey(HWND hWnd, int id, UINT fsModifiers, UINT vk);

// Drops every combination registered under the window (or calling thread) and
// identifier; false with ERROR_HOTKEY_NOT_REGISTERED when there is none.
HW_EXPORT bool UnregisterHotKey(HWND hWnd, int id);
