// The registry hive file: format, typed and foreign values, names, and what
// happens to a damaged file.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/creghive.h"
#include "tests/support/filereadcounter.h"
#include "tests/support/hwtest.h"

namespace {

const std::string kKey = "Software\\Quorvi\\Hueweave\\Settings";

// Gives the four data bytes of a DWORD, lowest byte first whatever the host's byte order: 7
// becomes 07 00 00 00. QueryValue hands back the same layout, so results can be compared with it
// directly.
std::string Dword(std::uint32_t v)
{
    std::string d;
    for (int i = 0; i < 4; ++i) {
        d.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    }
    return d;
}

// Lists hidden files too, so a leftover temporary file shows up in the counts below. The order is
// that of readdir, which is unspecified: a caller with more than one entry has to sort or look at
// the names. A folder that cannot be opened gives an empty list.
std::vector<std::string> FilesIn(const std::string& dir)
{
    std::vector<std::string> out;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string n = e->d_name;
            if (n != "." && n != "..") {
                out.push_back(n);
            }
        }
        closedir(d);
    }
    return out;
}

}  // namespace

TEST(Hive, DefaultFileLivesInTheConfigFolder)
{
    EXPECT_EQ(CRegHive::DefaultPath(), hwtest::SandboxDir() + "/config/Quorvi/hkcu.reg");
}

