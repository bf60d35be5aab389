// Manual pages from help texts: what roff would misread is neutralised, the
// help layouts of our programs are understood, and a page that would lose
// its options or commands is refused rather than written.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "dist/man/helptext.h"
#include "dist/man/manpage.h"
#include "dist/man/roff.h"

namespace {

struct Case {
    const char* in;
    const char* out;
};

TEST(Roff, EscapeNeutralisesWhatRoffReadsAsMarkup)
{
    // A backslash becomes \e, a tab a space, and other control characters vanish. UTF-8 is decoded
    // to its code point: C3 A9 gives 3 * 64 + 41 = 233, written u00E9. A sequence cut short, such
    // as E6 97, yields one replacement character and not one per byte.
    const Case cases[] = {
        {"plain text", "plain text"},
        {"a\\b", "a\\eb"},
        {"\\fB", "\\efB"},
        {"tab\there", "tab here"},
        {"bell\a.", "bell."},
        {"caf\xC3\xA9", "caf\\[u00E9]"},
        {"\xE6\x97\xA5", "\\[u65E5]"},
        {"\xF0\x9F\x99\x82", "\\[u1F642]"},
        {"cut \xE6\x97", "cut \\[uFFFD]"},
        {"bad \xFF byte", "bad \\[uFFFD] byte"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hwman::Escape(c.in), c.out) << c.in;
    }
}

TEST(Roff, TextLineNeverStartsWithAControlCharacter)
{
    // The input already carries markup, so backslashes pass through unchanged. Only a dot or quote
    // in first place gets the zero-width \& in front, since roff reads either as a request only
    // there.
    const Case cases[] = {
        {".hidden request", "\\&.hidden request"},
        {"'no-break request", "\\&'no-break request"},
        {"text. with a dot", "text. with a dot"},
        {"\\fBbold\\fR", "\\fBbold\\fR"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hwman::TextLine(c.in), c.out) << c.in;
    }
}

TEST(Roff, TermsSetOptionsBoldAndStandInsItalic)
{
    struct TermCase {
        const char* term;
        int literalWords;
        const char* out;
    };
    const TermCase cases[] = {
        {"--type P|D|T|NA", 1, "\\fB\\-\\-type\\fR P|D|T|NA"},
        {"--vertex1 R,G,B", 1, "\\fB\\-\\-vertex1\\fR \\fIR\\fR,\\fIG\\fR,\\fIB\\fR"},
        {"--no-judd-vos", 1, "\\fB\\-\\-no\\-judd\\-vos\\fR"},
        {"-h, --help", 1, "\\fB\\-h\\fR, \\fB\\-\\-help\\fR"},
        {"add PROFILE SERIAL [--set KEY=VALUE]...", 1,
         "\\fBadd\\fR \\fIPROFILE\\fR \\fISERIAL\\fR [\\fB\\-\\-set\\fR "
         "\\fIKEY\\fR=\\fIVALUE\\fR]..."},
        {"hueweave-sim matrix [options]", 2, "\\fBhueweave\\-sim\\fR \\fBmatrix\\fR [options]"},
        {"hueweave-sim COMMAND --help", 1,
         "\\fBhueweave\\-sim\\fR \\fICOMMAND\\fR \\fB\\-\\-help\\fR"},
        // A choice of words to type is literal, even in capitals.
        {"busy DEVICE MS|on|off", 1, "\\fBbusy\\fR \\fIDEVICE\\fR MS|on|off"},
        {"--transformation 0-3", 1, "\\fB\\-\\-transformation\\fR 0-3"},
        {"--rect X,Y,W,H", 1, "\\fB\\-\\-rect\\fR \\fIX\\fR,\\fIY\\fR,\\fIW\\fR,\\fIH\\fR"},
        {"convert [options] IN OUT.bmp", 1, "\\fBconvert\\fR [options] \\fIIN\\fR \\fIOUT\\fR.bmp"},
        {"path\\name", 0, "path\\ename"},
    };
    for (const TermCase& c : cases) {
        EXPECT_EQ(hwman::FormatTerm(c.term, c.literalWords), c.out) << c.term;
    }
}

TEST(Roff, DescriptionsSetOnlyRealOptionNamesBold)
{
    // A name counts as an option only if its dashes open a word and a letter follows. So the dash
    // in 0-100, the minus in -1920 and the hyphen in colour-vision stay plain, while brackets and
    // quotes may stand directly before an option.
    const Case cases[] = {
        {"only --type may be given", "only \\fB\\-\\-type\\fR may be given"},
        {"(xrandr --listmonitors) it", "(xrandr \\fB\\-\\-listmonitors\\fR) it"},
        {"[-h] or \"-V\"", "[\\fB\\-h\\fR] or \"\\fB\\-V\\fR\""},
        {"percent, 0-100 (default 100)", "percent, 0-100 (default 100)"},
        {"from -1920,0 on", "from -1920,0 on"},
        {"colour-vision - a dash", "colour-vision - a dash"},
        {"a\\path", "a\\epath"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hwman::FormatDescription(c.in), c.out) << c.in;
    }
}

TEST(HelpText, ReadsTheLayoutOurProgramsPrint)
{
    // The text mixes the layouts the parser must tell apart: a description below its term, beside
    // it, or beside it and wrapped. Single spaces belong to the term, as in "remove DEVICE", and a
    // wider gap ends it. Deeper indented lines continue the description and are joined with one
    // space. The exit status follows a list with no blank line between.
    const hwman::HelpText h = hwman::ParseHelp(
        "Usage: prog COMMAND [options]\n"
        "       prog COMMAND --help\n"
        "one line summary\n"
        "that goes on\n"
        "\n"
        "Commands:\n"
        "  add PROFILE SERIAL [--set KEY=VALUE]...\n"
        "        plug in a monitor; SERIAL is 1 to 8\n"
        "        bytes\n"
        "  list [--json]         list them (a damaged file\n"
        "        shows as damaged)\n"
        "  remove DEVICE   unplug\n"
        "\n"
        "Options:\n"
        "  --vertex1 R,G,B   first vertex\n"
        "                    (default: 0,10,100)\n"
        "  --help            show this help\n"
        "Exit status: 0 done, 1 failed,\n"
        "2 bad input.\n");
    EXPECT_EQ(h.usage, (std::vector<std::string>{"prog COMMAND [options]", "prog COMMAND --help"}));
    EXPECT_EQ(h.prose, std::vector<std::string>{"one line summary that goes on"});
    // Commands and Options only; the exit status goes to a field of its own. Stopping here and at
    // the null and size checks below keeps the later lookups and indexes valid.
    ASSERT_EQ(h.sections.size(), 2u);
    const hwman::HelpSection* commands = h.Find("Commands");
    ASSERT_NE(commands, nullptr);
    ASSERT_EQ(commands->entries.size(), 3u);
    EXPECT_EQ(commands->entries[0].term, "add PROFILE SERIAL [--set KEY=VALUE]...");
    EXPECT_EQ(commands->entries[0].description, "plug in a monitor; SERIAL is 1 to 8 bytes");
    EXPECT_EQ(commands->entries[1].term, "list [--json]");
    EXPECT_EQ(commands->entries[1].description, "list them (a damaged file shows as damaged)");
    EXPECT_EQ(commands->entries[2].description, "unplug");
    const hwman::HelpSection* options = h.Find("Options");
    ASSERT_NE(options, nullptr);
    ASSERT_EQ(options->entries.size(), 2u);
    EXPECT_EQ(options->entries[0].description, "first vertex (default: 0,10,100)");
    // Right under a list, and wrapped to the left margin.
    EXPECT_EQ(h.exitStatus, "0 done, 1 failed, 2 bad input.");
    EXPECT_EQ(h.Find("Exit status"), nullptr);
}

// A program whose help is given per argument list.
hwman::PageInput Program(std::map<std::vector<std::string>, std::string> texts)
{
    hwman::PageInput in;
    in.program = "prog";
    in.values = {{"VERSION", "1.2.3"}, {"DATE", "2026-01-02"}};
    // The texts are moved into the callback, so the returned input owns them and can outlive the
    // caller's map.
    in.help = [texts = std::move(texts)](const std::vector<std::string>& args, std::string& text,
                                         std::string& error) {
        const auto it = texts.find(args);
        // An argument list without a text acts like a program that failed, and this error must
        // reach the caller of ExpandPage.
        if (it == texts.end()) {
            error = "exit status 2";
            return false;
        }
        text = it->second;
        return true;
    };
    return in;
}

// Each key is the full argument list of one help call: the program's own, then one per command.
// The command .hide and the summary opening with a quote put roff's control characters where they
// would start a line of the page.
const std::map<std::vector<std::string>, std::string> kTool = {
    {{"--help"},
     "Usage: prog COMMAND [options]\n\nCommands:\n  run   do it\n  .hide   starts with a dot\n"},
    {{"run", "--help"},
     "Usage: prog run [options] FILE\nrun the thing\n\nOptions:\n  --fast   quickly\n"},
    {{".hide", "--help"},
     "Usage: prog .hide [options]\n'quoted summary\n\nOptions:\n  -q  quiet\n"},
};

TEST(ManPage, DirectivesBecomeTheProgramsOwnSynopsisAndLists)
{
    std::string page;
    std::string error;
    ASSERT_TRUE(
        hwman::ExpandPage(".TH PROG 1 \"@DATE@\" \"Prog @VERSION@\"\n"
                          ".SH SYNOPSIS\n@USAGE@\n.SH COMMANDS\n@LIST Commands@\n"
                          "@COMMAND run@\nprose about run at user@host\n@COMMAND .hide@\n",
                          Program(kTool), page, error))
        << error;
    // The guard \& appears only where a dot or quote would come first on the line: before .hide in
    // the list, in the quoted summary and in its heading, where it opens the heading text. In
    // "prog .hide" the dot stands inside the line and needs none. The lone @ in user@host is
    // neither a value nor a directive and stays as it is.
    EXPECT_EQ(page,
              ".TH PROG 1 \"2026-01-02\" \"Prog 1.2.3\"\n"
              ".SH SYNOPSIS\n"
              ".nf\n\\fBprog\\fR \\fICOMMAND\\fR [options]\n.fi\n"
              ".SH COMMANDS\n"
              ".TP\n\\fBrun\\fR\ndo it\n"
              ".TP\n\\&.\\fBhide\\fR\nstarts with a dot\n"
              ".SS run\n.nf\n\\fBprog\\fR \\fBrun\\fR [options] \\fIFILE\\fR\n.fi\n"
              ".PP\nrun the thing\n"
              ".TP\n\\fB\\-\\-fast\\fR\nquickly\n"
              "prose about run at user@host\n"
              ".SS \\&.hide\n.nf\n\\fBprog\\fR .\\fBhide\\fR [options]\n.fi\n"
              ".PP\n\\&'quoted summary\n"
              ".TP\n\\fB\\-q\\fR\nquiet\n");
}

TEST(ManPage, RefusesAPageThatWouldMissOrInventContent)
{
    struct Bad {
        // A fragment that the error must contain, so a page refused for some other cause does not
        // pass.
        const char* source;
        const char* reason;
    };
    // The tool lists the commands run and .hide. A page with @COMMAND run@ alone would leave .hide
    // out, and one with @COMMAND walk@ would describe a command that is not listed. The last row
    // asks for the help of walk, so the callback's own error has to come through.
    const Bad cases[] = {
        {"@USAGE@\n@LIST Files@\n", "has no \"Files:\""},
        {".TH X 1 @DAY@\n", "unknown value @DAY@"},
        {"@SHOW Commands@\n", "unknown directive"},
        {"@COMMAND run@\n", "page has no @COMMAND .hide@"},
        {"@COMMAND walk@\n", "lists no command walk"},
        {"@LIST Options FROM walk@\n", "exit status 2"},
    };
    for (const Bad& c : cases) {
        std::string page;
        std::string error;
        EXPECT_FALSE(hwman::ExpandPage(c.source, Program(kTool), page, error)) << c.source;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.source << ": " << error;
    }

    // Help that lost a description, or names another program.
    const std::vector<std::map<std::vector<std::string>, std::string>> broken = {
        {{{"--help"}, "Usage: prog\n\nOptions:\n  --bare\n"}},
        {{{"--help"}, "Usage: other --x\n\nOptions:\n  --x   ex\n"}},
        {{{"--help"}, "prog [options]\n\nOptions:\n  --x   ex\n"}},
    };
    // In turn: an option without a description, a usage line naming a program other than prog, and
    // help without the "Usage:" mark. The help call itself succeeds in each case, so the refusal
    // has to come from what the text says.
    for (const auto& texts : broken) {
        std::string page;
        std::string error;
        EXPECT_FALSE(hwman::ExpandPage("@USAGE@\n@LIST Options@\n", Program(texts), page, error))
            << texts.begin()->second;
    }
}

}  // namespace
