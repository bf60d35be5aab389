#pragma once
// Reading and writing a device or state file in place, under the caller's
// lock: what the virtual monitor and the display-pipeline state share.
#include <cstddef>

namespace vmon {

// Reads up to size bytes from the start of the file; how many it got.
std::size_t ReadAt(int fd, unsigned char* buffer, std::size_t size);

// Writes the bytes of after that differ from before (both size bytes), in
// one stretch; true when nothing differed or the write went through.
bool WriteChanges(int fd, const unsigned char* before, const unsigned char* after,
                  std::size_t size);

}  // namespace vmon
