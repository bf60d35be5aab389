#include "platform/cinidocument.h"

#include "platform/hwtext.h"

using hwtext::HasLineBreak;
using hwtext::IEquals;

namespace {

// A stray carriage return at a line's end is a blank too.
std::string Trim(const std::string& s)
{
    return hwtext::Trim(s, " \t\r");
}

enum class LineKind { Other, Section, Key };

struct Line {
    LineKind kind = LineKind::Other;
    std::string name;   // section or key name, trimmed
    std::string value;  // key value, trimmed and unquoted
};

Line Classify(const std::string& raw)
{
    Line l;
    const std::string t = Trim(raw);
    if (t.empty() || t[0] == ';') {
        return l;
    }
    if (t[0] == '[') {
        l.kind = LineKind::Section;
        const auto close = t.find(']');
        l.name = Trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
        return l;
    }
    const auto eq = t.find('=');
    if (eq == std::string::npos) {
        return l;
    }
    l.kind = LineKind::Key;
    l.name = Trim(t.substr(0, eq));
    l.value = Trim(t.substr(eq + 1));
    if (l.value.size() >= 2 && (l.value[0] == '"' || l.value[0] == '\'') &&
        l.value.back() == l.value[0]) {
        l.value = l.value.substr(1, l.value.size() - 2);
    }
    return l;
}

}  // namespace

void CIniDocument::Parse(const std::string& input)
{
    m_newline = "\n";
    const auto firstBreak = input.find('\n');
    if (firstBreak != std::string::npos && firstBreak > 0 && input[firstBreak - 1] == '\r') {
        m_newline = "\r\n";
    }
    m_lines = hwtext::SplitLines(input, &m_bom);
}

std::string CIniDocument::Serialize() const
{
    std::string out = m_bom ? "\xef\xbb\xbf" : "";
    for (const auto& l : m_lines) {
        out += l;
        out += m_newline;
    }
    return out;
}

bool CIniDocument::Get(const std::string& section, const std::string& key, std::string& value) const
{
    const std::string s = Trim(section);
    const std::string k = Trim(key);
    bool inSection = false;
    for (const auto& raw : m_lines) {
        const Line l = Classify(raw);
        if (l.kind == LineKind::Section) {
            inSection = IEquals(l.name, s);
        } else if (l.kind == LineKind::Key && inSection && IEquals(l.name, k)) {
            value = l.value;
            return true;
        }
    }
    return false;
}

bool CIniDocument::Set(const std::string& section, const std::string& key, const std::string& value)
{
    const std::string s = Trim(section);
    const std::string k = Trim(key);
    if (s.empty() || k.empty() || HasLineBreak(s) || HasLineBreak(k) || HasLineBreak(value) ||
        s.find(']') != std::string::npos || k.find('=') != std::string::npos || k[0] == '[' ||
        k[0] == ';') {
        return false;
    }
    // A key already present in any section of that name is changed where it
    // stands (that is the one Get finds); a new key goes after the last key
    // of the first such section.
    bool inSection = false;
    size_t firstSection = m_lines.size();
    size_t insertAfter = m_lines.size();
    bool inFirst = false;
    for (size_t i = 0; i < m_lines.size(); ++i) {
        const Line l = Classify(m_lines[i]);
        if (l.kind == LineKind::Section) {
            inSection = IEquals(l.name, s);
            inFirst = inSection && firstSection == m_lines.size();
            if (inFirst) {
                firstSection = i;
                insertAfter = i;
            }
        } else if (l.kind == LineKind::Key && inSection) {
            if (IEquals(l.name, k)) {
                const auto eq = m_lines[i].find('=');
                m_lines[i] = Trim(m_lines[i].substr(0, eq)) + "=" + value;
                return true;
            }
            if (inFirst) {
                insertAfter = i;
            }
        }
    }
    if (firstSection != m_lines.size()) {
        m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(insertAfter) + 1,
                       k + "=" + value);
        return true;
    }
    if (!m_lines.empty() && !Trim(m_lines.back()).empty()) {
        m_lines.emplace_back();
    }
    m_lines.push_back("[" + s + "]");
    m_lines.push_back(k + "=" + value);
    return true;
}

std::vector<CIniDocument::Entry> CIniDocument::Entries() const
{
    std::vector<Entry> out;
    std::string section;
    bool inAny = false;
    for (const auto& raw : m_lines) {
        const Line l = Classify(raw);
        if (l.kind == LineKind::Section) {
            section = l.name;
            inAny = true;
        } else if (l.kind == LineKind::Key && inAny) {
            out.push_back(Entry{section, l.name, l.value});
        }
    }
    return out;
}
