// Replacing files whatever stands at the path: regular files keep their
// mode and owner, links stay links, FIFOs and devices are never replaced,
// and nothing a writer leaves half-done survives it.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <string>
#include <vector>

#include "platform/atomicfile.h"
#include "tests/support/hwtest.h"

namespace {

// Exercises replacing, updating, reading and setting aside files through hwfile, on real file
// system objects in temporary folders made for each test. Contents go in through callbacks:
// WriteOutputFile hands its callback a descriptor, UpdateFile hands over the text to edit. The
// tests then check what stands at the path, its mode or inode, and the complete folder listing,
// which would betray a leftover temporary. FilesIn sorts because readdir gives no fixed order, and
// returns an empty list for a folder it cannot open.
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
    std::sort(out.begin(), out.end());
    return out;
}

// Uses lstat so that a symbolic link is described itself and not its target; the link tests depend
// on that. A failure is reported with the path but does not stop the test.
struct stat Lstat(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st;
}

// The returned callback owns a copy of the data, so it stays valid after the argument is gone. A
// short write counts as failure, because everything must go out in a single call.
std::function<bool(int)> Writes(const std::string& data)
{
    return [data](int fd) { return write(fd, data.data(), data.size()) == ssize_t(data.size()); };
}

// Reads a FIFO in another thread, as the other end of a pipe would.
std::future<std::string> ReadFifo(const std::string& path)
{
    // Opening a FIFO blocks until the other end is opened, so the reader needs its own thread. The
    // async policy forces one; a deferred task would only start at get(), too late for the writer.
    return std::async(std::launch::async, [path] { return hwtest::ReadFile(path); });
}

mode_t Umask()
{
    // The mask can only be read by setting another one, so it is put back at once. In between it
    // is 0 for the whole process, so no other thread should create files during this call.
    const mode_t m = umask(0);
    umask(m);
    return m;
}

}  // namespace

TEST(OutputFile, RegularFilesAreReplacedAndKeepTheirMode)
{
    const std::string dir = hwtest::MakeTempDir("out");
    const struct {
        const char* what;
        mode_t mode;  // 0: no file there yet
    } cases[] = {{"new", 0}, {"private", 0600}, {"shared", 0644}, {"read-only", 0444}};
    for (const auto& c : cases) {
        const std::string path = dir + "/" + c.what + ".bmp";
        ino_t before = 0;
        if (c.mode) {
            hwtest::WriteFile(path, "old");
            // The mode is set after the old content is written, since a file made 0444 first could
            // not be opened for writing by an ordinary user.
            ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
            before = Lstat(path).st_ino;
        }
        std::string error;
        ASSERT_TRUE(hwfile::WriteOutputFile(path, Writes("new"), error)) << c.what << error;
        EXPECT_EQ(hwtest::ReadFile(path), "new") << c.what;
        const struct stat st = Lstat(path);
        EXPECT_TRUE(S_ISREG(st.st_mode)) << c.what;
        // The 07777 mask drops the file type bits. A new file follows the process mask: with 022,
        // 0666 becomes 0644.
        EXPECT_EQ(st.st_mode & 07777, c.mode ? c.mode : (0666 & ~Umask())) << c.what;
        // Replaced, not rewritten in place: a reader of the old file keeps it.
        EXPECT_NE(st.st_ino, before) << c.what;
    }
    // Exactly the four targets may remain, so a temporary left by any of the rounds would fail
    // here.
    EXPECT_EQ(FilesIn(dir),
              (std::vector<std::string>{"new.bmp", "private.bmp", "read-only.bmp", "shared.bmp"}));
}

TEST(OutputFile, AReplacedFileKeepsItsOwner)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "only root can hand a file to another user";
    }
    const std::string dir = hwtest::MakeTempDir("out");
    const std::string path = dir + "/theirs.bmp";
    hwtest::WriteFile(path, "old");
    // A file newly created by root belongs to user 0, so finding 65534 afterwards shows that the
    // owner was carried over to the replacement.
    ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
    std::string error;
    ASSERT_TRUE(hwfile::WriteOutputFile(path, Writes("new"), error)) << error;
    const struct stat st = Lstat(path);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
}

