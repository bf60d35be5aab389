#include "cctmstatefile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "vmon.h"

namespace ctm {

std::unique_ptr<CCtmStateFile> CCtmStateFile::Open(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return nullptr;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_size != static_cast<off_t>(sizeof(CtmState))) {
        close(fd);
        return nullptr;
    }
    void* map = mmap(nullptr, sizeof(CtmState), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) {
        close(fd);
        return nullptr;
    }
    std::unique_ptr<CCtmStateFile> file(new CCtmStateFile);
    file->m_fd = fd;
    file->m_state = static_cast<CtmState*>(map);
    file->m_dev = st.st_dev;
    file->m_ino = st.st_ino;
    CtmState probe;
    if (file->Snapshot(probe) != vmon::kStatusOk) {
        return nullptr;
    }
    return file;
}

CCtmStateFile::~CCtmStateFile()
{
    if (m_state) {
        munmap(m_state, sizeof(CtmState));
    }
    if (m_fd >= 0) {
        close(m_fd);
    }
}

std::int32_t CCtmStateFile::Access(const std::function<std::int32_t(CtmState&)>& fn, bool store)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    while (flock(m_fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            return vmon::kStatusFailed;
        }
    }
    std::int32_t result = vmon::kStatusOk;
    struct stat st {};
    if (fstat(m_fd, &st) != 0 || st.st_nlink == 0) {
        result = vmon::kStatusGone;
    } else if (st.st_size != static_cast<off_t>(sizeof(CtmState)) || !StateHeaderValid(*m_state)) {
        // A file cut short under the mapping would fault on access.
        result = vmon::kStatusCorrupt;
    } else {
        // Work on a copy so that a refused change leaves nothing behind.
        auto work = std::make_unique<CtmState>();
        std::memcpy(work.get(), m_state, sizeof(CtmState));
        result = fn(*work);
        if (store && result == vmon::kStatusOk) {
            std::memcpy(&work->magic, kStateMagic, sizeof kStateMagic);
            work->version = kStateVersion;
            work->size = sizeof(CtmState);
            std::memcpy(m_state, work.get(), sizeof(CtmState));
        }
    }
    flock(m_fd, LOCK_UN);
    return result;
}

std::int32_t CCtmStateFile::Update(const std::function<std::int32_t(CtmState&)>& fn)
{
    return Access(fn, true);
}

std::int32_t CCtmStateFile::Snapshot(CtmState& out)
{
    return Access(
        [&](CtmState& s) -> std::int32_t {
            std::memcpy(&out, &s, sizeof out);
            return vmon::kStatusOk;
        },
        false);
}

}  // namespace ctm
