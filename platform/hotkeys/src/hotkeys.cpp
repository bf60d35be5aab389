#include "hotkeys.h"

#include "chotkeymanager.h"

bool RegisterHotKey(HWND hWnd, int id, UINT fsModifiers, UINT vk)
{
    return CHotKeyManager::Instance().Register(hWnd, id, fsModifiers, vk);
}

bool UnregisterHotKey(HWND hWnd, int id)
{
    return CHotKeyManager::Instance().Unregister(hWnd, id);
}
