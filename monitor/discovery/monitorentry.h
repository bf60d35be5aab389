#pragma once
// One monitor as the selection dialog lists it, in discovery order.

#include <cstdint>
#include <string>

struct MonitorEntry {
    int nModelIndex = -1;      // model-table row, 0 to 8
    std::int32_t hDevice = 0;  // handle in the monitor-control library
    std::string strSerial;     // serial as the monitor reports it (up to its first NUL)
    std::string strModel;      // model name without trailing blanks and NULs
    int nPosX = 0;             // desktop area, virtual-screen pixels
    int nPosY = 0;
    int nWidth = 0;  // 0 in width or height: no area known
    int nHeight = 0;
    std::uint16_t nColors = 0;  // bits per pixel of that display
    int bAutoArea = 1;          // 1 found by the display lookup, 0 manual or a candidate
    // Its colours are sRGB's, taken for want of usable ones (a display-pipeline
    // output without EDID colours).
    bool bAssumedColours = false;

    bool HasArea() const { return nWidth != 0 && nHeight != 0; }
    // The subkey of its manual setting below "Monitor\ManualSettingInfo".
    std::string ManualKey() const { return strSerial + strModel; }
};
