#pragma once
// Machine-wide locks per monitor, shared by every process of every user. A
// lock is keyed by two names (this program passes two identity strings of its
// monitor) and comes in three kinds: Short for a brief exchange, Long for an
// operation no short exchange may interleave with, and Order, a plain lock of
// its own. Ownership belongs to the locking thread, which must also unlock;
// locks are recursive, each lock needing its own unlock.
//
// The first argument of every lock function names the calling application and
// is not used. Names are NUL-terminated byte strings.
#include <stdint.h>

#define QML_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

// Results; the failures are the 32-bit values 0x80000000, 0x8000000e and
// 0x8000000f, negative as int.
enum {
    QML_OK = 0,
    QML_FAILED = -0x7fffffff - 1,  // not initialised, no mutex, wait failed, not held
    QML_IN_LONG = -0x7ffffff2,     // the monitor is in a long operation
    QML_IN_SHORT = -0x7ffffff1     // the monitor is in a short exchange (no wait asked)
};

// Major, minor, build and revision one byte each, major on top.
QML_EXPORT int QMLVersion(void);

// Creates the per-process lock control if there is none; always 0.
QML_EXPORT int QMLInit(void);
// Forgets every lock table; locks still held stay held until the process
// ends. QML_FAILED when not initialised.
QML_EXPORT int QMLRelease(void);

QML_EXPORT int QMLOrderLock(const char* caller, const char* first, const char* second);
QML_EXPORT int QMLOrderUnlock(const char* caller, const char* first, const char* second);
// wait 0 tries once; anything else waits without limit for a short exchange
// elsewhere to end. A long operation elsewhere refuses at once either way.
QML_EXPORT int QMLShortProcLock(const char* caller, const char* first, const char* second,
                                int wait);
QML_EXPORT int QMLShortProcUnlock(const char* caller, const char* first, const char* second);
// Waits for a running short exchange to end, keeping new ones out meanwhile.
QML_EXPORT int QMLLongProcLock(const char* caller, const char* first, const char* second);
QML_EXPORT int QMLLongProcUnlock(const char* caller, const char* first, const char* second);

#ifdef __cplusplus
}
#endif
