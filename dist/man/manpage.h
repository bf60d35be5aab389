#pragma once
// A manual page from its hand-written source and the program's own help.
// The source is man(7) text with directive lines standing where the
// program's help supplies the content, so the synopsis and the lists of
// options and commands always match what the program accepts:
//   @USAGE@                 the usage forms of `PROGRAM --help`, as a synopsis
//   @LIST Heading@          the entries under "Heading:" in `PROGRAM --help`
//   @LIST Heading FROM A B@ the same from what `PROGRAM A B` prints
//   @COMMAND name@          a subsection for the command "name" listed under
//                           "Commands:": usage, summary and options from
//                           `PROGRAM name --help`; once a page has one, it
//                           must have one for every command listed
// and @NAME@ anywhere in a line takes one of the given values.

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace hwman {

// What the program prints for these arguments; false with the reason when
// it cannot be run or fails.
using HelpSource = std::function<bool(const std::vector<std::string>& args, std::string& text,
                                      std::string& error)>;

struct PageInput {
    std::string program;  // as the usage lines name it
    std::map<std::string, std::string> values;
    HelpSource help;
};

// False with the reason when a directive or value is unknown or the help
// lacks what a directive asks for: a page that silently lost its options
// is worse than a failed build.
bool ExpandPage(std::string_view source, const PageInput& input, std::string& page,
                std::string& error);

}  // namespace hwman
