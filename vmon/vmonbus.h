#pragma once
// The bus folder: which virtual monitors are plugged in, plugging and
// unplugging them.

#include <string>
#include <vector>

#include "libpanelctl/model/vmonstate.h"

namespace vmon {

// The bus folder: $XDG_RUNTIME_DIR/hueweave-vmon, or a private folder below
// /tmp when XDG_RUNTIME_DIR is not set. Not created here.
std::string BusDir();

struct BusEntry {
    unsigned number = 0;  // from the file name "<number>.vmon"
    std::string path;
};

// Device files in the bus folder, by ascending number. Files whose names are
// not "<number>.vmon", and any that are not regular files of this user, are
// ignored. Nothing is listed when the bus folder is not a private folder of
// this user (another user may have made it where XDG_RUNTIME_DIR is not
// set); error (when given) then says why, and stays empty when there is
// simply no bus folder yet.
std::vector<BusEntry> ListDevices(std::string* error = nullptr);

// Whether the bus folder is a folder of this user into which no one else
// may write; false, with a reason, when it is not (or is missing).
bool CheckBusDir(std::string& error);

// Creates the bus folder (mode 0700) when missing; false, with a reason,
// when it cannot be made or is not a private folder of this user.
bool EnsureBusDir(std::string& error);

// Plugs in a new device with this state: the file is written completely under
// a temporary name and then linked to the next free number, so no one ever
// sees half a device. Returns the number, or -1 with a reason.
long AddDevice(const VmonState& state, std::string& error);

struct DeviceSpec;
// BuildDevice and AddDevice in one: the number, or -1 with a reason.
long AddDevice(const DeviceSpec& spec, std::string& error);

// Unplugs a device. False when there was no such device.
bool RemoveDevice(unsigned number, std::string& error);

std::string DevicePath(unsigned number);

}  // namespace vmon
