#pragma once
// The process's lock bookkeeping: per kind, the keys seen so far and their
// mutex controls. Entries live until the control is destroyed.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "libmonlock/src/cmutexcontrol.h"

enum class LockKind { Order = 0, Short = 1, Long = 2 };

class CLockControl {
public:
    int Acquire(LockKind kind, const char* first, const char* second, bool wait);
    bool Release(LockKind kind, const char* first, const char* second);

private:
    using Key = std::pair<std::string, std::string>;
    using KeyView = std::pair<std::string_view, std::string_view>;
    // Byte-wise order, first names first; looks up without copying the names.
    struct KeyLess {
        using is_transparent = void;
        template <class A, class B>
        bool operator()(const A& a, const B& b) const
        {
            return KeyView(a.first, a.second) < KeyView(b.first, b.second);
        }
    };

    CMutexControl* Find(LockKind kind, const char* first, const char* second, bool create);

    std::mutex m_guard;  // the tables are shared by every thread of the process
    std::map<Key, std::unique_ptr<CMutexControl>, KeyLess> m_tables[3];
};
