#include "monitor/discovery/cthread.h"

#include <system_error>

CThread::CThread() = default;

CThread::~CThread()
{
    Resume();
    Join();
}

int CThread::Run()
{
    return 0;
}

bool CThread::Start(bool suspended)
{
    if (m_hThread) {
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(m_gateLock);
        m_suspended = suspended;
    }
    try {
        m_hThread = std::make_unique<std::thread>(&CThread::Entry, this);
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void CThread::Stop()
{
    Resume();
    Join();
}

void CThread::Resume()
{
    {
        std::lock_guard<std::mutex> lock(m_gateLock);
        m_suspended = false;
    }
    m_gate.notify_all();
}

void CThread::Join()
{
    if (m_hThread) {
        if (m_hThread->joinable() && m_hThread->get_id() != std::this_thread::get_id()) {
            m_hThread->join();
        } else if (m_hThread->joinable()) {
            // Stopping from inside the body: nobody is left to wait for it.
            m_hThread->detach();
        }
        m_hThread.reset();
    }
}

void CThread::Entry()
{
    {
        std::unique_lock<std::mutex> lock(m_gateLock);
        m_gate.wait(lock, [this] { return !m_suspended; });
    }
    m_exitCode = Run();
}
