/*
 * Gives threads and processes one-at-a-time access to a state file by reading it whole, checking
 * it, running a callback on the copy and writing back the difference. Reads and updates both go
 * through Access, which also keeps the last sound state in memory. Open makes a first access, so
 * that copy is filled before anyone gets the object. Restore uses it to put a lost file back and
 * then moves the object to the file now under the path.
 */
#include "libpanelctl/model/cctmstatefile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <vector>

#include "libpanelctl/model/stateio.h"
#include "libpanelctl/model/vmon.h"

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

// The file under path opened for reading and writing, when it is a regular
// file of this user; -1 otherwise.
int OpenOwn(const std::string& path, struct stat& st)
{
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        return -1;
    }
    // Checked on the descriptor, not the path, so what is tested is the file that was opened even
    // if the name is reused meanwhile.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

std::unique_ptr<CCtmStateFile> CCtmStateFile::Open(const std::string& path)
{
    struct stat st {};
    const int fd = OpenOwn(path, st);
    if (fd < 0) {
        return nullptr;
    }
    std::unique_ptr<CCtmStateFile> file(new CCtmStateFile);
    file->m_path = path;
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

std::int32_t CCtmStateFile::Access(const std::function<std::int32_t(CtmState&)>& fn, bool store,
                                   FileProblem* problem)
{
    // flock belongs to the open file description, so threads sharing m_fd would all be granted it;
    // the mutex is what keeps them apart. It is not recursive, so fn must not call back into the
    // same object.
    std::lock_guard<std::mutex> guard(m_mutex);
    if (problem) {
        *problem = FileProblem::None;
    }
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
    const bool sound =
        fstat(m_fd, &st) == 0 &&
        ReadState(bytes.data(), vmon::ReadAt(m_fd, bytes.data(), bytes.size()), *state);
    if (sound) {
        // Also from a removed file: what Restore puts back.
        std::memcpy(m_last.get(), state.get(), sizeof(CtmState));
    }
    // Tested before soundness: a removed file can still read back as sound through the descriptor,
    // but changes to it would reach nobody who opens the path.
    if (st.st_nlink == 0) {
        result = vmon::kStatusGone;
        if (problem) {
            *problem = FileProblem::Removed;
        }
    } else if (!sound) {
        result = vmon::kStatusCorrupt;
        if (problem) {
            *problem = FileProblem::Damaged;
        }
    } else {
        result = fn(*state);
        // fn changed only the copy, so returning any other status drops its work. bytes still
        // holds what was read, which gives WriteChanges the old contents to compare with.
        if (store && result == vmon::kStatusOk) {
            std::memcpy(state->magic, kStateMagic, sizeof kStateMagic);
            state->version = kStateVersion;
            state->size = sizeof(CtmState);
            if (!vmon::WriteChanges(m_fd, bytes.data(),
                                    reinterpret_cast<const unsigned char*>(state.get()),
                                    sizeof(*state))) {
                result = vmon::kStatusFailed;
            } else {
                std::memcpy(m_last.get(), state.get(), sizeof(CtmState));
            }
        }
    }
    flock(m_fd, LOCK_UN);
    return result;
}

std::int32_t CCtmStateFile::Update(const std::function<std::int32_t(CtmState&)>& fn,
                                   FileProblem* problem)
{
    return Access(fn, true, problem);
}

std::int32_t CCtmStateFile::Snapshot(CtmState& out)
{
    // out is written only by the callback, so it stays untouched when the file is removed or
    // damaged.
    return Access(
        [&](CtmState& s) -> std::int32_t {
            std::memcpy(&out, &s, sizeof out);
            return vmon::kStatusOk;
        },
        false, nullptr);
}

void CCtmStateFile::LastState(CtmState& out)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    std::memcpy(&out, m_last.get(), sizeof out);
}

bool CCtmStateFile::Restore(std::string& error)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    if (!PlaceStateFile(m_path, *m_last, error)) {
        return false;
    }
    struct stat st {};
    const int fd = OpenOwn(m_path, st);
    if (fd < 0) {
        error = "cannot open " + m_path + ": " + std::strerror(errno);
        return false;
    }
    // The old descriptor is closed only once the new one is open, so a failed Restore leaves the
    // object on the file it had.
    close(m_fd);
    m_fd = fd;
    m_dev = st.st_dev;
    m_ino = st.st_ino;
    return true;
}

}  // namespace ctm
