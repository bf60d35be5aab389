/*
 * Turns typed settings into registry values and back, with the accessors built on one read and one
 * write primitive each for DWORDs and texts. Each primitive works through a temporary CRegHive and
 * nothing is kept in between, so a group such as a position and a size is neither read nor written
 * as one unit. A missing or oversized value gives the getter's default, which is not written back,
 * while the setters return what the hive reported.
 */
#include "settings/cregistry.h"

#include "engine/cparameter.h"
#include "platform/creghive.h"

const char* const CRegistry::kSettingsKey = "Software\\Quorvi\\Hueweave\\Settings";
const char* const CRegistry::kHotkeyKey = "Software\\Quorvi\\Hueweave\\Hotkey";
const char* const CRegistry::kTargetKey = "Software\\Quorvi\\Hueweave\\Monitor\\Target";
const char* const CRegistry::kManualKey = "Software\\Quorvi\\Hueweave\\Monitor\\ManualSettingInfo";

namespace {

// Registry buffers of the stored texts: 259 bytes and the terminating zero.
constexpr size_t kTextBytes = 260;

// X servers keep Ctrl+Alt+F1..F12 for switching consoles (a grab succeeds
// but the key never arrives), so the default hot keys add Shift:
// Shift 1 + Ctrl 2 + Alt 4 in the hot-key control encoding.
constexpr uint32_t kDefaultHotKeyMod = 7;
constexpr uint32_t kDefaultHotKeyVk = 0x71;  // F2 for the first type, then F3, F4, F5

// Adds the separating backslash itself, so monitorKey must come without one; HotKeyKey below
// relies on the subkey bringing its own.
std::string ManualKey(const std::string& monitorKey)
{
    return std::string(CRegistry::kManualKey) + "\\" + monitorKey;
}

std::string HotKeyKey(const std::string& subkey)
{
    return CRegistry::kHotkeyKey + subkey;
}

// Index of the type whose hot-key subkey this is (exact text), or -1.
int HotKeyTypeOf(const std::string& subkey)
{
    for (int type = 0; type < kSimulationTypeCount; ++type) {
        if (NamesOfSimulationType(type)->hotKeySubkey == subkey) {
            return type;
        }
    }
    return -1;
}

// Cuts a UTF-8 text to at most max bytes without splitting a character.
std::string CutText(const std::string& text, size_t max)
{
    if (text.size() <= max) {
        return text;
    }
    // text[end] is the first byte left out. While it is a UTF-8 continuation byte, the cut would
    // fall inside a character and moves left. Bytes 61 C3 A9 with max 2: text[2] is A9, so end
    // becomes 1; text[1] is C3, a lead byte, and just 61 is kept.
    size_t end = max;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xc0) == 0x80) {
        --end;
    }
    return text.substr(0, end);
}

}  // namespace

CRegistry::CRegistry() = default;

CRegistry::~CRegistry() = default;

bool CRegistry::WriteDword(const std::string& name, uint32_t value, const std::string& keyPath)
{
    // Lowest byte first, whatever the machine's own byte order: 0x12345678 is stored as 78 56 34
    // 12. ReadDword puts the bytes together in the same order.
    std::string data;
    for (int i = 0; i < 4; ++i) {
        data.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
    }
    return CRegHive().SetValue(keyPath, name, kRegDword, data);
}

bool CRegistry::ReadDword(const std::string& name, uint32_t& value,
                          std::optional<uint32_t> defaultValue, const std::string& keyPath)
{
    uint32_t type = 0;
    std::string data;
    // The stored type is fetched but not compared. Bytes 34 12 read as 0x1234, and a value with no
    // bytes counts as present and reads as 0.
    if (CRegHive().QueryValue(keyPath, name, type, data) && data.size() <= 4) {
        uint32_t v = 0;
        for (size_t i = 0; i < data.size(); ++i) {
            v |= static_cast<uint32_t>(static_cast<unsigned char>(data[i])) << (8 * i);
        }
        value = v;
        return true;
    }
    if (defaultValue) {
        value = *defaultValue;
    }
    return false;
}

bool CRegistry::WriteString(const std::string& name, const std::string& text,
                            const std::string& keyPath)
{
    // The text ends at its first zero byte, and the cut leaves room for the terminator: 259 + 1 =
    // 260 bytes, the largest size ReadString accepts.
    std::string data = CutText(text.substr(0, text.find('\0')), kTextBytes - 1);
    data.push_back('\0');
    return CRegHive().SetValue(keyPath, name, kRegSz, data);
}

bool CRegistry::ReadString(const std::string& name, std::string& text,
                           std::optional<std::string> defaultText, const std::string& keyPath)
{
    uint32_t type = 0;
    std::string data;
    // A longer value is treated like a missing one, not shortened. Without a zero byte the whole
    // data is the text.
    if (CRegHive().QueryValue(keyPath, name, type, data) && data.size() <= kTextBytes) {
        text = data.substr(0, data.find('\0'));
        return true;
    }
    if (defaultText) {
        text = *defaultText;
    }
    return false;
}

