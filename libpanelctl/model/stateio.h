#pragma once
// Reading and writing a device or state file in place, under the caller's
// lock: what the virtual monitor and the display-pipeline state share.
#include <cstddef>
#include <string>

namespace vmon {

// Reads up to size bytes from the start of the file; how many it got.
std::size_t ReadAt(int fd, unsigned char* buffer, std::size_t size);

// Writes the bytes of after that differ from before (both size bytes), in
// one stretch; true when nothing differed or the write went through.
bool WriteChanges(int fd, const unsigned char* before, const unsigned char* after,
                  std::size_t size);

// A new file of the user's own (mode 0600) in dir under a temporary name,
// holding these bytes, flushed to the disk; for the caller to link or rename
// into place. Its path, or empty with the reason in error (the file named
// as `what`, "device file" say).
std::string WriteTempFile(const std::string& dir, const void* data, std::size_t size,
                          const char* what, std::string& error);

}  // namespace vmon
