#pragma once
// A table of reference-counted names, each with a 16-bit value in the range
// 0xC000-0xFFFF that the system keeps apart from the identifiers programs
// choose themselves. Names compare without regard to ASCII case.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "platform/hwexport.h"
#include "platform/messagetypes.h"

class HW_EXPORT CAtomTable {
public:
    static constexpr ATOM kFirst = 0xC000;
    static constexpr ATOM kLast = 0xFFFF;
    static constexpr size_t kMaxName = 255;

    // 0 for an empty or over-long name, or when the range is used up.
    ATOM Add(const char* name);
    // 0 when the name is not in the table.
    ATOM Find(const char* name) const;
    // Drops one reference; the atom goes when the last one does. True when
    // the atom existed.
    bool Delete(ATOM atom);
    std::string Name(ATOM atom) const;

private:
    struct Entry {
        std::string name;
        unsigned refs = 0;
    };
    static std::string Fold(const char* name);

    mutable std::mutex m_lock;
    std::map<std::string, ATOM> m_byName;  // folded name -> atom
    std::map<ATOM, Entry> m_byAtom;
    unsigned m_lowestFree = kFirst;  // no value below this one is free
};

// The process-wide global atom table and the registered window messages.
HW_EXPORT ATOM GlobalAddAtomA(const char* name);
HW_EXPORT ATOM GlobalFindAtomA(const char* name);
// 0 on success, the atom itself when it did not exist.
HW_EXPORT ATOM GlobalDeleteAtom(ATOM atom);
HW_EXPORT UINT RegisterWindowMessageA(const char* name);
