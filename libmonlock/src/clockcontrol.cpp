#include "libmonlock/src/clockcontrol.h"

namespace {

const char* KindWord(LockKind kind)
{
    switch (kind) {
        case LockKind::Order:
            return "Order";
        case LockKind::Short:
            return "Short";
        case LockKind::Long:
            return "Long";
    }
    return "";
}

}  // namespace

CMutexControl* CLockControl::Find(LockKind kind, const char* first, const char* second, bool create)
{
    auto& table = m_tables[static_cast<int>(kind)];
    const KeyView key(first, second);
    std::lock_guard<std::mutex> guard(m_guard);
    if (const auto it = table.find(key); it != table.end()) {
        return it->second.get();
    }
    if (!create) {
        return nullptr;
    }
    // The names are joined as they are, so (A.B, C) and (A, B.C) share one
    // mutex with the other applications; the named-mutex layer encodes the
    // whole name before it reaches the shared-memory namespace.
    std::string name = "Global\\Quorvi.";
    name.append(first).append(".").append(second).append(".").append(KindWord(kind));
    auto control = std::make_unique<CMutexControl>(std::move(name));
    CMutexControl* raw = control.get();
    table.emplace(Key(first, second), std::move(control));
    return raw;
}

int CLockControl::Acquire(LockKind kind, const char* first, const char* second, bool wait)
{
    CMutexControl* control = Find(kind, first, second, true);
    return control->Acquire(wait);
}

bool CLockControl::Release(LockKind kind, const char* first, const char* second)
{
    CMutexControl* control = Find(kind, first, second, false);
    return control && control->Release();
}
