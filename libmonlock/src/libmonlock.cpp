/*
 * Turns the library's C calls into acquisitions and releases of keyed locks in one process-wide
 * control, which exists between QMLInit and QMLRelease. Each lock or unlock call first takes its
 * own reference to that control, and fails when there is none or when either key string is null.
 * Order is a single lock that is waited for, while short and long operations share two: a short
 * one holds Short and only passes through Long, a long one holds both. Both kinds try Long before
 * Short.
 */
#include "libmonlock/libmonlock.h"

#include <memory>
#include <mutex>
#include <new>

#include "libmonlock/src/clockcontrol.h"

namespace {

std::mutex g_controlLock;
// Calls in flight keep the control alive through their own reference, so a
// QMLRelease on another thread cannot pull the tables from under them.
std::shared_ptr<CLockControl> g_control;

// The global lock is held only for the copy, so a call that then waits long for a mutex does not
// block QMLInit or QMLRelease.
std::shared_ptr<CLockControl> Control()
{
    std::lock_guard<std::mutex> guard(g_controlLock);
    return g_control;
}

// An abandoned lock is not a failure: the caller owns it then and has to release it like a granted
// one.
bool Failed(int waitResult)
{
    return waitResult == CMutexControl::kWaitFailed || waitResult == CMutexControl::kTimedOut;
}

}  // namespace

int QMLVersion(void)
{
    return (QML_VERSION_MAJOR << 24) | (QML_VERSION_MINOR << 16) | (QML_VERSION_BUILD << 8) |
           QML_VERSION_REVISION;
}

int QMLInit(void)
{
    std::lock_guard<std::mutex> guard(g_controlLock);
    if (!g_control) {
        // Without memory the library stays uninitialised and says so on every
        // later call; the init itself never fails.
        CLockControl* control = new (std::nothrow) CLockControl;
        if (control) {
            g_control.reset(control);
        }
    }
    return QML_OK;
}

int QMLRelease(void)
{
    std::lock_guard<std::mutex> guard(g_controlLock);
    if (!g_control) {
        return QML_FAILED;
    }
    g_control.reset();
    return QML_OK;
}

int QMLOrderLock(const char*, const char* first, const char* second)
{
    const auto control = Control();
    if (!control || !first || !second) {
        return QML_FAILED;
    }
    return Failed(control->Acquire(LockKind::Order, first, second, true)) ? QML_FAILED : QML_OK;
}

int QMLOrderUnlock(const char*, const char* first, const char* second)
{
    const auto control = Control();
    if (!control || !first || !second) {
        return QML_FAILED;
    }
    return control->Release(LockKind::Order, first, second) ? QML_OK : QML_FAILED;
}

int QMLShortProcLock(const char*, const char* first, const char* second, int wait)
{
    const auto control = Control();
    if (!control || !first || !second) {
        return QML_FAILED;
    }
    // Long is only looked at: held elsewhere means a long operation runs.
    const int longResult = control->Acquire(LockKind::Long, first, second, false);
    if (longResult == CMutexControl::kWaitFailed) {
        return QML_FAILED;
    }
    if (longResult == CMutexControl::kTimedOut) {
        return QML_IN_LONG;
    }
    const int shortResult = control->Acquire(LockKind::Short, first, second, wait != 0);
    // Long is given back whether or not Short was granted. Until here it keeps a long operation
    // from starting between the look and the grant.
    control->Release(LockKind::Long, first, second);
    if (shortResult == CMutexControl::kWaitFailed) {
        return QML_FAILED;
    }
    if (shortResult == CMutexControl::kTimedOut) {
        return QML_IN_SHORT;
    }
    return QML_OK;
}

int QMLShortProcUnlock(const char*, const char* first, const char* second)
{
    const auto control = Control();
    if (!control || !first || !second) {
        return QML_FAILED;
    }
    return control->Release(LockKind::Short, first, second) ? QML_OK : QML_FAILED;
}

int QMLLongProcLock(const char*, const char* first, const char* second)
{
    const auto control = Control();
    if (!control || !first || !second) {
        return QML_FAILED;
    }
    const int longResult = control->Acquire(LockKind::Long, first, second, false);
    if (longResult == CMutexControl::kWaitFailed) {
        return QML_FAILED;
    }
    if (longResult == CMutexControl::kTimedOut) {
        return QML_IN_LONG;
    }
    // Holding Long meanwhile keeps new short exchanges out while the running
    // one finishes.
    if (!Failed(control->Acquire(LockKind::Short, first, second, true))) {
        return QML_OK;
    }
    // Without this a failed call would leave Long held, and other callers would go on getting
    // QML_IN_LONG.
    control->Release(LockKind::Long, first, second);
    return QML_FAILED;
}

int QMLLongProcUnlock(const char*, const char* first, const char* second)
{
    const auto control = Control();
    if (!control || !first || !second) {
        return QML_FAILED;
    }
    // Both releases run before the results are combined; with the calls joined directly by &&, a
    // failed Short release would leave Long held.
    const bool shortReleased = control->Release(LockKind::Short, first, second);
    const bool longReleased = control->Release(LockKind::Long, first, second);
    return shortReleased && longReleased ? QML_OK : QML_FAILED;
}
