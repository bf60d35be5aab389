#pragma once
// A manual-reset event within the process: set, it lets every waiter through
// until it is reset.
#include <condition_variable>
#include <mutex>

class CManualEvent {
public:
    explicit CManualEvent(bool signalled) : m_signalled(signalled) {}

    void Set();
    void Reset();
    void Wait();

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_signalled;
};
