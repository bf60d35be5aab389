#pragma once
// Plain text into man(7) input. Help texts are written for a terminal, so
// anything roff reads as markup (a backslash, a dot or apostrophe opening a
// line) must be neutralised, and the dashes of option names must become
// \- so that a reader who copies an option from the page gets a real
// hyphen-minus rather than a typographic hyphen.

#include <string>
#include <string_view>

namespace hwman {

// Backslashes, tabs, control characters and non-ASCII text (as \[uXXXX]).
// The result is safe inside a text line, never at its start (see TextLine).
std::string Escape(std::string_view text);

// One input line of running text: formatted text whose first character roff
// would take for a request or a control line gets a \& in front.
std::string TextLine(std::string_view formatted);

// A synopsis form or a list entry's term: option names in bold, the words a
// user replaces (all capitals: FILE, R,G,B) in italics. The first
// `literalWords` words are what the user types as they stand (a program or
// command name) and come out bold too. Literal choices (P|D|T|NA) stay roman.
std::string FormatTerm(std::string_view term, int literalWords);

// A description: option names mentioned in it in bold, everything escaped.
std::string FormatDescription(std::string_view text);

}  // namespace hwman
