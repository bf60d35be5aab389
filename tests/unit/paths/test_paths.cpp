// Where the parameter files go.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/hwpaths.h"
#include "tests/support/hwtest.h"

namespace {

// False for a path that does not exist as well as for one that is not a folder.
bool IsDir(const std::string& p)
{
    struct stat st {};
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

TEST(ParamFolder, UsersOwnFolderIsCreatedWhenNoSharedOneExists)
{
    const std::string expected = hwtest::SandboxDir() + "/data/Quorvi/Hueweave";
    // Checked before the call, so that the folder found afterwards must have been created by
    // ParamFolder itself.
    EXPECT_FALSE(IsDir(expected));
    EXPECT_EQ(hwpaths::ParamFolder(), expected);
    EXPECT_TRUE(IsDir(expected));
}

TEST(ParamFolder, SharedFolderWinsWhenAnAdministratorCreatedIt)
{
    const std::string shared =
        std::string(std::getenv("HUEWEAVE_SYSTEM_DATA_DIR")) + "/Quorvi/Hueweave";
    std::filesystem::create_directories(shared);
    EXPECT_EQ(hwpaths::ParamFolder(), shared);
    // Root may write whatever the permission bits say, so the read-only case can only be shown for
    // other users.
    if (geteuid() != 0) {
        // Read-only for us: the own folder is used instead.
        chmod(shared.c_str(), 0555);
        EXPECT_EQ(hwpaths::ParamFolder(), hwtest::SandboxDir() + "/data/Quorvi/Hueweave");
        chmod(shared.c_str(), 0755);
    }
    std::filesystem::remove_all(shared);
}

TEST(ParamFolder, FallsBackToHomeAndIsEmptyWithoutEither)
{
    // Copied into a string, because the pointer from getenv may no longer be valid once the
    // variable is removed.
    const std::string home = std::getenv("HOME");
    setenv("XDG_DATA_HOME", "relative/path", 1);  // ignored, as the base folders say
    EXPECT_EQ(hwpaths::ParamFolder(), home + "/.local/share/Quorvi/Hueweave");
    unsetenv("XDG_DATA_HOME");
    unsetenv("HOME");
    EXPECT_EQ(hwpaths::ParamFolder(), "");
    // With HOME gone, the configuration folder can only come from XDG_CONFIG_HOME, so it is empty
    // exactly when that is unset.
    EXPECT_EQ(hwpaths::ConfigHome().empty(), std::getenv("XDG_CONFIG_HOME") == nullptr);
    setenv("HOME", home.c_str(), 1);
}

TEST(ParamFolder, EmptyWhenTheFolderCannotBeMade)
{
    // The base folder is a regular file here. No folder can be made below it, not even by root, so
    // the test needs no permission bits.
    const std::string blocker = hwtest::MakeTempDir("paths") + "/file";
    hwtest::WriteFile(blocker, "x");
    setenv("XDG_DATA_HOME", blocker.c_str(), 1);
    EXPECT_EQ(hwpaths::ParamFolder(), "");
}
