#pragma once
// The parts of a program's --help text that a manual page takes over: the
// usage lines, the lines between them and the first list, the two-column
// lists under a heading ("Options:", "Commands:") and the exit-status line.
// Every program of the project prints its help in this one layout.

#include <string>
#include <string_view>
#include <vector>

namespace hwman {

struct HelpEntry {
    std::string term;         // "--type P|D|T|NA", "add PROFILE SERIAL [...]"
    std::string description;  // continuation lines joined by single blanks
};

struct HelpSection {
    std::string heading;  // without the colon
    std::vector<HelpEntry> entries;
};

struct HelpText {
    std::vector<std::string> usage;  // "hueweave-sim COMMAND [options]", one per form
    std::vector<std::string> prose;  // paragraphs outside the lists, each joined to one line
    std::vector<HelpSection> sections;
    std::string exitStatus;  // what follows "Exit status:", "" when absent

    const HelpSection* Find(std::string_view heading) const;
};

// Never fails: lines that fit no part end up in prose, so a page built from
// an unexpected layout loses nothing silently; what a page needs is checked
// where it is used.
HelpText ParseHelp(std::string_view text);

}  // namespace hwman
