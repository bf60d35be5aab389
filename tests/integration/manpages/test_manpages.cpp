// The installed manual pages: each renders without a complaint from groff,
// mandoc or man, is compressed reproducibly, names every option and command
// that its program's help names today, and gives every exit code the help
// gives. The checks themselves are shown to catch a broken page.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "hwversion.h"
#include "tests/support/hwtest.h"

namespace {

// Compares what the programs say about themselves with what a reader sees on their manual pages.
// Pages are rendered to plain text by man, and the later checks search that text by column and
// heading, so they rely on the fixed width and on man's seven-space indent. On the other side,
// regular expressions pull option names, commands and exit codes out of the programs' live help,
// and environment variable names out of the source tree. Both sides become sorted sets or strings
// of problems, where an empty string means agreement. A program added to this list gets the
// per-page tests and joins the comparison of variables.
const char* const kPrograms[] = {"hueweave", "hueweave-sim", "hueweave-vmon"};

std::string PagePath(const std::string& program)
{
    // This is the uncompressed page; the compression test appends ".gz" to the same path.
    return std::string(HUEWEAVE_MAN_DIR) + "/" + program + ".1";
}

// What a reader sees, without the overstrikes of bold and underline.
std::string Render(const std::string& page, std::string* problem = nullptr)
{
    // The fixed width keeps line breaks the same on every machine, cat keeps a pager from waiting
    // for a key, and the locale keeps the headings in the English that the searches expect.
    const auto r = hwtest::Run("man", {"-l", page},
                               {"MANWIDTH=100", "MANPAGER=cat", "PAGER=cat", "LC_ALL=C.UTF-8"});
    // A failure is recorded only when the caller passes a string. Otherwise whatever text came out
    // is still returned, and the caller's own searches have to notice what is absent.
    if (problem && r.exitCode != 0) {
        *problem += "man -l: status " + std::to_string(r.exitCode) + " " + r.err;
    }
    std::string text;
    for (std::size_t i = 0; i < r.out.size(); ++i) {
        // Bold arrives as "N\bN" and underline as "_\bN". The character before the backspace and
        // the backspace itself are dropped, so both forms leave a single "N".
        if (i + 1 < r.out.size() && r.out[i + 1] == '\b') {
            ++i;
            continue;
        }
        text += r.out[i];
    }
    return text;
}

// Everything groff, mandoc and man say against the page; "" when clean.
std::string Complaints(const std::string& page)
{
    std::string problems;
    const auto groff = hwtest::Run("groff", {"-ww", "-man", "-Tutf8", "-z", page});
    // groff can warn and still exit with 0, so any output on stderr counts as a complaint as well
    // as a bad status.
    if (groff.exitCode != 0 || !groff.err.empty()) {
        problems += "groff: " + groff.err;
    }
    // In lint mode mandoc prints its findings on stdout, which is why that has to be empty too.
    // The level leaves out remarks milder than a warning.
    const auto mandoc = hwtest::Run("mandoc", {"-T", "lint", "-W", "warning", page});
    if (mandoc.exitCode != 0 || !mandoc.out.empty() || !mandoc.err.empty()) {
        problems += "mandoc: " + mandoc.out + mandoc.err;
    }
    // What apropos and whatis index: "name - summary".
    const auto whatis = hwtest::Run("lexgrog", {page});
    // The expected name comes from the file name: in "/m/hueweave.1" the last slash is at 2 and
    // ".1" at 11, so 11 - 2 - 1 = 8 characters are taken from position 3, giving "hueweave".
    const std::string name =
        page.substr(page.rfind('/') + 1, page.rfind(".1") - page.rfind('/') - 1);
    if (whatis.exitCode != 0 || whatis.out.find(": \"" + name + " - ") == std::string::npos) {
        problems += "lexgrog: " + whatis.out + whatis.err;
    }
    const std::string text = Render(page, &problems);
    for (const char* section : {"NAME", "SYNOPSIS", "DESCRIPTION", "FILES", "ENVIRONMENT",
                                "EXIT STATUS", "EXAMPLES", "SEE ALSO"}) {
        // The newlines on both sides demand a heading alone on its line at the left margin, so the
        // same word inside a sentence does not pass for the section.
        if (text.find("\n" + std::string(section) + "\n") == std::string::npos) {
            problems += std::string("no section ") + section + "\n";
        }
    }
    return problems;
}

hwtest::RunResult Help(const std::string& program, const std::vector<std::string>& args)
{
    // The empty DISPLAY makes the help prove that it works without an X server. The argument list
    // must not be empty, because the failure message prints its first element.
    auto r = hwtest::Run(hwtest::BinPath(program), args, {"DISPLAY="});
    EXPECT_EQ(r.exitCode, 0) << program << " " << args.front() << ": " << r.err;
    return r;
}

// Read from the help independently of the page generator: option names
// wherever they stand, and the first word of each list entry (commands,
// override keys).
std::set<std::string> Names(const std::string& help)
{
    std::set<std::string> names;
    // The character before the dash must be the start of the text, white space, a bracket, a bar
    // or a quote, so "hueweave-sim" does not yield "-sim". The name ends before "=", so
    // "--gains=R" would give "--gains".
    static const std::regex option(R"((^|[\s\[(|"])(--?[A-Za-z][A-Za-z0-9-]*))");
    for (std::sregex_iterator it(help.begin(), help.end(), option), end; it != end; ++it) {
        names.insert((*it)[2]);
    }
    // An entry is indented by exactly two spaces. The lookahead leaves the character after the
    // word unread; if it took the newline, an entry on the very next line could not match.
    static const std::regex entry(R"((^|\n)  ([a-z][a-z0-9-]*)(?=[ =|\n]))");
    for (std::sregex_iterator it(help.begin(), help.end(), entry), end; it != end; ++it) {
        names.insert((*it)[2]);
    }
    return names;
}

