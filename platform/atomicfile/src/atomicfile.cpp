#include "platform/atomicfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

namespace hwfile {

namespace {

// Symbolic links followed at most, as the kernel does.
constexpr int kMaxLinkHops = 40;

// Every temporary file of ours starts with this. Named ones exist only while
// their writer holds the folder lock, so any found by a lock holder belong
// to a writer that died.
constexpr const char* kTempPrefix = ".hueweave-tmp-";

std::string DirName(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseName(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Reason(const std::string& path, const char* what)
{
    return path + ": " + what + ": " + std::strerror(errno);
}

const char* KindOf(mode_t mode)
{
    if (S_ISDIR(mode)) {
        return "a folder";
    }
    if (S_ISFIFO(mode)) {
        return "a FIFO";
    }
    if (S_ISCHR(mode)) {
        return "a character device";
    }
    if (S_ISBLK(mode)) {
        return "a block device";
    }
    if (S_ISSOCK(mode)) {
        return "a socket";
    }
    return "not a regular file";
}

class CFd {
public:
    explicit CFd(int fd) : m_fd(fd) {}
    ~CFd()
    {
        if (m_fd >= 0) {
            close(m_fd);
        }
    }
    CFd(const CFd&) = delete;
    CFd& operator=(const CFd&) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};

// The name a write through path really replaces: symbolic links of the last
// component followed (a dangling one gives the name to create). The folders
// on the way are the kernel's to resolve.
bool FollowLinks(const std::string& path, std::string& target, std::string& error)
{
    std::string p = path;
    for (int hop = 0;; ++hop) {
        struct stat st {};
        if (lstat(p.c_str(), &st) != 0) {
            if (errno == ENOENT) {
                target = p;
                return true;
            }
            error = Reason(p, "cannot look at it");
            return false;
        }
        if (!S_ISLNK(st.st_mode)) {
            target = p;
            return true;
        }
        if (hop == kMaxLinkHops) {
            error = path + ": too many levels of symbolic links";
            return false;
        }
        std::vector<char> buf(PATH_MAX + 1);
        const ssize_t n = readlink(p.c_str(), buf.data(), buf.size());
        if (n < 0 || static_cast<size_t>(n) >= buf.size()) {
            error = Reason(p, "cannot read the link");
            return false;
        }
        const std::string link(buf.data(), static_cast<size_t>(n));
        p = (!link.empty() && link[0] == '/') ? link : DirName(p) + "/" + link;
    }
}

bool LockFolder(int dirFd)
{
    while (flock(dirFd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    return true;
}

void RemoveStaleTemps(int dirFd, const std::string& base)
{
    const int fd = dup(dirFd);
    if (fd < 0) {
        return;
    }
    DIR* dir = fdopendir(fd);
    if (!dir) {
        close(fd);
        return;
    }
    // Earlier versions named their temporaries after the file.
    const std::string older = "." + base + ".tmp-";
    const size_t prefixLength = std::strlen(kTempPrefix);
    while (dirent* e = readdir(dir)) {
        if (std::strncmp(e->d_name, kTempPrefix, prefixLength) == 0 ||
            std::strncmp(e->d_name, older.c_str(), older.size()) == 0) {
            unlinkat(dirFd, e->d_name, 0);
        }
    }
    closedir(dir);
}

// Short whatever the file's name is, so that a file of the longest legal
// name can still be replaced.
std::string TempName()
{
    static std::atomic<unsigned> counter{0};
    std::random_device rd;
    return kTempPrefix + std::to_string(getpid()) + "-" + std::to_string(++counter) + "-" +
           std::to_string(rd());
}

bool WriteAll(int fd, const char* data, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = write(fd, data + done, size - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool CopyAll(int from, int to)
{
    if (lseek(from, 0, SEEK_SET) != 0) {
        return false;
    }
    char buf[65536];
    for (;;) {
        const ssize_t n = read(from, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (n == 0) {
            return true;
        }
        if (!WriteAll(to, buf, static_cast<size_t>(n))) {
            return false;
        }
    }
}

std::atomic<ReadObserver> readObserver{nullptr};

void Observe(const std::string& path)
{
    if (const ReadObserver observer = readObserver.load()) {
        observer(path);
    }
}

std::string SizeText(std::size_t bytes)
{
    constexpr std::size_t kMiB = 1024 * 1024;
    return bytes % kMiB == 0 ? std::to_string(bytes / kMiB) + " MiB"
                             : std::to_string(bytes) + " bytes";
}

std::string TooLargeReason(const std::string& path, std::size_t maxBytes)
{
    return path + " is larger than " + SizeText(maxBytes);
}

// Reads at most maxBytes; a file that has more (it may have grown since it
// was looked at) is TooLarge and text stays empty.
ReadStatus ReadFd(int fd, std::string& text, std::size_t maxBytes = kAnySize)
{
    char buf[65536];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            text.clear();
            return ReadStatus::Error;
        }
        if (n == 0) {
            return ReadStatus::Ok;
        }
        if (static_cast<size_t>(n) > maxBytes - text.size()) {
            text.clear();
            return ReadStatus::TooLarge;
        }
        text.append(buf, static_cast<size_t>(n));
    }
}

// Owner and mode of the file being replaced, given to the new content
// before it takes the name.
struct Keep {
    const struct stat* old = nullptr;  // null: a new file keeps what it was created with
    mode_t mode = 0;

    bool Apply(int fd) const
    {
        if (!old) {
            return true;
        }
        // Only root may give a file away; a member of the group may keep it.
        if (fchown(fd, old->st_uid, old->st_gid) != 0) {
            [[maybe_unused]] const int ignored = fchown(fd, static_cast<uid_t>(-1), old->st_gid);
        }
        return fchmod(fd, mode) == 0;
    }
};

// Puts the content that write produces in place of base in the folder
// (open as dirFd, locked by the caller or here). The content goes to an
// unnamed file first, which a killed process cannot leave behind; it gets a
// name only for the instant between the link and the rename, under the
// lock. File systems without unnamed files get a named temporary written
// under the lock.
bool PutInPlace(int dirFd, const std::string& dirPath, const std::string& base, mode_t createMode,
                const Keep& keep, const std::function<bool(int)>& write, std::string& error)
{
    const std::string name = TempName();
    const std::string target = dirPath + "/" + base;
    const CFd unnamed(openat(dirFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, createMode));
    if (unnamed.Get() < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        error = Reason(dirPath, "cannot create a file in it");
        return false;
    }
    if (unnamed.Get() >= 0) {
        if (!write(unnamed.Get()) || !keep.Apply(unnamed.Get()) || fsync(unnamed.Get()) != 0) {
            error = Reason(target, "cannot write");
            return false;
        }
        if (!LockFolder(dirFd)) {
            error = Reason(dirPath, "cannot lock the folder");
            return false;
        }
        RemoveStaleTemps(dirFd, base);
        const std::string self = "/proc/self/fd/" + std::to_string(unnamed.Get());
        const bool linked =
            linkat(unnamed.Get(), "", dirFd, name.c_str(), AT_EMPTY_PATH) == 0 ||
            linkat(AT_FDCWD, self.c_str(), dirFd, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
        if (!linked) {
            // Without /proc an unnamed file cannot be named: copy it.
            const CFd named(
                openat(dirFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, createMode));
            if (named.Get() < 0 || !CopyAll(unnamed.Get(), named.Get()) ||
                !keep.Apply(named.Get()) || fsync(named.Get()) != 0) {
                error = Reason(target, "cannot write");
                unlinkat(dirFd, name.c_str(), 0);
                return false;
            }
        }
    } else {
        if (!LockFolder(dirFd)) {
            error = Reason(dirPath, "cannot lock the folder");
            return false;
        }
        RemoveStaleTemps(dirFd, base);
        const CFd named(
            openat(dirFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, createMode));
        if (named.Get() < 0 || !write(named.Get()) || !keep.Apply(named.Get()) ||
            fsync(named.Get()) != 0) {
            error = Reason(target, "cannot write");
            unlinkat(dirFd, name.c_str(), 0);
            return false;
        }
    }
    if (renameat(dirFd, name.c_str(), dirFd, base.c_str()) != 0) {
        error = Reason(target, "cannot replace");
        unlinkat(dirFd, name.c_str(), 0);
        return false;
    }
    // The rename itself must reach the disk before we report success.
    fsync(dirFd);
    return true;
}

bool WriteDirectly(const std::string& path, const std::function<bool(int)>& write,
                   std::string& error)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        error = Reason(path, "cannot open");
        return false;
    }
    const bool written = write(fd);
    const int writeErrno = errno;
    const bool closed = close(fd) == 0;
    if (!written || !closed) {
        if (!written) {
            errno = writeErrno;
        }
        error = Reason(path, "cannot write");
        return false;
    }
    return true;
}

}  // namespace

void SetReadObserver(ReadObserver observer)
{
    readObserver.store(observer);
}

ReadStatus ReadWholeFile(const std::string& path, std::string& text, std::string* error,
                         std::size_t maxBytes)
{
    text.clear();
    // Non-blocking, so that a FIFO planted at the path cannot hold us up.
    const CFd fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.Get() < 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            return ReadStatus::Missing;
        }
        if (error) {
            *error = Reason(path, "cannot open");
        }
        return ReadStatus::Error;
    }
    struct stat st {};
    if (fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        if (error) {
            *error = path + " is " + KindOf(st.st_mode) + ", not a file; it is not read";
        }
        return ReadStatus::Error;
    }
    if (static_cast<std::uintmax_t>(st.st_size) > maxBytes) {
        if (error) {
            *error = TooLargeReason(path, maxBytes);
        }
        return ReadStatus::TooLarge;
    }
    Observe(path);
    const ReadStatus read = ReadFd(fd.Get(), text, maxBytes);
    if (read != ReadStatus::Ok && error) {
        *error = read == ReadStatus::TooLarge ? TooLargeReason(path, maxBytes)
                                              : Reason(path, "cannot read");
    }
    return read;
}

bool WriteNewFile(const std::string& path, const std::string& data, mode_t mode)
{
    const CFd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    return fd.Get() >= 0 && WriteAll(fd.Get(), data.data(), data.size()) && fsync(fd.Get()) == 0;
}

bool UpdateFile(const std::string& path, mode_t newFileMode,
                const std::function<bool(std::string& text, bool exists)>& edit, std::string* error,
                ModeRule rule, std::size_t maxBytes)
{
    std::string why;
    std::string& reason = error ? *error : why;
    reason.clear();
    std::string target;
    if (!FollowLinks(path, target, reason)) {
        return false;
    }
    const std::string dirPath = DirName(target);
    const std::string base = BaseName(target);
    if (base.empty()) {
        reason = path + ": no file name";
        return false;
    }
    const CFd dirFd(open(dirPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirFd.Get() < 0) {
        reason = Reason(dirPath, "cannot open the folder");
        return false;
    }
    // The lock goes with the folder's descriptor when it is closed.
    if (!LockFolder(dirFd.Get())) {
        reason = Reason(dirPath, "cannot lock the folder");
        return false;
    }
    RemoveStaleTemps(dirFd.Get(), base);

    std::string text;
    bool exists = false;
    struct stat st {};
    {
        const CFd fd(
            openat(dirFd.Get(), base.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
        if (fd.Get() >= 0) {
            exists = true;
            if (fstat(fd.Get(), &st) != 0) {
                reason = Reason(target, "cannot look at it");
                return false;
            }
            if (!S_ISREG(st.st_mode)) {
                reason = target + " is " + KindOf(st.st_mode) + ", not a file; it is left alone";
                return false;
            }
            ReadStatus read = ReadStatus::TooLarge;
            if (static_cast<std::uintmax_t>(st.st_size) <= maxBytes) {
                Observe(target);
                read = ReadFd(fd.Get(), text, maxBytes);
            }
            if (read == ReadStatus::TooLarge) {
                reason = TooLargeReason(target, maxBytes) + "; it is left alone";
                return false;
            }
            if (read != ReadStatus::Ok) {
                reason = Reason(target, "cannot read");
                return false;
            }
        } else if (errno != ENOENT) {
            reason = Reason(target, "cannot open");
            return false;
        }
    }
    const std::string before = text;
    if (!edit(text, exists)) {
        return false;
    }
    if (exists && text == before) {
        return true;
    }
    Keep keep;
    if (exists) {
        keep.old = &st;
        keep.mode = rule == ModeRule::Always ? newFileMode : (st.st_mode & 07777);
    }
    return PutInPlace(
        dirFd.Get(), dirPath, base, newFileMode, keep,
        [&](int fd) { return WriteAll(fd, text.data(), text.size()); }, reason);
}

bool SetAsideIfLarger(const std::string& path, std::size_t maxBytes,
                      const std::function<std::string(const std::string& base, int n)>& asideName,
                      std::string& aside, std::string& error)
{
    aside.clear();
    error.clear();
    std::string target;
    if (!FollowLinks(path, target, error)) {
        return false;
    }
    const std::string dirPath = DirName(target);
    const std::string base = BaseName(target);
    const CFd dirFd(open(dirPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirFd.Get() < 0) {
        error = Reason(dirPath, "cannot open the folder");
        return false;
    }
    if (!LockFolder(dirFd.Get())) {
        error = Reason(dirPath, "cannot lock the folder");
        return false;
    }
    // Looked at again under the lock: another process may have set it
    // aside and written a new one already.
    struct stat st {};
    if (fstatat(dirFd.Get(), base.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<std::uintmax_t>(st.st_size) <= maxBytes) {
        return false;
    }
    for (int n = 0; n < 100; ++n) {
        const std::string name = asideName(base, n);
        if (name.empty() || name.find('/') != std::string::npos) {
            break;
        }
        // Never over a file kept aside before; file systems without an
        // exclusive rename get a link and an unlink, which cannot clobber
        // either.
        int moved =
            renameat2(dirFd.Get(), base.c_str(), dirFd.Get(), name.c_str(), RENAME_NOREPLACE);
        if (moved != 0 && (errno == EINVAL || errno == ENOSYS)) {
            moved = linkat(dirFd.Get(), base.c_str(), dirFd.Get(), name.c_str(), 0);
            if (moved == 0 && unlinkat(dirFd.Get(), base.c_str(), 0) != 0) {
                const int unlinkErrno = errno;
                unlinkat(dirFd.Get(), name.c_str(), 0);
                errno = unlinkErrno;
                error = Reason(target, "cannot move it aside");
                return false;
            }
        }
        if (moved == 0) {
            fsync(dirFd.Get());
            aside = dirPath + "/" + name;
            return true;
        }
        if (errno != EEXIST) {
            error = Reason(target, "cannot move it aside");
            return false;
        }
    }
    error = target + ": no free name to move it aside";
    return false;
}

bool WriteOutputFile(const std::string& path, const std::function<bool(int fd)>& write,
                     std::string& error)
{
    error.clear();
    struct stat st {};
    const bool exists = stat(path.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) {
        error = Reason(path, "cannot look at it");
        return false;
    }
    if (exists && !S_ISREG(st.st_mode)) {
        if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)) {
            return WriteDirectly(path, write, error);
        }
        error = path + " is " + KindOf(st.st_mode) + "; it is left alone";
        return false;
    }
    std::string target;
    if (!FollowLinks(path, target, error)) {
        return false;
    }
    if (exists) {
        // A name the kernel resolves by itself (/dev/stdout of a process
        // whose output is a file) may lead where no link leads: write the
        // file it opens.
        struct stat found {};
        if (lstat(target.c_str(), &found) != 0 || found.st_dev != st.st_dev ||
            found.st_ino != st.st_ino) {
            return WriteDirectly(path, write, error);
        }
    }
    const std::string dirPath = DirName(target);
    const std::string base = BaseName(target);
    if (base.empty()) {
        error = path + ": no file name";
        return false;
    }
    const CFd dirFd(open(dirPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirFd.Get() < 0) {
        error = Reason(dirPath, "cannot open the folder");
        return false;
    }
    Keep keep;
    if (exists) {
        keep.old = &st;
        keep.mode = st.st_mode & 07777;
    }
    return PutInPlace(dirFd.Get(), dirPath, base, 0666, keep, write, error);
}

}  // namespace hwfile
