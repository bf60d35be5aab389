#include "engine/apply/targetaccess.h"

#include "libmonlock/libmonlock.h"
#include "platform/cnamedmutex.h"

namespace {

// The program's own name in the lock calls: the literal, not the localised
// product name, so every language locks the same way.
constexpr const char* kLockCaller = "Hueweave";

bool HasKeys(const std::string& first, const std::string& second)
{
    return first.c_str()[0] != '\0' && second.c_str()[0] != '\0';
}

}  // namespace

int FindConflictingApplication()
{
    int count = 0;
    for (const char* name : kConflictingMutexNames) {
        CNamedMutex mutex;
        bool existed = false;
        if (mutex.Create(name, &existed) && existed) {
            ++count;
        }
        mutex.Close();
    }
    return count;
}

bool LockTargetMonitor(const std::string& first, const std::string& second)
{
    return HasKeys(first, second) &&
           QMLShortProcLock(kLockCaller, first.c_str(), second.c_str(), 0) >= 0;
}

bool UnlockTargetMonitor(const std::string& first, const std::string& second)
{
    return HasKeys(first, second) &&
           QMLShortProcUnlock(kLockCaller, first.c_str(), second.c_str()) >= 0;
}
