#pragma once
// The monitor a request is for, as every path that loads, writes or captures
// names it.

#include <cstdint>
#include <string>
#include <utility>

struct TargetMonitor {
    TargetMonitor() = default;
    TargetMonitor(std::int32_t deviceHandle, int modelRow, std::string serial = {},
                  std::string model = {})
        : device(deviceHandle), row(modelRow), first(std::move(serial)), second(std::move(model))
    {
    }

    std::int32_t device = 0;  // handle in the monitor-control library (0 = none)
    int row = -1;             // model-table row (-1 = none)
    // The two identity strings, the keys of the short monitor lock; empty
    // where a path takes no lock (a load, a capture).
    std::string first;   // serial
    std::string second;  // model name
};
