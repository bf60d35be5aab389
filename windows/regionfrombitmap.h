#pragma once
// The outline of a picture as a window shape: every pixel that is not the
// transparent colour, gathered row by row into runs.

#include <QRegion>
#include <cstdint>

class QImage;

// The transparent colour as 0x00BBGGRR, or this for the colour of the
// picture's top-left pixel.
inline constexpr std::uint32_t kTransparentAutomatic = 0xFFFFFFFF;

// False when the picture is empty or out is null; out is then untouched.
bool RegionFromBitmap(const QImage& bitmap, std::uint32_t transparent, QRegion* out);
