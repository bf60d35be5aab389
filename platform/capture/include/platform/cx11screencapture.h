#pragma once
// The virtual screen of an X server: the root window, with the origin moved
// to the primary RandR monitor's top-left corner (the root's when no monitor
// is primary).

#include <string>

#include "platform/iscreencapture.h"

class CX11ScreenCapture : public IScreenCapture {
public:
    // An empty display name means $DISPLAY.
    explicit CX11ScreenCapture(std::string display = {});

    bool GrabDib24(int32_t left, int32_t top, int32_t width, int32_t height, uint8_t* bits,
                   size_t size) override;

private:
    std::string m_display;
};
