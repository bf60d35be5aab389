#pragma once
// The normal-mode loader: fills one parameter set from the monitor and
// params.ini and derives its conversion; the same loader on the software
// path, which takes everything from params.ini; and the detailed mode's
// load, which reads the monitor for what paramF.ini lacks.

#include <cstdint>

#include "engine/apply/targetmonitor.h"
#include "engine/cmatrix.h"
#include "engine/cparameter.h"
#include "engine/simulationtype.h"
#include "engine/standardderivation.h"
#include "settings/csettingstandard.h"

// Why a load ended.
enum class LoadResult {
    Loaded,           // every step ran; the conversion is derived
    InvalidType,      // not one of the four types: nothing touched
    Conflicting,      // an application that drives the monitors runs: nothing touched
    NotReady,         // the monitor is not ready: nothing touched
    PanelUnreadable,  // a panel chromaticity could not be read cleanly: nothing derived
};

// A short English phrase for logs.
const char* DescribeLoadResult(LoadResult result);

// Takes the monitor access guard itself. Returns without touching the
// parameter set while a conflicting application runs or the monitor is not
// ready, and stops with the set partly filled (nothing derived) when a panel
// chromaticity cannot be read cleanly; the previous matrices then stay in
// use.
// degree (0-100) is the model's Degree for P, D and T; the normal mode's
// own is kFullDegree.
LoadResult LoadStandard(CSettingStandard& store, SimulationType type, CParameter& parameter,
                        bool software, const TargetMonitor& target, int32_t degree = kFullDegree);

// The software-path matrix of a fresh parameter set: the zero matrix when the
// load stopped early, which the result then says.
LoadResult GetSoftwareMatrix(CSettingStandard& store, SimulationType type, CMatrix& out,
                             const TargetMonitor& target = {}, int32_t degree = kFullDegree);

// Fills and derives the whole parameter set from paramF.ini; the panel
// chromaticities missing there come from the target monitor (device, the
// handle in the monitor-control library), read under the monitor access
// guard. A failed read counts as 0 for both coordinates. Results as
// CSettingReg::LoadDetailedFrom.
uint32_t LoadDetailed(CSettingReg& store, int32_t type, CParameter& parameter, int32_t device);