TEST(OutputFile, ALinkStaysALinkAndItsTargetIsReplaced)
{
    const std::string dir = hwtest::MakeTempDir("out");
    const std::string real = hwtest::MakeTempDir("real");
    hwtest::WriteFile(real + "/target.bmp", "old");
    ASSERT_EQ(chmod((real + "/target.bmp").c_str(), 0640), 0);
    ASSERT_EQ(symlink((real + "/target.bmp").c_str(), (dir + "/abs").c_str()), 0);
    // Makes a chain, rel to abs to target.bmp. The relative target counts from the link's own
    // folder, not from the working directory.
    ASSERT_EQ(symlink("abs", (dir + "/rel").c_str()), 0);
    // Points at a file that does not exist yet; writing through the link has to create it in the
    // other folder.
    ASSERT_EQ(symlink((real + "/later.bmp").c_str(), (dir + "/dangling").c_str()), 0);
    for (const char* name : {"abs", "rel", "dangling"}) {
        std::string error;
        ASSERT_TRUE(hwfile::WriteOutputFile(dir + "/" + name, Writes(name), error)) << error;
        EXPECT_TRUE(S_ISLNK(Lstat(dir + "/" + name).st_mode)) << name;
        // Each link's name doubles as its content, so a read through the link shows that this
        // round's write arrived.
        EXPECT_EQ(hwtest::ReadFile(dir + "/" + name), name);
    }
    // The target was replaced twice, through abs and through rel, and still has the mode it was
    // given at the start.
    EXPECT_EQ(Lstat(real + "/target.bmp").st_mode & 07777, 0640u);
    EXPECT_EQ(hwtest::ReadFile(real + "/later.bmp"), "dangling");
    // Both folders are listed, because a temporary could be left beside the target as well as
    // beside the link.
    EXPECT_EQ(FilesIn(real), (std::vector<std::string>{"later.bmp", "target.bmp"}));
    EXPECT_EQ(FilesIn(dir), (std::vector<std::string>{"abs", "dangling", "rel"}));
}

TEST(OutputFile, PipesAndCharacterDevicesAreWrittenNeverReplaced)
{
    const std::string dir = hwtest::MakeTempDir("out");
    const std::string fifo = dir + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Must start before the write: a FIFO cannot be opened for writing in the usual way until
    // somebody reads from it.
    auto received = ReadFifo(fifo);
    std::string error;
    ASSERT_TRUE(hwfile::WriteOutputFile(fifo, Writes("through the pipe"), error)) << error;
    EXPECT_EQ(received.get(), "through the pipe");
    EXPECT_TRUE(S_ISFIFO(Lstat(fifo).st_mode));

    const struct stat null = Lstat("/dev/null");
    ASSERT_TRUE(hwfile::WriteOutputFile("/dev/null", Writes("gone"), error)) << error;
    const struct stat after = Lstat("/dev/null");
    EXPECT_TRUE(S_ISCHR(after.st_mode));
    // Replacing the entry would give it another inode; the device number checked next shows that
    // it still leads to the same device.
    EXPECT_EQ(after.st_ino, null.st_ino);
    EXPECT_EQ(after.st_rdev, null.st_rdev);
    EXPECT_EQ(FilesIn(dir), std::vector<std::string>{"fifo"});
}

TEST(OutputFile, FoldersAndSocketsAreRefusedWithAReason)
{
    const std::string dir = hwtest::MakeTempDir("out");
    const std::string folder = hwtest::MakeTempDir("folder");
    const std::string socketPath = dir + "/sock";
    const int s = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, socketPath.c_str(), sizeof addr.sun_path - 1);
    // Binding is enough to create the socket entry at the path; nothing needs to listen on it.
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    const struct {
        std::string path;
        const char* reason;
    } cases[] = {{folder, "a folder"}, {socketPath, "a socket"}};
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(hwfile::WriteOutputFile(c.path, Writes("x"), error)) << c.path;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
    // Closing the descriptor does not remove the entry, which is why "sock" is still expected in
    // the listing.
    close(s);
    EXPECT_TRUE(FilesIn(folder).empty());
    EXPECT_EQ(FilesIn(dir), std::vector<std::string>{"sock"});
}

TEST(OutputFile, AFailedWriteLeavesTheOldFileAndNothingElse)
{
    const std::string dir = hwtest::MakeTempDir("out");
    hwtest::WriteFile(dir + "/out.bmp", "keep me");
    std::string error;
    // The callback really writes four bytes before it reports failure, so there is half-done
    // content that must not reach the target.
    EXPECT_FALSE(hwfile::WriteOutputFile(
        dir + "/out.bmp",
        [](int fd) {
            EXPECT_EQ(write(fd, "half", 4), 4);
            return false;
        },
        error));
    EXPECT_EQ(hwtest::ReadFile(dir + "/out.bmp"), "keep me");
    EXPECT_EQ(FilesIn(dir), std::vector<std::string>{"out.bmp"});
}

