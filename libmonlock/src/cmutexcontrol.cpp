#include "libmonlock/src/cmutexcontrol.h"

#include <utility>

CMutexControl::CMutexControl(std::string mutexName) : m_mutexName(std::move(mutexName)) {}

int CMutexControl::Acquire(bool wait)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_mutex.IsOpen() && !m_mutex.Create(m_mutexName)) {
            return kWaitFailed;
        }
    }
    int result = kWaitFailed;
    switch (m_mutex.Lock(wait ? CNamedMutex::kInfinite : CNamedMutex::kTryOnce)) {
        case CNamedMutex::LockResult::Granted:
            result = kGranted;
            break;
        case CNamedMutex::LockResult::Abandoned:
            result = kAbandoned;
            break;
        case CNamedMutex::LockResult::TimedOut:
            return kTimedOut;
        case CNamedMutex::LockResult::Error:
            return kWaitFailed;
    }
    m_releaseDone.Wait();
    std::lock_guard<std::mutex> guard(m_lock);
    ++m_held;
    return result;
}

bool CMutexControl::Release()
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_held == 0) {
        return false;
    }
    m_releaseDone.Reset();
    // Only the owning thread can release; for any other the mutex and the
    // count stay as they are.
    const bool released = m_mutex.Unlock();
    if (released) {
        --m_held;
    }
    // Set again after a failed release too: otherwise the next grant of this
    // key, even the owner's own recursive one, would wait for ever.
    m_releaseDone.Set();
    return released;
}
