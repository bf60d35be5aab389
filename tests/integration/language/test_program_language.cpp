// Which language the programs speak under which locale. The command-line
// tools (hueweave-sim, hueweave-vmon, and hueweave's own --help, --version
// and option errors) write English whatever the locale, as command-line tools
// do; the program's messages follow the locale. A Japanese locale is built
// for the test, so that a tool that took the locale up (setlocale, a Qt
// application object) would really write Japanese here.
#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/hwtest.h"
#include "windows/vocab/stringtable.h"

namespace {

using hwstrings::Language;

// Every run sets exactly the locale variables its case names.
void ClearLocaleEnvironment()
{
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LC_CTYPE", "LANG", "LANGUAGE", "LOCPATH"}) {
        unsetenv(name);
    }
}

// A ja_JP.UTF-8 locale of our own (the machine need not have one
// generated); empty when it cannot be built.
std::string BuildJapaneseLocale(std::string& error)
{
    const std::string dir = hwtest::MakeTempDir("locale");
    const auto built =
        hwtest::Run("localedef", {"-i", "ja_JP", "-f", "UTF-8", dir + "/ja_JP.UTF-8"});
    if (built.exitCode > 1) {
        error = "localedef: " + built.err;
        return {};
    }
    return dir;
}

// What the C library says for ENOENT under that locale: proof that a
// program which takes up the locale does speak Japanese on this machine.
std::string NoSuchFileText(const std::string& localeDir)
{
    setenv("LOCPATH", localeDir.c_str(), 1);
    const bool set = std::setlocale(LC_ALL, "ja_JP.UTF-8") != nullptr;
    const std::string text = set ? std::strerror(ENOENT) : "";
    std::setlocale(LC_ALL, "C");
    unsetenv("LOCPATH");
    return text;
}

