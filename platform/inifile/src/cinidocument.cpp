#include "cinidocument.h"

namespace {

std::string Trim(const std::string& s)
{
    const auto b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) {
        return {};
    }
    const auto e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

char Lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IEquals(const std::string& a, const std::string& b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i])) {
            return false;
        }
    }
    return true;
}

bool HasLineBreak(const std::string& s)
{
    return s.find_first_of("\r\n") != std::string::npos;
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
    m_lines.clear();
    m_newline = "\n";
    std::string text = input;
    m_bom = text.compare(0, 3, "\xef\xbb\xbf") == 0;
    if (m_bom) {
        text.erase(0, 3);
    }
    const auto firstBreak = text.find('\n');
    if (firstBreak != std::string::npos && firstBreak > 0 && text[firstBreak - 1] == '\r') {
        m_newline = "\r\n";
    }
    size_t start = 0;
    while (start < text.size()) {
        auto nl = text.find('\n', start);
        if (nl == std::string::npos) {
            nl = text.size();
        }
        std::string line = text.substr(start, nl - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        m_lines.push_back(std::move(line));
        start = nl + 1;
    }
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
