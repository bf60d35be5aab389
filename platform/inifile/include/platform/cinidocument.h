#pragma once
// An INI file as its lines, read and changed with the rules of the Windows
// private-profile functions: sections and keys match case-insensitively,
// blanks around names and values do not count, a value in matching quotes
// loses them, the first matching key of the first matching section wins.
// A change touches one line (or adds one, or a section at the end) and keeps
// every other line, comment and the order as they were.

#include <string>
#include <vector>

class CIniDocument {
public:
    struct Entry {
        std::string section;
        std::string key;
        std::string value;
    };

    void Parse(const std::string& text);
    std::string Serialize() const;

    bool Get(const std::string& section, const std::string& key, std::string& value) const;
    // False for names or values the format cannot hold (line breaks, "]" in
    // a section name, "=" in a key, an empty key or section).
    bool Set(const std::string& section, const std::string& key, const std::string& value);

    // Every key line with the section it belongs to, in file order.
    std::vector<Entry> Entries() const;

private:
    std::vector<std::string> m_lines;
    std::string m_newline = "\n";
    bool m_bom = false;
};
