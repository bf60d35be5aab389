#include "settings/cmutexlock.h"

const char* const CMutexLock::kMutexName = "{0025CC19-EDA8-4ca7-9F5A-9938335F1212}";

namespace {
constexpr std::int64_t kWaitSliceMs = 100;
}

CMutexLock::CMutexLock()
{
    bool existed = false;
    if (!m_mutex.Create(kMutexName, &existed, true)) {
        return;  // no mutex at all: monitor access goes on unguarded
    }
    if (!existed) {
        m_owned = true;  // created by us, owned at once
        return;
    }
    // No overall limit: the holder's feature sequence always ends. A thread
    // that already holds it is granted at once (recursion).
    for (;;) {
        switch (m_mutex.Lock(kWaitSliceMs)) {
            case CNamedMutex::LockResult::Granted:
            case CNamedMutex::LockResult::Abandoned:
                m_owned = true;
                return;
            case CNamedMutex::LockResult::TimedOut:
                continue;
            case CNamedMutex::LockResult::Error:
                return;
        }
    }
}

CMutexLock::~CMutexLock()
{
    if (m_owned) {
        m_mutex.Unlock();
    }
    m_mutex.Close();
}
