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

#include "engine/picturelimits.h"

// The headers every bitmap starts with.
inline constexpr size_t kBmpHeaderBytes = 54;

bool LooksLikeBmp(const uint8_t* data, size_t size);

// From the headers alone (the first kBmpHeaderBytes at least): how many
// bytes the whole file needs. False with a reason in error when the headers
// describe no bitmap this reader takes; then nothing more need be read.
bool BmpFileSize(const uint8_t* data, size_t size, uint64_t& needed, std::string& error);

// False with a reason in error when the bytes are not a bitmap of a
// supported kind.
bool ReadBmp(const uint8_t* data, size_t size, RgbImage& image, std::string& error);