TEST(OutputFile, TheLongestLegalNameWorks)
{
    const std::string dir = hwtest::MakeTempDir("out");
    // 251 + 4 = 255 bytes, the usual limit for one name on Linux. A temporary named by adding
    // something to this name would be too long to create.
    const std::string name = std::string(251, 'n') + ".bmp";
    ASSERT_EQ(name.size(), 255u);
    for (int round = 0; round < 2; ++round) {  // created, then replaced
        std::string error;
        ASSERT_TRUE(hwfile::WriteOutputFile(dir + "/" + name, Writes("x"), error)) << error;
    }
    EXPECT_EQ(FilesIn(dir), std::vector<std::string>{name});
}

TEST(OutputFile, AKilledWriterLeavesNoTemporary)
{
    const std::string dir = hwtest::MakeTempDir("out");
    hwtest::WriteFile(dir + "/out.bmp", "old");
    // The writer runs in a child process because SIGKILL cannot be handled: none of its cleanup
    // code gets to run, and the parent can look at what is left.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::string error;
        hwfile::WriteOutputFile(
            dir + "/out.bmp",
            [](int fd) {
                // Killed halfway through the picture.
                const std::string half(1 << 20, 'h');
                // Killed only after the full 1 MiB was written. If the write falls short, the
                // child exits normally and the WIFSIGNALED check fails instead of passing by
                // accident.
                if (write(fd, half.data(), half.size()) == ssize_t(half.size())) {
                    kill(getpid(), SIGKILL);
                }
                return false;
            },
            error);
        // Leaves without running exit handlers or flushing buffers inherited from the parent, and
        // keeps the child from running on into the test's own checks.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(FilesIn(dir), std::vector<std::string>{"out.bmp"});
    EXPECT_EQ(hwtest::ReadFile(dir + "/out.bmp"), "old");
}

TEST(UpdateFile, ThingsThatAreNotFilesAreLeftAloneWithoutBlocking)
{
    const std::string dir = hwtest::MakeTempDir("cfg");
    ASSERT_EQ(mkfifo((dir + "/fifo.ini").c_str(), 0600), 0);
    ASSERT_EQ(mkdir((dir + "/folder.ini").c_str(), 0700), 0);
    ASSERT_EQ(symlink("/dev/null", (dir + "/null.ini").c_str()), 0);
    const struct {
        const char* name;
        const char* reason;
        bool fifo;
    } cases[] = {{"fifo.ini", "a FIFO", true},
                 {"folder.ini", "a folder", false},
                 {"null.ini", "a character device", false}};
    for (const auto& c : cases) {
        const std::string path = dir + "/" + c.name;
        std::string text;
        std::string error;
        // No writer ever opens the FIFO, so a plain blocking open for reading would hang the test
        // here.
        EXPECT_EQ(hwfile::ReadWholeFile(path, text, &error), hwfile::ReadStatus::Error) << c.name;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        // Emptied so that the reason found below must come from UpdateFile and not from the read
        // before it.
        error.clear();
        EXPECT_FALSE(hwfile::UpdateFile(
            path, 0600,
            [](std::string& t, bool) {
                // The edit would succeed if it were called, so a false result can only be due to
                // what stands at the path.
                t = "x";
                return true;
            },
            &error))
            << c.name;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_EQ(S_ISFIFO(Lstat(path).st_mode), c.fifo) << c.name;
    }
    EXPECT_TRUE(S_ISDIR(Lstat(dir + "/folder.ini").st_mode));
    // The reason given named the character device behind the link, yet neither the link nor the
    // device may be touched.
    EXPECT_TRUE(S_ISLNK(Lstat(dir + "/null.ini").st_mode));
    EXPECT_TRUE(S_ISCHR(Lstat("/dev/null").st_mode));
}