TEST(Hive, WritesTheRegFormatWithPrivateMode)
{
    CRegHive hive;
    ASSERT_TRUE(hive.SetValue(kKey, "EnableSplash", kRegDword, Dword(1)));
    // String data carries its closing NUL, as in the Windows registry: six bytes go in here, and
    // the file shows the five characters of TypeP between quotes.
    ASSERT_TRUE(hive.SetValue(kKey, "TypeCurrent", kRegSz, std::string("TypeP") + '\0'));
    // Quotes and backslashes are the two characters that need a backslash in front of them inside
    // a quoted value, so a"b\c is stored as a\"b\\c.
    ASSERT_TRUE(hive.SetValue(kKey + "\\Sub", "Path", kRegSz, std::string("a\"b\\c") + '\0'));
    EXPECT_EQ(hwtest::ReadFile(hive.FilePath()),
              "Windows Registry Editor Version 5.00\n"
              "\n"
              "[HKEY_CURRENT_USER\\Software\\Quorvi\\Hueweave\\Settings]\n"
              "\"EnableSplash\"=dword:00000001\n"
              "\"TypeCurrent\"=\"TypeP\"\n"
              "\n"
              "[HKEY_CURRENT_USER\\Software\\Quorvi\\Hueweave\\Settings\\Sub]\n"
              "\"Path\"=\"a\\\"b\\\\c\"\n");
    struct stat st {};
    ASSERT_EQ(stat(hive.FilePath().c_str(), &st), 0);
    // Only the owner may read or write the file, so no group or other bit may be set.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(Hive, NamesMatchWhateverTheirCaseAndKeepTheirSpelling)
{
    CRegHive hive;
    ASSERT_TRUE(hive.SetValue(kKey, "FloatingPosX", kRegDword, Dword(5)));
    // Key and value name both differ in case from the first write, yet this must replace the 5
    // with 7 instead of adding a second entry. The spelling of the first write is the one that
    // stays in the file.
    ASSERT_TRUE(
        hive.SetValue("software\\QUORVI\\hueweave\\settings", "floatingposx", kRegDword, Dword(7)));
    std::uint32_t type = 0;
    std::string data;
    ASSERT_TRUE(hive.QueryValue(kKey, "FLOATINGPOSX", type, data));
    EXPECT_EQ(type, kRegDword);
    EXPECT_EQ(data, Dword(7));
    const std::string text = hwtest::ReadFile(hive.FilePath());
    EXPECT_NE(text.find("\"FloatingPosX\"=dword:00000007"), std::string::npos) << text;
    // A parent counts as existing although only its subkey was written. The match is by whole path
    // components, so the mere prefix "Quorv" is not a key.
    EXPECT_TRUE(hive.KeyExists("Software\\Quorvi"));
    EXPECT_FALSE(hive.KeyExists("Software\\Quorv"));
}

TEST(Hive, ValuesOfOtherTypesAreKeptAndReadAsBytes)
{
    CRegHive hive;
    ASSERT_TRUE(hive.CreateKey(kKey));
    // Multi runs over two lines joined by a trailing backslash, and Text is a plain string written
    // as hex because it holds a line break. Both are forms the hive has to read even though it
    // writes simple strings in quotes.
    const std::string original = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\" +
                                 kKey +
                                 "]\n\"Multi\"=hex(7):41,00,42,00,\\\n  00,00\n\"Bin\"=hex:01,02\n"
                                 "\"Text\"=hex(1):68,69,0a,00\n";
    hwtest::WriteFile(hive.FilePath(), original);
    // The file was replaced behind the hive object's back. This write has to start from the new
    // contents, or the three foreign values would be lost.
    ASSERT_TRUE(hive.SetValue(kKey, "Other", kRegDword, Dword(3)));
    // Expected data with NUL bytes inside is built with an explicit length, as a plain literal
    // would end at the first NUL: 41,00,42,00,00,00 is six bytes, "A", NUL, "B" and three more
    // NULs.
    struct Case {
        const char* name;
        std::uint32_t type;
        std::string data;
    } cases[] = {
        {"Multi", 7, std::string("A\0B\0\0\0", 6)},
        {"Bin", kRegBinary, "\x01\x02"},
        {"Text", kRegSz, std::string("hi\n\0", 4)},
        {"Other", kRegDword, Dword(3)},
    };
    for (const auto& c : cases) {
        std::uint32_t type = 0;
        std::string data;
        ASSERT_TRUE(hive.QueryValue(kKey, c.name, type, data)) << c.name;
        EXPECT_EQ(type, c.type) << c.name;
        EXPECT_EQ(data, c.data) << c.name;
    }
    // A text with a line break cannot stand in quotes and stays in hex.
    ASSERT_TRUE(hive.SetValue(kKey, "Text2", kRegSz, std::string("a\r\nb") + '\0'));
    std::uint32_t type = 0;
    std::string data;
    ASSERT_TRUE(hive.QueryValue(kKey, "Text2", type, data));
    EXPECT_EQ(data, std::string("a\r\nb") + '\0');
}

TEST(Hive, PathsTheFormatCannotHoldAreRefused)
{
    CRegHive hive;
    // The first four paths each have an empty component, and the last would split the section
    // header over two lines.
    for (const std::string path : {"", "\\Lead", "Trail\\", "Two\\\\Slashes", "Line\nBreak"}) {
        EXPECT_FALSE(hive.SetValue(path, "v", kRegDword, Dword(1))) << path;
    }
    EXPECT_FALSE(hive.SetValue(kKey, "line\nbreak", kRegDword, Dword(1)));
    // Brackets, dots and other bytes are ordinary characters of a key name.
    const std::string odd = kKey + "\\Monitor ]]\\..\\\x01";
    // The header line for this key holds "]]" well before its real closing bracket, and ".." must
    // stay a literal name instead of leading to the parent key. Reading the value back under the
    // same path shows both.
    ASSERT_TRUE(hive.SetValue(odd, "PosX", kRegDword, Dword(9)));
    std::uint32_t type = 0;
    std::string data;
    ASSERT_TRUE(hive.QueryValue(odd, "PosX", type, data));
    EXPECT_EQ(data, Dword(9));
}

TEST(Hive, DamagedFileKeepsItsReadableValuesAndIsKeptAside)
{
    // Each text holds one intact EnableSplash line next to its damage. In "cut short" the
    // TypeCurrent value lacks its closing quote and must be dropped, not read as "Typ". In "bad
    // number" the value has ten hex digits where a DWORD has room for eight.
    struct Case {
        const char* what;
        std::string text;
    } cases[] = {
        {"garbage line", "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\" + kKey +
                             "]\n\"EnableSplash\"=dword:00000000\n\x01\x02 junk\n"},
        {"no header", "[HKEY_CURRENT_USER\\" + kKey + "]\n\"EnableSplash\"=dword:00000000\n"},
        {"cut short", "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\" + kKey +
                          "]\n\"EnableSplash\"=dword:00000000\n\"TypeCurrent\"=\"Typ"},
        {"bad number", "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\" + kKey +
                           "]\n\"EnableSplash\"=dword:00000000\n\"X\"=dword:1234567890\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = hwtest::MakeTempDir("hive");
        // The hive object is made before the damaged text is written, so it is the first query
        // that meets the damage and reports it. That is why the capture of stderr starts just
        // ahead of that query.
        CRegHive hive(dir + "/hkcu.reg");
        hwtest::WriteFile(hive.FilePath(), c.text);
        testing::internal::CaptureStderr();
        std::uint32_t type = 0;
        std::string data;
        EXPECT_TRUE(hive.QueryValue(kKey, "EnableSplash", type, data));
        EXPECT_EQ(data, Dword(0));
        EXPECT_FALSE(hive.QueryValue(kKey, "TypeCurrent", type, data));
        const std::string trace = testing::internal::GetCapturedStderr();
        EXPECT_NE(trace.find("damaged"), std::string::npos) << trace;

        const auto files = FilesIn(dir);
        // A mere read already repairs: one file is the rewritten hkcu.reg, the other the untouched
        // original under a new name.
        ASSERT_EQ(files.size(), 2u);
        const std::string aside = files[0] == "hkcu.reg" ? files[1] : files[0];
        // rfind with position 0 looks for a match at the very start only, so this tests the prefix
        // and leaves the rest of the name open.
        EXPECT_EQ(aside.rfind("hkcu.reg.damaged-", 0), 0u) << aside;
        EXPECT_EQ(hwtest::ReadFile(dir + "/" + aside), c.text);
        // The repaired file must parse with a count of 0, so that the next read finds nothing to
        // set aside again.
        CRegDocument clean;
        EXPECT_EQ(clean.Parse(hwtest::ReadFile(hive.FilePath())), 0);

        // A write goes on from the readable values.
        ASSERT_TRUE(hive.SetValue(kKey, "TypeCurrent", kRegSz, std::string("TypeD") + '\0'));
        EXPECT_TRUE(hive.QueryValue(kKey, "EnableSplash", type, data));
        EXPECT_EQ(FilesIn(dir).size(), 2u) << "no second copy for a file already repaired";
    }
}

TEST(Hive, WithoutAConfigFolderNothingIsReadOrWritten)
{
    // An empty path stands for having no place to store anything. Both calls have to fail cleanly
    // instead of using some file in the current folder.
    CRegHive hive("");
    std::uint32_t type = 0;
    std::string data;
    EXPECT_FALSE(hive.SetValue(kKey, "v", kRegDword, Dword(1)));
    EXPECT_FALSE(hive.QueryValue(kKey, "v", type, data));
}

TEST(Hive, TemporaryFilesOfADeadWriterAreCleanedUp)
{
    const std::string dir = hwtest::MakeTempDir("hive");
    CRegHive hive(dir + "/hkcu.reg");
    // Stands for what an interrupted write leaves behind. The next successful write has to remove
    // it, leaving the hive as the only file in the folder.
    hwtest::WriteFile(dir + "/.hkcu.reg.tmp-999-1-1", "half");
    ASSERT_TRUE(hive.SetValue(kKey, "v", kRegDword, Dword(1)));
    EXPECT_EQ(FilesIn(dir), std::vector<std::string>{"hkcu.reg"});
}

TEST(Hive, ALinkedHiveStaysALinkAndItsTargetBecomesPrivate)
{
    const std::string dir = hwtest::MakeTempDir("hive");
    const std::string dots = hwtest::MakeTempDir("dotfiles");
    CRegHive(dots + "/hkcu.reg").SetValue(kKey, "a", kRegDword, Dword(1));
    // Loosens the mode on purpose, so that the 0600 found at the end can only come from the write
    // through the link.
    ASSERT_EQ(chmod((dots + "/hkcu.reg").c_str(), 0644), 0);
    ASSERT_EQ(symlink((dots + "/hkcu.reg").c_str(), (dir + "/hkcu.reg").c_str()), 0);
    CRegHive hive(dir + "/hkcu.reg");
    ASSERT_TRUE(hive.SetValue(kKey, "b", kRegDword, Dword(2)));
    struct stat st {};
    ASSERT_EQ(lstat((dir + "/hkcu.reg").c_str(), &st), 0);
    // Replacing a file by renaming a new one over it would turn the link into a plain file. The
    // write therefore has to resolve the link and replace the target.
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(lstat((dots + "/hkcu.reg").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    std::uint32_t type = 0;
    std::string data;
    // Opening the target by its own path shows that the value stored earlier survived and that the
    // new one arrived there.
    ASSERT_TRUE(CRegHive(dots + "/hkcu.reg").QueryValue(kKey, "a", type, data));
    ASSERT_TRUE(CRegHive(dots + "/hkcu.reg").QueryValue(kKey, "b", type, data));
    EXPECT_EQ(data, Dword(2));
    // The folder of the target holds no temporary file either.
    EXPECT_EQ(FilesIn(dots), std::vector<std::string>{"hkcu.reg"});
}

TEST(Hive, AFifoOrFolderIsLeftAloneWithAMessageAndNothingBlocks)
{
    const std::string dir = hwtest::MakeTempDir("hive");
    // Opening a FIFO for reading normally waits until a writer appears, so a hive that opened it
    // like a plain file would hang the test here.
    ASSERT_EQ(mkfifo((dir + "/fifo.reg").c_str(), 0600), 0);
    ASSERT_EQ(mkdir((dir + "/folder.reg").c_str(), 0700), 0);
    for (const char* name : {"fifo.reg", "folder.reg"}) {
        CRegHive hive(dir + "/" + name);
        std::uint32_t type = 0;
        std::string data;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(hive.QueryValue(kKey, "v", type, data)) << name;
        EXPECT_FALSE(hive.SetValue(kKey, "v", kRegDword, Dword(1))) << name;
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find(dir + "/" + name), std::string::npos) << said;
        struct stat st {};
        ASSERT_EQ(lstat((dir + "/" + name).c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode) || S_ISDIR(st.st_mode)) << name;
    }
    auto files = FilesIn(dir);
    std::sort(files.begin(), files.end());
    // Unlike a damaged file, neither entry is renamed or copied aside.
    EXPECT_EQ(files, (std::vector<std::string>{"fifo.reg", "folder.reg"}));
}

TEST(Hive, AFileLargerThan1MiBIsKeptAsideUnreadAsADamagedOne)
{
    const std::string valid = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\" +
                              kKey + "]\n\"EnableSplash\"=dword:00000000\n";
    std::string validFiller;
    // Grows until the filler alone is over 1 MiB. Using the current length as part of the name
    // keeps the names distinct, so every line is valid and size is the only reason to refuse the
    // file.
    while (validFiller.size() <= 1024 * 1024) {
        validFiller += "\"Filler" + std::to_string(validFiller.size()) + "\"=dword:00000001\n";
    }
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"garbage", std::string(1024 * 1024 + 1, '\x07')},
        {"valid values", valid + validFiller},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = hwtest::MakeTempDir("hive");
        CRegHive hive(dir + "/hkcu.reg");
        hwtest::WriteFile(hive.FilePath(), c.text);
        std::uint32_t type = 0;
        std::string data;
        std::string said;
        {
            // Records file reads while it is in scope. The block closes before the checks below,
            // which read the large file themselves and would otherwise be counted.
            const hwtest::CFileReadCounter reads;
            testing::internal::CaptureStderr();
            EXPECT_FALSE(hive.QueryValue(kKey, "EnableSplash", type, data));
            // A second access right after the first must not add another message, as the check for
            // a single line break further down shows.
            EXPECT_FALSE(hive.KeyExists(kKey));
            said = testing::internal::GetCapturedStderr();
            EXPECT_TRUE(reads.All().empty()) << reads.All().front();
        }

        const auto files = FilesIn(dir);
        // The large file has only been moved aside. Unlike the repair of a small damaged file, no
        // new hkcu.reg is written until there is a value to store.
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files[0].rfind("hkcu.reg.damaged-", 0), 0u) << files[0];
        EXPECT_EQ(hwtest::ReadFile(dir + "/" + files[0]), c.text);
        EXPECT_NE(said.find("damaged"), std::string::npos) << said;
        EXPECT_NE(said.find(dir + "/" + files[0]), std::string::npos) << said;
        // The first line break is also the last character, so exactly one line was printed.
        EXPECT_EQ(said.find('\n'), said.size() - 1) << "one message: " << said;

        // The next change makes a clean file of its own.
        ASSERT_TRUE(hive.SetValue(kKey, "TypeCurrent", kRegSz, std::string("TypeD") + '\0'));
        EXPECT_TRUE(hive.QueryValue(kKey, "TypeCurrent", type, data));
        // Nothing is carried over from the large file, not even from the case whose values are all
        // valid.
        EXPECT_FALSE(hive.QueryValue(kKey, "EnableSplash", type, data));
        EXPECT_EQ(FilesIn(dir).size(), 2u);
        EXPECT_EQ(hwtest::ReadFile(dir + "/" + files[0]), c.text);
    }
}

TEST(Hive, AWriteToAFileLargerThan1MiBKeepsItAsideFirst)
{
    const std::string dir = hwtest::MakeTempDir("hive");
    CRegHive hive(dir + "/hkcu.reg");
    const std::string big(2 * 1024 * 1024, 'x');
    hwtest::WriteFile(hive.FilePath(), big);
    std::string said;
    {
        const hwtest::CFileReadCounter reads;
        testing::internal::CaptureStderr();
        // Here the write is the first access, so it has to check the size itself and move the file
        // away before it stores its own value.
        ASSERT_TRUE(hive.SetValue(kKey, "v", kRegDword, Dword(3)));
        said = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(reads.All().empty()) << "the large file was read";
    }
    EXPECT_NE(said.find("damaged"), std::string::npos) << said;
    std::uint32_t type = 0;
    std::string data;
    ASSERT_TRUE(hive.QueryValue(kKey, "v", type, data));
    EXPECT_EQ(data, Dword(3));
    auto files = FilesIn(dir);
    // After sorting, "hkcu.reg" comes before the longer name that starts with it, so index 1 is
    // the file set aside.
    std::sort(files.begin(), files.end());
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(hwtest::ReadFile(dir + "/" + files[1]), big);
}
