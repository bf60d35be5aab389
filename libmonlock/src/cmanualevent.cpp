/*
 * Waiters sleep on a condition variable until a mutex-guarded flag is true; passing through leaves
 * the flag set for others.
 */
#include "libmonlock/src/cmanualevent.h"

void CManualEvent::Set()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_signalled = true;
    }
    m_changed.notify_all();
}

void CManualEvent::Reset()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_signalled = false;
}

void CManualEvent::Wait()
{
    std::unique_lock<std::mutex> guard(m_lock);
    m_changed.wait(guard, [this] { return m_signalled; });
}
