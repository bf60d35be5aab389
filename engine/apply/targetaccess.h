#pragma once
// What a type switch checks before it touches the target monitor: whether
// another application of the maker drives the monitors, and the short
// inter-process lock on the monitor itself.

#include <string>

// The named mutexes of the applications that drive the same monitors, in the
// order they are asked.
inline constexpr const char* kConflictingMutexNames[] = {
    "Mutex string for Quorvi Panel Tuner software",
    "Global\\Quorvi.Gamutry.LT",
    "Global\\com.quorvi.Hueweave",
};

// How many of those names are held by a live process (0 to 3). A name left
// behind by a process that crashed does not count.
int FindConflictingApplication();

// The short monitor lock, tried once without waiting, keyed by the monitor's
// two identity strings. The keys are taken as C strings (up to the first NUL,
// as the lock library reads them): when either is empty nothing is done and
// the result is false.
bool LockTargetMonitor(const std::string& first, const std::string& second);
bool UnlockTargetMonitor(const std::string& first, const std::string& second);
