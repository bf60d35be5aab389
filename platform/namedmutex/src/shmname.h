#pragma once

#include <string>

namespace hwnamedmutex {

// Shared-memory object name for a mutex name: scope (machine or user), the
// test prefix and an encoding that keeps every byte of the name away from
// the file system's path syntax.
std::string ShmObjectName(const std::string& mutexName, bool* machineWide);

// Escapes every byte outside [A-Za-z0-9] as '_' and two hex digits.
std::string EscapeName(const std::string& text);

}  // namespace hwnamedmutex
