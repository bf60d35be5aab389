#pragma once
// One display-pipeline monitor's state file, opened. Every access reads the
// whole state and writes back what changed, under an exclusive flock (other
// processes) and a mutex (other threads of this process), with plain reads
// and writes: a file changed by a program that takes no lock is damaged, never
// a fault. The file is a record of the output, not the output: one removed or
// damaged while the output is still there can be put back (Restore).

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "libpanelctl/model/ctmstate.h"

namespace ctm {

// What an access found wrong with the file itself.
enum class FileProblem { None, Removed, Damaged };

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
    // nothing behind. fn must leave the header alone. A removed file gives
    // kStatusGone, a damaged one kStatusCorrupt, with problem saying which.
    std::int32_t Update(const std::function<std::int32_t(CtmState&)>& fn,
                        FileProblem* problem = nullptr);
    std::int32_t Snapshot(CtmState& out);

    // The state as the last sound access left it (at least the one Open read).
    void LastState(CtmState& out);

    // Puts the last state back under the file's name, or takes the state of
    // the same output that another process put there meanwhile, and uses
    // that file from now on. False, with the reason, when neither works.
    bool Restore(std::string& error);

private:
    CCtmStateFile() = default;
    std::int32_t Access(const std::function<std::int32_t(CtmState&)>& fn, bool store,
                        FileProblem* problem);

    std::mutex m_mutex;
    std::string m_path;
    std::unique_ptr<CtmState> m_last = std::make_unique<CtmState>();
    int m_fd = -1;
    dev_t m_dev = 0;
    ino_t m_ino = 0;
};

}  // namespace ctm
