#pragma once
// A named mutex shared between threads and processes.
//
// Names that start with "Global\" are machine-wide (every user of the
// machine opens the same object); "Local\" and every other name are private
// to the current user. Ownership belongs to a thread and is recursive: the
// owning thread may lock again, and each lock needs its own unlock. A thread
// or process that dies while owning the mutex leaves it "abandoned": the next
// locker is granted it and told so.
//
// Whether a name "already existed" depends only on live handles: an object
// left behind by a crashed process does not count, so the answer is fit for
// single-instance checks.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/hwexport.h"

class HW_EXPORT CNamedMutex {
public:
    // Timeouts of Lock(), in milliseconds.
    static constexpr std::int64_t kTryOnce = 0;
    static constexpr std::int64_t kInfinite = -1;

    enum class LockResult {
        Granted,
        Abandoned,  // granted; the previous owner died while holding it
        TimedOut,
        Error,
    };

    CNamedMutex();
    ~CNamedMutex();
    CNamedMutex(const CNamedMutex&) = delete;
    CNamedMutex& operator=(const CNamedMutex&) = delete;

    // Creates the mutex or opens the existing one. alreadyExisted (optional)
    // tells whether another live handle, in this process or another, had the
    // name open. With initialOwner the calling thread owns a newly created
    // mutex at once; an existing one is never taken here. Returns false
    // (and leaves the object closed) when the name is empty or the object
    // cannot be created or opened.
    bool Create(const std::string& name, bool* alreadyExisted = nullptr, bool initialOwner = false);

    // Waits for ownership: kTryOnce tries once, a negative timeout waits
    // without limit.
    LockResult Lock(std::int64_t timeoutMs = kInfinite);

    // Releases one level of ownership. False when the calling thread does
    // not own the mutex.
    bool Unlock();

    // Closes the handle. Ownership is not released (as with any handle that
    // is closed): the owning thread still owns it until it unlocks or ends.
    void Close();

    bool IsOpen() const { return m_mapping != nullptr; }

    // The shared-memory name a mutex name maps to (for diagnostics and tests).
    static std::string ObjectName(const std::string& name);

    struct Mapping;

private:
    std::shared_ptr<Mapping> m_mapping;
};
