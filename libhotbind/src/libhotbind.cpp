#include "libhotbind/libhotbind.h"

#include <map>
#include <set>
#include <utility>

#include "platform/catomtable.h"
#include "platform/hotkeys.h"
#include "platform/lasterror.h"
#include "platform/virtualkeys.h"

namespace {

constexpr int32_t kOk = 0;
constexpr int32_t kFailed = static_cast<int32_t>(0x80000000u);
constexpr int32_t kLastIdentifier = 0xBFFF;  // the rest belongs to shared libraries
constexpr char kProbeAtomName[] = "{FD816D5D-683B-408c-A7FE-DFB03402DE41}";

// Registrations made through the library, for the whole process. Like the
// platform's own identifiers they are not keyed by window. Callers register
// from one thread only, so the tables take no lock.
std::map<std::pair<uint32_t, uint32_t>, int32_t> g_registered;  // (modifiers, key) -> id
std::set<int32_t> g_identifiers;

bool IsUnusableKey(uint32_t vk)
{
    return (vk >= 0x01 && vk <= 0x07) || (vk >= 0x09 && vk <= 0x1F) || (vk >= 0x21 && vk <= 0x2D) ||
           vk == 0x2F || vk == 0x5F || (vk >= 0x90 && vk <= 0x96) || vk == 0xE5 || vk == 0xF0 ||
           (vk >= 0xF2 && vk <= 0xF4) || vk == 0xFF;
}

}  // namespace

int32_t QrklibhotbindVer(void)
{
    return 0x01000000;
}

int32_t QrkHKCModToRHKMod(const uint16_t* hkcModifiers)
{
    return hkcModifiers ? static_cast<int32_t>(SwapModifiers(*hkcModifiers)) : 0;
}

int32_t QrkRHKModToHKCMod(const uint32_t* rhkModifiers)
{
    return rhkModifiers ? static_cast<int32_t>(SwapModifiers(*rhkModifiers)) : 0;
}

int32_t QrkCheckHotKeyCode(const uint32_t* rhkModifiers, const uint32_t* vk)
{
    if (!rhkModifiers || !vk) {
        return HotKeyInvalid;
    }
    const uint32_t modifiers = *rhkModifiers;
    const uint32_t key = *vk;
    if (key == 0) {
        return modifiers != 0 ? HotKeyInvalid : HotKeyNone;
    }
    if (key == VK_F12 && (modifiers == 0 || modifiers == MOD_SHIFT)) {
        return HotKeyReserved;
    }
    // X servers keep Ctrl+Alt+F1..F12 for switching to the text consoles.
    if (key >= VK_F1 && key <= VK_F12 && modifiers == (MOD_CONTROL | MOD_ALT)) {
        return HotKeyReserved;
    }
    if (key == VK_BACK || key == VK_SPACE || key == VK_DELETE) {
        return HotKeyNone;
    }
    return IsUnusableKey(key) ? HotKeyInvalid : HotKeyValid;
}

int32_t QrkCheckUnregisteredHotKeyCode(const uint32_t* rhkModifiers, const uint32_t* vk)
{
    if (!rhkModifiers || !vk) {
        return HotKeyInUse;
    }
    // An identifier from the shared libraries' range cannot collide with one
    // the calling program chose for its own hot keys.
    const ATOM probe = GlobalAddAtomA(kProbeAtomName);
    if (probe == 0) {
        return HotKeyInUse;
    }
    int32_t result = HotKeyInUse;
    if (RegisterHotKey(nullptr, probe, *rhkModifiers, *vk)) {
        result = UnregisterHotKey(nullptr, probe) ? HotKeyFree : HotKeyInUse;
    }
    GlobalDeleteAtom(probe);
    return result;
}

int32_t QrkRegisterHotKey(const HWND* window, const uint32_t* rhkModifiers, const uint32_t* vk)
{
    if (!window || !rhkModifiers || !vk) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return kFailed;
    }
    const std::pair<uint32_t, uint32_t> combination{*rhkModifiers, *vk};
    if (g_registered.count(combination)) {
        return kFailed;
    }
    int32_t id = 0;
    for (int32_t used : g_identifiers) {
        if (used != id) {
            break;
        }
        ++id;
    }
    if (id > kLastIdentifier) {
        return kFailed;
    }
    if (!RegisterHotKey(*window, id, combination.first, combination.second)) {
        return kFailed;
    }
    g_registered.emplace(combination, id);
    g_identifiers.insert(id);
    return kOk;
}

int32_t QrkUnregisterHotKey(const HWND* window, const uint32_t* rhkModifiers, const uint32_t* vk)
{
    if (!window || !rhkModifiers || !vk) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return kFailed;
    }
    const auto it = g_registered.find({*rhkModifiers, *vk});
    if (it == g_registered.end()) {
        SetLastError(ERROR_HOTKEY_NOT_REGISTERED);
        return kFailed;
    }
    if (!UnregisterHotKey(*window, it->second)) {
        return kFailed;
    }
    g_identifiers.erase(it->second);
    g_registered.erase(it);
    return kOk;
}

int32_t QrkUpdateHotKey(const HWND* window, const uint32_t* oldModifiers, const uint32_t* oldVk,
                        const uint32_t* newModifiers, const uint32_t* newVk)
{
    if (QrkUnregisterHotKey(window, oldModifiers, oldVk) != kOk &&
        GetLastError() != ERROR_HOTKEY_NOT_REGISTERED) {
        return kFailed;
    }
    return QrkRegisterHotKey(window, newModifiers, newVk) == kOk ? kOk : kFailed;
}
