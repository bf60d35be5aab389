#pragma once
// The program's small thread wrapper: one thread per object, whose body is
// Run. A thread started suspended waits until Resume.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

class CThread {
public:
    CThread();
    // Waits for a thread that is still running.
    virtual ~CThread();
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;

    // The thread body; its result is the thread's exit code.
    virtual int Run();
    // False when a thread already runs or none can be created.
    virtual bool Start(bool suspended);
    // Waits for the thread to end; returns at once when there is none.
    virtual void Stop();

    // Lets a thread started suspended begin its Run.
    void Resume();
    bool IsRunning() const { return m_hThread != nullptr; }
    int ExitCode() const { return m_exitCode; }

protected:
    // Waits for the thread, if any, and forgets it.
    void Join();

    std::unique_ptr<std::thread> m_hThread;

private:
    void Entry();

    std::mutex m_gateLock;
    std::condition_variable m_gate;
    bool m_suspended = false;
    int m_exitCode = 0;
};
