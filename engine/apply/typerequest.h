#pragma once
// Switching a monitor to a simulation type, as the tray program and the
// command-line tool both do it. Qt-free, so that both stand on one path.

#include <cstdint>
#include <string>

#include "cparameter.h"
#include "csettingstandard.h"
#include "simulationtype.h"
#include "standardloader.h"

// What a type request did. Everything from Locked on left the monitor's
// conversion as it was.
enum class TypeRequestResult {
    Written,       // the monitor's conversion changed and took the change
    Unchanged,     // the monitor already showed the type; nothing was written
    Locked,        // another application holds the monitor's short lock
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

// The monitor a request is for: its handle and model-table row, and its two
// identity strings, the keys of the short monitor lock.
struct TypeTarget {
    std::int32_t device = 0;
    int row = -1;
    std::string first;   // serial
    std::string second;  // model name
};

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

// A whole request from outside the program: the short lock (never waited
// for), the conflict check, readiness, the normal-mode load into parameter,
// and the apply step above; the lock is released before returning. The
// caller has called QMLInit. degree is the model's Degree (0-100) for P, D
// and T.
TypeRequestResult RequestType(const TypeTarget& target, SimulationType type,
                              CSettingStandard& store, CParameter& parameter,
                              int32_t degree = kFullDegree);
