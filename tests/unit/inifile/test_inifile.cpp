// Private-profile reads and writes with the rules the parameter files rely on.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/privateprofile.h"
#include "tests/support/hwtest.h"

using hwini::GetPrivateProfileString;
using hwini::WritePrivateProfileString;

namespace {

// The test passes "nil" as the default, so an expected "nil" means that nothing was found. The
// exception is the "nil text" case, where the file itself holds that word.
struct ReadCase {
    const char* what;
    std::string file;
    const char* section;
    const char* key;
    std::string expected;
};

class IniRead : public testing::TestWithParam<ReadCase> {};

}  // namespace

TEST_P(IniRead, FindsWhatWindowsWouldFind)
{
    const auto& c = GetParam();
    const std::string path = hwtest::MakeTempDir("ini") + "/params.ini";
    hwtest::WriteFile(path, c.file);
    EXPECT_EQ(GetPrivateProfileString(c.section, c.key, "nil", path), c.expected);
}

// Blanks around names and values are dropped, while quotes are removed and protect the blanks
// inside them. The first match wins, but a section that lacks the key does not end the search: a
// later section of the same name is tried too. A value of 300 characters comes back as its first
// 255. The last case uses an empty text; a path that does not exist is tested separately below.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniRead,
    testing::Values(
        ReadCase{"plain", "[type_P]\nGammaF=2.200000\n", "type_P", "GammaF", "2.200000"},
        ReadCase{"case of names", "[TYPE_p]\ngammaf=1.8\n", "type_P", "GammaF", "1.8"},
        ReadCase{"blanks", "  [ type_P ]  \n  GammaF   =   1.8  \t\n", "type_P", "GammaF", "1.8"},
        ReadCase{"crlf", "[type_P]\r\nGammaF=1.8\r\n", "type_P", "GammaF", "1.8"},
        ReadCase{"quotes", "[s]\nk=\"  a b \"\n", "s", "k", "  a b "},
        ReadCase{"missing key", "[type_P]\nGammaF=1.8\n", "type_P", "POINT1R", "nil"},
        ReadCase{"other section", "[type_D]\nGammaF=1.8\n", "type_P", "GammaF", "nil"},
        ReadCase{"first wins", "[s]\nk=1\nk=2\n[s]\nk=3\n", "s", "k", "1"},
        ReadCase{"later duplicate section", "[s]\na=1\n[t]\n[s]\nk=3\n", "s", "k", "3"},
        ReadCase{"comment", "[s]\n;k=1\nk=2\n", "s", "k", "2"},
        ReadCase{"empty value", "[s]\nk=\n", "s", "k", ""},
        ReadCase{"nil text", "[s]\nk=nil\n", "s", "k", "nil"},
        ReadCase{"key before any section", "k=1\n[s]\n", "s", "k", "nil"},
        ReadCase{"long value cut to 255", "[s]\nk=" + std::string(300, 'x') + "\n", "s", "k",
                 std::string(255, 'x')},
        ReadCase{"no file", "", "s", "k", "nil"}));

TEST(IniFile, DefaultLosesTrailingBlanksAndMissingFileGivesIt)
{
    const std::string path = hwtest::MakeTempDir("ini") + "/none.ini";
    // The two blanks at the end of the default are cut off as well, so callers cannot count on
    // getting their default back unchanged.
    EXPECT_EQ(GetPrivateProfileString("s", "k", "dflt  ", path), "dflt");
}

TEST(IniFile, FirstWriteCreatesTheFile)
{
    const std::string dir = hwtest::MakeTempDir("ini");
    ASSERT_TRUE(WritePrivateProfileString("type_T", "GammaF", "2.200000", dir + "/params.ini"));
    // The first section starts at the very top, with no blank line before it.
    EXPECT_EQ(hwtest::ReadFile(dir + "/params.ini"), "[type_T]\nGammaF=2.200000\n");
    // Only the file is created on demand; a missing folder makes the write fail.
    EXPECT_FALSE(WritePrivateProfileString("s", "k", "v", dir + "/missing/params.ini"));
}

namespace {

struct WriteCase {
    const char* what;
    std::string before;
    const char* section;
    const char* key;
    const char* value;
    std::string after;
};

class IniWrite : public testing::TestWithParam<WriteCase> {};

}  // namespace

// Compares the whole file, so a lost comment or a changed line ending shows up, then reads the
// value back through the same names.
TEST_P(IniWrite, ChangesOneLineAndKeepsTheRest)
{
    const auto& c = GetParam();
    const std::string path = hwtest::MakeTempDir("ini") + "/f.ini";
    hwtest::WriteFile(path, c.before);
    ASSERT_TRUE(WritePrivateProfileString(c.section, c.key, c.value, path));
    EXPECT_EQ(hwtest::ReadFile(path), c.after);
    EXPECT_EQ(GetPrivateProfileString(c.section, c.key, "nil", path), c.value);
}

