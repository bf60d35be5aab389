#include "libpanelctl/model/stateio.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace vmon {

namespace {

bool WriteAll(int fd, const void* data, std::size_t size)
{
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::size_t ReadAt(int fd, unsigned char* buffer, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = pread(fd, buffer + done, size - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    return done;
}

bool WriteChanges(int fd, const unsigned char* before, const unsigned char* after, std::size_t size)
{
    std::size_t first = 0;
    while (first < size && after[first] == before[first]) {
        ++first;
    }
    if (first == size) {
        return true;
    }
    std::size_t end = size;
    while (after[end - 1] == before[end - 1]) {
        --end;
    }
    while (first < end) {
        const ssize_t n = pwrite(fd, after + first, end - first, static_cast<off_t>(first));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        first += static_cast<std::size_t>(n);
    }
    return true;
}

std::string WriteTempFile(const std::string& dir, const void* data, std::size_t size,
                          const char* what, std::string& error)
{
    std::string temp = dir + "/.new-XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) {
        error = std::string("cannot create a ") + what + " in " + dir + ": " + std::strerror(errno);
        return {};
    }
    fchmod(fd, 0600);
    const bool written = WriteAll(fd, data, size) && fsync(fd) == 0;
    const int saved = errno;
    close(fd);
    if (!written) {
        error = std::string("cannot write the ") + what + ": " + std::strerror(saved);
        unlink(temp.c_str());
        return {};
    }
    return temp;
}

}  // namespace vmon
