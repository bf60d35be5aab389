/*
 * Turns a page source into man(7) text line by line, filling directives from help output and
 * copying the other lines with their values replaced. ExpandPage feeds each line to one Expander,
 * whose Line picks the directive's handler; the handlers fetch parsed help through a shared cache
 * and append to the page. The first failure stops the work, and the page then holds only the part
 * written so far. Finish must run after the last line, since only then is it known which commands
 * were described.
 */
#include "dist/man/manpage.h"

#include <algorithm>

#include "dist/man/helptext.h"
#include "dist/man/roff.h"

namespace hwman {

namespace {

// Lives for one page. It keeps a reference to the input, which therefore has to outlive it.
class Expander {
public:
    explicit Expander(const PageInput& input) : m_input(input) {}

    bool Line(std::string_view line, std::string& out, std::string& error);
    // Every command the help lists has its subsection, once any has.
    bool Finish(std::string& error);

private:
    const HelpText* Help(const std::vector<std::string>& args, std::string& error);
    bool Synopsis(const std::vector<std::string>& usage, int literalWords, std::string& out,
                  std::string& error);
    bool List(const HelpSection& section, std::string& out, std::string& error);
    bool Command(const std::string& name, std::string& out, std::string& error);
    bool Values(std::string_view line, std::string& out, std::string& error);

