#pragma once
// One key and kind: the machine-wide mutex behind it and how many times this
// process acquired it and has not released it yet.
#include <cstddef>
#include <mutex>
#include <string>

#include "libmonlock/src/cmanualevent.h"
#include "platform/cnamedmutex.h"

class CMutexControl {
public:
    // Results of Acquire, in the numbers of the wait functions the callers
    // were written against.
    static constexpr int kWaitFailed = -1;
    static constexpr int kTimedOut = 258;
    static constexpr int kGranted = 0;
    static constexpr int kAbandoned = 0x80;

    explicit CMutexControl(std::string mutexName);

    int Acquire(bool wait);
    bool Release();

private:
    const std::string m_mutexName;
    // One handle serves every acquisition of the key: ownership belongs to
    // the locking thread, not to a handle, so a release through it is the
    // release of whichever acquisition came first. Keeping it open makes an
    // uncontended lock a try on mapped memory rather than a fresh mapping.
    CNamedMutex m_mutex;
    std::mutex m_lock;  // guards m_mutex's opening and m_held
    size_t m_held = 0;  // acquisitions not yet released
    // Reset while a release is under way, so an acquisition that was granted
    // by that very release cannot be counted before the release is.
    CManualEvent m_releaseDone{true};
};
