#pragma once
// Text helpers shared by the settings file formats. Names in the registry and
// in INI files compare case-insensitively in ASCII only, whatever the locale.

#include <string>
#include <vector>

namespace hwtext {

char LowerAscii(char c);
std::string LowerAscii(std::string s);
bool IEquals(const std::string& a, const std::string& b);
bool IStartsWith(const std::string& s, const std::string& prefix);

// Without the leading and trailing characters of blanks.
std::string Trim(const std::string& s, const char* blanks = " \t");

bool HasLineBreak(const std::string& s);

// Splits at "\n", dropping one "\r" before it; a UTF-8 byte-order mark at
// the start is removed and reported through bom.
std::vector<std::string> SplitLines(const std::string& text, bool* bom = nullptr);

}  // namespace hwtext
