/*
 * Writes trace lines through the library and reads them back to check their format, the
 * file-opening flags and the length limit. Most tests name a fresh temporary file, pass it to
 * vestiga_init, trace, and compare the parsed messages with what was sent. The open file is state
 * that lasts between calls and so between tests in one process. Tests that need an untouched
 * library or its console output therefore run the helper program and read its captured output.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "libvestiga/libvestiga.h"
#include "tests/support/hwtest.h"

namespace {

// Groups 1 to 6 are date and time, group 7 is the message, which may be empty.
const std::regex kLine(R"((\d{4})-(\d{2})-(\d{2})\t(\d{2}):(\d{2}):(\d{2})\t([^\n]*)\n)");

// The messages of the trace lines in text, failing on anything that is not
// a whole trace line.
std::vector<std::string> Messages(const std::string& text)
{
    std::vector<std::string> messages;
    auto it = text.cbegin();
    std::smatch m;
    while (it != text.cend()) {
        // match_continuous pins the match to the current position; without it the search would
        // skip over stray text and hide it.
        if (!std::regex_search(it, text.cend(), m, kLine, std::regex_constants::match_continuous)) {
            ADD_FAILURE() << "not a trace line: " << std::string(it, text.cend());
            break;
        }
        messages.push_back(m[7]);
        // Goes on after the newline just matched, so each round consumes at least one line's text.
        it = m[0].second;
    }
    return messages;
}

// Names the file without creating it, which the existing-only test relies on.
std::string LogPath()
{
    return hwtest::MakeTempDir("vestiga") + "/trace.log";
}

hwtest::RunResult Helper(const std::vector<std::string>& args)
{
    return hwtest::Run(hwtest::BinPath("vestiga_helper"), args);
}

}  // namespace

TEST(Vestiga, ReportsItsVersion)
{
    EXPECT_EQ(vestiga_libversion(), 0x01000200);
}

TEST(Vestiga, LineCarriesTheLocalTimeOfTheCall)
{
    const std::string path = LogPath();
    vestiga_init(path.c_str(), 0);
    const std::time_t before = std::time(nullptr);
    fvestiga("ready %d", 7);
    const std::time_t after = std::time(nullptr);

    // The library still has the file open, so the line must have reached it by the time fvestiga
    // returned.
    const std::string text = hwtest::ReadFile(path);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(text, m, kLine)) << text;
    EXPECT_EQ(m[7], "ready 7");
    std::tm stamp{};
    stamp.tm_year = std::stoi(m[1]) - 1900;
    stamp.tm_mon = std::stoi(m[2]) - 1;
    stamp.tm_mday = std::stoi(m[3]);
    stamp.tm_hour = std::stoi(m[4]);
    stamp.tm_min = std::stoi(m[5]);
    stamp.tm_sec = std::stoi(m[6]);
    // Lets mktime work out whether summer time applies; a fixed 0 could put the result an hour
    // off.
    stamp.tm_isdst = -1;
    const std::time_t logged = std::mktime(&stamp);
    EXPECT_GE(logged, before);
    EXPECT_LE(logged, after);
}

TEST(Vestiga, ExistingOnlyFlagCreatesNoFile)
{
    const std::string path = LogPath();
    vestiga_init(path.c_str(), 0x00000001);
    fvestiga("lost");
    cfvestiga("lost too");
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(Vestiga, ExistingOnlyFlagAppendsToAnExistingFile)
{
    const std::string path = LogPath();
    hwtest::WriteFile(path, "kept\n");
    vestiga_init(path.c_str(), 0x00000001);
    fvestiga("added");
    const std::string text = hwtest::ReadFile(path);
    ASSERT_EQ(text.rfind("kept\n", 0), 0u) << text;
    // The first 5 bytes are the old "kept" line, which is not a trace line and would fail the
    // parse.
    EXPECT_EQ(Messages(text.substr(5)), std::vector<std::string>{"added"});
}

TEST(Vestiga, TruncateFlagEmptiesTheFileAndZeroAppends)
{
    const std::string path = LogPath();
    // The old content is itself a valid trace line, so if it survived it would show up as an extra
    // message.
    hwtest::WriteFile(path, "2001-01-01\t00:00:00\told\n");
    vestiga_init(path.c_str(), 0x00010000);
    fvestiga("first");
    EXPECT_EQ(Messages(hwtest::ReadFile(path)), std::vector<std::string>{"first"});

    vestiga_init(path.c_str(), 0);
    fvestiga("second");
    EXPECT_EQ(Messages(hwtest::ReadFile(path)), (std::vector<std::string>{"first", "second"}));
}

TEST(Vestiga, NullPathKeepsTheOpenFile)
{
    const std::string path = LogPath();
    vestiga_init(path.c_str(), 0);
    vestiga_init(nullptr, 0x00010000);
    fvestiga("still here");
    EXPECT_EQ(Messages(hwtest::ReadFile(path)), std::vector<std::string>{"still here"});
}

TEST(Vestiga, AFailedOpenTurnsFileOutputOff)
{
    const std::string first = LogPath();
    vestiga_init(first.c_str(), 0);
    fvestiga("one");
    // The directories do not exist, so the open fails. The earlier file must be let go as well, or
    // "two" would land in it.
    vestiga_init((hwtest::MakeTempDir("gone") + "/missing/dir/trace.log").c_str(), 0);
    fvestiga("two");
    EXPECT_EQ(Messages(hwtest::ReadFile(first)), std::vector<std::string>{"one"});
}

TEST(Vestiga, MessageTooLongForFiveAttemptsIsLoggedEmpty)
{
    // Format "%s" (2 bytes): buffers of 102, 204, 408, 816 and 1632 bytes.
    const struct {
        // The terminator needs a place too: 1631 characters fill the fifth buffer of 1632 exactly,
        // and 1632 would need 1633. The line is still written then, with an empty message.
        size_t length;
        bool kept;
    } cases[] = {{1631, true}, {1632, false}, {5000, false}};
    for (const auto& c : cases) {
        const std::string path = LogPath();
        vestiga_init(path.c_str(), 0);
        const std::string message(c.length, 'x');
        fvestiga("%s", message.c_str());
        EXPECT_EQ(Messages(hwtest::ReadFile(path)),
                  std::vector<std::string>{c.kept ? message : std::string()})
            << c.length;
    }
}

TEST(Vestiga, FileOutputBeforeInitDoesNothing)
{
    // A new process is needed because earlier tests here have already called vestiga_init.
    const auto r = Helper({"f", "nowhere", "c", "visible"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(Messages(r.out), std::vector<std::string>{"visible"});
}

TEST(Vestiga, EachFunctionReachesItsOutputs)
{
    const std::string path = LogPath();
    const auto r = Helper({"init", path, "0", "c", "console", "f", "file", "cf", "both"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(Messages(r.out), (std::vector<std::string>{"console", "both"}));
    EXPECT_EQ(Messages(hwtest::ReadFile(path)), (std::vector<std::string>{"file", "both"}));
}
