#pragma once
// GNOME Shell's monitors on its Wayland session, as monitors of the
// multistep class: each has a state file of the display pipeline's kind
// (one folder, one format, one identity rule), under a server name of the
// session's own, so no X server's outputs and no other session's monitors
// are taken for them. What the model shows reaches the screen through the
// program's GNOME Shell extension, which the program feeds from these files.
//
// As with the X server's outputs, file names are numbers only: the
// connector, vendor, product and serial GNOME reports never shape a path.
#include <cstdint>
#include <string>
#include <vector>

#include "libpanelctl/model/ctmstate.h"
#include "platform/cctmdisplay.h"

namespace ctm {

// "gnome-wayland:<WAYLAND_DISPLAY>", or "" outside a Wayland session.
std::string GnomeServer();

// One monitor as GNOME's display configuration reports it.
struct GnomeMonitor {
    std::string connector;  // "DP-1"
    std::string vendor;
    std::string product;
    std::string serial;
    std::vector<std::uint8_t> edid;  // empty when the system does not expose it
};

// The monitors as outputs of the state files: the output number is a hash
// of the connector; a monitor without an EDID takes its identity from
// GNOME's serial (else the connector), and twins get their own as on X11.
std::vector<CtmOutput> GnomeOutputs(const std::vector<GnomeMonitor>& monitors);

// Makes the state files of the server's monitors the given ones: a file for
// each (kept when it is there), the files of monitors no longer listed
// removed. Returns the path of each output's file in the given order ("" for
// one that could not be made, with the reason in error).
std::vector<std::string> SyncGnomeStateFiles(const std::string& server,
                                             const std::vector<CtmOutput>& outputs,
                                             std::string& error);

}  // namespace ctm
