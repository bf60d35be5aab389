/*
 * Hands out 16-bit atoms for names and counts their references. One map leads from folded name to
 * atom, the other from atom to spelling and count; both change together under the lock. Two
 * separate process-wide tables serve global atoms and window messages, so the same number can
 * occur in both.
 */
#include "platform/catomtable.h"

#include <algorithm>
#include <cstring>

#include "platform/lasterror.h"

std::string CAtomTable::Fold(const char* name)
{
    std::string folded(name);
    for (char& c : folded) {
        // Only ASCII letters change, whatever the locale; bytes of other characters must match
        // exactly.
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return folded;
}

ATOM CAtomTable::Add(const char* name)
{
    if (!name || !*name || std::strlen(name) > kMaxName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const std::string key = Fold(name);
    std::lock_guard<std::mutex> guard(m_lock);
    if (auto it = m_byName.find(key); it != m_byName.end()) {
        // The spelling of the first Add stays; later ones only raise the count.
        ++m_byAtom[it->second].refs;
        return it->second;
    }
    // Values are handed out lowest first and reused once freed, so a
    // long-running process cannot run the range dry by adding and deleting.
    unsigned value = m_lowestFree;
    // The hint is a lower bound, not a promise. With C000 to C002 taken, deleting C001 lowers it
    // to C001; the next Add takes that and sets C002, and the one after steps past C002 to C003.
    // An unsigned value can pass FFFF without wrapping to 0.
    while (value <= kLast && m_byAtom.count(static_cast<ATOM>(value))) {
        ++value;
    }
    if (value > kLast) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    m_lowestFree = value + 1;
    const ATOM atom = static_cast<ATOM>(value);
    m_byName.emplace(key, atom);
    m_byAtom.emplace(atom, Entry{name, 1});
    return atom;
}

ATOM CAtomTable::Find(const char* name) const
{
    if (!name || !*name) {
        return 0;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    const auto it = m_byName.find(Fold(name));
    return it == m_byName.end() ? 0 : it->second;
}

bool CAtomTable::Delete(ATOM atom)
{
    std::lock_guard<std::mutex> guard(m_lock);
    const auto it = m_byAtom.find(atom);
    if (it == m_byAtom.end()) {
        return false;
    }
    if (--it->second.refs == 0) {
        // Must come before the atom's entry is erased, since the key is folded from the name
        // stored there.
        m_byName.erase(Fold(it->second.name.c_str()));
        m_byAtom.erase(it);
        m_lowestFree = std::min<unsigned>(m_lowestFree, atom);
    }
    return true;
}

std::string CAtomTable::Name(ATOM atom) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    const auto it = m_byAtom.find(atom);
    return it == m_byAtom.end() ? std::string() : it->second.name;
}

namespace {
CAtomTable& GlobalAtoms()
{
    static CAtomTable table;
    return table;
}
CAtomTable& MessageAtoms()
{
    static CAtomTable table;
    return table;
}
}  // namespace

ATOM GlobalAddAtomA(const char* name)
{
    return GlobalAtoms().Add(name);
}

ATOM GlobalFindAtomA(const char* name)
{
    return GlobalAtoms().Find(name);
}

ATOM GlobalDeleteAtom(ATOM atom)
{
    if (GlobalAtoms().Delete(atom)) {
        return 0;
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return atom;
}

UINT RegisterWindowMessageA(const char* name)
{
    // Registered messages live as long as the process: a second registration
    // of the same name must keep answering the same value.
    const ATOM existing = MessageAtoms().Find(name);
    // Looking first keeps repeated registrations from raising the count. Two threads that both
    // miss still get one value, as Add checks again under the lock.
    return existing ? existing : MessageAtoms().Add(name);
}
