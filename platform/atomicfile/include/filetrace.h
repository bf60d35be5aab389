#pragma once

#include <string>

// The one place where the settings files (the registry hive, the parameter
// files) report trouble that was worked around: a line on the standard error.
void FileTrace(const std::string& line);

// The same, once per process for each distinct line: a file that cannot be
// read or written is met by every settings read or write.
void FileTraceOnce(const std::string& line);
