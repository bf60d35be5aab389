/*
 * Moves a whole state image between a file descriptor and memory with pread and pwrite, so the
 * descriptor's own offset is neither used nor moved; the caller keeps the earlier image that
 * decides which bytes go back.
 */
#include "stateio.h"

#include <unistd.h>

#include <cerrno>

namespace vmon {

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
    // Cannot run below first, whose byte differs. Changes at bytes 3 and 7 write 3 to 7, equal
    // ones between included.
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

}  // namespace vmon
