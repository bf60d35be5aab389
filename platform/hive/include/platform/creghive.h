#pragma once
// The per-user registry below HKEY_CURRENT_USER, kept in one .reg file
// ($XDG_CONFIG_HOME/Quorvi/hkcu.reg, mode 0600). Each call reads the file
// afresh; each change re-reads it under the update lock and replaces it
// atomically, so concurrent writers in several processes lose nothing.
//
// A damaged file does not stop the program: its readable values are used,
// the file is kept aside as hkcu.reg.damaged-<time>, a clean file with the
// readable values takes its place, and a trace line says so. A file larger
// than 1 MiB (a real one has a few KB) counts as damaged and is kept aside
// unread; the defaults apply until the next write makes a clean file. A
// write that fails (no configuration folder, one that may not be written)
// is said once.

#include <cstdint>
#include <functional>
#include <string>

#include "platform/cregdocument.h"

class CRegHive {
public:
    // The hive of the current user (empty path when no config folder exists).
    CRegHive();
    explicit CRegHive(std::string filePath);
    virtual ~CRegHive();

    static std::string DefaultPath();
    const std::string& FilePath() const { return m_path; }

    bool KeyExists(const std::string& keyPath) const;
    bool CreateKey(const std::string& keyPath);

    // False when the key or value is missing. data receives the raw bytes.
    bool QueryValue(const std::string& keyPath, const std::string& name, std::uint32_t& type,
                    std::string& data) const;
    // Creates the key when needed.
    bool SetValue(const std::string& keyPath, const std::string& name, std::uint32_t type,
                  const std::string& data);

private:
    bool Load(CRegDocument& doc) const;
    bool Update(const std::function<bool(CRegDocument&)>& change);

    std::string m_path;
};
