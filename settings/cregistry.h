#pragma once
// Per-user settings below HKEY_CURRENT_USER: the primitives and one accessor
// per value. Stateless: every call reads or writes the hive on its own, so
// store objects are cheap stack objects.

#include <cstdint>
#include <optional>
#include <string>

#include "engine/simulationtype.h"

class CParameter;

class CRegistry {
public:
    CRegistry();
    virtual ~CRegistry();

    // Creates the key when needed and stores a DWORD.
    bool WriteDword(const std::string& name, uint32_t value, const std::string& keyPath);
    // Reads at most 4 bytes of a value of any type (fewer are zero-extended).
    // When the value is missing or larger, returns false and value receives
    // the default when one is given, else stays as it was.
    bool ReadDword(const std::string& name, uint32_t& value, std::optional<uint32_t> defaultValue,
                   const std::string& keyPath);
    // Stores the text, cut to 259 bytes (never inside a UTF-8 character).
    bool WriteString(const std::string& name, const std::string& text, const std::string& keyPath);
    // Reads at most 260 bytes; the text ends at the first zero byte.
    bool ReadString(const std::string& name, std::string& text,
                    std::optional<std::string> defaultText, const std::string& keyPath);

    bool GetEnableSplash();
    bool SetEnableSplash(bool enable);
    bool GetEnableFloating();
    bool SetEnableFloating(bool enable);
    int32_t GetFloatingPosX();
    bool SetFloatingPosX(int32_t x);
    int32_t GetFloatingPosY();
    bool SetFloatingPosY(int32_t y);
    // Whether FloatingPosX/Y count from the primary display's corner (the
    // marker "FloatingPosOrigin" = 1, as every other stored position does;
    // also when no position is stored) or, written before the marker
    // existed, from the root window's corner.
    bool GetFloatingPosOrigin();
    bool SetFloatingPosOrigin(bool primaryCorner);
    SimulationType GetTypeCurrent();
    bool SetTypeCurrent(int32_t type);

    // subkey is the type's hot-key subkey with its backslash ("\typeP", ...).
    void LoadHotKey(CParameter& parameter, const std::string& subkey);
    bool SaveHotKey(const CParameter& parameter, const std::string& subkey);
    // Start-up step after an upgrade from three hot keys: a user who had
    // set them up gets no tritan hot key instead of a new default. True when
    // it wrote the empty hot key.
    bool DisableNewTritanHotKey();

    int32_t GetTargetPosX();
    int32_t GetTargetPosY();
    uint32_t GetTargetWidth();
    uint32_t GetTargetHeight();
    uint16_t GetTargetColors();
    std::string GetTargetSerial();
    bool SetTargetPosX(int32_t x);
    bool SetTargetPosY(int32_t y);
    bool SetTargetWidth(uint32_t width);
    bool SetTargetHeight(uint32_t height);
    bool SetTargetColors(uint16_t bitsPerPixel);
    bool SetTargetSerial(const std::string& serial);
    bool SetTargetProduct(const std::string& product);

    // monitorKey names the monitor's subkey below "ManualSettingInfo".
    int32_t GetManualPosX(const std::string& monitorKey);
    int32_t GetManualPosY(const std::string& monitorKey);
    int32_t GetManualWidth(const std::string& monitorKey);
    int32_t GetManualHeight(const std::string& monitorKey);
    bool SetManualPosX(const std::string& monitorKey, int32_t x);
    bool SetManualPosY(const std::string& monitorKey, int32_t y);
    bool SetManualWidth(const std::string& monitorKey, int32_t width);
    bool SetManualHeight(const std::string& monitorKey, int32_t height);

    static const char* const kSettingsKey;
    static const char* const kHotkeyKey;
    static const char* const kTargetKey;
    static const char* const kManualKey;

private:
    uint32_t ReadDwordOr(const std::string& name, uint32_t defaultValue,
                         const std::string& keyPath);
};
