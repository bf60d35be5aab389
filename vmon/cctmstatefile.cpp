#include "cctmstatefile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <vector>

#include "stateio.h"
#include "vmon.h"

namespace ctm {

namespace {

// The state from the file's bytes: exactly one state, our header, and a
// model the virtual monitor's own reader accepts.
bool ReadState(const unsigned char* bytes, std::size_t size, CtmState& out)
{
    if (size != sizeof(CtmState)) {
        return false;
    }
    std::memcpy(&out, bytes, sizeof out);
    vmon::VmonState model;
    return std::memcmp(out.magic, kStateMagic, sizeof kStateMagic) == 0 &&
           out.version == kStateVersion && out.size == sizeof(CtmState) &&
           vmon::ReadStateBytes(bytes + offsetof(CtmState, model), sizeof(vmon::VmonState), model,
                                nullptr) == vmon::kStatusOk;
}

}  // namespace

std::unique_ptr<CCtmStateFile> CCtmStateFile::Open(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        return nullptr;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
        close(fd);
        return nullptr;
    }
    std::unique_ptr<CCtmStateFile> file(new CCtmStateFile);
    file->m_fd = fd;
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
    // One byte more than a state, so that a file grown by someone else shows
    // as damaged too.
    std::vector<unsigned char> bytes(sizeof(CtmState) + 1);
    auto state = std::make_unique<CtmState>();
    if (fstat(m_fd, &st) != 0 || st.st_nlink == 0) {
        result = vmon::kStatusGone;
    } else if (!ReadState(bytes.data(), vmon::ReadAt(m_fd, bytes.data(), bytes.size()), *state)) {
        result = vmon::kStatusCorrupt;
    } else {
        result = fn(*state);
        if (store && result == vmon::kStatusOk) {
            std::memcpy(state->magic, kStateMagic, sizeof kStateMagic);
            state->version = kStateVersion;
            state->size = sizeof(CtmState);
            if (!vmon::WriteChanges(m_fd, bytes.data(),
                                    reinterpret_cast<const unsigned char*>(state.get()),
                                    sizeof(*state))) {
                result = vmon::kStatusFailed;
            }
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
