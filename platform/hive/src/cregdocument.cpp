/*
 * Turns .reg text into an ordered list of keys with their values, and writes that list back as
 * text. Parse goes line by line, remembers the section it is in and hands what follows each equals
 * sign to ParseData; Serialize walks the list and calls FormatData, which picks a form that
 * ParseData reads back to the same type and bytes. A change to one side therefore needs its
 * counterpart on the other. Lookups and edits scan the list ignoring ASCII case, and SetValue goes
 * through CreateKey, so the path rules are checked in one place.
 */
#include "platform/cregdocument.h"

#include <cstdio>
#include <unordered_map>

#include "platform/hwtext.h"

using hwtext::HasLineBreak;
using hwtext::IEquals;
using hwtext::IStartsWith;

namespace {

constexpr const char* kHeader = "Windows Registry Editor Version 5.00";
// Accepted when reading; Serialize writes the newer header in its place.
constexpr const char* kOldHeader = "REGEDIT4";
constexpr const char* kRoot = "HKEY_CURRENT_USER";

// Gives 0 to 15, or -1 for any other character, so callers use it both as the test and as the
// value.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    c = hwtext::LowerAscii(c);
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// Parses a quoted text starting at s[pos] == '"'; pos ends after the closing
// quote. Only \\ and \" are escapes, as the format defines.
bool ParseQuoted(const std::string& s, size_t& pos, std::string& out)
{
    out.clear();
    ++pos;
    while (pos < s.size()) {
        const char c = s[pos++];
        if (c == '"') {
            return true;
        }
        // A backslash before any other character stays as it is: both C:\\temp and C:\temp give
        // C:\temp.
        if (c == '\\' && pos < s.size() && (s[pos] == '\\' || s[pos] == '"')) {
            out.push_back(s[pos++]);
        } else {
            out.push_back(c);
        }
    }
    // The text ended before a closing quote; out holds what was gathered and is not to be used.
    return false;
}

// The reverse of ParseQuoted. Line breaks have no escape here, so they must be ruled out
// beforehand.
std::string Quote(const std::string& s)
{
    std::string out = "\"";
    for (char c : s) {
        if (c == '\\' || c == '"') {
            out.push_back('\\');
        }
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

// Reads bytes of one or two hex digits separated by commas, with blanks allowed around them: "41,
// 0" gives 41 and 00. Empty text is a valid value of no bytes.
bool ParseHexBytes(const std::string& s, std::string& out)
{
    out.clear();
    const std::string t = hwtext::Trim(s);
    if (t.empty()) {
        return true;
    }
    size_t pos = 0;
    for (;;) {
        while (pos < t.size() && (t[pos] == ' ' || t[pos] == '\t')) {
            ++pos;
        }
        int value = 0;
        int digits = 0;
        while (pos < t.size() && HexDigit(t[pos]) >= 0 && digits < 2) {
            value = value * 16 + HexDigit(t[pos++]);
            ++digits;
        }
        // Also refuses a trailing comma, since a byte must follow each one.
        if (digits == 0) {
            return false;
        }
        out.push_back(static_cast<char>(value));
        while (pos < t.size() && (t[pos] == ' ' || t[pos] == '\t')) {
            ++pos;
        }
        if (pos == t.size()) {
            return true;
        }
        // A third digit ends up here too: in "123" the byte 12 is taken and the 3 is not a comma.
        if (t[pos++] != ',') {
            return false;
        }
    }
}

// Chooses the reader by the prefix. On false, type and data may already have been changed, so the
// caller must drop them.
bool ParseData(const std::string& s, std::uint32_t& type, std::string& data)
{
    if (!s.empty() && s[0] == '"') {
        size_t pos = 0;
        std::string text;
        if (!ParseQuoted(s, pos, text) || !hwtext::Trim(s.substr(pos)).empty()) {
            return false;
        }
        type = kRegSz;
        // The zero is added to the string itself, so it counts in the size of the data.
        data = text + '\0';
        return true;
    }
    if (IStartsWith(s, "dword:")) {
        const std::string digits = hwtext::Trim(s.substr(6));
        // Eight digits fill 32 bits exactly; a longer number would overflow v.
        if (digits.empty() || digits.size() > 8) {
            return false;
        }
        std::uint32_t v = 0;
        for (char c : digits) {
            const int d = HexDigit(c);
            if (d < 0) {
                return false;
            }
            v = v * 16 + static_cast<std::uint32_t>(d);
        }
        type = kRegDword;
        data.clear();
        // Lowest byte first: dword:00000102 is stored as 02 01 00 00.
        for (int i = 0; i < 4; ++i) {
            data.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
        }
        return true;
    }
    if (IStartsWith(s, "hex:")) {
        type = kRegBinary;
        return ParseHexBytes(s.substr(4), data);
    }
    if (IStartsWith(s, "hex(")) {
        const auto close = s.find("):");
        // The digits start at index 4, so a closing bracket at 5 to 12 means one to eight of them,
        // which fit in 32 bits. For hex(7): it is at 5.
        if (close == std::string::npos || close <= 4 || close > 12) {
            return false;
        }
        std::uint32_t t = 0;
        for (size_t i = 4; i < close; ++i) {
            const int d = HexDigit(s[i]);
            if (d < 0) {
                return false;
            }
            t = t * 16 + static_cast<std::uint32_t>(d);
        }
        type = t;
        return ParseHexBytes(s.substr(close + 2), data);
    }
    return false;
}

std::string HexBytes(const std::string& data)
{
    std::string out;
    char buf[4];
    for (size_t i = 0; i < data.size(); ++i) {
        // Without the cast a byte such as 80 could be a negative char and print as ffffff80, which
        // buf would cut short.
        std::snprintf(buf, sizeof buf, "%02x", static_cast<unsigned char>(data[i]));
        if (i) {
            out.push_back(',');
        }
        out += buf;
    }
    return out;
}

// Uses the readable forms only where the bytes fit them exactly. Anything else falls through to
// hex(type):, so text without its terminating zero, the single byte 41, becomes hex(1):41 and
// nothing is lost.
std::string FormatData(const CRegDocument::Value& v)
{
    if (v.type == kRegSz && !v.data.empty() && v.data.back() == '\0') {
        const std::string text = v.data.substr(0, v.data.size() - 1);
        // A line break would split the entry into two lines when read back, so such text goes out
        // as hex.
        if (text.find('\0') == std::string::npos && !HasLineBreak(text)) {
            return Quote(text);
        }
    }
    if (v.type == kRegDword && v.data.size() == 4) {
        std::uint32_t x = 0;
        for (int i = 3; i >= 0; --i) {
            // Starts from the highest byte, undoing ParseData: 02 01 00 00 gives 00000102. The
            // cast keeps a byte of 80 or more from spreading its sign over the upper bits.
            x = (x << 8) | static_cast<unsigned char>(v.data[static_cast<size_t>(i)]);
        }
        char buf[16];
        std::snprintf(buf, sizeof buf, "dword:%08x", x);
        return buf;
    }
    if (v.type == kRegBinary) {
        return "hex:" + HexBytes(v.data);
    }
    char buf[24];
    std::snprintf(buf, sizeof buf, "hex(%x):", v.type);
    return buf + HexBytes(v.data);
}

}  // namespace

// A backslash at either end or two in a row would make an empty part. Square brackets are allowed,
// as Parse looks for the last closing one.
bool CRegDocument::IsValidKeyPath(const std::string& path)
{
    if (path.empty() || path.front() == '\\' || path.back() == '\\' || HasLineBreak(path) ||
        path.find('\0') != std::string::npos) {
        return false;
    }
    return path.find("\\\\") == std::string::npos;
}

bool CRegDocument::IsValidValueName(const std::string& name)
{
    // The empty name passes: it is the key's default value.
    return !HasLineBreak(name);
}

// The pointer leads into m_keys, so adding a key may make it stale.
const CRegDocument::Key* CRegDocument::FindKey(const std::string& path) const
{
    for (const auto& k : m_keys) {
        if (IEquals(k.path, path)) {
            return &k;
        }
    }
    return nullptr;
}

CRegDocument::Key* CRegDocument::FindKey(const std::string& path)
{
    // Casting const away is sound because this overload runs only on a non-const document.
    return const_cast<Key*>(static_cast<const CRegDocument*>(this)->FindKey(path));
}

bool CRegDocument::KeyExists(const std::string& path) const
{
    if (!IsValidKeyPath(path)) {
        return false;
    }
    for (const auto& k : m_keys) {
        // The backslash test keeps "Soft" from matching "Software\X", while "Software" does match.
        // Parents thus exist without entries of their own.
        if (IEquals(k.path, path) || (k.path.size() > path.size() && IStartsWith(k.path, path) &&
                                      k.path[path.size()] == '\\')) {
            return true;
        }
    }
    return false;
}

const CRegDocument::Value* CRegDocument::FindValue(const std::string& path,
                                                   const std::string& name) const
{
    const Key* k = FindKey(path);
    if (!k) {
        return nullptr;
    }
    for (const auto& v : k->values) {
        if (IEquals(v.name, name)) {
            return &v;
        }
    }
    return nullptr;
}

// Also true when the key is already there; its first spelling then stays.
bool CRegDocument::CreateKey(const std::string& path)
{
    if (!IsValidKeyPath(path)) {
        return false;
    }
    if (!FindKey(path)) {
        m_keys.push_back(Key{path, {}});
    }
    return true;
}

bool CRegDocument::SetValue(const std::string& path, const std::string& name, std::uint32_t type,
                            const std::string& data)
{
    // The name is tested first, so a refused one does not leave a new empty key behind.
    if (!IsValidValueName(name) || !CreateKey(path)) {
        return false;
    }
    // Cannot be null, as CreateKey has just succeeded.
    Key* k = FindKey(path);
    for (auto& v : k->values) {
        if (IEquals(v.name, name)) {
            // Only type and data change; the value keeps its place and the spelling of its name.
            v.type = type;
            v.data = data;
            return true;
        }
    }
    k->values.push_back(Value{name, type, data});
    return true;
}

// Replaces whatever the document held. Each line is read in the light of the last section line,
// and a bad one is counted without ending the loop.
int CRegDocument::Parse(const std::string& input)
{
    m_keys.clear();
    const std::vector<std::string> lines = hwtext::SplitLines(input);

    int bad = 0;
    bool headerSeen = false;
    Key* current = nullptr;
    size_t currentIndex = 0;
    // Lower-cased path to position in m_keys. valueIndex runs parallel to m_keys, so both must
    // grow together.
    std::unordered_map<std::string, size_t> keyIndex;
    std::vector<std::unordered_map<std::string, size_t>> valueIndex;
    bool skippingKey = false;  // inside a section that could not be read
    const std::string rootPrefix = std::string(kRoot) + "\\";
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string line = lines[i];
        const std::string trimmed = hwtext::Trim(line);
        if (!headerSeen) {
            if (trimmed.empty()) {
                continue;
            }
            headerSeen = true;
            if (trimmed == kHeader || trimmed == kOldHeader) {
                continue;
            }
            // The line is still read below, so a file that begins directly with a section keeps
            // that section.
            ++bad;
        }
        if (trimmed.empty() || trimmed[0] == ';') {
            continue;
        }
        if (line[0] == '[') {
            // Set before the checks, so that values under a refused section line do not land in
            // the previous key.
            current = nullptr;
            skippingKey = true;
            // The last bracket is the closing one, because a key name may itself contain brackets.
            const auto close = line.rfind(']');
            if (close == std::string::npos || !hwtext::Trim(line.substr(close + 1)).empty()) {
                ++bad;
                continue;
            }
            const std::string inner = line.substr(1, close - 1);
            // The bare root is accepted but makes no key; values directly under it are counted as
            // unreadable.
            if (IEquals(inner, kRoot)) {
                skippingKey = false;
                continue;
            }
            if (!IStartsWith(inner, rootPrefix) ||
                !IsValidKeyPath(inner.substr(rootPrefix.size()))) {
                ++bad;
                continue;
            }
            const std::string path = inner.substr(rootPrefix.size());
            const auto found = keyIndex.find(hwtext::LowerAscii(path));
            if (found != keyIndex.end()) {
                // A repeated section, in whatever case, adds to the first one.
                currentIndex = found->second;
            } else {
                currentIndex = m_keys.size();
                keyIndex.emplace(hwtext::LowerAscii(path), currentIndex);
                m_keys.push_back(Key{path, {}});
                valueIndex.emplace_back();
            }
            // Taken anew at each section, since push_back may have moved the keys.
            current = &m_keys[currentIndex];
            skippingKey = false;
            continue;
        }
        if (line[0] != '"' && line[0] != '@') {
            ++bad;
            continue;
        }
        std::string name;
        size_t pos = 0;
        if (line[0] == '@') {
            pos = 1;
        } else if (!ParseQuoted(line, pos, name)) {
            ++bad;
            continue;
        }
        while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) {
            ++pos;
        }
        if (pos >= line.size() || line[pos] != '=') {
            ++bad;
            continue;
        }
        std::string data = hwtext::Trim(line.substr(pos + 1));
        // Long binary values continue on the next lines after a backslash.
        if (IStartsWith(data, "hex")) {
            // Joins "hex:41,\" and "00" to "hex:41,00". Advancing i here keeps the outer loop from
            // reading the joined lines as entries. A backslash on the very last line stays, and
            // ParseHexBytes then refuses the value.
            while (!data.empty() && data.back() == '\\' && i + 1 < lines.size()) {
                data.pop_back();
                data += hwtext::Trim(lines[++i]);
            }
        }
        std::uint32_t type = kRegNone;
        std::string bytes;
        if (!ParseData(data, type, bytes)) {
            ++bad;
            continue;
        }
        if (!current) {
            // A value of a section we could not read is lost with it; one
            // before any section is a fault of its own.
            if (!skippingKey) {
                ++bad;
            }
            continue;
        }
        if (!IsValidValueName(name)) {
            ++bad;
            continue;
        }
        // Indexed: a hive is read whole for every access.
        const std::string lowerName = hwtext::LowerAscii(name);
        auto& names = valueIndex[currentIndex];
        const auto found = names.find(lowerName);
        if (found != names.end()) {
            // The last of several equal names wins, in the place and spelling of the first:
            // "A"=dword:1 followed by "a"=dword:2 leaves A with 2.
            current->values[found->second] =
                Value{current->values[found->second].name, type, bytes};
        } else {
            // The size before push_back is the position the new value will get.
            names.emplace(lowerName, current->values.size());
            current->values.push_back(Value{name, type, bytes});
        }
    }
    return bad;
}

// Keys and values go out in list order, and a key without values still gets its section line.
// Names are not checked again; Parse and SetValue have done that.
std::string CRegDocument::Serialize() const
{
    std::string out = std::string(kHeader) + "\n";
    for (const auto& k : m_keys) {
        out += "\n[" + std::string(kRoot) + "\\" + k.path + "]\n";
        for (const auto& v : k.values) {
            out += (v.name.empty() ? std::string("@") : Quote(v.name)) + "=" + FormatData(v) + "\n";
        }
    }
    return out;
}
