#pragma once
// For tests of code that delivers window messages: a Qt core application for
// the process and a target that records what reaches it (hwwait.h runs the
// event loop until something has arrived). Header only; the test links Qt Core
// and the message layer.
#include <QCoreApplication>

#include <thread>
#include <vector>

#include "platform/cmessagetarget.h"
#include "tests/support/hwwait.h"

namespace hwtest {

inline void EnsureCoreApplication()
{
    static int argc = 1;
    static char name[] = "hwtest";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        new QCoreApplication(argc, argv);
    }
}

struct SeenMessage {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    std::thread::id thread;
    std::vector<unsigned char> record;  // WM_DEVICECHANGE: the broadcast bytes
};

class CMessageRecorder : public CMessageTarget {
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        SeenMessage s{message, wParam, lParam, std::this_thread::get_id(), {}};
        if (message == WM_DEVICECHANGE && lParam) {
            const auto* p = reinterpret_cast<const unsigned char*>(lParam);
            const uint32_t size = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                  (static_cast<uint32_t>(p[2]) << 16) |
                                  (static_cast<uint32_t>(p[3]) << 24);
            s.record.assign(p, p + size);
        }
        m_seen.push_back(s);
        return static_cast<LRESULT>(wParam) * 2;
    }
    std::vector<SeenMessage> m_seen;
};

}  // namespace hwtest
