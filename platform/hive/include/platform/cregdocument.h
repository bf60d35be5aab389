#pragma once
// The per-user registry hive as text in the .reg format:
//
//   Windows Registry Editor Version 5.00
//
//   [HKEY_CURRENT_USER\Software\Quorvi\Hueweave\Settings]
//   "EnableSplash"=dword:00000001
//   "TypeCurrent"="TypeNA"
//   "Other"=hex(7):41,00,00
//
// Key paths are given without the HKEY_CURRENT_USER root. Key and value
// names compare case-insensitively (ASCII), as in the registry, and keep the
// spelling they were created with. Texts are stored as UTF-8 bytes with their
// terminating zero, as the registry returns them.

#include <cstdint>
#include <string>
#include <vector>

inline constexpr std::uint32_t kRegNone = 0;
inline constexpr std::uint32_t kRegSz = 1;
inline constexpr std::uint32_t kRegBinary = 3;
inline constexpr std::uint32_t kRegDword = 4;

class CRegDocument {
public:
    struct Value {
        std::string name;  // empty for the key's default value ("@")
        std::uint32_t type = kRegNone;
        std::string data;  // raw bytes
    };
    struct Key {
        std::string path;
        std::vector<Value> values;
    };

    // Reads the text. Whatever cannot be understood is skipped and counted;
    // everything readable is kept. Returns the number of unreadable lines
    // (a missing or wrong first line counts as one).
    int Parse(const std::string& text);
    std::string Serialize() const;

    // True when the key or one below it exists.
    bool KeyExists(const std::string& path) const;
    const Value* FindValue(const std::string& path, const std::string& name) const;
    // Creates the key (and so its parents) when missing; false for a path
    // the format cannot hold (empty, empty parts, line breaks).
    bool CreateKey(const std::string& path);
    bool SetValue(const std::string& path, const std::string& name, std::uint32_t type,
                  const std::string& data);

    const std::vector<Key>& Keys() const { return m_keys; }

    static bool IsValidKeyPath(const std::string& path);
    static bool IsValidValueName(const std::string& name);

private:
    Key* FindKey(const std::string& path);
    const Key* FindKey(const std::string& path) const;

    std::vector<Key> m_keys;
};
