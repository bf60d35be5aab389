#pragma once
// One key and kind: the machine-wide mutex behind it and the handles this
// process acquired it through and has not released yet, oldest first.
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "cmanualevent.h"
#include "cnamedmutex.h"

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
    // Keeps the mutex open for as long as the key is known, so that each
    // acquisition's handle is a look-up rather than a fresh mapping.
    CNamedMutex m_keepOpen;
    std::mutex m_listLock;
    std::deque<std::unique_ptr<CNamedMutex>> m_handles;
    // Reset while a release is under way, so an acquisition that was granted
    // by that very release cannot slip its handle in ahead of the removal.
    CManualEvent m_releaseDone{true};
};
