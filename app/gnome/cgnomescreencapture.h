#pragma once
// Capture on GNOME's Wayland session: XWayland's root window shows nothing
// of native windows, so the monitor whose area is asked for is read through
// the attached extension, without the extension's own effect, so that the
// saved picture is simulated once.
#include <QDBusConnection>

#include "platform/iscreencapture.h"

class CGnomeService;

class CGnomeScreenCapture : public IScreenCapture {
public:
    // bus: where GNOME's display configuration says which monitor is where.
    CGnomeScreenCapture(CGnomeService& service, QDBusConnection bus);

    // The rectangle must be one GNOME monitor's area (the stored target's):
    // its picture, brought to the rectangle's size when the monitor's pixels
    // are not the desktop's (a scaled monitor). False, with the reason in
    // the capture log, when no monitor starts there or the extension gives
    // no picture.
    bool GrabDib24(int32_t left, int32_t top, int32_t width, int32_t height, uint8_t* bits,
                   size_t size) override;

private:
    CGnomeService& m_service;
    QDBusConnection m_bus;
};
