#pragma once
// Ownership of the monitor access mutex for the lifetime of the object.

#include "platform/cnamedmutex.h"

class CMutexLock {
public:
    // Waits for the mutex (see the .cpp); never fails: without a mutex the
    // holder goes on unowned.
    CMutexLock();
    virtual ~CMutexLock();
    CMutexLock(const CMutexLock&) = delete;
    CMutexLock& operator=(const CMutexLock&) = delete;

    bool Owned() const { return m_owned; }

    static const char* const kMutexName;

private:
    CNamedMutex m_mutex;
    bool m_owned = false;
};
