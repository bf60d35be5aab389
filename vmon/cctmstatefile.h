#pragma once
// One display-pipeline monitor's state file, opened. Every access reads the
// whole state and writes back what changed, under an exclusive flock (other
// processes) and a mutex (other threads of this process), with plain reads
// and writes: a file changed by a program that takes no lock is damaged, never
// a fault. A file that has been removed is an unplugged monitor.

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "ctmstate.h"

namespace ctm {

class CCtmStateFile {
public:
    // Null when the file is missing, not ours, of the wrong size or not a
    // state file.
    static std::unique_ptr<CCtmStateFile> Open(const std::string& path);
    ~CCtmStateFile();
    CCtmStateFile(const CCtmStateFile&) = delete;
    CCtmStateFile& operator=(const CCtmStateFile&) = delete;

    dev_t FileDevice() const { return m_dev; }
    ino_t FileInode() const { return m_ino; }

    // Runs fn on the state under the lock (vmon::Status results); the state
    // is only replaced when fn returns kStatusOk, so a refused change leaves
    // nothing behind. fn must leave the header alone.
    std::int32_t Update(const std::function<std::int32_t(CtmState&)>& fn);
    std::int32_t Snapshot(CtmState& out);

private:
    CCtmStateFile() = default;
    std::int32_t Access(const std::function<std::int32_t(CtmState&)>& fn, bool store);

    std::mutex m_mutex;
    int m_fd = -1;
    dev_t m_dev = 0;
    ino_t m_ino = 0;
};

}  // namespace ctm
