#pragma once
// Waiting in a test for what another thread, another process or the X server
// does: one generous deadline for whatever is expected to happen, and a watch
// of a stated length for what is expected not to. While waiting, the
// process's Qt events (posted messages, timers) are delivered when it has an
// application.
#include <chrono>
#include <thread>

#if __has_include(<QCoreApplication>)
#include <QCoreApplication>
#define HWTEST_WAIT_PUMPS_QT 1
#endif

namespace hwtest {

// The machine running the tests is shared; a case that waits for something
// that does happen only pays for the deadline in a slow run.
inline constexpr std::chrono::milliseconds kDeadline{30000};

// One slice of waiting.
inline void WaitStep()
{
#ifdef HWTEST_WAIT_PUMPS_QT
    if (QCoreApplication::instance() != nullptr) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
#endif
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// Until pred holds (true) or the deadline has passed (pred's last answer).
template <class Pred>
bool WaitFor(Pred pred)
{
    const auto end = std::chrono::steady_clock::now() + kDeadline;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) {
            return pred();
        }
        WaitStep();
    }
    return true;
}

// Watches for `window`: whether pred came true meanwhile. For what must not
// happen, for retrying a step that may be lost, and (with a pred that never
// holds) for letting posted messages arrive.
template <class Pred>
bool SeenWithin(std::chrono::milliseconds window, Pred pred)
{
    const auto end = std::chrono::steady_clock::now() + window;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) {
            return pred();
        }
        WaitStep();
    }
    return true;
}

// Runs the event loop for `window`, so that what was posted arrives.
inline void Settle(std::chrono::milliseconds window)
{
    SeenWithin(window, [] { return false; });
}

}  // namespace hwtest
