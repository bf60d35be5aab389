#include "platform/cmessagetarget.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>

#include <future>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "platform/lasterror.h"

namespace {

const QEvent::Type kMessageEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

class CMessageEvent : public QEvent {
public:
    CMessageEvent(UINT message, WPARAM wParam, LPARAM lParam)
        : QEvent(kMessageEvent), m_message(message), m_wParam(wParam), m_lParam(lParam)
    {
    }
    ~CMessageEvent() override
    {
        // A sent message that never reached its target (the target went away
        // first) still has to free the sender.
        if (m_reply && !m_answered) {
            m_reply->set_value(0);
        }
    }

    UINT m_message;
    WPARAM m_wParam;
    LPARAM m_lParam;
    std::vector<unsigned char> m_data;
    bool m_hasData = false;
    std::promise<LRESULT>* m_reply = nullptr;
    bool m_answered = false;
};

// Live targets by handle value. Handles count upward and are never reused, so
// a message for a destroyed target finds nothing instead of a newcomer.
struct CRegistry {
    std::mutex lock;
    std::unordered_map<uintptr_t, CMessageReceiver*> targets;
    uintptr_t next = 0x10000;
};

CRegistry& Registry()
{
    static CRegistry* registry = new CRegistry;  // outlives every static target
    return *registry;
}

}  // namespace

class CMessageReceiver : public QObject {
public:
    explicit CMessageReceiver(CMessageTarget* target) : m_target(target) {}

    bool event(QEvent* e) override
    {
        if (e->type() != kMessageEvent) {
            return QObject::event(e);
        }
        auto* msg = static_cast<CMessageEvent*>(e);
        const LPARAM lParam =
            msg->m_hasData ? reinterpret_cast<LPARAM>(msg->m_data.data()) : msg->m_lParam;
        const LRESULT result = m_target->WindowProc(msg->m_message, msg->m_wParam, lParam);
        if (msg->m_reply) {
            msg->m_answered = true;
            msg->m_reply->set_value(result);
        }
        return true;
    }

    CMessageTarget* m_target;
};

CMessageTarget::CMessageTarget() : m_receiver(new CMessageReceiver(this))
{
    CRegistry& reg = Registry();
    std::lock_guard<std::mutex> guard(reg.lock);
    const uintptr_t value = reg.next;
    reg.next += 4;
    m_hWnd = reinterpret_cast<HWND>(value);
    reg.targets.emplace(value, m_receiver);
}

CMessageTarget::~CMessageTarget()
{
    {
        CRegistry& reg = Registry();
        std::lock_guard<std::mutex> guard(reg.lock);
        reg.targets.erase(reinterpret_cast<uintptr_t>(m_hWnd));
    }
    // Deleting the receiver drops the messages still queued for it.
    delete m_receiver;
}

namespace {

// Hands the event to the target's thread; the registry lock keeps the target
// from being destroyed between the look-up and the post.
bool Deliver(HWND hWnd, CMessageEvent* event)
{
    CRegistry& reg = Registry();
    std::lock_guard<std::mutex> guard(reg.lock);
    const auto it = reg.targets.find(reinterpret_cast<uintptr_t>(hWnd));
    if (it == reg.targets.end()) {
        delete event;
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    QCoreApplication::postEvent(it->second, event);
    return true;
}

}  // namespace

bool IsWindow(HWND hWnd)
{
    CRegistry& reg = Registry();
    std::lock_guard<std::mutex> guard(reg.lock);
    return reg.targets.count(reinterpret_cast<uintptr_t>(hWnd)) != 0;
}

bool PostMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return Deliver(hWnd, new CMessageEvent(message, wParam, lParam));
}

bool PostMessageWithData(HWND hWnd, UINT message, WPARAM wParam, std::vector<unsigned char> data)
{
    auto* event = new CMessageEvent(message, wParam, 0);
    event->m_data = std::move(data);
    event->m_hasData = true;
    return Deliver(hWnd, event);
}

LRESULT SendMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    CMessageReceiver* receiver = nullptr;
    {
        CRegistry& reg = Registry();
        std::lock_guard<std::mutex> guard(reg.lock);
        const auto it = reg.targets.find(reinterpret_cast<uintptr_t>(hWnd));
        if (it == reg.targets.end()) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        receiver = it->second;
        if (receiver->thread() != QThread::currentThread()) {
            receiver = nullptr;
        }
    }
    if (receiver) {
        // Only the owning thread destroys a target, so it is still alive here.
        return receiver->m_target->WindowProc(message, wParam, lParam);
    }
    std::promise<LRESULT> reply;
    std::future<LRESULT> answer = reply.get_future();
    auto* event = new CMessageEvent(message, wParam, lParam);
    event->m_reply = &reply;
    if (!Deliver(hWnd, event)) {
        return 0;
    }
    return answer.get();
}
