#pragma once
// Brackets one sequence of monitor feature calls: created on the stack at
// its start, destroyed at its end. Recursive, and excludes every other
// thread and process of the user that takes the guard.

#include <memory>

#include "settings/cmutexlock.h"

class CMonitorAccessGuard {
public:
    CMonitorAccessGuard();
    virtual ~CMonitorAccessGuard();
    CMonitorAccessGuard(const CMonitorAccessGuard&) = delete;
    CMonitorAccessGuard& operator=(const CMonitorAccessGuard&) = delete;

    bool Owned() const { return m_lock && m_lock->Owned(); }

private:
    std::unique_ptr<CMutexLock> m_lock;
};