bool IsAscii(const std::string& text)
{
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

std::vector<std::string> Joined(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

TEST(CommandLineTools, WriteEnglishInAJapaneseLocale)
{
    ClearLocaleEnvironment();
    std::string error;
    const std::string localeDir = BuildJapaneseLocale(error);
    ASSERT_FALSE(localeDir.empty()) << error << " (scripts/install-deps installs locales)";
    const std::string japaneseError = NoSuchFileText(localeDir);
    ASSERT_FALSE(japaneseError.empty());
    ASSERT_NE(japaneseError, "No such file or directory")
        << "the C library has no Japanese messages here, so English output would prove nothing";
    ASSERT_FALSE(IsAscii(japaneseError));

    const std::vector<std::string> japanese = {"LOCPATH=" + localeDir, "LANG=ja_JP.UTF-8",
                                               "LC_ALL=ja_JP.UTF-8", "LANGUAGE=ja"};
    const std::vector<std::string> plain = {"LC_ALL=C", "LANG=C"};
    const std::string dir = hwtest::MakeTempDir("files");

    struct Case {
        const char* program;
        std::vector<std::string> args;
        std::vector<std::string> env;
        int exitCode;
        bool onStdout;
        std::string english;  // part of what it writes
    };
    const std::vector<Case> cases = {
        {"hueweave-sim", {"--help"}, {}, 0, true, "Usage: hueweave-sim COMMAND [options]"},
        {"hueweave-sim", {"matrix", "--help"}, {}, 0, true, "Usage: hueweave-sim matrix"},
        {"hueweave-sim", {"nonsense"}, {}, 2, false, "unknown command \"nonsense\""},
        {"hueweave-sim", {"matrix", "--type", "X"}, {}, 2, false, "is not one of P, D, T, NA"},
        {"hueweave-sim",
         {"convert", dir + "/missing.bmp", dir + "/out.bmp"},
         {},
         1,
         false,
         "cannot open: No such file or directory"},
        {"hueweave-vmon", {"--help"}, {}, 0, true, "Usage: hueweave-vmon COMMAND [ARGUMENTS]"},
        {"hueweave-vmon", {"nonsense"}, {}, 2, false, "unknown command 'nonsense'"},
        {"hueweave-vmon",
         {"add", "QV-B05", "SN1"},
         {"XDG_RUNTIME_DIR=" + dir + "/missing"},
         1,
         false,
         ": No such file or directory"},
        {"hueweave", {"--help"}, {}, 0, true, "Usage: hueweave [--help | --version]"},
        {"hueweave", {"--version"}, {}, 0, true, "Hueweave Version "},
        {"hueweave", {"--nonsense"}, {}, 2, false, "unknown option --nonsense (try --help)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + c.args[0]);
        const std::string program = hwtest::BinPath(c.program);
        const auto english = hwtest::Run(program, c.args, Joined(c.env, plain));
        const auto inJapanese = hwtest::Run(program, c.args, Joined(c.env, japanese));
        EXPECT_EQ(english.exitCode, c.exitCode) << english.err;
        EXPECT_EQ(inJapanese.exitCode, c.exitCode) << inJapanese.err;
        const std::string& text = c.onStdout ? inJapanese.out : inJapanese.err;
        EXPECT_NE(text.find(c.english), std::string::npos) << text;
        EXPECT_EQ(inJapanese.out, english.out);
        EXPECT_EQ(inJapanese.err, english.err);
        EXPECT_TRUE(IsAscii(inJapanese.out + inJapanese.err)) << inJapanese.out << inJapanese.err;
    }
}

// The program's language comes from the locale variables as for every other
// program's messages: the first of LC_ALL, LC_MESSAGES and LANG that is set
// and not empty decides, Japanese when it names "ja"; outside the C locale
// the first entry of LANGUAGE that is Japanese or English comes first.
// Without a display the program says so (message 133) on its error output,
// in that language.
TEST(Program, ItsMessagesFollowTheLocale)
{
    ClearLocaleEnvironment();
    unsetenv("DISPLAY");
    struct Case {
        std::vector<std::string> env;
        Language language;
    };
    const std::vector<Case> cases = {
        {{"LANG=ja_JP.UTF-8"}, Language::Japanese},
        {{"LANG=ja_JP.UTF-8", "LC_ALL=ja_JP.UTF-8"}, Language::Japanese},
        {{"LANG=ja"}, Language::Japanese},
        {{"LC_MESSAGES=ja_JP.UTF-8", "LANG=en_US.UTF-8"}, Language::Japanese},
        {{"LC_ALL=ja_JP.UTF-8", "LC_MESSAGES=en_US.UTF-8", "LANG=en_US.UTF-8"}, Language::Japanese},
        {{"LC_ALL=", "LC_MESSAGES=", "LANG=ja_JP.UTF-8"}, Language::Japanese},
        {{"LC_ALL=C", "LANG=ja_JP.UTF-8"}, Language::English},
        {{"LC_ALL=POSIX", "LC_MESSAGES=ja_JP.UTF-8"}, Language::English},
        {{"LC_MESSAGES=en_GB.UTF-8", "LANG=ja_JP.UTF-8"}, Language::English},
        {{"LC_ALL=", "LC_MESSAGES=C", "LANG=ja_JP.UTF-8"}, Language::English},
        {{"LANG=C"}, Language::English},
        {{"LANG=POSIX"}, Language::English},
        {{"LANG=C.UTF-8"}, Language::English},
        {{"LANG=en_US.UTF-8"}, Language::English},
        // A list of languages does not override the C locale...
        {{"LANGUAGE=ja", "LANG=C"}, Language::English},
        {{"LANGUAGE=ja"}, Language::English},
        // ...but any other: its first entry with texts of ours decides.
        {{"LANGUAGE=ja:en", "LANG=en_US.UTF-8"}, Language::Japanese},
        {{"LANGUAGE=de:ja_JP", "LANG=en_GB.UTF-8"}, Language::Japanese},
        {{"LANGUAGE=en_GB:ja", "LANG=ja_JP.UTF-8"}, Language::English},
        {{"LANGUAGE=de:fr", "LANG=ja_JP.UTF-8"}, Language::Japanese},
        {{"LANGUAGE=", "LANG=ja_JP.UTF-8"}, Language::Japanese},
        {{}, Language::English},
    };
    for (const Case& c : cases) {
        std::string name;
        for (const auto& e : c.env) {
            name += e + " ";
        }
        SCOPED_TRACE(name);
        const auto r = hwtest::Run(hwtest::BinPath("hueweave"), {}, c.env);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, "hueweave: " + hwstrings::LoadString(133, c.language).toStdString() +
                             " (no X11 display can be opened)\n");
    }
}
