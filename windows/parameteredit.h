#pragma once
// What a "[*]..." button of the settings dialog does: the parameter settings
// dialog on a working copy of one type's set, and only after OK the copy
// taken over and stored (paramF.ini, and the vertices in params.ini).
#include "engine/apply/standardloader.h"
#include "engine/cparameter.h"

class QWidget;

// True when the user ended with OK and the set was replaced and stored.
// Cancel leaves the set and the files as they were (the monitor keeps the
// last trial until the next write).
bool EditTypeParameters(CParameter& stored, int type, const TargetMonitor& target, QWidget* parent);
