#pragma once
// Switching a monitor to a simulation type, as the tray program and the
// command-line tool both do it. Qt-free, so that both stand on one path.

#include <cstdint>
#include <functional>
#include <span>

#include "engine/apply/standardloader.h"
#include "engine/apply/targetmonitor.h"
#include "engine/cparameter.h"
#include "engine/simulationtype.h"
#include "settings/csettingstandard.h"

// What a type request did. Everything from Locked on left the monitor's
// conversion as it was.
enum class TypeRequestResult {
    Written,       // the monitor's conversion changed and took the change
    Unchanged,     // the monitor already showed the type; nothing was written
    Locked,        // another application holds the monitor's short lock
    Ignored,       // the caller's own rules let the request go no further
    Conflicting,   // an application that drives the monitors runs
    NotReady,      // the monitor cannot take a conversion now
    NotLoaded,     // the parameters could not be loaded (busy, or a read failed)
    Unusable,      // the parameters give no usable conversion (all-zero vertices, ...)
    OutOfRange,    // an element lies outside the monitor's fixed-point form
    UnknownRow,    // the model has no matrix method
    ModeFailed,    // the monitor did not take its model's colour mode
    WriteFailed,   // a feature is missing or an access failed
    NotCommitted,  // written, but the monitor did not store its colour mode
    NotRecorded,   // the monitor shows the type, but "TypeCurrent" could not be stored
};

// A short English phrase for logs and the command line.
const char* DescribeTypeRequestResult(TypeRequestResult result);

// True for the results after which the monitor shows the type.
inline bool TypeRequestShown(TypeRequestResult r)
{
    return r == TypeRequestResult::Written || r == TypeRequestResult::Unchanged ||
           r == TypeRequestResult::NotRecorded;
}

// The controller's apply step: with no conflicting application, under the
// monitor access guard, the row's colour mode, the conversion of the
// parameter set written by the row's matrix method, the colour-mode setting
// committed after a write, and "TypeCurrent" recorded (also when only the
// write failed, so that a later re-apply aims at the type the user chose).
// A monitor that shows the type while the record failed gives NotRecorded:
// the next start would apply another type.
// The caller decides about readiness and the short lock.
TypeRequestResult ApplyTypeToMonitor(const TargetMonitor& target, SimulationType type,
                                     const CParameter& parameter, CRegistry& registry);

// What a type request checks before its apply step. Each caller names them
// in its own order: the hot key asks whether the monitor is ready before it
// tries the short lock, a request from outside the program takes the lock
// first.
enum class TypeRequestStep {
    Admit,       // the caller's own rules (a hot key: the state, open dialogs, its key)
    Ready,       // the monitor is ready, asked under the monitor access guard
    Guard,       // the monitor access guard, held from here to the end of the request
    ShortLock,   // the short monitor lock, tried once, held to the end of the request
    NoConflict,  // no application that drives the monitors runs
};

// The one way a type request runs: the steps in the caller's order, each
// stopping the request when it fails (Ignored, NotReady, Locked,
// Conflicting), then apply, whose result is the request's. The short lock
// (keyed by the target's identity strings) and the guard are released before
// returning. admit may be empty when the steps do not name Admit. The caller
// has called QMLInit.
TypeRequestResult RunTypeRequest(const TargetMonitor& target,
                                 std::span<const TypeRequestStep> steps,
                                 const std::function<bool()>& admit,
                                 const std::function<TypeRequestResult()>& apply);

// A whole request from outside the program, through RunTypeRequest: the
// short lock (never waited for), the conflict check, the guard, readiness,
// the normal-mode load into parameter, and the apply step above. degree is
// the model's Degree (0-100) for P, D and T.
TypeRequestResult RequestType(const TargetMonitor& target, SimulationType type,
                              CSettingStandard& store, CParameter& parameter,
                              int32_t degree = kFullDegree);
