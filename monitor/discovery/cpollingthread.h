#pragma once
// Looks at the target monitor once a second and tells the controller what
// changed behind its back: the colour mode, the matrix, the status bit, the
// monitor's readiness, and every fifth cycle whether a conflicting
// application of the maker runs. It only reads and posts; it never changes
// the monitor and never touches a window.

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "monitor/discovery/cthread.h"
#include "platform/messagetypes.h"

class CPollingThread : public CThread {
public:
    static constexpr std::chrono::milliseconds kCyclePeriod{1000};

    CPollingThread();
    ~CPollingThread() override;

    // device 0 = no target: the thread still runs the conflict checks.
    // first and second are the target's identity strings, the keys of the
    // short monitor lock.
    bool StartPolling(std::int32_t device, int modelRow, HWND notifyWnd, int paused,
                      const std::string& first, const std::string& second);
    // Wakes the thread and waits for its end. Not while holding the monitor
    // access guard: a cycle may be waiting for it, and would never end.
    void Stop() override;
    void IgnoreNextMatrixChange() { m_bIgnoreNextMatrixChange = 1; }
    bool IsIgnoringNextMatrixChange() const { return m_bIgnoreNextMatrixChange != 0; }
    // The controller has just written the target's conversion (or found it
    // already in place): reads the matrix the thread watches and makes it
    // what the next readings are compared with, so that a change at the
    // monitor is reported even when it brings back what was there before the
    // write. Call it under the monitor access guard that covered the write,
    // so that no cycle reads in between. Another client can still write
    // between the controller's write and this reading: stillShown, asked
    // after the reading, says whether the monitor still holds what the
    // controller wrote; when it says no, the reading is someone else's and
    // the next cycle reports a change whatever it reads. False when nothing
    // could be read; the comparison then goes on with the last reading.
    bool AcceptMatrixInForce(const std::function<bool()>& stillShown = {});

    // Tests run the cycle faster; the program keeps kCyclePeriod.
    void SetCyclePeriodForTest(std::chrono::milliseconds period) { m_cyclePeriod = period; }
    // The memory of the polls outlives every thread of the process; a test
    // starts from what a fresh process has seen (nothing). No thread may run.
    static void ResetPollMemoryForTest();

protected:
    int Run() override;

private:
    // Sleeps one cycle; false when a stop ended the wait.
    bool WaitCycle();
    void Cycle();
    void Post(UINT message, WPARAM wParam) const;
    bool CheckModeChange() const;
    bool CheckStatusBitChange() const;
    bool CheckMatrixChange(int page, int code);

    std::atomic<int> m_bStop{0};
    std::atomic<int> m_bPaused{0};
    std::int32_t m_hDevice = 0;
    int m_nModelRow = -1;
    HWND m_hNotifyWnd = nullptr;
    std::atomic<int> m_bIgnoreNextMatrixChange{0};
    std::string m_strFirst;
    std::string m_strSecond;
    std::chrono::milliseconds m_cyclePeriod = kCyclePeriod;

    // The matrix the controller left on the monitor, until a cycle takes it.
    std::mutex m_acceptedLock;
    bool m_bAccepted = false;
    bool m_bAcceptedShown = true;
    std::array<std::int16_t, 9> m_accepted{};

    // Faults met on every cycle while they last, each said in the log when it
    // starts and when it ends; only the polling thread touches them once it
    // runs.
    struct Faults;
    std::unique_ptr<Faults> m_faults;

    std::mutex m_wakeLock;
    std::condition_variable m_wake;
};