// Everything the program's help lists: for hueweave-sim each command's own
// help too, for hueweave-vmon the overrides `profiles` lists.
struct ProgramHelp {
    std::set<std::string> names;
    std::set<std::string> exitCodes;
};

ProgramHelp Collect(const std::string& program)
{
    std::vector<std::string> texts{Help(program, {"--help"}).out};
    if (program == "hueweave-sim") {
        // These known commands guard the pattern below: if the layout of the help changed, the
        // commands could drop out of the comparison without any other sign.
        for (const char* command : {"matrix", "convert", "capture", "apply"}) {
            EXPECT_NE(texts.front().find(std::string("\n  ") + command + " "), std::string::npos)
                << command;
        }
        static const std::regex command(R"(\n  ([a-z]+)  )");
        // A copy is needed because the loop appends to the vector it came from. Growing the vector
        // moves its strings, which would leave the regex iterators pointing into freed memory.
        const std::string overview = texts.front();
        for (std::sregex_iterator it(overview.begin(), overview.end(), command), end; it != end;
             ++it) {
            texts.push_back(Help(program, {(*it)[1].str(), "--help"}).out);
        }
        // The overview itself plus the help of at least the four commands named above.
        EXPECT_GE(texts.size(), 5u);
    }
    if (program == "hueweave-vmon") {
        texts.push_back(Help(program, {"profiles"}).out);
    }
    ProgramHelp result;
    // Only a number followed by a space and a lower-case letter is a code, so "0 success, 2 usage
    // error" gives 0 and 2.
    static const std::regex code(R"(([0-9]+) [a-z])");
    for (const std::string& text : texts) {
        const auto n = Names(text);
        result.names.insert(n.begin(), n.end());
        const std::size_t at = text.find("Exit status:");
        if (at != std::string::npos) {
            // The list runs to the next blank line. If there is none, the length becomes huge and
            // substr cuts it at the end of the text.
            const std::string status = text.substr(at, text.find("\n\n", at) - at);
            for (std::sregex_iterator it(status.begin(), status.end(), code), end; it != end;
                 ++it) {
                result.exitCodes.insert((*it)[1]);
            }
        }
    }
    return result;
}

// Finds the word only where no letter, digit or hyphen touches it, so "--gain" is not found inside
// "--gains". After a rejected hit the search goes on one character later, since a proper match may
// still follow.
bool HasWord(const std::string& text, const std::string& word)
{
    auto part = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-'; };
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        const bool before = at == 0 || !part(text[at - 1]);
        const bool after = at + word.size() >= text.size() || !part(text[at + word.size()]);
        if (before && after) {
            return true;
        }
    }
    return false;
}

