#pragma once
// Reads uncompressed 24- and 32-bit Windows bitmaps, the files the program
// saves and most tools write. Every field is checked against the file's
// real length before it is used: the input is whatever a user points at.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct RgbImage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels;  // top-down rows, 0xRRGGBB
};

// At most this many pixels (a 16K x 16K picture) are read; larger files are
// refused before anything is allocated.
inline constexpr uint64_t kMaxImagePixels = uint64_t{1} << 28;

bool LooksLikeBmp(const uint8_t* data, size_t size);

// False with a reason in error when the bytes are not a bitmap of a
// supported kind.
bool ReadBmp(const uint8_t* data, size_t size, RgbImage& image, std::string& error);
