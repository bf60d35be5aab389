#pragma once
// The process-wide state of the monitor layer, put back before every test
// of a program that includes this (see hwtest::AddResetHook).
#include "cpollingthread.h"
#include "hwtest.h"

namespace hwtest {

inline const bool kPollMemoryReset =
    AddResetHook("poll memory", &CPollingThread::ResetPollMemoryForTest);

}  // namespace hwtest
