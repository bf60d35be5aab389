#include "cmutexcontrol.h"

#include <utility>

CMutexControl::CMutexControl(std::string mutexName) : m_mutexName(std::move(mutexName))
{
    m_keepOpen.Create(m_mutexName);
}

int CMutexControl::Acquire(bool wait)
{
    auto handle = std::make_unique<CNamedMutex>();
    if (!handle->Create(m_mutexName)) {
        return kWaitFailed;
    }
    int result = kWaitFailed;
    switch (handle->Lock(wait ? CNamedMutex::kInfinite : CNamedMutex::kTryOnce)) {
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
    std::lock_guard<std::mutex> guard(m_listLock);
    m_handles.push_back(std::move(handle));
    return result;
}

bool CMutexControl::Release()
{
    // The list stays locked throughout: another thread's failed release must
    // not see a handle that this one is closing.
    std::lock_guard<std::mutex> guard(m_listLock);
    if (m_handles.empty()) {
        return false;
    }
    m_releaseDone.Reset();
    // Only the owning thread can release; for any other the mutex and the
    // list stay as they are.
    const bool released = m_handles.front()->Unlock();
    if (released) {
        m_handles.pop_front();
    }
    // Set again after a failed release too: otherwise the next grant of this
    // key, even the owner's own recursive one, would wait for ever.
    m_releaseDone.Set();
    return released;
}