uint32_t CRegistry::ReadDwordOr(const std::string& name, uint32_t defaultValue,
                                const std::string& keyPath)
{
    // The result of ReadDword is dropped, so callers cannot tell a stored value from the default.
    uint32_t v = defaultValue;
    ReadDword(name, v, defaultValue, keyPath);
    return v;
}

bool CRegistry::GetEnableSplash()
{
    // Missing means on; of the stored values just 1 means on, so 2 reads as off.
    return ReadDwordOr("EnableSplash", 1, kSettingsKey) == 1;
}

bool CRegistry::SetEnableSplash(bool enable)
{
    return WriteDword("EnableSplash", enable ? 1 : 0, kSettingsKey);
}

bool CRegistry::GetEnableFloating()
{
    return ReadDwordOr("EnableFloating", 1, kSettingsKey) == 1;
}

bool CRegistry::SetEnableFloating(bool enable)
{
    return WriteDword("EnableFloating", enable ? 1 : 0, kSettingsKey);
}

int32_t CRegistry::GetFloatingPosX()
{
    return static_cast<int32_t>(ReadDwordOr("FloatingPosX", 0, kSettingsKey));
}

bool CRegistry::SetFloatingPosX(int32_t x)
{
    // Negative coordinates pass through the unsigned DWORD unchanged: -5 is stored as 0xFFFFFFFB,
    // and the cast in the getter turns it back into -5.
    return WriteDword("FloatingPosX", static_cast<uint32_t>(x), kSettingsKey);
}

int32_t CRegistry::GetFloatingPosY()
{
    return static_cast<int32_t>(ReadDwordOr("FloatingPosY", 0, kSettingsKey));
}

bool CRegistry::SetFloatingPosY(int32_t y)
{
    return WriteDword("FloatingPosY", static_cast<uint32_t>(y), kSettingsKey);
}

bool CRegistry::GetFloatingPosOrigin()
{
    // Serves three reads in turn; after the first one only their success matters, not the number.
    // One stored coordinate without the marker is enough to return false.
    uint32_t v = 0;
    if (ReadDword("FloatingPosOrigin", v, std::nullopt, kSettingsKey)) {
        return v == 1;
    }
    // Without the marker, a stored position is of the old kind; with no
    // position at all the defaults mean the primary's corner. Nothing is
    // written back here.
    return !ReadDword("FloatingPosX", v, std::nullopt, kSettingsKey) &&
           !ReadDword("FloatingPosY", v, std::nullopt, kSettingsKey);
}

bool CRegistry::SetFloatingPosOrigin(bool primaryCorner)
{
    return WriteDword("FloatingPosOrigin", primaryCorner ? 1 : 0, kSettingsKey);
}

SimulationType CRegistry::GetTypeCurrent()
{
    std::string text;
    ReadString("TypeCurrent", text, std::string("TypeNA"), kSettingsKey);
    // A text that names no type is treated like an absent one.
    return SimulationTypeFromTypeCurrent(text).value_or(TypeNA);
}

bool CRegistry::SetTypeCurrent(int32_t type)
{
    // A number without a names entry is stored as TypeNA's text, so the value always holds a text
    // from the names table.
    const SimulationTypeNames* names = NamesOfSimulationType(type);
    const std::string text(names ? names->typeCurrent : NamesOfSimulationType(TypeNA)->typeCurrent);
    return WriteString("TypeCurrent", text, kSettingsKey);
}

void CRegistry::LoadHotKey(CParameter& parameter, const std::string& subkey)
{
    const int type = HotKeyTypeOf(subkey);
    std::optional<uint32_t> vkDefault;
    std::optional<uint32_t> modDefault;
    if (type >= 0) {
        // Type index 0 gets 0x71, index 1 gets 0x72 and so on, so the order of the types decides
        // their default keys.
        vkDefault = kDefaultHotKeyVk + static_cast<uint32_t>(type);
        modDefault = kDefaultHotKeyMod;
    }
    // Without a default an absent value leaves the field as it was.
    uint32_t vk = parameter.m_hotKeyVk;
    uint32_t mod = parameter.m_hotKeyMod;
    // The two values are read independently: if only "Mod" is missing, the stored key is combined
    // with the default modifiers. A stored 0 counts as present and is not replaced by a default.
    ReadDword("VKey", vk, vkDefault, HotKeyKey(subkey));
    ReadDword("Mod", mod, modDefault, HotKeyKey(subkey));
    parameter.m_hotKeyVk = static_cast<uint16_t>(vk & 0xffff);
    parameter.m_hotKeyMod = static_cast<uint16_t>(mod & 0xffff);
}