// A replaced line keeps the key's spelling from the file, not the caller's, and loses its blanks.
// A new key goes right after the last key of its section, ahead of blank lines and comments that
// lead to the next one. A new section is set off by a blank line, after first completing a last
// line that had no line break. A file with CRLF and a byte order mark keeps both.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniWrite,
    testing::Values(
        WriteCase{"replace in place", "; mine\n[a]\nx=1\n  GammaF = 1.8 \ny=2\n[b]\nz=3\n", "A",
                  "gammaf", "2.200000", "; mine\n[a]\nx=1\nGammaF=2.200000\ny=2\n[b]\nz=3\n"},
        WriteCase{"add after the last key", "[a]\nx=1\n\n; note\n[b]\nz=3\n", "a", "y", "5",
                  "[a]\nx=1\ny=5\n\n; note\n[b]\nz=3\n"},
        WriteCase{"empty section", "[a]\n[b]\nz=3\n", "a", "y", "5", "[a]\ny=5\n[b]\nz=3\n"},
        WriteCase{"new section at the end", "[a]\nx=1", "chromaticity", "Rx", "0.640000",
                  "[a]\nx=1\n\n[chromaticity]\nRx=0.640000\n"},
        WriteCase{"keeps crlf and bom", "\xef\xbb\xbf[a]\r\nx=1\r\n", "a", "x", "2",
                  "\xef\xbb\xbf[a]\r\nx=2\r\n"},
        WriteCase{"key in a later duplicate section", "[a]\nx=1\n[b]\n[a]\ny=1\n", "a", "y", "7",
                  "[a]\nx=1\n[b]\n[a]\ny=7\n"}));

TEST(IniFile, NamesAndValuesThatWouldBreakTheFileAreRefused)
{
    const std::string path = hwtest::MakeTempDir("ini") + "/f.ini";
    hwtest::WriteFile(path, "[a]\nx=1\n");
    // Written as it stands, this value would add a section of its own, and the next call would do
    // the same through the section name. A key "x=y" would be read back as key x. Each refusal
    // must leave the file as it was.
    EXPECT_FALSE(WritePrivateProfileString("a", "x", "1\n[evil]\ny=2", path));
    EXPECT_FALSE(WritePrivateProfileString("a]\n[b", "x", "1", path));
    EXPECT_FALSE(WritePrivateProfileString("a", "x=y", "1", path));
    EXPECT_FALSE(WritePrivateProfileString("a", "", "1", path));
    EXPECT_FALSE(WritePrivateProfileString("", "x", "1", path));
    EXPECT_EQ(hwtest::ReadFile(path), "[a]\nx=1\n");
}

TEST(IniFile, ALinkedFileStaysALinkAndItsTargetKeepsItsMode)
{
    const std::string dir = hwtest::MakeTempDir("ini");
    const std::string dots = hwtest::MakeTempDir("dotfiles");
    hwtest::WriteFile(dots + "/params.ini", "[a]\nx=1\n");
    // A mode other than the usual defaults, so that the final check shows it was kept. The hive
    // forces 0600 on its file, while a parameter file keeps what its owner chose.
    ASSERT_EQ(chmod((dots + "/params.ini").c_str(), 0640), 0);
    ASSERT_EQ(symlink((dots + "/params.ini").c_str(), (dir + "/params.ini").c_str()), 0);
    ASSERT_TRUE(WritePrivateProfileString("a", "x", "2", dir + "/params.ini"));
    struct stat st {};
    ASSERT_EQ(lstat((dir + "/params.ini").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(hwtest::ReadFile(dots + "/params.ini"), "[a]\nx=2\n");
    ASSERT_EQ(lstat((dots + "/params.ini").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(IniFile, AFifoOrFolderIsNeitherReadNorWrittenAndNothingBlocks)
{
    const std::string dir = hwtest::MakeTempDir("ini");
    // A plain open of a FIFO for reading waits for a writer, so the type of the entry has to be
    // found out without blocking.
    ASSERT_EQ(mkfifo((dir + "/fifo.ini").c_str(), 0600), 0);
    ASSERT_EQ(mkdir((dir + "/folder.ini").c_str(), 0700), 0);
    for (const char* name : {"fifo.ini", "folder.ini"}) {
        const std::string path = dir + "/" + name;
        std::string value = "?";
        std::string error;
        // This call tells an unreadable path apart and gives a reason, whereas
        // GetPrivateProfileString below just falls back to its default.
        EXPECT_EQ(hwini::ReadPrivateProfileString("a", "x", path, value, &error),
                  hwini::ProfileRead::Unreadable)
            << name;
        EXPECT_NE(error.find("not a file"), std::string::npos) << error;
        EXPECT_EQ(GetPrivateProfileString("a", "x", "nil", path), "nil") << name;
        EXPECT_FALSE(WritePrivateProfileString("a", "x", "1", path, &error)) << name;
        EXPECT_NE(error.find("left alone"), std::string::npos) << error;
        struct stat st {};
        ASSERT_EQ(lstat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode) || S_ISDIR(st.st_mode)) << name;
    }
}
