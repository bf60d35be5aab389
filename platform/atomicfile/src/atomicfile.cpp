#include "atomicfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <random>

namespace hwfile {

namespace {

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

// Temporary files are only created under the folder lock, so any left
// behind when we hold it belong to a writer that died.
std::string TempPrefix(const std::string& base)
{
    return "." + base + ".tmp-";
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
    const std::string prefix = TempPrefix(base);
    while (dirent* e = readdir(dir)) {
        if (std::strncmp(e->d_name, prefix.c_str(), prefix.size()) == 0) {
            unlinkat(dirFd, e->d_name, 0);
        }
    }
    closedir(dir);
}

bool WriteAll(int fd, const std::string& data)
{
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = write(fd, data.data() + done, data.size() - done);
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

ReadStatus ReadFd(int fd, std::string& text)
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
        text.append(buf, static_cast<size_t>(n));
    }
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

}  // namespace

ReadStatus ReadWholeFile(const std::string& path, std::string& text)
{
    text.clear();
    const CFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0) {
        return errno == ENOENT || errno == ENOTDIR ? ReadStatus::Missing : ReadStatus::Error;
    }
    return ReadFd(fd.Get(), text);
}

bool WriteNewFile(const std::string& path, const std::string& data, mode_t mode)
{
    const CFd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    return fd.Get() >= 0 && WriteAll(fd.Get(), data) && fsync(fd.Get()) == 0;
}

bool UpdateFile(const std::string& path, mode_t newFileMode,
                const std::function<bool(std::string& text, bool exists)>& edit)
{
    const std::string dirPath = DirName(path);
    const std::string base = BaseName(path);
    if (base.empty()) {
        return false;
    }
    const CFd dirFd(open(dirPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirFd.Get() < 0) {
        return false;
    }
    while (flock(dirFd.Get(), LOCK_EX) != 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    // The lock goes with the folder's descriptor when it is closed.
    RemoveStaleTemps(dirFd.Get(), base);

    std::string text;
    bool exists = false;
    mode_t mode = newFileMode;
    {
        const CFd fd(openat(dirFd.Get(), base.c_str(), O_RDONLY | O_CLOEXEC));
        if (fd.Get() >= 0) {
            exists = true;
            struct stat st {};
            if (fstat(fd.Get(), &st) != 0 || ReadFd(fd.Get(), text) != ReadStatus::Ok) {
                return false;
            }
            mode = st.st_mode & 07777;
        } else if (errno != ENOENT) {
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

    static std::atomic<unsigned> counter{0};
    std::random_device rd;
    const std::string tempName = TempPrefix(base) + std::to_string(getpid()) + "-" +
                                 std::to_string(++counter) + "-" + std::to_string(rd());
    const CFd tmp(openat(dirFd.Get(), tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                         newFileMode));
    if (tmp.Get() < 0) {
        return false;
    }
    const bool ok = WriteAll(tmp.Get(), text) && (!exists || fchmod(tmp.Get(), mode) == 0) &&
                    fsync(tmp.Get()) == 0 &&
                    renameat(dirFd.Get(), tempName.c_str(), dirFd.Get(), base.c_str()) == 0;
    if (!ok) {
        unlinkat(dirFd.Get(), tempName.c_str(), 0);
        return false;
    }
    // The rename itself must reach the disk before we report success.
    fsync(dirFd.Get());
    return true;
}

}  // namespace hwfile
