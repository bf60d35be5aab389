#include "vmon/cvmondevice.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "libpanelctl/model/stateio.h"
#include "libpanelctl/model/vmon.h"
#include "libpanelctl/model/vmonmodel.h"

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

// Reads up to size bytes from the start of the file; fewer at its end.
}  // namespace

std::unique_ptr<CVmonDevice> CVmonDevice::Open(const std::string& path, std::string* problem)
{
    std::string why;
    std::string& reason = problem ? *problem : why;
    // Non-blocking and without following a link: whatever another user
    // planted there must not hold us up or lead elsewhere.
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        reason = std::strerror(errno);
        return nullptr;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        reason = "not a regular file";
        return nullptr;
    }
    if (st.st_uid != geteuid()) {
        close(fd);
        reason = "owned by another user";
        return nullptr;
    }
    std::unique_ptr<CVmonDevice> dev(new CVmonDevice);
    dev->m_path = path;
    dev->m_fd = fd;
    dev->m_dev = st.st_dev;
    dev->m_ino = st.st_ino;
    const char* damage = nullptr;
    if (dev->Access([](VmonState&) { return static_cast<std::int32_t>(kStatusOk); }, &damage,
                    false) != kStatusOk) {
        reason = damage ? damage : "cannot be read";
        return nullptr;
    }
    return dev;
}

CVmonDevice::~CVmonDevice()
{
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
    return Access(fn, nullptr, true);
}

std::int32_t CVmonDevice::Access(const std::function<std::int32_t(VmonState&)>& fn,
                                 const char** damage, bool answerTime)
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
        // One byte more than a state, so that a file grown by someone else
        // shows as damaged too.
        std::vector<unsigned char> bytes(sizeof(VmonState) + 1);
        const std::size_t got = ReadAt(m_fd, bytes.data(), bytes.size());
        VmonState state;
        if (ReadStateBytes(bytes.data(), got, state, damage) != kStatusOk) {
            return kStatusCorrupt;
        }
        result = fn(state);
        slowUs = state.slowAnswerUs;
        if (!WriteChanges(m_fd, bytes.data(), reinterpret_cast<const unsigned char*>(&state),
                          sizeof(state))) {
            return kStatusFailed;
        }
    }
    if (answerTime && slowUs > 0) {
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

// A look at the whole state or a change at the monitor itself is no USB
// access: neither waits for the monitor's answer time.
std::int32_t CVmonDevice::Snapshot(VmonState& out)
{
    return Access(
        [&](VmonState& s) -> std::int32_t {
            std::memcpy(&out, &s, sizeof out);
            return kStatusOk;
        },
        nullptr, false);
}

std::int32_t CVmonDevice::Update(const std::function<std::int32_t(VmonState&)>& fn)
{
    return Access(
        [&](VmonState& s) -> std::int32_t {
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
        },
        nullptr, false);
}

}  // namespace vmon
