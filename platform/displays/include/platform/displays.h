#pragma once
// The desktop's displays as the library sees them, and how they are found.

#include <cstdint>
#include <string>
#include <vector>

struct xcb_connection_t;

namespace hwdisplays {

struct Display {
    std::string name;
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool primary = false;
    bool automatic = false;
    std::uint16_t depth = 0;
    std::vector<std::string> serials;    // from the EDID of its outputs
    std::vector<std::uint32_t> outputs;  // RandR outputs it shows
};

// Asks the X server named by DISPLAY. False when it cannot be reached.
// Positions are in virtual-screen coordinates (primary corner at 0,0).
bool ScanDisplays(std::vector<Display>& out, std::string& xDisplay);

// The same on an open connection. originX/originY receive the primary
// display's corner in root-window coordinates: root = virtual + origin.
bool ScanDisplaysOn(xcb_connection_t* connection, int screenNumber, std::vector<Display>& out,
                    std::int32_t& originX, std::int32_t& originY);

// Moves every display so that the primary one's corner is 0,0 and returns
// the offset that was taken off (its corner before the move).
void ToVirtualScreen(std::vector<Display>& displays, std::int32_t& originX, std::int32_t& originY);

// Drops automatic monitors that wholly contain a monitor the user defined
// (the user split that output's area), and marks the primary display: the
// one RandR marks, else the one holding the desktop origin, else the first.
void SettleDisplays(std::vector<Display>& displays);

}  // namespace hwdisplays
