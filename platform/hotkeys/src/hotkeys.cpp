/*
 * Forwards the global hot-key calls to the process-wide manager, which checks arguments and sets
 * the last error.
 */
#include "platform/hotkeys.h"

#include "platform/hotkeys/src/chotkeymanager.h"

bool RegisterHotKey(HWND hWnd, int id, UINT fsModifiers, UINT vk)
{
    return CHotKeyManager::Instance().Register(hWnd, id, fsModifiers, vk);
}

bool UnregisterHotKey(HWND hWnd, int id)
{
    return CHotKeyManager::Instance().Unregister(hWnd, id);
}
