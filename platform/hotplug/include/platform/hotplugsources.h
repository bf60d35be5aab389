#pragma once
// What the watch of device arrivals and removals looks at besides the
// kernel's USB and HID devices. The program hands these over before the first
// window registers (SetHotPlugSources); the watch knows no device of its own,
// so the folders and identities of the monitors it reports are named once,
// where those monitors are.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/cctmdisplay.h"
#include "platform/hwexport.h"

// A folder of device files: a new "*<suffix>" file is a device plugged in, a
// removed one a device unplugged. Names only; nothing in it is ever opened.
struct HotPlugFolder {
    std::string path;  // absolute, without a trailing slash
    std::string suffix;
    // Makes the folder when it is missing; false when it cannot be had. Until
    // it exists its parent is watched for it.
    std::function<bool()> ensure;
    // The broadcast's identity: VID_<vendor>&PID_<product>, instance
    // <prefix><file name without the suffix>.
    std::uint16_t vendor = 0;
    std::uint16_t product = 0;
    std::string instancePrefix;
};

// The X server's RandR outputs: an output that is connected and has a colour
// transformation matrix is a monitor.
struct HotPlugOutputs {
    // The monitor's name on this server's output; a new name when the output
    // shows another monitor. Without it no output is watched.
    std::function<std::string(const std::string& server, const ctm::CtmOutput& output)> name;
    std::uint16_t vendor = 0;
    std::uint16_t product = 0;
    std::string instancePrefix;
};

struct HotPlugSources {
    std::vector<HotPlugFolder> folders;
    HotPlugOutputs outputs;
};

// Takes effect when the watch next starts (at the first registration after
// the last one ended); a running watch keeps the sources it started with.
HW_EXPORT void SetHotPlugSources(HotPlugSources sources);

// The device path a folder's device file gives: bytes of the name outside
// [A-Za-z0-9.-] are escaped, so a file name shapes nothing but its own part.
HW_EXPORT std::string HotPlugFolderPath(const HotPlugFolder& folder, const std::string& fileName);
