/*
 * Turns a program's help text into usage forms, headed sections of entries, an exit status and
 * prose paragraphs. ParseHelp cuts the text into lines and walks them with one index; the first
 * line of a block decides its kind, and that branch then consumes the block's remaining lines.
 * Wrapped lines are joined through Append, and Find looks up a parsed section afterwards.
 */
#include "dist/man/helptext.h"

namespace hwman {

namespace {

// The views point into the caller's text, which must outlive them. A final newline adds no empty
// line: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string_view> Lines(std::string_view text)
{
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        lines.push_back(text.substr(0, nl));
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    }
    return lines;
}

std::size_t Indent(std::string_view line)
{
    const std::size_t first = line.find_first_not_of(' ');
    return first == std::string_view::npos ? line.size() : first;
}

std::string_view Trim(std::string_view s)
{
    const std::size_t first = s.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return {};
    }
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// An empty line counts as blank, so callers that test this first may use back().
bool Blank(std::string_view line)
{
    return Trim(line).empty();
}

// Joins pieces with one space, and blank pieces leave no stray space.
void Append(std::string& to, std::string_view more)
{
    more = Trim(more);
    if (more.empty()) {
        return;
    }
    if (!to.empty()) {
        to += ' ';
    }
    to += more;
}

constexpr std::string_view kUsage = "Usage:";
constexpr std::string_view kExit = "Exit status:";

}  // namespace

// Needs the exact heading without its colon; the first of duplicates wins. The pointer refers into
// this object.
const HelpSection* HelpText::Find(std::string_view heading) const
{
    for (const HelpSection& s : sections) {
        if (s.heading == heading) {
            return &s;
        }
    }
    return nullptr;
}

HelpText ParseHelp(std::string_view text)
{
    HelpText help;
    const std::vector<std::string_view> lines = Lines(text);
    std::size_t i = 0;
    while (i < lines.size()) {
        const std::string_view line = lines[i];
        if (Blank(line)) {
            ++i;
            continue;
        }
        // Tested before the general heading rule, which would take a bare "Usage:" line as a
        // section.
        if (line.substr(0, kUsage.size()) == kUsage) {
            // Further forms line up under the first, indented.
            help.usage.emplace_back(Trim(line.substr(kUsage.size())));
            for (++i; i < lines.size() && !Blank(lines[i]) && Indent(lines[i]) > 0; ++i) {
                help.usage.emplace_back(Trim(lines[i]));
            }
            continue;
        }
        if (line.substr(0, kExit.size()) == kExit) {
            Append(help.exitStatus, line.substr(kExit.size()));
            // A long one wraps to the left margin.
            for (++i; i < lines.size() && !Blank(lines[i]) && lines[i].back() != ':'; ++i) {
                Append(help.exitStatus, lines[i]);
            }
            continue;
        }
        if (Indent(line) == 0 && line.back() == ':') {
            HelpSection section{std::string(line.substr(0, line.size() - 1)), {}};
            // An entry starts two blanks in; anything further in continues it.
            for (++i; i < lines.size() && !Blank(lines[i]) && Indent(lines[i]) > 0; ++i) {
                const std::string_view l = lines[i];
                // The second condition makes an oddly indented first line an entry, so back()
                // below has one to extend.
                if (Indent(l) == 2 || section.entries.empty()) {
                    const std::string_view body = Trim(l);
                    // Two blanks end the term: "-h, --help  Show help" splits after "--help".
                    // Without a gap the description comes from the lines that follow.
                    const std::size_t gap = body.find("  ");
                    HelpEntry entry;
                    entry.term = Trim(body.substr(0, gap));
                    if (gap != std::string_view::npos) {
                        Append(entry.description, body.substr(gap));
                    }
                    section.entries.push_back(std::move(entry));
                } else {
                    Append(section.entries.back().description, l);
                }
            }
            help.sections.push_back(std::move(section));
            continue;
        }
        std::string paragraph;
        for (; i < lines.size() && !Blank(lines[i]); ++i) {
            const std::string_view l = lines[i];
            // The first line cannot match, as the branches above took such lines, so each pass
            // consumes at least one line.
            if (Indent(l) == 0 && (l.back() == ':' || l.substr(0, kExit.size()) == kExit ||
                                   l.substr(0, kUsage.size()) == kUsage)) {
                break;
            }
            Append(paragraph, l);
        }
        help.prose.push_back(std::move(paragraph));
    }
    return help;
}

}  // namespace hwman
