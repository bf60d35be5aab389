#pragma once
// How a type request of the program ended, said in the log: a warning for
// every end but a type shown or a request the caller's own rules ignored
// (those are debug lines), naming the monitor and the step that stopped it.

#include "engine/apply/targetmonitor.h"
#include "engine/apply/typerequest.h"

enum class TypeRequestOrigin {
    User,     // a hot key, the floating palette or the tray's Severity item
    Reapply,  // the recorded type put back (a change at the monitor, Active again)
};

// type is -1 when the request stopped before its type was known. A put-back
// that stops the same way as the last warning said for that monitor and type
// is the same fault met again (the poll puts the recorded type back after a
// failed switch): a debug line, until a request on the monitor succeeds.
void LogTypeRequest(const TargetMonitor& target, int type, TypeRequestResult result,
                    TypeRequestOrigin origin = TypeRequestOrigin::User);

// A fresh process's memory of the last fault said (tests).
void ForgetSaidTypeRequestFaultForTest();