// The help's names the rendered page lacks, and exit codes its EXIT STATUS
// section does not explain.
std::string Missing(const std::string& text, const ProgramHelp& help)
{
    // Each item is added with a leading space, names first and then codes, both in the sorted
    // order of their sets. The tests compare this exact string.
    std::string missing;
    for (const std::string& name : help.names) {
        if (!HasWord(text, name)) {
            missing += " " + name;
        }
    }
    const std::size_t from = text.find("\nEXIT STATUS\n");
    const std::size_t to = text.find("\nEXAMPLES\n");
    // If either heading is absent the section is empty, and every exit code is then reported as
    // missing. EXAMPLES has to come after EXIT STATUS for the cut to be right.
    const std::string exit =
        from == std::string::npos || to == std::string::npos ? "" : text.substr(from, to - from);
    for (const std::string& code : help.exitCodes) {
        // A code must begin an entry at the page's seven-space indent; a number in running text
        // does not explain it.
        if (exit.find("\n       " + code + " ") == std::string::npos) {
            missing += " exit-status-" + code;
        }
    }
    return missing;
}

class ManPage : public testing::TestWithParam<const char*> {};

TEST_P(ManPage, RendersWithoutWarnings)
{
    const std::string page = PagePath(GetParam());
    // An assertion, so that a page that is absent or empty ends the test here with its path
    // instead of a list of tool errors.
    ASSERT_FALSE(hwtest::ReadFile(page).empty()) << page;
    EXPECT_EQ(Complaints(page), "");
    const std::string text = Render(page);
    EXPECT_NE(text.find("Hueweave " HUEWEAVE_VERSION), std::string::npos)
        << "version in the footer";
}

TEST_P(ManPage, NamesEveryOptionCommandAndExitCodeOfTheHelp)
{
    const ProgramHelp help = Collect(GetParam());
    // Empty sets would make Missing return "" for any page, so these two checks show that the help
    // was really read.
    EXPECT_TRUE(help.names.count("--help")) << "the help names how to get it";
    EXPECT_TRUE(help.exitCodes.count("2")) << "the help gives its exit codes";
    EXPECT_EQ(Missing(Render(PagePath(GetParam())), help), "");
}

TEST_P(ManPage, CompressedCopyIsThePageWithNoNameOrTimeInside)
{
    const std::string page = PagePath(GetParam());
    const std::string gz = hwtest::ReadFile(page + ".gz");
    // A gzip file has a 10-byte header and an 8-byte trailer, so anything longer than 18 bytes
    // holds data, and the header bytes read below exist.
    ASSERT_GT(gz.size(), 18u);
    EXPECT_EQ(static_cast<unsigned char>(gz[0]), 0x1f);
    EXPECT_EQ(static_cast<unsigned char>(gz[1]), 0x8b);
    // Bit 0x08 of the flag byte says that a file name follows the header. The next check reads the
    // four-byte modification time at offset 4, where zero means none is given.
    EXPECT_EQ(gz[3] & 0x08, 0) << "no file name stored";
    EXPECT_EQ(gz.substr(4, 4), std::string(4, '\0')) << "no time stamp stored";
    const auto plain = hwtest::Run("gzip", {"-dc", page + ".gz"});
    EXPECT_EQ(plain.exitCode, 0);
    EXPECT_EQ(plain.out, hwtest::ReadFile(page));
}

INSTANTIATE_TEST_SUITE_P(Programs, ManPage, testing::ValuesIn(kPrograms),
                         [](const testing::TestParamInfo<const char*>& param) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so "hueweave-sim" becomes "hueweave_sim".
                             std::string name = param.param;
                             for (char& c : name) {
                                 c = c == '-' ? '_' : c;
                             }
                             return name;
                         });

