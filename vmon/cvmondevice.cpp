#include "cvmondevice.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "vmon.h"
#include "vmonmodel.h"

namespace vmon {

namespace {

// Holds the flock for one access; a failed flock leaves it unlocked.
class FileLock {
public:
    explicit FileLock(int fd) : m_fd(fd)
    {
        while (flock(m_fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                return;
            }
        }
        m_locked = true;
    }
    ~FileLock()
    {
        if (m_locked) {
            flock(m_fd, LOCK_UN);
        }
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool Locked() const { return m_locked; }

private:
    int m_fd;
    bool m_locked = false;
};

}  // namespace

std::unique_ptr<CVmonDevice> CVmonDevice::Open(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return nullptr;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_size != static_cast<off_t>(sizeof(VmonState))) {
        close(fd);
        return nullptr;
    }
    void* map = mmap(nullptr, sizeof(VmonState), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) {
        close(fd);
        return nullptr;
    }
    std::unique_ptr<CVmonDevice> dev(new CVmonDevice);
    dev->m_path = path;
    dev->m_fd = fd;
    dev->m_state = static_cast<VmonState*>(map);
    dev->m_dev = st.st_dev;
    dev->m_ino = st.st_ino;
    VmonState probe;
    if (dev->Snapshot(probe) != kStatusOk) {
        return nullptr;
    }
    return dev;
}

CVmonDevice::~CVmonDevice()
{
    if (m_state) {
        munmap(m_state, sizeof(VmonState));
    }
    if (m_fd >= 0) {
        close(m_fd);
    }
}

bool CVmonDevice::IsPlugged()
{
    struct stat st {};
    return fstat(m_fd, &st) == 0 && st.st_nlink > 0;
}

std::int32_t CVmonDevice::Access(const std::function<std::int32_t(VmonState&)>& fn)
{
    std::uint32_t slowUs = 0;
    std::int32_t result = kStatusOk;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        FileLock lock(m_fd);
        if (!lock.Locked()) {
            return kStatusFailed;
        }
        struct stat st {};
        if (fstat(m_fd, &st) != 0 || st.st_nlink == 0) {
            return kStatusGone;
        }
        // A file cut short under the mapping would fault on access.
        if (st.st_size != static_cast<off_t>(sizeof(VmonState)) || !StateHeaderValid(*m_state)) {
            return kStatusCorrupt;
        }
        result = fn(*m_state);
        slowUs = m_state->slowAnswerUs;
    }
    if (slowUs > 0) {
        usleep(slowUs);
    }
    return result;
}

std::int32_t CVmonDevice::GetFixedData(int page, int code, std::int32_t* length)
{
    return Access([&](VmonState& s) { return HostGetFixedData(s, page, code, length); });
}

std::int32_t CVmonDevice::GetValue(int page, int code, std::uint32_t* value)
{
    return Access([&](VmonState& s) { return HostGetValue(s, page, code, value, NowNs()); });
}

std::int32_t CVmonDevice::SetValue(int page, int code, std::uint32_t value)
{
    return Access([&](VmonState& s) { return HostSetValue(s, page, code, value, NowNs()); });
}

std::int32_t CVmonDevice::GetArray(int page, int code, std::uint8_t* buffer, std::int32_t length)
{
    return Access(
        [&](VmonState& s) { return HostGetArray(s, page, code, buffer, length, NowNs()); });
}

std::int32_t CVmonDevice::SetArray(int page, int code, const std::uint8_t* buffer,
                                   std::int32_t length)
{
    return Access(
        [&](VmonState& s) { return HostSetArray(s, page, code, buffer, length, NowNs()); });
}

std::int32_t CVmonDevice::Snapshot(VmonState& out)
{
    return Access([&](VmonState& s) -> std::int32_t {
        std::memcpy(&out, &s, sizeof out);
        return kStatusOk;
    });
}

std::int32_t CVmonDevice::Update(const std::function<std::int32_t(VmonState&)>& fn)
{
    return Access([&](VmonState& s) -> std::int32_t {
        // Work on a copy so that a refused change leaves nothing behind.
        VmonState work;
        std::memcpy(&work, &s, sizeof work);
        const std::int32_t r = fn(work);
        if (r != kStatusOk) {
            return r;
        }
        std::memcpy(work.magic, kMagic, sizeof kMagic);
        work.version = kStateVersion;
        work.size = sizeof(VmonState);
        ++work.generation;
        std::memcpy(&s, &work, sizeof work);
        return kStatusOk;
    });
}

}  // namespace vmon
