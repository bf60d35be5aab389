#pragma once
// Whole-file reads and updates of small settings files that several
// processes share, and the files our tools save. Readers need no lock: a
// file is only ever replaced by a rename, so a reader sees the old or the
// new content, never a mix.
//
// Only regular files are read or replaced. A symbolic link at the path (a
// dotfile manager's) stays a link: its target is what is read and replaced.
// Anything else at the path (a folder, a FIFO, a device) is refused with a
// reason, never opened for a read or write that could block; only
// WriteOutputFile writes into a FIFO or a character device, as a user who
// names one as the output means it.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace hwfile {

enum class ReadStatus {
    Ok,
    Missing,
    Error,
    TooLarge,  // larger than the caller's limit: not read
};

// No limit on the size of a file that is read.
inline constexpr std::size_t kAnySize = SIZE_MAX;

// Reads the whole file into text (empty when missing, unreadable or larger
// than maxBytes). On Error and TooLarge, error (when given) says why.
ReadStatus ReadWholeFile(const std::string& path, std::string& text, std::string* error = nullptr,
                         std::size_t maxBytes = kAnySize);

// Each time this unit reads a file's content (ReadWholeFile, UpdateFile),
// the observer (null: none) is told first; tests count reads with it.
using ReadObserver = void (*)(const std::string& path);
void SetReadObserver(ReadObserver observer);

// How UpdateFile sets the mode of a file it replaces.
enum class ModeRule {
    KeepExisting,  // the replaced file's mode (newFileMode for a new file)
    Always,        // newFileMode whatever the file had (private files)
};

// Updates a file under an exclusive advisory lock on its folder, so that
// updates by several processes are serialised and none is lost:
// reads the file as it is now (exists tells whether it was there), lets
// edit change the text, and when edit returns true and the text changed,
// writes it to an unnamed temporary file in the same folder, syncs it and
// puts it in place of the file with a rename (then syncs the folder). A
// crash at any point leaves either the old or the new file, and no
// temporary that outlives the next update. A new file gets newFileMode
// (less the umask); a replaced one keeps its owner where the process may
// keep it. The folder must exist. Returns false when the file could not be
// read or written or is larger than maxBytes (error, when given, says why;
// the file is then left as it is), or when edit declined (error empty).
bool UpdateFile(const std::string& path, mode_t newFileMode,
                const std::function<bool(std::string& text, bool exists)>& edit,
                std::string* error = nullptr, ModeRule rule = ModeRule::KeepExisting,
                std::size_t maxBytes = kAnySize);

// Under the lock UpdateFile takes: when the file at path (its symbolic
// links followed) is larger than maxBytes, renames it, within its folder, to
// the first name asideName(base, n) gives for n = 0, 1, ... 99 that is not
// taken yet, so that nothing of it is read or copied. True with the new full
// name in aside; false when the file is not (or no longer) that large (error
// empty) or could not be renamed (error says why).
bool SetAsideIfLarger(const std::string& path, std::size_t maxBytes,
                      const std::function<std::string(const std::string& base, int n)>& asideName,
                      std::string& aside, std::string& error);

// Saves a file a tool produces (a picture): write gets a descriptor open
// for writing and returns false when it could not write everything.
// A missing file is created (mode 0666 less the umask) and a regular file
// replaced atomically as UpdateFile does, keeping its mode and, where the
// process may, its owner; nothing is left at the path when write fails. A
// FIFO or a character device (a pipe, /dev/stdout, /dev/null) is written
// directly. A folder, a socket or a block device is refused. False with
// a reason in error.
bool WriteOutputFile(const std::string& path, const std::function<bool(int fd)>& write,
                     std::string& error);

// Writes data to a new file that must not exist yet (for copies kept aside).
bool WriteNewFile(const std::string& path, const std::string& data, mode_t mode);

}  // namespace hwfile