bool CRegistry::SaveHotKey(const CParameter& parameter, const std::string& subkey)
{
    // Both writes are tried before the results are joined, so a failed "VKey" does not keep "Mod"
    // from being stored.
    const bool vk = WriteDword("VKey", parameter.m_hotKeyVk, HotKeyKey(subkey));
    const bool mod = WriteDword("Mod", parameter.m_hotKeyMod, HotKeyKey(subkey));
    return vk && mod;
}

bool CRegistry::DisableNewTritanHotKey()
{
    const std::string protan(NamesOfSimulationType(TypeP)->hotKeySubkey);
    const std::string tritan(NamesOfSimulationType(TypeT)->hotKeySubkey);
    uint32_t unused = 0;
    // A stored protan key shows that hot keys were set up, and an absent tritan key that this type
    // was not among them. Once a tritan "VKey" exists, later calls stop here and leave the user's
    // choice alone.
    if (!ReadDword("VKey", unused, std::nullopt, HotKeyKey(protan)) ||
        ReadDword("VKey", unused, std::nullopt, HotKeyKey(tritan))) {
        return false;
    }
    // The zeros must really be stored: with the values absent, LoadHotKey would fill in the
    // default key for this type.
    WriteDword("VKey", 0, HotKeyKey(tritan));
    WriteDword("Mod", 0, HotKeyKey(tritan));
    return true;
}

int32_t CRegistry::GetTargetPosX()
{
    return static_cast<int32_t>(ReadDwordOr("PosX", 0, kTargetKey));
}

int32_t CRegistry::GetTargetPosY()
{
    return static_cast<int32_t>(ReadDwordOr("PosY", 0, kTargetKey));
}

uint32_t CRegistry::GetTargetWidth()
{
    return ReadDwordOr("Width", 0, kTargetKey);
}

uint32_t CRegistry::GetTargetHeight()
{
    return ReadDwordOr("Height", 0, kTargetKey);
}

uint16_t CRegistry::GetTargetColors()
{
    // Keeps the low 16 bits, so a stored 0x10020 reads as 0x20.
    return static_cast<uint16_t>(ReadDwordOr("Colors", 0, kTargetKey) & 0xffff);
}

std::string CRegistry::GetTargetSerial()
{
    std::string serial;
    ReadString("Serial", serial, std::string(), kTargetKey);
    return serial;
}

bool CRegistry::SetTargetPosX(int32_t x)
{
    return WriteDword("PosX", static_cast<uint32_t>(x), kTargetKey);
}

bool CRegistry::SetTargetPosY(int32_t y)
{
    return WriteDword("PosY", static_cast<uint32_t>(y), kTargetKey);
}

bool CRegistry::SetTargetWidth(uint32_t width)
{
    return WriteDword("Width", width, kTargetKey);
}

bool CRegistry::SetTargetHeight(uint32_t height)
{
    return WriteDword("Height", height, kTargetKey);
}

bool CRegistry::SetTargetColors(uint16_t bitsPerPixel)
{
    return WriteDword("Colors", bitsPerPixel, kTargetKey);
}

bool CRegistry::SetTargetSerial(const std::string& serial)
{
    return WriteString("Serial", serial, kTargetKey);
}

bool CRegistry::SetTargetProduct(const std::string& product)
{
    return WriteString("Product", product, kTargetKey);
}

int32_t CRegistry::GetManualPosX(const std::string& monitorKey)
{
    // A monitor without a stored entry reads as 0 here and in the three getters below, the same as
    // a stored 0.
    return static_cast<int32_t>(ReadDwordOr("PosX", 0, ManualKey(monitorKey)));
}

int32_t CRegistry::GetManualPosY(const std::string& monitorKey)
{
    return static_cast<int32_t>(ReadDwordOr("PosY", 0, ManualKey(monitorKey)));
}

int32_t CRegistry::GetManualWidth(const std::string& monitorKey)
{
    return static_cast<int32_t>(ReadDwordOr("Width", 0, ManualKey(monitorKey)));
}

int32_t CRegistry::GetManualHeight(const std::string& monitorKey)
{
    return static_cast<int32_t>(ReadDwordOr("Height", 0, ManualKey(monitorKey)));
}

bool CRegistry::SetManualPosX(const std::string& monitorKey, int32_t x)
{
    return WriteDword("PosX", static_cast<uint32_t>(x), ManualKey(monitorKey));
}

bool CRegistry::SetManualPosY(const std::string& monitorKey, int32_t y)
{
    return WriteDword("PosY", static_cast<uint32_t>(y), ManualKey(monitorKey));
}

bool CRegistry::SetManualWidth(const std::string& monitorKey, int32_t width)
{
    return WriteDword("Width", static_cast<uint32_t>(width), ManualKey(monitorKey));
}

bool CRegistry::SetManualHeight(const std::string& monitorKey, int32_t height)
{
    return WriteDword("Height", static_cast<uint32_t>(height), ManualKey(monitorKey));
}
