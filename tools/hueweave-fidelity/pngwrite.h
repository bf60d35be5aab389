#pragma once
// A minimal PNG writer for the report's swatches: 8-bit RGB, no ancillary
// chunks, so that the same pixels always give the same bytes.

#include <cstdint>
#include <string>
#include <vector>

// rgb: width * height pixels, top-down, 0xRRGGBB. The file's bytes.
std::string EncodePng(int width, int height, const std::vector<uint32_t>& rgb);
