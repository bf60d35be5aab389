#pragma once
// How a type request of the program ended, said in the log: a warning for
// every end but a type shown or a request the caller's own rules ignored
// (those are debug lines), naming the monitor and the step that stopped it.

#include "engine/apply/targetmonitor.h"
#include "engine/apply/typerequest.h"

enum class TypeRequestOrigin {
    User,     // a hot key or the floating palette
    Reapply,  // the recorded type put back (a change at the monitor, Active again)
};

// type is -1 when the request stopped before its type was known.
void LogTypeRequest(const TargetMonitor& target, int type, TypeRequestResult result,
                    TypeRequestOrigin origin = TypeRequestOrigin::User);