TEST(UpdateFile, ALinkedFileIsUpdatedThroughTheLink)
{
    const std::string dir = hwtest::MakeTempDir("cfg");
    const std::string dots = hwtest::MakeTempDir("dotfiles");
    hwtest::WriteFile(dots + "/params.ini", "a");
    ASSERT_EQ(chmod((dots + "/params.ini").c_str(), 0644), 0);
    ASSERT_EQ(symlink((dots + "/params.ini").c_str(), (dir + "/params.ini").c_str()), 0);
    hwtest::WriteFile(dots + "/hkcu.reg", "a");
    ASSERT_EQ(chmod((dots + "/hkcu.reg").c_str(), 0644), 0);
    // Takes the last component of the folder's path, giving "../<folder>/hkcu.reg". This works
    // because both temporary folders have the same parent.
    const std::string relative = "../" + dots.substr(dots.rfind('/') + 1) + "/hkcu.reg";
    ASSERT_EQ(symlink(relative.c_str(), (dir + "/hkcu.reg").c_str()), 0);
    // Both files start at 0644 and both updates ask for 0600. KeepExisting leaves 0644 in place,
    // while Always enforces 0600.
    const struct {
        const char* name;
        hwfile::ModeRule rule;
        mode_t mode;
    } cases[] = {{"params.ini", hwfile::ModeRule::KeepExisting, 0644},
                 {"hkcu.reg", hwfile::ModeRule::Always, 0600}};
    for (const auto& c : cases) {
        std::string error;
        ASSERT_TRUE(hwfile::UpdateFile(
            dir + "/" + c.name, 0600,
            [](std::string& t, bool exists) {
                EXPECT_TRUE(exists);
                t += "b";
                return true;
            },
            &error, c.rule))
            << error;
        EXPECT_TRUE(S_ISLNK(Lstat(dir + "/" + c.name).st_mode)) << c.name;
        // Read at the real location and not through the link, so a link replaced by a separate
        // file would be noticed.
        EXPECT_EQ(hwtest::ReadFile(dots + "/" + c.name), "ab");
        EXPECT_EQ(Lstat(dots + "/" + c.name).st_mode & 07777, c.mode) << c.name;
    }
    EXPECT_EQ(FilesIn(dots), (std::vector<std::string>{"hkcu.reg", "params.ini"}));
}

TEST(SizeLimit, AFileOverTheLimitIsNeitherReadNorReplaced)
{
    const std::string dir = hwtest::MakeTempDir("limit");
    const std::string path = dir + "/f";
    // The limit is 100 and inclusive: 100 bytes pass, 101 do not. The empty file must count as
    // readable, not as missing.
    for (const size_t size : {size_t{0}, size_t{99}, size_t{100}, size_t{101}, size_t{70000}}) {
        SCOPED_TRACE(size);
        const std::string content(size, 'a');
        hwtest::WriteFile(path, content);
        const bool over = size > 100;
        std::string text = "old";
        std::string error;
        EXPECT_EQ(hwfile::ReadWholeFile(path, text, &error, 100),
                  over ? hwfile::ReadStatus::TooLarge : hwfile::ReadStatus::Ok);
        // A refused read also clears the caller's text, so the earlier "old" cannot be mistaken
        // for file content.
        EXPECT_EQ(text, over ? std::string() : content);
        EXPECT_EQ(error.find(path + " is larger than 100 bytes") == 0, over) << error;
        bool edited = false;
        const bool updated = hwfile::UpdateFile(
            path, 0600,
            [&](std::string& t, bool) {
                edited = true;
                t += "b";
                return true;
            },
            &error, hwfile::ModeRule::KeepExisting, 100);
        EXPECT_EQ(updated, !over);
        // The edit callback must not even run for a file that is too large.
        EXPECT_EQ(edited, !over);
        // The limit applies to what is read, not to the result: the 100-byte file grows to 101
        // bytes and is still stored.
        EXPECT_EQ(hwtest::ReadFile(path), over ? content : content + "b");
    }
}

TEST(SizeLimit, AFileOverTheLimitIsSetAsideUnderAFreeName)
{
    const std::string dir = hwtest::MakeTempDir("aside");
    const std::string path = dir + "/f";
    // Gives the candidate name for each number, such as "f.old0"; the function under test tries
    // numbers until one is free.
    const auto name = [](const std::string& base, int n) {
        return base + ".old" + std::to_string(n);
    };
    std::string aside;
    std::string error;
    hwtest::WriteFile(path, "small");
    // "small" is exactly five bytes, which is not larger than 5, so it stays. False with an empty
    // error means there was nothing to do, not that something failed.
    EXPECT_FALSE(hwfile::SetAsideIfLarger(path, 5, name, aside, error));
    EXPECT_EQ(error, "");
    EXPECT_EQ(hwtest::ReadFile(path), "small");
    std::remove(path.c_str());
    EXPECT_FALSE(hwfile::SetAsideIfLarger(path, 5, name, aside, error)) << "no file";
    EXPECT_EQ(error, "");

    // Each one kept: an earlier name is never overwritten.
    for (const char* content : {"larger 1", "larger 2"}) {
        hwtest::WriteFile(path, content);
        ASSERT_TRUE(hwfile::SetAsideIfLarger(path, 5, name, aside, error)) << error;
        EXPECT_EQ(hwtest::ReadFile(aside), content);
        // The original path is free again, so the next round creates a new file there.
        EXPECT_EQ(access(path.c_str(), F_OK), -1);
    }
    EXPECT_EQ(hwtest::ReadFile(dir + "/f.old0"), "larger 1");
    // The number 0 was taken by the first round, so the second moved on to 1.
    EXPECT_EQ(hwtest::ReadFile(dir + "/f.old1"), "larger 2");
}
