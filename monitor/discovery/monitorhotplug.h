#pragma once
// The monitors the device watch reports besides USB and HID devices: the
// virtual monitors of the bus folder and the outputs of the display pipeline.
#include "platform/hotplugsources.h"

// Hands them to the watch; call before the first window registers.
void WatchMonitorHotPlugs();

// What WatchMonitorHotPlugs hands over.
HotPlugSources MonitorHotPlugSources();