// The environment variables the programs' code reads: the literal names
// given to getenv and to our helpers around it, and the names a lookup loop
// goes through.
std::set<std::string> VariablesTheCodeReads()
{
    // Matches any function whose name ends in one of these forms, such as qgetenv, when its first
    // argument is an upper-case literal. The raw strings need the delimiter "re" because the
    // patterns contain a parenthesis followed by a quote.
    static const std::regex call(
        R"re(\b\w*(?:getenv|Env|EnvironmentVariable\w*|XdgOrHome)\(\s*"([A-Z][A-Z0-9_]*)")re");
    // Takes the whole braced list after a colon, as in a range-based for over {"LC_ALL", "LANG"}.
    // A repeated group would keep only its last name, so the list is split in a second pass.
    static const std::regex loop(R"re(:\s*\{((?:\s*"[A-Z][A-Z0-9_]*"\s*,?)+)\})re");
    static const std::regex literal(R"re("([A-Z][A-Z0-9_]*)")re");
    std::set<std::string> names;
    for (const char* dir :
         {"app", "platform", "vmon", "tools/hueweave-sim", "tools/hueweave-vmon", "libpanelctl",
          "libpanelinfo", "libpaneltag", "libhotbind", "libdevwatch", "libmonlock", "libvestiga",
          "engine", "settings", "monitor", "windows"}) {
        const std::filesystem::path root = std::filesystem::path(HUEWEAVE_SOURCE_DIR) / dir;
        if (!std::filesystem::exists(root)) {
            continue;
        }
        for (const auto& f : std::filesystem::recursive_directory_iterator(root)) {
            const std::string ext = f.path().extension().string();
            if (!f.is_regular_file() || (ext != ".cpp" && ext != ".h" && ext != ".c")) {
                continue;
            }
            const std::string code = hwtest::ReadFile(f.path().string());
            // Files that mention neither word are passed over, so an upper-case string list in
            // unrelated code is not taken for a set of variables.
            if (code.find("getenv") == std::string::npos &&
                code.find("EnvironmentVariable") == std::string::npos) {
                continue;
            }
            for (std::sregex_iterator it(code.begin(), code.end(), call), end; it != end; ++it) {
                names.insert((*it)[1]);
            }
            for (std::sregex_iterator it(code.begin(), code.end(), loop), end; it != end; ++it) {
                // The inner iterators point into this string, so it has to be a named copy that
                // outlives their loop.
                const std::string list = (*it)[1];
                for (std::sregex_iterator l(list.begin(), list.end(), literal); l != end; ++l) {
                    names.insert((*l)[1]);
                }
            }
        }
    }
    return names;
}

// The variables each page's ENVIRONMENT section gives an entry to.
std::set<std::string> DocumentedVariables(const std::string& text)
{
    std::set<std::string> names;
    const std::size_t from = text.find("\nENVIRONMENT\n");
    const std::size_t to = text.find("\nEXIT STATUS\n");
    if (from == std::string::npos || to == std::string::npos) {
        // The caller expects a non-empty set for each program, so a page without these headings
        // fails there.
        return names;
    }
    // An entry starts at the seven-space indent and may name several variables: "LC_ALL, LANG"
    // gives both. Descriptions indented further do not match.
    static const std::regex entry(R"(\n       ([A-Z][A-Z0-9_]*(?:, [A-Z][A-Z0-9_]*)*))");
    static const std::regex word(R"([A-Z][A-Z0-9_]*)");
    const std::string section = text.substr(from, to - from);
    for (std::sregex_iterator it(section.begin(), section.end(), entry), end; it != end; ++it) {
        const std::string list = (*it)[1];
        for (std::sregex_iterator w(list.begin(), list.end(), word); w != end; ++w) {
            names.insert((*w)[0]);
        }
    }
    return names;
}

TEST(ManPages, DocumentEveryVariableTheProgramsReadAndNoOther)
{
    const std::set<std::string> read = VariablesTheCodeReads();
    // Well-known names that the scan has to find, so that a pattern that no longer fits the code
    // shows up here by name.
    for (const char* known : {"DISPLAY", "HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "LC_ALL",
                              "LANG", "HUEWEAVE_SHM_PREFIX"}) {
        EXPECT_TRUE(read.count(known)) << known << ": the scan of the code finds it";
    }
    std::set<std::string> documented;
    for (const char* program : kPrograms) {
        const std::set<std::string> own = DocumentedVariables(Render(PagePath(program)));
        EXPECT_FALSE(own.empty()) << program;
        for (const std::string& name : own) {
            EXPECT_TRUE(read.count(name))
                << program << "(1) documents " << name << ", which no program reads";
        }
        // A variable needs an entry on at least one page, not on all of them, so the pages are
        // joined before the reverse comparison.
        documented.insert(own.begin(), own.end());
    }
    for (const std::string& name : read) {
        EXPECT_TRUE(documented.count(name)) << name << " is read but no page documents it";
    }
}

