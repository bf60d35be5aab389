#pragma once
// The calling thread's last-error value, shared by every platform piece and
// library in the process.
#include "platform/hwexport.h"
#include "platform/messagetypes.h"

HW_EXPORT DWORD GetLastError();
HW_EXPORT void SetLastError(DWORD error);
