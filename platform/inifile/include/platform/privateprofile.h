#pragma once
// Private-profile INI functions. Reads need no lock (files are only ever
// replaced whole, by a rename); writes update the file atomically under the
// folder's lock and create it when missing. Only a regular file (or a
// symbolic link to one) is read or written: anything else at the path is
// left alone.

#include <cstddef>
#include <string>
#include <vector>

#include "platform/atomicfile.h"
#include "platform/cinidocument.h"

namespace hwini {

// The value of the key, cut to bufferSize - 1 characters; defaultText (its
// trailing blanks removed) when the file, section or key is missing or the
// file cannot be read.
std::string GetPrivateProfileString(const std::string& section, const std::string& key,
                                    const std::string& defaultText, const std::string& path,
                                    std::size_t bufferSize = 256);

enum class ProfileRead {
    Found,
    Missing,     // no such file, section or key
    Unreadable,  // the file is there but could not be read
    TooLarge,    // the file is larger than the caller's limit: not read
};

// The value of the key, cut to bufferSize - 1 characters; error (when
// given) says why the file could not be read.
ProfileRead ReadPrivateProfileString(const std::string& section, const std::string& key,
                                     const std::string& path, std::string& value,
                                     std::string* error = nullptr, std::size_t bufferSize = 256);

// error (when given) says why the file could not be updated.
bool WritePrivateProfileString(const std::string& section, const std::string& key,
                               const std::string& value, const std::string& path,
                               std::string* error = nullptr);

// For a caller that reads many keys of one file: the whole file, read
// once. Found (doc holds it), Missing (no file: doc is empty), Unreadable or
// TooLarge (error, when given, says why).
ProfileRead ReadProfileDocument(const std::string& path, CIniDocument& doc,
                                std::string* error = nullptr,
                                std::size_t maxBytes = hwfile::kAnySize);

// Sets every key of changes, in order, in one update of the file; a file
// larger than maxBytes is left as it is. written (when given) receives the
// file as it now is, other processes' changes included.
bool WriteProfileStrings(const std::string& path, const std::vector<CIniDocument::Entry>& changes,
                         std::string* error = nullptr, std::size_t maxBytes = hwfile::kAnySize,
                         CIniDocument* written = nullptr);

}  // namespace hwini