    const PageInput& m_input;
    // Keyed by the argument list, so each help text is fetched once per page. Map nodes do not
    // move on insertion, so the pointers Help hands out stay valid when more texts are added;
    // Command relies on this when it holds the overview's entry while fetching the command's own
    // help.
    std::map<std::vector<std::string>, HelpText> m_help;
    // Names whose subsection was written completely; Finish compares them with the overview.
    std::vector<std::string> m_described;
};

// Returns the cached help or asks the source for it. On failure the result is null, error is never
// empty and nothing is cached.
const HelpText* Expander::Help(const std::vector<std::string>& args, std::string& error)
{
    if (const auto it = m_help.find(args); it != m_help.end()) {
        return &it->second;
    }
    std::string text;
    if (!m_input.help || !m_input.help(args, text, error)) {
        if (error.empty()) {
            error = "no help text";
        }
        return nullptr;
    }
    return &m_help.emplace(args, ParseHelp(text)).first->second;
}

// literalWords is the number of leading words set in bold: 1 for "PROGRAM ...", 2 when a command
// name follows the program.
bool Expander::Synopsis(const std::vector<std::string>& usage, int literalWords, std::string& out,
                        std::string& error)
{
    if (usage.empty()) {
        error = "the help has no \"Usage:\" line";
        return false;
    }
    // Without no-fill mode roff would run the usage forms together into one paragraph.
    out += ".nf\n";
    for (const std::string& form : usage) {
        // The blank belongs to the comparison: for the program "hueweave-sim" it rejects a form
        // starting "hueweave-simx". A form that is the bare program name has no blank and passes
        // by the second test.
        if (form.compare(0, m_input.program.size() + 1, m_input.program + " ") != 0 &&
            form != m_input.program) {
            error = "usage form \"" + form + "\" does not start with " + m_input.program;
            return false;
        }
        out += TextLine(FormatTerm(form, literalWords)) + "\n";
    }
    out += ".fi\n";
    return true;
}

bool Expander::List(const HelpSection& section, std::string& out, std::string& error)
{
    if (section.entries.empty()) {
        error = "\"" + section.heading + ":\" lists nothing";
        return false;
    }
    for (const HelpEntry& e : section.entries) {
        if (e.description.empty()) {
            error = "\"" + e.term + "\" under \"" + section.heading + ":\" has no description";
            return false;
        }
        // .TP takes the next input line as the tag and what follows as its indented text. Escape
        // drops line feeds, so term and description stay on one line each and cannot slip out of
        // these places.
        out += ".TP\n" + TextLine(FormatTerm(e.term, 1)) + "\n" +
               TextLine(FormatDescription(e.description)) + "\n";
    }
    return true;
}

// Needs two help texts: the overview, to prove that the command is listed, and the command's own,
// for usage, summary and options.
bool Expander::Command(const std::string& name, std::string& out, std::string& error)
{
    const HelpText* overview = Help({"--help"}, error);
    const HelpSection* commands = overview ? overview->Find("Commands") : nullptr;
    if (!commands) {
        error = overview ? "the help has no \"Commands:\"" : error;
        return false;
    }
    const HelpEntry* entry = nullptr;
    for (const HelpEntry& e : commands->entries) {
        // The first word of a term is the command: "add PROFILE SERIAL [...]" gives "add". A term
        // without a blank is compared whole.
        if (e.term.substr(0, e.term.find(' ')) == name) {
            entry = &e;
        }
    }
    if (!entry) {
        error = "the help lists no command " + name;
        return false;
    }
    const HelpText* help = Help({name, "--help"}, error);
    if (!help) {
        error = name + " --help: " + error;
        return false;
    }
    const HelpSection* options = help->Find("Options");
    if (!options) {
        error = name + " --help has no \"Options:\"";
        return false;
    }
    out += ".SS " + TextLine(Escape(name)) + "\n";
    if (!Synopsis(help->usage, 2, out, error)) {
        error = name + " --help: " + error;
        return false;
    }
    // The summary under the usage line, else the one the overview gives.
    const std::string& summary = help->prose.empty() ? entry->description : help->prose.front();
    out += ".PP\n" + TextLine(FormatDescription(summary)) + "\n";
    if (!List(*options, out, error)) {
        error = name + " --help: " + error;
        return false;
    }
    // Recorded only after every part succeeded.
    m_described.push_back(name);
    return true;
}

bool Expander::Finish(std::string& error)
{
    if (m_described.empty()) {
        return true;
    }
    // No null checks are needed here: a name in m_described means that Command has already cached
    // this overview and found its "Commands" section.
    const HelpText* overview = Help({"--help"}, error);
    for (const HelpEntry& e : overview->Find("Commands")->entries) {
        const std::string name = e.term.substr(0, e.term.find(' '));
        if (std::find(m_described.begin(), m_described.end(), name) == m_described.end()) {
            error = "the help lists command " + name + ", the page has no @COMMAND " + name + "@";
            return false;
        }
    }
    return true;
}

// Replaces each @KEY@ by its value, inserted as it stands without escaping, so a value may carry
// roff markup. An '@' that opens no complete key is ordinary text.
bool Expander::Values(std::string_view line, std::string& out, std::string& error)
{
    std::size_t i = 0;
    while (i < line.size()) {
        const std::size_t at = line.find('@', i);
        if (at == std::string_view::npos) {
            out += line.substr(i);
            break;
        }
        out += line.substr(i, at - i);
        std::size_t end = at + 1;
        // Keys consist of capitals and underscores only, so an address-like "a@b" is left alone.
        while (end < line.size() && ((line[end] >= 'A' && line[end] <= 'Z') || line[end] == '_')) {
            ++end;
        }
        if (end > at + 1 && end < line.size() && line[end] == '@') {
            const std::string key(line.substr(at + 1, end - at - 1));
            const auto it = m_input.values.find(key);
            if (it == m_input.values.end()) {
                error = "unknown value @" + key + "@";
                return false;
            }
            out += it->second;
            i = end + 1;
        } else {
            out += '@';
            // Only the '@' itself is consumed, so the next one can still open a key: "@@NAME@"
            // gives "@" followed by the value of NAME.
            i = at + 1;
        }
    }
    out += '\n';
    return true;
}

bool Expander::Line(std::string_view line, std::string& out, std::string& error)
{
    // Tested before the directive check, which requires a blank; this line would otherwise be
    // looked up as a value named USAGE.
    if (line == "@USAGE@") {
        const HelpText* help = Help({"--help"}, error);
        return help && Synopsis(help->usage, 1, out, error);
    }
    // The blank tells a directive from a line that consists of a single value, such as "@NAME@",
    // which goes to Values.
    const bool directive = line.size() > 2 && line.front() == '@' && line.back() == '@' &&
                           line.find(' ') != std::string_view::npos;
    if (!directive) {
        return Values(line, out, error);
    }
    const std::string_view body = line.substr(1, line.size() - 2);
    const std::string_view verb = body.substr(0, body.find(' '));
    // In range, because the line has a blank and its first and last characters are both '@', so
    // body contains that blank.
    std::string_view rest = body.substr(verb.size() + 1);
    if (verb == "COMMAND") {
        return Command(std::string(rest), out, error);
    }
    if (verb != "LIST") {
        error = "unknown directive " + std::string(line);
        return false;
    }
    // "@LIST Heading FROM ARG...@" lists what the program prints for ARG...
    std::vector<std::string> args{"--help"};
    if (const std::size_t from = rest.find(" FROM "); from != std::string_view::npos) {
        args.clear();
        // 6 is the length of " FROM ". For "Options FROM add --help" the arguments become "add"
        // and "--help", and rest is cut to "Options" below.
        std::string_view words = rest.substr(from + 6);
        while (!words.empty()) {
            const std::size_t blank = words.find(' ');
            // A blank at the front comes from doubled blanks and adds no empty argument.
            if (blank != 0) {
                args.emplace_back(words.substr(0, blank));
            }
            words.remove_prefix(blank == std::string_view::npos ? words.size() : blank + 1);
        }
        rest = rest.substr(0, from);
    }
    const HelpText* help = Help(args, error);
    if (!help) {
        return false;
    }
    const HelpSection* section = help->Find(rest);
    if (!section) {
        error = "the output of " + args.front() + " has no \"" + std::string(rest) + ":\"";
        return false;
    }
    return List(*section, out, error);
}

}  // namespace

// Lines are counted from 1 for the messages. A last line without a line feed is handled like the
// others, and an error from Finish carries no line number because it concerns the page as a whole.
bool ExpandPage(std::string_view source, const PageInput& input, std::string& page,
                std::string& error)
{
    Expander expander(input);
    page.clear();
    std::size_t number = 0;
    while (!source.empty()) {
        const std::size_t nl = source.find('\n');
        const std::string_view line = source.substr(0, nl);
        source.remove_prefix(nl == std::string_view::npos ? source.size() : nl + 1);
        ++number;
        std::string lineError;
        if (!expander.Line(line, page, lineError)) {
            error = "line " + std::to_string(number) + ": " + lineError;
            return false;
        }
    }
    return expander.Finish(error);
}

}  // namespace hwman
