#pragma once
// The process-wide state of the monitor layer, put back before every test
// of a program that includes this (see hwtest::AddResetHook).
#include "monitor/discovery/cpollingthread.h"
#include "tests/support/hwtest.h"

namespace hwtest {

inline const bool kPollMemoryReset =
    AddResetHook("poll memory", &CPollingThread::ResetPollMemoryForTest);

}  // namespace hwtest