// Faults a hand edit or a help text could bring in, each caught.
TEST(ManPageChecks, CatchABrokenPage)
{
    const std::string good = hwtest::ReadFile(PagePath("hueweave-sim"));
    ASSERT_FALSE(good.empty());
    const std::string dir = hwtest::MakeTempDir("man");
    const std::size_t description = good.find(".SH DESCRIPTION\n");
    ASSERT_NE(description, std::string::npos);
    struct Fault {
        const char* name;
        std::string insert;
    };
    const Fault faults[] = {
        {"unknown escape", "a \\q here\n"},
        {"unescaped leading dot", ".hidden text\n"},
        {"unescaped leading apostrophe", "'quoted text\n"},
        {"misspelt macro", ".Tp\n"},
        {"unclosed font", "\\fBbold \\fXend\n"},
    };
    // A page must still be its program's page for whatis.
    {
        std::string unnamed = good;
        const std::size_t at = unnamed.find("hueweave\\-sim \\- ");
        ASSERT_NE(at, std::string::npos);
        unnamed.replace(at, 17, "hueweave\\-sim ");
        const std::string path = dir + "/unnamed.1";
        hwtest::WriteFile(path, unnamed);
        EXPECT_NE(Complaints(path), "") << "NAME without its dash";
    }
    for (const Fault& f : faults) {
        const std::string path = dir + "/fault.1";
        std::string broken = good;
        broken.insert(description + 16, f.insert);
        hwtest::WriteFile(path, broken);
        EXPECT_NE(Complaints(path), "") << f.name;
    }

    // An option the help lists and the page lost.
    const ProgramHelp help = Collect("hueweave-sim");
    std::string text = Render(PagePath("hueweave-sim"));
    // Removes every occurrence, the 7 characters of "--gains" each time. Every pass shortens the
    // text, so the loop ends.
    for (std::size_t at; (at = text.find("--gains")) != std::string::npos;) {
        text.erase(at, 7);
    }
    // The exact result also shows that nothing else is missing from the real page.
    EXPECT_EQ(Missing(text, help), " --gains");
    // Without the heading the inner search returns npos, the outer one then finds nothing, and the
    // assertion below stops the test before the text is changed.
    const std::size_t code = text.find("\n       2 ", text.find("\nEXIT STATUS\n"));
    ASSERT_NE(code, std::string::npos);
    // One newline and seven spaces come before the digit, which puts it at offset 8.
    text[code + 8] = '9';
    EXPECT_EQ(Missing(text, help), " --gains exit-status-2");
}

}  // namespace

// Exit leaves the simulation on the monitor; the help, the manual page and
// the README each say how to get the normal picture back, with the same two
// commands (the xrandr line is the one the display-pipeline tests run).
TEST(NormalPicture, TheHelpThePageAndTheReadmeSayHowToGetItBack)
{
    const std::string apply = "hueweave-sim apply --serial SERIAL --type NA";
    // The matrix property takes nine fixed-point numbers as pairs of 32-bit words, low word first,
    // so "0,1" is 1.0. The ones stand on the diagonal, which makes this the identity matrix.
    const std::string xrandr =
        "xrandr --output OUTPUT --set CTM 0,1,0,0,0,0,0,0,0,1,0,0,0,0,0,0,0,1";
    const std::string readme = hwtest::ReadFile(std::string(HUEWEAVE_SOURCE_DIR) + "/README.md");
    const struct {
        const char* where;
        std::string text;
    } texts[] = {
        {"hueweave --help", Help("hueweave", {"--help"}).out},
        {"hueweave(1)", Render(PagePath("hueweave"))},
        {"README.md", readme},
    };
    for (const auto& t : texts) {
        SCOPED_TRACE(t.where);
        // Both commands are searched for as unbroken strings, so a line wrap or an extra space
        // inside one of them in the help, the rendered page or the README fails the test.
        EXPECT_NE(t.text.find(apply), std::string::npos);
        EXPECT_NE(t.text.find(xrandr), std::string::npos);
        EXPECT_NE(t.text.find("Original"), std::string::npos);
    }
}
