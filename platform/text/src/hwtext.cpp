/*
 * Compares, trims and splits text by plain byte values, without asking the C locale. Both
 * comparisons fold case through the single-character LowerAscii, so bytes outside A-Z must match
 * exactly.
 */
#include "platform/hwtext.h"

namespace hwtext {

char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string LowerAscii(std::string s)
{
    for (char& c : s) {
        c = LowerAscii(c);
    }
    return s;
}

bool IEquals(const std::string& a, const std::string& b)
{
    // Equal sizes also keep b[i] within range below.
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i])) {
            return false;
        }
    }
    return true;
}

bool IStartsWith(const std::string& s, const std::string& prefix)
{
    return s.size() >= prefix.size() && IEquals(s.substr(0, prefix.size()), prefix);
}

std::string Trim(const std::string& s, const char* blanks)
{
    const auto b = s.find_first_not_of(blanks);
    if (b == std::string::npos) {
        return {};
    }
    // This finds a character, as b already did, so the length is at least 1.
    const auto e = s.find_last_not_of(blanks);
    return s.substr(b, e - b + 1);
}

bool HasLineBreak(const std::string& s)
{
    return s.find_first_of("\r\n") != std::string::npos;
}

std::vector<std::string> SplitLines(const std::string& input, bool* bom)
{
    size_t start = 0;
    const bool hasBom = input.compare(0, 3, "\xef\xbb\xbf") == 0;
    if (hasBom) {
        start = 3;
    }
    if (bom) {
        *bom = hasBom;
    }
    std::vector<std::string> lines;
    // A final "\n" adds no empty line: "a\r\nb\n" gives "a" and "b", "a\n\n" gives "a" and "", and
    // empty input gives no line.
    while (start < input.size()) {
        auto nl = input.find('\n', start);
        if (nl == std::string::npos) {
            nl = input.size();
        }
        std::string line = input.substr(start, nl - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(std::move(line));
        start = nl + 1;
    }
    return lines;
}

}  // namespace hwtext
