#pragma once
// Whole-file reads and updates of small settings files that several
// processes share. Readers need no lock: a file is only ever replaced by a
// rename, so a reader sees the old or the new content, never a mix.

#include <sys/types.h>

#include <functional>
#include <string>

namespace hwfile {

enum class ReadStatus { Ok, Missing, Error };

// Reads the whole file into text (empty when missing or unreadable).
ReadStatus ReadWholeFile(const std::string& path, std::string& text);

// Updates a file under an exclusive advisory lock on its folder, so that
// updates by several processes are serialised and none is lost:
// reads the file as it is now (exists tells whether it was there), lets
// edit change the text, and when edit returns true and the text changed,
// writes it to a temporary file in the same folder, syncs it and renames it
// over the file (then syncs the folder). A crash at any point leaves either
// the old or the new file. A new file gets newFileMode (less the umask); a
// replaced one keeps its mode. The folder must exist. Returns false when
// the file could not be read or written, or when edit declined.
bool UpdateFile(const std::string& path, mode_t newFileMode,
                const std::function<bool(std::string& text, bool exists)>& edit);

// Writes data to a new file that must not exist yet (for copies kept aside).
bool WriteNewFile(const std::string& path, const std::string& data, mode_t mode);

}  // namespace hwfile
