#pragma once
// One virtual monitor's device file, opened for feature accesses.
//
// Each access runs under an exclusive flock (other processes) and a mutex
// (other threads of this process, which share the flock), reads the whole
// state with pread, checks it, and writes back what the access changed.
// Nothing is mapped: a file cut short or rewritten by a program that takes
// no lock (cp, truncate) makes accesses fail with kStatusCorrupt, never
// fault. A device whose file has been removed is unplugged: every access
// then fails with kStatusGone.

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "libpanelctl/model/vmonstate.h"

namespace vmon {

class CVmonDevice {
public:
    // Null when the file is missing, not a regular file of this user, or
    // damaged; problem (when given) then says which.
    static std::unique_ptr<CVmonDevice> Open(const std::string& path,
                                             std::string* problem = nullptr);
    ~CVmonDevice();
    CVmonDevice(const CVmonDevice&) = delete;
    CVmonDevice& operator=(const CVmonDevice&) = delete;

    const std::string& Path() const { return m_path; }
    dev_t FileDevice() const { return m_dev; }
    ino_t FileInode() const { return m_ino; }

    bool IsPlugged();

    // The monitor's side of one USB feature access (vmon::Status results).
    std::int32_t GetFixedData(int page, int code, std::int32_t* length);
    std::int32_t GetValue(int page, int code, std::uint32_t* value);
    std::int32_t SetValue(int page, int code, std::uint32_t value);
    std::int32_t GetArray(int page, int code, std::uint8_t* buffer, std::int32_t length);
    std::int32_t SetArray(int page, int code, const std::uint8_t* buffer, std::int32_t length);

    // A copy of the whole state, taken atomically.
    std::int32_t Snapshot(VmonState& out);

    // Runs fn on the state under the lock; a change counts when fn returns
    // kStatusOk. fn must leave the header alone.
    std::int32_t Update(const std::function<std::int32_t(VmonState&)>& fn);

private:
    CVmonDevice() = default;
    std::int32_t Access(const std::function<std::int32_t(VmonState&)>& fn);
    // damage (when given) receives why a damaged file cannot be used;
    // answerTime false skips the device's answer time.
    std::int32_t Access(const std::function<std::int32_t(VmonState&)>& fn, const char** damage,
                        bool answerTime);

    std::mutex m_mutex;
    std::string m_path;
    int m_fd = -1;
    dev_t m_dev = 0;
    ino_t m_ino = 0;
};

}  // namespace vmon
