/*
 * Converts plain help text into roff input and marks up option names and placeholders by their
 * spelling alone. FormatTerm and FormatDescription cut their text into words, wrap the recognised
 * ones in font changes and pass the rest through Escape. Their results already contain markup, so
 * they must not be escaped again; TextLine comes last, when the start of the line is known.
 */
#include "dist/man/roff.h"

#include <cstdint>
#include <cstdio>

namespace hwman {

namespace {

// The dash and the underscore count, so "--dry-run" and "hueweave-sim" are single words, while
// '|', ',', '=' and brackets end one.
bool WordChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
}

bool Letter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// One or two dashes and then a letter: "-o" and "--type" qualify, while "-5", "--" and "---x" do
// not.
bool IsOption(std::string_view word)
{
    std::size_t dashes = 0;
    while (dashes < word.size() && dashes < 2 && word[dashes] == '-') {
        ++dashes;
    }
    return dashes > 0 && dashes < word.size() && Letter(word[dashes]);
}

// Digits and underscores are allowed but at least one capital is required: "FILE2" is a
// placeholder, "42" is not.
bool IsPlaceholder(std::string_view word)
{
    bool capital = false;
    for (const char c : word) {
        if (c >= 'A' && c <= 'Z') {
            capital = true;
        } else if (!(c >= '0' && c <= '9') && c != '_') {
            return false;
        }
    }
    return capital;
}

// Escaped, with every dash as \-: for words the user types as they stand.
std::string Literal(std::string_view word)
{
    std::string out;
    for (const char c : word) {
        if (c == '-') {
            out += "\\-";
        } else {
            out += Escape(std::string_view(&c, 1));
        }
    }
    return out;
}

std::string Bold(std::string_view word)
{
    return "\\fB" + Literal(word) + "\\fR";
}

std::string Italic(std::string_view word)
{
    return "\\fI" + Escape(word) + "\\fR";
}

// Length of the UTF-8 sequence starting with lead byte b, 0 when b cannot
// start one.
std::size_t SequenceLength(unsigned char b)
{
    // 0xC0 and 0xC1 could only start overlong forms, and lead bytes above 0xF4 would pass
    // U+10FFFF, so both groups are refused.
    if (b >= 0xC2 && b <= 0xDF) {
        return 2;
    }
    if (b >= 0xE0 && b <= 0xEF) {
        return 3;
    }
    if (b >= 0xF0 && b <= 0xF4) {
        return 4;
    }
    return 0;
}

}  // namespace

std::string Escape(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\\') {
            // \e prints the escape character itself; a doubled backslash could be interpreted
            // again when roff rereads the text.
            out += "\\e";
        } else if (c == '\t') {
            out += ' ';
        } else if (c < 0x20 || c == 0x7F) {
            // Nothing a help text means: dropped rather than passed to roff.
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            const std::size_t n = SequenceLength(c);
            // Keeps the payload bits of the lead byte; each following byte adds six. For C3 A9
            // this is 3, then 3 * 64 + 0x29 = 0xE9, written as \[u00E9].
            std::uint32_t cp = n == 2 ? (c & 0x1Fu) : n == 3 ? (c & 0x0Fu) : (c & 0x07u);
            // The length test comes before any following byte is read, so a sequence cut off at
            // the end of the text is not read past it.
            bool ok = n != 0 && i + n <= text.size();
            for (std::size_t k = 1; ok && k < n; ++k) {
                const auto cc = static_cast<unsigned char>(text[i + k]);
                ok = (cc & 0xC0u) == 0x80u;
                cp = (cp << 6) | (cc & 0x3Fu);
            }
            if (!ok) {
                // One replacement for a cut or broken sequence, not one per byte.
                out += "\\[uFFFD]";
                while (i + 1 < text.size() &&
                       (static_cast<unsigned char>(text[i + 1]) & 0xC0u) == 0x80u) {
                    ++i;
                }
                continue;
            }
            char hex[16];
            std::snprintf(hex, sizeof hex, "\\[u%04X]", static_cast<unsigned>(cp));
            out += hex;
            // The loop's own increment covers the lead byte.
            i += n - 1;
        }
    }
    return out;
}

std::string TextLine(std::string_view formatted)
{
    if (!formatted.empty() && (formatted[0] == '.' || formatted[0] == '\'')) {
        return "\\&" + std::string(formatted);
    }
    return std::string(formatted);
}

std::string FormatTerm(std::string_view term, int literalWords)
{
    std::string out;
    int words = 0;
    std::size_t i = 0;
    while (i < term.size()) {
        if (!WordChar(term[i])) {
            // Separators stay in roman and do not count as words, so "R,G,B" is three placeholders
            // with plain commas.
            out += Escape(term.substr(i, 1));
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < term.size() && WordChar(term[end])) {
            ++end;
        }
        const std::string_view word = term.substr(i, end - i);
        // "P|D|T|NA" lists what to type, not a stand-in for it.
        const bool choice =
            (i > 0 && term[i - 1] == '|') || (end < term.size() && term[end] == '|');
        // The program and command names: "hueweave-sim matrix [options]".
        const bool leadingLiteral = words < literalWords;
        // Bold is decided first, so a program or command name in capitals is not set as a
        // placeholder. With literalWords 1, "--output FILE" gives a bold option and an italic
        // FILE; in "--type P|D" the letters stay roman because they touch a '|'.
        if (IsOption(word) || leadingLiteral) {
            out += Bold(word);
        } else if (IsPlaceholder(word) && !choice) {
            out += Italic(word);
        } else {
            out += Escape(word);
        }
        ++words;
        i = end;
    }
    return out;
}

std::string FormatDescription(std::string_view text)
{
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        // An option name begins a word: after a blank, a bracket or a quote.
        const bool wordStart = i == 0 || text[i - 1] == ' ' || text[i - 1] == '(' ||
                               text[i - 1] == '[' || text[i - 1] == '"';
        // The dash in "well-known" follows a letter and starts no option.
        if (wordStart && text[i] == '-') {
            std::size_t end = i;
            while (end < text.size() && WordChar(text[end])) {
                ++end;
            }
            const std::string_view word = text.substr(i, end - i);
            // A lone dash or "-5" falls through and is copied one character at a time.
            if (IsOption(word)) {
                out += Bold(word);
                i = end;
                continue;
            }
        }
        out += Escape(text.substr(i, 1));
        ++i;
    }
    return out;
}

}  // namespace hwman
