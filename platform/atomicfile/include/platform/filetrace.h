#pragma once

#include <string>

// The one place where the settings files (the registry hive, the parameter
// files) report trouble that was worked around: a line on the standard error,
// or wherever the sink below sends it.
void FileTrace(const std::string& line);

// The same, once per process for each distinct line: a file that cannot be
// read or written is met by every settings read or write.
void FileTraceOnce(const std::string& line);

// Where the lines go instead of the standard error: the program points them
// at its log; the command-line tools keep the standard error. nullptr goes
// back to the standard error.
using FileTraceSink = void (*)(const std::string& line);
void SetFileTraceSink(FileTraceSink sink);
