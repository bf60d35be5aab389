#pragma once
// The largest picture any path takes: a file read by hueweave-sim, a screen
// area grabbed by the program or the tool. 16384 x 16384 pixels, 768 MiB as a
// 24-bit bitmap; a larger one is refused before anything is allocated.

#include <cstdint>

inline constexpr std::uint64_t kMaxImagePixels = std::uint64_t{1} << 28;
