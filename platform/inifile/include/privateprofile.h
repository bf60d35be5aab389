#pragma once
// Private-profile INI functions. Reads need no lock (files are only ever
// replaced whole, by a rename); writes update the file atomically under the
// folder's lock and create it when missing.

#include <cstddef>
#include <string>

namespace hwini {

// The value of the key, cut to bufferSize - 1 characters; defaultText (its
// trailing blanks removed) when the file, section or key is missing.
std::string GetPrivateProfileString(const std::string& section, const std::string& key,
                                    const std::string& defaultText, const std::string& path,
                                    std::size_t bufferSize = 256);

bool WritePrivateProfileString(const std::string& section, const std::string& key,
                               const std::string& value, const std::string& path);

}  // namespace hwini
