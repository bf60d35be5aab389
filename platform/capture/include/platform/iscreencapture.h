#pragma once
// Grabbing a rectangle of the virtual screen. Coordinates are those the
// system gives monitor areas in: the primary monitor's top-left corner is
// (0, 0), and a monitor left of or above it has negative coordinates.

#include <cstddef>
#include <cstdint>

class IScreenCapture {
public:
    virtual ~IScreenCapture() = default;

    // Copies the rectangle into bits as a 24-bit bottom-up image: rows of
    // width pixels (blue, green, red), each padded with zeros to a multiple
    // of 4 bytes, the screen's bottom row first, whatever the display's own
    // depth. Parts of the rectangle outside every screen come out black.
    // size is the buffer's length, at least height * row size. False when
    // the screen cannot be read; bits are then unspecified.
    virtual bool GrabDib24(int32_t left, int32_t top, int32_t width, int32_t height, uint8_t* bits,
                           size_t size) = 0;
};
